// The look of a surface point: reflection types, lights and how they combine.
// The rules are written out once, in shading.cpp.
#pragma once

#include "render_math.h"
#include "render_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::render {

// What a reflection type does with light; one row per type in shading.cpp.
struct Material {
    float diffuse = 1;        // share of the colour lit from the lights
    bool linear = false;      // brightness falls linearly with the angle, not its cosine
    bool constant = false;    // the colour as it is: no lights, no shadows
    float specular = 0;       // highlight strength
    float exponentScale = 1;  // highlight exponent = exponentScale * shine^2
    bool metal = false;       // highlights and mirror image tinted by colour * tint
    V3 tint = {1, 1, 1};
    float mirror = 0;  // share of the mirror image
    float ior = 1;     // refraction index of the see-through share; 1 goes straight on
    float sheen = 0;   // brightening at grazing view angles (silk)
};

const Material& MaterialFor(std::uint16_t reflection);

// Silk's brightening towards grazing view angles; 1 for every other type.
inline float SheenFactor(const Material& material, V3 normal, V3 toViewer) {
    if (material.sheen == 0) return 1;
    const float grazing = 1 - std::clamp(Dot(normal, toViewer), 0.0f, 1.0f);
    return 1 + material.sheen * grazing * grazing;
}

// A light made ready for a frame: colour times intensity, the cone as a
// cosine, the falloff as a rate.
struct PreparedLight {
    V3 position;
    V3 axis;  // unit, towards the aimed-at point; used when directed
    V3 radiance;
    bool directed = false;
    float cosHalfSpread = -1;
    float falloffRate = 0;  // ln 2 / halfDistance; 0 when not diminishing
};

PreparedLight PrepareLight(const RenderLight& light);

// The light that reaches `point` before shadows are counted.
struct LightSample {
    V3 toLight;  // unit
    float distance = 0;
    V3 radiance;
};

// False when the point gets nothing from the light (outside the cone, no
// intensity, on the light itself).
inline bool SampleLight(const PreparedLight& light, V3 point, LightSample* out) {
    const V3 d = light.position - point;
    const float distance = Length(d);
    if (!(distance > 0)) return false;
    const V3 toLight = d * (1.0f / distance);
    if (light.directed && -Dot(toLight, light.axis) < light.cosHalfSpread) return false;
    out->toLight = toLight;
    out->distance = distance;
    out->radiance = light.radiance;
    if (light.falloffRate > 0)
        out->radiance = light.radiance * std::exp(-light.falloffRate * distance);
    return out->radiance.x > 0 || out->radiance.y > 0 || out->radiance.z > 0;
}

// The diffuse and highlight share that one unshadowed light adds.
// `normal` and `toViewer` are unit and on the same side of the surface.
// `highlightFloor` is the cosine below which the highlight is too faint to
// show (HighlightFloor), so most points skip the power.
inline V3 LightReflected(const Material& material, V3 colour, float exponent, float highlightFloor,
                         V3 normal, V3 toViewer, const LightSample& light) {
    const float cosLight = Dot(normal, light.toLight);
    if (cosLight <= 0) return {};
    float lambert = cosLight;
    if (material.linear) lambert = 1 - std::acos(std::min(cosLight, 1.0f)) / 1.57079633f;
    float share = material.diffuse * lambert;
    // Only Silk has a sheen; for the others the factor is 1, and skipping
    // the multiply by it keeps the same bits.
    if (material.sheen != 0) share *= SheenFactor(material, normal, toViewer);
    V3 result = colour * share;
    if (material.specular > 0) {
        // Most points lie far outside the highlight; a test on the
        // unnormalised half vector skips its root for them. Its margin (a
        // cosine under 0.71 of the floor) dwarfs rounding only for floors
        // well above it, so tiny floors go the exact way.
        const V3 half = light.toLight + toViewer;
        const float along = Dot(normal, half);
        const bool outside = highlightFloor > 1e-3f &&
                             (along <= 0 || along * along <= 0.5f * highlightFloor *
                                                                 highlightFloor * Dot(half, half));
        const float cosHalf = outside ? 0 : Dot(normal, Normalized(half));
        if (!outside && cosHalf > highlightFloor) {
            const float highlight = material.specular * std::pow(cosHalf, exponent);
            result += (material.metal ? colour * material.tint : V3{1, 1, 1}) * highlight;
        }
    }
    return result * light.radiance;
}

// The cosine under which cos^exponent drops below half a colour level.
float HighlightFloor(float exponent);

inline V3 AmbientReflected(const Material& material, V3 colour, float ambient, V3 normal,
                           V3 toViewer) {
    return colour * (ambient * material.diffuse * SheenFactor(material, normal, toViewer));
}

// Highlight exponent from shine (1 to 10, limited to that range).
float HighlightExponent(const Material& material, float shine);

// Share of the mirror image at a view angle: the material's own share,
// raised towards grazing angles for glass and water.
float MirrorShare(const Material& material, float cosView);

// The colour the mirror image is multiplied by.
V3 MirrorTint(const Material& material, V3 colour);

}  // namespace engine::render
