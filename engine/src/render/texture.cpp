#include "texture.h"

#include <files/bitmap.h>

#include <cmath>

namespace engine::render {

// Placement: textureToWorld maps texel coordinates (x along the width, y
// along the height counted from the bottom row, as the bitmap file stores
// it) into the common space; a point is projected onto the texture along the
// texture's z axis by the inverse mapping. Texel (i, j) covers
// [i, i + 1) x [j, j + 1). Tiled textures repeat; otherwise the surface's
// own colour shows outside [0, width) x [0, height). Palette images map
// indexes 0 to 3 through indexSurf: own colour, hole, or another surface
// whose colour and reflection type apply there (and its own texture too
// when the surface is recursive). Bumped surfaces tilt the normal by the
// slope of brightness * bumpHeight, a height in units of the common space.
namespace {

constexpr int kMaxIndexSurfaceDepth = 4;

bool WellFormed(const Bitmap& b) {
    const std::size_t pixels = std::size_t(b.width) * b.height;
    return pixels > 0 && b.rgb.size() == pixels * 3;
}

// Texel coordinates of a point, wrapped when tiled; false outside an
// untiled texture.
bool TexelAt(const PreparedSurface& s, float u, float v, std::int64_t* column, std::int64_t* row) {
    const auto w = std::int64_t(s.texture->width), h = std::int64_t(s.texture->height);
    if (!(std::fabs(u) < 1e15f && std::fabs(v) < 1e15f)) return false;
    std::int64_t i = std::int64_t(std::floor(u)), j = std::int64_t(std::floor(v));
    if (s.flags & kSurfTiled) {
        i = ((i % w) + w) % w;
        j = ((j % h) + h) % h;
    } else if (i < 0 || j < 0 || i >= w || j >= h) {
        return false;
    }
    *column = i;
    *row = h - 1 - j;  // bitmap rows run from the top
    return true;
}

std::size_t PixelOf(const Bitmap& b, std::int64_t column, std::int64_t row) {
    return std::size_t(row) * b.width + std::size_t(column);
}

float Brightness(const PreparedSurface& s, float u, float v) {
    std::int64_t column, row;
    if (!TexelAt(s, u, v, &column, &row)) return 0;
    const std::uint8_t* p = &s.texture->rgb[PixelOf(*s.texture, column, row) * 3];
    return (float(p[0]) + float(p[1]) + float(p[2])) * (1.0f / 765.0f);
}

V3 Bumped(const PreparedSurface& s, float u, float v, V3 normal) {
    // Central differences over one texel each way give the height's slope
    // per texel; dividing by the texel's length turns it into a slope per
    // unit of the common space.
    const float du = (Brightness(s, u + 1, v) - Brightness(s, u - 1, v)) * 0.5f * s.bumpHeight;
    const float dv = (Brightness(s, u, v + 1) - Brightness(s, u, v - 1)) * 0.5f * s.bumpHeight;
    const float lenU2 = Dot(s.axisU, s.axisU), lenV2 = Dot(s.axisV, s.axisV);
    if (!(lenU2 > 0 && lenV2 > 0)) return normal;
    V3 gradient = s.axisU * (du / lenU2) + s.axisV * (dv / lenV2);
    gradient = gradient - normal * Dot(gradient, normal);
    const V3 tilted = Normalized(normal - gradient);
    return Dot(tilted, tilted) > 0 ? tilted : normal;
}

}  // namespace

const PreparedSurface& DefaultSurface() {
    static const PreparedSurface kWhite = PrepareSurface(RenderSurface{});
    return kWhite;
}

PreparedSurface PrepareSurface(const RenderSurface& surface) {
    PreparedSurface p;
    p.colour = V3{float(surface.red), float(surface.green), float(surface.blue)} * (1.0f / 255);
    p.material = &MaterialFor(surface.reflection);
    p.exponent = HighlightExponent(*p.material, surface.shine);
    p.highlightFloor = HighlightFloor(p.exponent);
    p.transmission = std::isfinite(surface.transmission)
                         ? std::fmin(std::fmax(surface.transmission, 0.0f), 1.0f)
                         : 0.0f;
    p.flags = surface.flags;
    p.finish = !p.material->constant &&
               (p.material->mirror > 0 || p.material->ior != 1 || p.transmission > 0);
    p.bumpHeight = std::isfinite(surface.bumpHeight) ? surface.bumpHeight : 0.0f;
    for (int i = 0; i < 4; ++i) p.indexSurf[i] = surface.indexSurf[i];
    if ((surface.flags & kSurfTextured) && surface.texture && WellFormed(*surface.texture)) {
        const Affine toWorld = ToAffine(surface.textureToWorld);
        p.texture = surface.texture;
        p.worldToTexture = ToAffine(-surface.textureToWorld);
        p.axisU = TransformDirection(toWorld, {1, 0, 0});
        p.axisV = TransformDirection(toWorld, {0, 1, 0});
        const Bitmap& b = *surface.texture;
        p.palette = b.bitCount <= 8 && b.index.size() == std::size_t(b.width) * b.height;
        for (int i = 0; i < 4 && p.palette; ++i)
            if (p.indexSurf[i] == kIndexHole) p.mayHaveHoles = true;
    }
    return p;
}

SurfaceLook LookAtTexture(std::span<const PreparedSurface> surfaces, const PreparedSurface& surface,
                          V3 point, V3 normal) {
    const PreparedSurface* s = &surface;
    SurfaceLook look{false, s, s->colour, normal};
    bool textureApplies = true;
    for (int depth = 0; depth < kMaxIndexSurfaceDepth && s->texture && textureApplies; ++depth) {
        const V3 t = TransformPoint(s->worldToTexture, point);
        std::int64_t column, row;
        if (!TexelAt(*s, t.x, t.y, &column, &row)) return look;
        const std::size_t pixel = PixelOf(*s->texture, column, row);
        if (s->palette && s->texture->index[pixel] < 4) {
            const std::uint32_t target = s->indexSurf[s->texture->index[pixel]];
            if (target == kIndexHole) {
                look.hole = true;
                return look;
            }
            if (target != kIndexOwnColour) {
                if (target - 1 >= surfaces.size()) return look;
                textureApplies = (s->flags & kSurfRecursive) != 0;
                s = &surfaces[target - 1];
                look.surface = s;
                look.colour = s->colour;
                continue;
            }
        } else {
            const std::uint8_t* rgb = &s->texture->rgb[pixel * 3];
            look.colour = V3{float(rgb[0]), float(rgb[1]), float(rgb[2])} * (1.0f / 255);
        }
        if ((s->flags & kSurfBumped) && s->bumpHeight != 0)
            look.normal = Bumped(*s, t.x, t.y, look.normal);
        return look;
    }
    return look;
}

}  // namespace engine::render
