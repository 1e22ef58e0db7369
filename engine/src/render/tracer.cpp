#include "tracer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::render {

namespace {

// A ray meeting more holes than this in a row gives up and shows the
// background: a stack of coincident holed patches cannot stall a frame.
constexpr int kMaxHolePasses = 32;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Below this a shadow ray's transmitted light is treated as none.
constexpr float kOpaque = 1.0f / 1024;

struct Hit {
    V3 point;
    V3 geomNormal;      // unit, on the side the ray came from
    V3 normal;          // unit shading normal, on the same side
    bool front = true;  // the ray came from the side the patch normals point to
    std::uint32_t surface = 0;
    V3 shadowOrigin;  // where shadow rays start, off the surface on the ray's side
    bool smooth = false;
};

// How far below a smooth triangle's own plane a light may stand and still
// light it (cosine): a light in or near that plane would otherwise fall on
// either side of it by rounding alone, in speckles.
constexpr float kGrazingLight = 0.1f;

// Whether a light can reach the side of the surface the ray is on; the
// shadow ray decides the rest.
bool FacesLight(const Hit& h, V3 toLight) {
    if (!h.smooth) return Dot(toLight, h.geomNormal) > 0;
    return Dot(toLight, h.normal) > 0 && Dot(toLight, h.geomNormal) > -kGrazingLight;
}

// Shadow rays of this many lights go out as one stream.
constexpr int kLightsPerStream = 4;

struct TileScratch {
    RTCRayHit primary[kTileSize * kTileSize];
    RTCRay shadow[kTileSize * kTileSize * kLightsPerStream];
    int shadowPixel[kTileSize * kTileSize * kLightsPerStream];
    LightSample shadowSample[kTileSize * kTileSize * kLightsPerStream];
    Hit hit[kTileSize * kTileSize];
    SurfaceLook look[kTileSize * kTileSize];
    V3 viewDir[kTileSize * kTileSize];
    V3 colour[kTileSize * kTileSize];
    bool shaded[kTileSize * kTileSize];
};

void InitRay(RTCRay& ray, V3 origin, V3 dir, float tnear, float tfar) {
    ray.org_x = origin.x;
    ray.org_y = origin.y;
    ray.org_z = origin.z;
    ray.tnear = tnear;
    ray.dir_x = dir.x;
    ray.dir_y = dir.y;
    ray.dir_z = dir.z;
    ray.time = 0;
    ray.tfar = tfar;
    ray.mask = 0xFFFFFFFFu;
    ray.id = 0;
    ray.flags = 0;
}

void InitRayHit(RTCRayHit& rh, V3 origin, V3 dir, float tnear, float tfar) {
    InitRay(rh.ray, origin, dir, tnear, tfar);
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

// Fills every field of `h`.
void MakeHit(const FrameContext& f, const RTCRayHit& rh, Hit& h) {
    const V3 origin{rh.ray.org_x, rh.ray.org_y, rh.ray.org_z};
    const V3 dir{rh.ray.dir_x, rh.ray.dir_y, rh.ray.dir_z};
    const MeshData& mesh = *(*f.meshes)[rh.hit.geomID];
    const MeshData::Face& face = mesh.faces[rh.hit.primID];
    V3 ng = face.geomNormal;
    V3 n = ng;
    const bool smooth = face.smooth;
    if (smooth) {
        const float u = rh.hit.u, v = rh.hit.v;
        const V3 interpolated =
            Normalized(mesh.normals[face.normal[0]] * (1 - u - v) +
                       mesh.normals[face.normal[1]] * u + mesh.normals[face.normal[2]] * v);
        if (Dot(interpolated, interpolated) > 0) n = interpolated;
    }
    h.front = Dot(n, dir) < 0;
    if (Dot(ng, dir) > 0) ng = -ng;
    if (Dot(n, ng) < 0) n = -n;
    h.point = origin + dir * rh.ray.tfar;
    h.geomNormal = ng;
    h.normal = n;
    h.surface = face.surface;
    h.shadowOrigin = h.point + ng * f.epsilon;
    h.smooth = smooth;
    if (smooth) {
        // A smooth patch is lit as if curved, but its flat triangles shadow
        // one another near the terminator in speckles. Shadow rays start
        // from the curved surface the normals describe instead: the hit
        // point projected onto each corner's tangent plane, blended.
        const float u = rh.hit.u, v = rh.hit.v, w[3] = {1 - u - v, u, v};
        V3 curved{};
        for (int k = 0; k < 3; ++k) {
            const V3 corner = mesh.positions[face.vertex[k]];
            const V3 cn = mesh.normals[face.normal[k]];
            curved += (h.point - cn * Dot(h.point - corner, cn)) * w[k];
        }
        const V3 lift = curved - h.point;
        if (Dot(lift, ng) > 0 && std::isfinite(Dot(lift, lift))) h.shadowOrigin += lift;
    }
}

// Asks for the cache line holding `p`. Written out because GCC drops
// __builtin_prefetch from a loop that does nothing else.
inline void Prefetch(const void* p) {
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
}

// Hits land anywhere in a big mesh, and each one's records miss the cache.
// Asking for all of a stream's records first lets those misses overlap
// instead of queueing one behind the other in MakeHit: the faces (a face
// may straddle two lines), then the corners of the smooth ones.
void PrefetchHitRecords(const FrameContext& f, const RTCRayHit* hits, int count) {
    for (int k = 0; k < count; ++k) {
        const RTCHit& hit = hits[k].hit;
        if (hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
        const MeshData::Face* face = &(*f.meshes)[hit.geomID]->faces[hit.primID];
        Prefetch(face);
        Prefetch(reinterpret_cast<const char*>(face + 1) - 1);
    }
    for (int k = 0; k < count; ++k) {
        const RTCHit& hit = hits[k].hit;
        if (hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
        const MeshData& mesh = *(*f.meshes)[hit.geomID];
        const MeshData::Face& face = mesh.faces[hit.primID];
        if (!face.smooth) continue;
        for (int c = 0; c < 3; ++c) {
            Prefetch(&mesh.positions[face.vertex[c]]);
            Prefetch(&mesh.normals[face.normal[c]]);
        }
    }
}

// The share of a light that reaches the point past everything in between.
V3 Transmittance(const FrameContext& f, const Hit& h, const LightSample& light) {
    const V3 origin = h.shadowOrigin;
    const float tfar = light.distance - 2 * f.epsilon;
    if (!(tfar > 0)) return {1, 1, 1};
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    if (!f.seeThroughShadows) {
        RTCRay ray;
        InitRay(ray, origin, light.toLight, 0, tfar);
        rtcOccluded1(f.scene, &context, &ray);
        return ray.tfar < 0 ? V3{} : V3{1, 1, 1};
    }
    V3 share{1, 1, 1};
    float tnear = 0;
    for (int pass = 0; pass < kMaxHolePasses; ++pass) {
        RTCRayHit rh;
        InitRayHit(rh, origin, light.toLight, tnear, tfar);
        rtcIntersect1(f.scene, &context, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return share;
        Hit blocker;
        MakeHit(f, rh, blocker);
        const SurfaceLook look = LookAt(f.surfaces, blocker.surface, blocker.point, blocker.normal);
        tnear = rh.ray.tfar + f.epsilon;
        if (look.hole) continue;
        share = share * look.colour * look.surface->transmission;
        if (std::max({share.x, share.y, share.z}) < kOpaque) return {};
    }
    return {};
}

V3 Reflect(V3 d, V3 n) { return d - n * (2 * Dot(d, n)); }

// `miss` is what a ray that meets nothing shows: the background along the
// line of sight, the environment in a mirror image.
V3 Trace(const FrameContext& f, V3 origin, V3 dir, float tnear, float tfar, int depth, V3 miss);

// The opaque look: ambient plus every light, each through its shadow test.
V3 LocalShade(const FrameContext& f, const Hit& h, const SurfaceLook& look, V3 viewDir) {
    const PreparedSurface& s = *look.surface;
    if (s.material->constant) return look.colour;
    const V3 toViewer = -viewDir;
    V3 c = AmbientReflected(*s.material, look.colour, f.ambient, look.normal, toViewer);
    for (const PreparedLight& light : f.lights) {
        LightSample sample;
        if (!SampleLight(light, h.point, &sample) || !FacesLight(h, sample.toLight)) continue;
        const V3 term = LightReflected(*s.material, look.colour, s.exponent, s.highlightFloor,
                                       look.normal, toViewer, sample);
        if (term.x <= 0 && term.y <= 0 && term.z <= 0) continue;
        c += term * Transmittance(f, h, sample);
    }
    return c;
}

// Mixes the mirror image and what shows through into the opaque look.
V3 Finish(const FrameContext& f, const Hit& h, const SurfaceLook& look, V3 viewDir, V3 local,
          int depth, V3 miss) {
    const PreparedSurface& s = *look.surface;
    const Material& m = *s.material;
    if (m.constant || depth >= kMaxRayDepth) return local;
    V3 result = local;
    const float mirror = MirrorShare(m, -Dot(viewDir, look.normal));
    if (mirror > 0) {
        V3 r = Reflect(viewDir, look.normal);
        if (Dot(r, h.geomNormal) <= 0) r = Reflect(viewDir, h.geomNormal);
        const V3 image =
            Trace(f, h.point + h.geomNormal * f.epsilon, r, 0, kInfinity, depth + 1, f.environment);
        result = result * (1 - mirror) + image * MirrorTint(m, look.colour) * mirror;
    }
    if (s.transmission > 0) {
        V3 t = viewDir;
        if (m.ior != 1) {
            const float eta = h.front ? 1 / m.ior : m.ior;
            const float cosIn = -Dot(viewDir, look.normal);
            const float k = 1 - eta * eta * (1 - cosIn * cosIn);
            t = k < 0 ? Reflect(viewDir, look.normal)
                      : Normalized(viewDir * eta + look.normal * (eta * cosIn - std::sqrt(k)));
        }
        const float side = Dot(t, h.geomNormal) < 0 ? -1.0f : 1.0f;
        const V3 behind =
            Trace(f, h.point + h.geomNormal * (side * f.epsilon), t, 0, kInfinity, depth + 1, miss);
        result = result * (1 - s.transmission) + behind * look.colour * s.transmission;
    }
    return result;
}

V3 Trace(const FrameContext& f, V3 origin, V3 dir, float tnear, float tfar, int depth, V3 miss) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    const V3 viewDir = Normalized(dir);
    const float epsilonT = f.epsilon / Length(dir);
    for (int pass = 0; pass < kMaxHolePasses && tnear < tfar; ++pass) {
        RTCRayHit rh;
        InitRayHit(rh, origin, dir, tnear, tfar);
        rtcIntersect1(f.scene, &context, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return miss;
        Hit h;
        MakeHit(f, rh, h);
        const SurfaceLook look = LookAt(f.surfaces, h.surface, h.point, h.normal);
        if (look.hole) {
            tnear = rh.ray.tfar + epsilonT;
            continue;
        }
        return Finish(f, h, look, viewDir, LocalShade(f, h, look, viewDir), depth, miss);
    }
    return miss;
}

// The share of one unshadowed light at the tile's pixel k.
V3 LightTerm(const TileScratch& s, int k, const LightSample& sample) {
    const SurfaceLook& look = s.look[k];
    const PreparedSurface& surface = *look.surface;
    return LightReflected(*surface.material, look.colour, surface.exponent, surface.highlightFloor,
                          look.normal, -s.viewDir[k], sample);
}

std::uint8_t ToByte(float c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return static_cast<std::uint8_t>(c * 255 + 0.5f);
}

}  // namespace

void PrepareFaces(MeshData& mesh, const std::vector<RenderTriangle>& triangles) {
    mesh.faces.resize(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const RenderTriangle& t = triangles[i];
        const V3 p0 = mesh.positions[t.vertex[0]];
        MeshData::Face& face = mesh.faces[i];
        for (int c = 0; c < 3; ++c) {
            face.vertex[c] = t.vertex[c];
            face.normal[c] = t.normal[c];
        }
        face.geomNormal =
            Normalized(Cross(mesh.positions[t.vertex[1]] - p0, mesh.positions[t.vertex[2]] - p0));
        face.surface = t.surface;
        face.smooth =
            t.normal[0] != kNoNormal && t.normal[1] != kNoNormal && t.normal[2] != kNoNormal;
    }
}

// Primary rays go as one stream per tile, then one stream of shadow rays per
// light; only holes, mirror images and see-through surfaces fall back to
// single rays. Each pixel's colour depends on its own rays alone.
void RenderTile(const FrameContext& f, int x0, int y0, int x1, int y1, std::uint8_t* pixels,
                std::size_t stride) {
    // One reference, taken once: the object is position independent, and
    // each naming of a thread_local could cost a lookup call.
    thread_local TileScratch scratch;
    TileScratch& s = scratch;
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        const float dy = f.rowDir[std::size_t(y)];
        for (int x = x0; x < x1; ++x, ++n) {
            // Depth along the line of sight is the ray parameter, so the clip
            // planes are the ray's limits.
            const V3 dir = f.axisZ + f.axisX * f.columnDir[std::size_t(x)] + f.axisY * dy;
            InitRayHit(s.primary[n], f.eye, dir, f.frontClip, f.backClip);
        }
    }
    RTCIntersectContext coherent;
    rtcInitIntersectContext(&coherent);
    coherent.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    rtcIntersect1M(f.scene, &coherent, s.primary, unsigned(n), sizeof(RTCRayHit));
    if (f.prefetchHits) PrefetchHitRecords(f, s.primary, n);

    for (int k = 0; k < n; ++k) {
        const RTCRayHit& rh = s.primary[k];
        s.shaded[k] = false;
        s.colour[k] = f.background;
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
        const V3 dir{rh.ray.dir_x, rh.ray.dir_y, rh.ray.dir_z};
        Hit& h = s.hit[k];
        MakeHit(f, rh, h);
        const SurfaceLook look = LookAt(f.surfaces, h.surface, h.point, h.normal);
        if (look.hole) {
            s.colour[k] = Trace(f, f.eye, dir, rh.ray.tfar + f.epsilon / Length(dir), f.backClip, 0,
                                f.background);
            continue;
        }
        s.look[k] = look;
        s.viewDir[k] = Normalized(dir);
        s.shaded[k] = true;
        const Material& m = *look.surface->material;
        s.colour[k] = m.constant
                          ? look.colour
                          : AmbientReflected(m, look.colour, f.ambient, look.normal, -s.viewDir[k]);
    }

    // Locals: stores into the scratch could alias the frame's fields.
    const float twoEpsilon = 2 * f.epsilon;
    const bool seeThroughShadows = f.seeThroughShadows;
    RTCIntersectContext incoherent;
    rtcInitIntersectContext(&incoherent);
    for (std::size_t first = 0; first < f.lights.size(); first += kLightsPerStream) {
        const std::size_t last = std::min(f.lights.size(), first + kLightsPerStream);
        int shadowCount = 0;
        // Light by light: consecutive shadow rays then head for the same
        // light and walk much the same nodes.
        for (std::size_t l = first; l < last; ++l) {
            const PreparedLight& light = f.lights[l];
            for (int k = 0; k < n; ++k) {
                if (!s.shaded[k] || s.look[k].surface->material->constant) continue;
                const Hit& h = s.hit[k];
                LightSample sample;
                if (!SampleLight(light, h.point, &sample) || !FacesLight(h, sample.toLight))
                    continue;
                const float tfar = sample.distance - twoEpsilon;
                if (seeThroughShadows || !(tfar > 0)) {
                    const V3 term = LightTerm(s, k, sample);
                    if (term.x <= 0 && term.y <= 0 && term.z <= 0) continue;
                    s.colour[k] += seeThroughShadows ? term * Transmittance(f, h, sample) : term;
                    continue;
                }
                InitRay(s.shadow[shadowCount], h.shadowOrigin, sample.toLight, 0, tfar);
                s.shadowPixel[shadowCount] = k;
                s.shadowSample[shadowCount] = sample;
                ++shadowCount;
            }
        }
        if (shadowCount == 0) continue;
        rtcOccluded1M(f.scene, &incoherent, s.shadow, unsigned(shadowCount), sizeof(RTCRay));
        // The light terms only of the rays that got through: a shadowed
        // point skips the highlight's power. Terms add in the order the rays
        // were made, so a pixel sums its lights in light order.
        for (int j = 0; j < shadowCount; ++j) {
            if (s.shadow[j].tfar < 0) continue;
            const int k = s.shadowPixel[j];
            const V3 term = LightTerm(s, k, s.shadowSample[j]);
            if (!(term.x <= 0 && term.y <= 0 && term.z <= 0)) s.colour[k] += term;
        }
    }

    n = 0;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = pixels + std::size_t(f.height - 1 - y) * stride;
        for (int x = x0; x < x1; ++x, ++n) {
            V3 c = s.colour[n];
            if (s.shaded[n] && s.look[n].surface->finish)
                c = Finish(f, s.hit[n], s.look[n], s.viewDir[n], c, 0, f.background);
            std::uint8_t* p = row + std::size_t(x) * 3;
            p[0] = ToByte(c.z);
            p[1] = ToByte(c.y);
            p[2] = ToByte(c.x);
        }
    }
}

}  // namespace engine::render
