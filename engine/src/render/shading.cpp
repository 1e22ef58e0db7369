#include "shading.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::render {

// How a picture is lit. Colours are linear 0 to 1 per channel; the pixel is
// the sum clamped to 1.
//
// * Background: rays that meet nothing take the scene's constant colour.
// * Ambient: ambient * colour * diffuse share (Silk adds its sheen).
// * Lights: each light adds colour-of-light * intensity. A directed light
//   lights only points within spread / 2 of the line from the light to its
//   aimed-at point (spread is the whole opening angle of the cone). A
//   diminishing light's intensity halves every halfDistance from the light
//   (a halfDistance of 0 or less leaves it undiminished). A light counts
//   only where the surface faces it, and only when the segment to it is
//   free: shadows are hard. See-through surfaces let the share
//   transmission * their colour through, holes let all of it through.
// * Per light: diffuse share * colour * cos(angle to the light) ("Linear"
//   falls linearly with the angle instead), plus the highlight
//   specular * (N.H)^(exponentScale * shine^2), white for dielectrics and
//   colour * tint for metals: shine 1 is broad, shine 10 a pinpoint.
// * Normals: interpolated across a triangle from its corner normals, so
//   patches smoothed by the database look round; corners without normals
//   are flat. Both sides of a patch are lit alike.
// * Mirror: the metals, China, Glass, Water and the glossiness types
//   blend in the mirror image by their mirror share (for Glass and Water the
//   share grows towards grazing angles), tinted like their highlights.
// * Transmission t: the pixel is (1 - t) * the opaque look + t * colour *
//   what lies behind. Glass (index 1.5) and Water (1.33) refract the ray
//   behind; every other type lets it go straight on.
// * Depth: mirror and see-through rays nest at most kMaxRayDepth deep;
//   beyond that only the opaque look counts.
// * Textures replace the colour by the texel's (see texture.cpp for
//   placement, holes, index surfaces and bumps).
//
// The reflection types, in the order the surface editor lists them:
//   Dull        Lambert only, no highlight.
//   Constant    the colour as it is, unlit and unshadowed.
//   Linear      linear falloff with the angle: flatter, softer than Dull.
//   Silver, Gold, Brass, Copper, Aluminium, Iron
//               metals: little diffuse, strong tinted highlights and
//               mirror image; Aluminium is brushed (broad, weaker mirror),
//               Iron dark and rough.
//   Glass       faint diffuse, pinpoint highlight, refracts at 1.5.
//   Plastic     diffuse with a white highlight, no mirror.
//   Water       like Glass, softer, refracts at 1.33.
//   China       glazed: diffuse, sharp bright highlight, a faint mirror.
//   Leather     diffuse, broad weak highlight.
//   Silk        diffuse with a sheen at grazing angles and a soft highlight.
//   100%, 75%, 50%, 25% Glossiness
//               diffuse with a white highlight and a mirror share that
//               fall together with the percentage.
namespace {

Material Dielectric(float diffuse, float specular, float exponentScale, float mirror) {
    Material m;
    m.diffuse = diffuse;
    m.specular = specular;
    m.exponentScale = exponentScale;
    m.mirror = mirror;
    return m;
}

Material Metal(V3 tint, float diffuse, float exponentScale, float mirror) {
    Material m = Dielectric(diffuse, 0.9f, exponentScale, mirror);
    m.metal = true;
    m.tint = tint;
    return m;
}

std::array<Material, kReflectionTypeCount> MakeTable() {
    std::array<Material, kReflectionTypeCount> t{};
    t[0] = Dielectric(1.0f, 0.0f, 1, 0);  // Dull
    t[1].constant = true;                 // Constant
    t[2] = Dielectric(1.0f, 0.0f, 1, 0);  // Linear
    t[2].linear = true;
    t[3] = Metal({0.97f, 0.96f, 0.95f}, 0.45f, 6, 0.45f);  // Silver
    t[4] = Metal({1.00f, 0.78f, 0.34f}, 0.50f, 6, 0.40f);  // Gold
    t[5] = Dielectric(0.10f, 1.0f, 12, 0.06f);             // Glass
    t[5].ior = 1.5f;
    t[6] = Metal({0.89f, 0.77f, 0.47f}, 0.50f, 5, 0.35f);     // Brass
    t[7] = Metal({0.96f, 0.64f, 0.54f}, 0.50f, 5, 0.38f);     // Copper
    t[8] = Metal({0.91f, 0.92f, 0.93f}, 0.55f, 1.5f, 0.25f);  // Aluminium
    t[9] = Metal({0.56f, 0.57f, 0.58f}, 0.60f, 1, 0.12f);     // Iron
    t[10] = Dielectric(0.85f, 0.60f, 4, 0);                   // Plastic
    t[11] = Dielectric(0.15f, 0.80f, 8, 0.05f);               // Water
    t[11].ior = 1.33f;
    t[12] = Dielectric(0.85f, 0.90f, 10, 0.10f);  // China
    t[13] = Dielectric(0.90f, 0.15f, 0.4f, 0);    // Leather
    t[14] = Dielectric(0.80f, 0.25f, 0.8f, 0);    // Silk
    t[14].sheen = 0.6f;
    t[15] = Dielectric(0.60f, 1.00f, 6, 0.50f);  // 100% Glossiness
    t[16] = Dielectric(0.70f, 0.75f, 6, 0.36f);  // 75% Glossiness
    t[17] = Dielectric(0.80f, 0.50f, 6, 0.22f);  // 50% Glossiness
    t[18] = Dielectric(0.90f, 0.25f, 6, 0.10f);  // 25% Glossiness
    return t;
}

const std::array<Material, kReflectionTypeCount> kMaterials = MakeTable();

constexpr float kLn2 = 0.69314718f;

}  // namespace

const Material& MaterialFor(std::uint16_t reflection) {
    return kMaterials[reflection < kReflectionTypeCount ? reflection : 0];
}

PreparedLight PrepareLight(const RenderLight& light) {
    PreparedLight p;
    p.position = ToV3(light.position);
    const float scale = std::clamp(light.intensity, 0.0f, 1.0f) / 255.0f;
    p.radiance = V3{float(light.red), float(light.green), float(light.blue)} * scale;
    if (light.flags & kLightDirected) {
        p.directed = true;
        p.axis = Normalized(ToV3(light.direction) - p.position);
        // A light aimed at itself has no axis and lights nothing.
        p.cosHalfSpread = Dot(p.axis, p.axis) > 0 ? std::cos(light.spread * 0.5f) : 2.0f;
        if (light.spread >= 6.2831853f) p.cosHalfSpread = -1;
    }
    if ((light.flags & kLightDiminishing) && light.halfDistance > 0)
        p.falloffRate = kLn2 / light.halfDistance;
    return p;
}

float HighlightExponent(const Material& material, float shine) {
    const float s = std::clamp(shine, 1.0f, 10.0f);
    return material.exponentScale * s * s;
}

float HighlightFloor(float exponent) { return std::exp(std::log(1.0f / 512) / exponent); }

float MirrorShare(const Material& material, float cosView) {
    if (material.ior == 1) return material.mirror;
    const float c = 1 - std::clamp(cosView, 0.0f, 1.0f);
    const float c2 = c * c;
    return material.mirror + (1 - material.mirror) * c2 * c2 * c;
}

V3 MirrorTint(const Material& material, V3 colour) {
    return material.metal ? colour * material.tint : V3{1, 1, 1};
}

}  // namespace engine::render
