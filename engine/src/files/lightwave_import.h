#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lightwave.h"

namespace engine {

// Reflection types in the order of the surface editor's list (index 0..18).
enum ReflectionType : std::uint16_t {
    kReflectDull = 0,
    kReflectConstant,
    kReflectLinear,
    kReflectSilver,
    kReflectGold,
    kReflectGlass,
    kReflectBrass,
    kReflectCopper,
    kReflectAluminium,
    kReflectIron,
    kReflectPlastic,
    kReflectWater,
    kReflectChina,
    kReflectLeather,
    kReflectSilk,
    kReflectGloss100,
    kReflectGloss75,
    kReflectGloss50,
    kReflectGloss25,
};

// The engine's surface fields for an imported surface.
struct ImportedSurface {
    std::uint8_t red = 255, green = 255, blue = 255;
    std::uint16_t reflection = kReflectDull;
    float shine = 1.0f;         // 1..10
    float transmission = 0.0f;  // 0..1
    std::string imageName;      // the colour texture as the file names it, "" when none
};

ImportedSurface MapSurface(const LwSurface& surface);

// Patch smoothing bits, the same as the editor's smoothing mode.
inline constexpr std::uint16_t kPatchSmooth = 0x01;
inline constexpr std::uint16_t kPatchSmoothBySurface = 0x02;
inline constexpr std::uint16_t kPatchSmoothByAngle = 0x04;

struct PatchSmoothing {
    std::uint16_t flags = 0;
    float angle = 0.0f;  // radians
};

PatchSmoothing MapSmoothing(const LwSurface& surface);

// The most vertices one patch may have.
inline constexpr std::size_t kMaxPatchVertices = 20;

// Cuts an outline (indexes into points) into pieces of at most maxVertices
// corners whose union is exactly the polygon: each piece is a run of
// consecutive outline corners closed by a diagonal that lies inside what is
// left, so concave polygons are cut correctly. An outline that already fits
// comes back whole. Degenerate outlines where no inside diagonal exists (a
// corridor of zero width, corners in a line) fall back to a fan around the
// first corner, which covers the outline but may overlap.
std::vector<std::vector<std::uint32_t>> SplitPolygon(std::span<const std::uint32_t> outline,
                                                     std::span<const std::array<float, 3>> points,
                                                     std::size_t maxVertices = kMaxPatchVertices);

}  // namespace engine
