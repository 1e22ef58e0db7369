// Surfaces made ready for a frame, and what a surface looks like at a point
// once its texture is applied.
#pragma once

#include "render_math.h"
#include "render_scene.h"
#include "shading.h"

#include <cstdint>
#include <span>

namespace engine::render {

struct PreparedSurface {
    V3 colour;  // 0 to 1
    const Material* material = nullptr;
    float exponent = 1;
    float highlightFloor = 0;
    float transmission = 0;
    std::uint16_t flags = 0;
    const Bitmap* texture = nullptr;  // null unless textured with a well-formed bitmap
    bool palette = false;             // the bitmap's indexes are usable
    Affine worldToTexture;
    V3 axisU, axisV;  // one texel step along x and y, in the common space
    float bumpHeight = 0;
    std::uint32_t indexSurf[4] = {};
    bool mayHaveHoles = false;  // some palette index maps to a hole
    bool finish = false;        // has a mirror image or shows what lies behind it
};

PreparedSurface PrepareSurface(const RenderSurface& surface);

// A surface at one point: the surface whose rules apply there (an index
// surface may stand in), its colour and its shading normal.
struct SurfaceLook {
    bool hole = false;  // the ray passes through
    const PreparedSurface* surface = nullptr;
    V3 colour;
    V3 normal;
};

// Plain white Dull: what a surface index shows when the scene has no
// surfaces at all.
const PreparedSurface& DefaultSurface();

// The look where `surface`'s texture applies; LookAt's slow path.
SurfaceLook LookAtTexture(std::span<const PreparedSurface> surfaces, const PreparedSurface& surface,
                          V3 point, V3 normal);

// `normal` is the unit shading normal before any bump. An out-of-range
// surface index shows as the first surface, or plain white Dull when there
// is none. Inline: most hits are on untextured surfaces.
inline SurfaceLook LookAt(std::span<const PreparedSurface> surfaces, std::uint32_t surfaceIndex,
                          V3 point, V3 normal) {
    const PreparedSurface* s = surfaceIndex < surfaces.size() ? &surfaces[surfaceIndex]
                               : surfaces.empty()             ? &DefaultSurface()
                                                              : &surfaces[0];
    if (!s->texture) return {false, s, s->colour, normal};
    return LookAtTexture(surfaces, *s, point, normal);
}

}  // namespace engine::render
