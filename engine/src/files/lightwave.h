#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace engine {

inline constexpr std::uint32_t kLwNoSurface = 0xFFFFFFFF;

enum class LwPolygonKind : std::uint8_t {
    kFace,   // an ordinary polygon (LWOB, LWO2 FACE)
    kPatch,  // a subdivision cage polygon (LWO2 PTCH), drawn as its cage
    kOther,  // curves, bones, meta-balls: not surfaces
};

struct LwPolygon {
    std::vector<std::uint32_t> points;     // indexes into LwObject::points, in outline order
    std::uint32_t surface = kLwNoSurface;  // index into LwObject::surfaces
    LwPolygonKind kind = LwPolygonKind::kFace;
};

// A surface as the file gives it. Fractions are 0..1 as LightWave defines
// them (LWOB's integers in 1/256 are converted; LWOB's GLOS is mapped onto
// the same 0..1 scale as LWO2's); the smoothing angle is in radians, 0 when
// the surface is not smoothed.
struct LwSurface {
    std::string name;
    bool defined = false;  // a SURF chunk was read (tags may name surfaces that have none)
    std::array<float, 3> colour{200.0f / 255, 200.0f / 255, 200.0f / 255};
    float diffuse = 1.0f;
    float luminosity = 0.0f;
    float specular = 0.0f;
    float glossiness = 0.4f;
    float reflection = 0.0f;
    float transparency = 0.0f;
    float refractiveIndex = 1.0f;
    float smoothingAngle = 0.0f;
    std::string colourImage;              // image mapped onto the colour channel, "" when none
    std::string reflectionImage;          // reflection map image, "" when none
    std::vector<std::string> imageNames;  // every image the surface names, in file order
};

// One LWO2 layer; all layers are merged into one object, and each layer's
// points and polygons are the ranges given here.
struct LwLayer {
    std::uint16_t number = 0;
    std::string name;
    std::array<float, 3> pivot{};
    std::int32_t parent = -1;  // layer number, -1 when none
    std::uint32_t firstPoint = 0, pointCount = 0;
    std::uint32_t firstPolygon = 0, polygonCount = 0;
};

struct LwObject {
    bool lwo2 = false;                         // false: LWOB
    std::vector<std::array<float, 3>> points;  // LightWave's axes: left-handed, y up
    std::vector<LwPolygon> polygons;
    std::vector<LwSurface> surfaces;
    std::vector<LwLayer> layers;  // LWOB objects have one
};

inline constexpr std::size_t kLwNoOffset = ~std::size_t(0);

struct LwError {
    std::string reason;
    std::size_t offset = kLwNoOffset;  // of the byte or chunk at fault, from the FORM
};

using LwResult = std::variant<LwObject, LwError>;

// Reads an LWOB, layered LWOB (LWLO) or LWO2 object. Everything it
// allocates is bounded by the input's size: counts are never taken from a
// header, each point and corner is read before it is stored.
LwResult ReadLightWave(std::span<const std::uint8_t> data);
LwResult ReadLightWaveFile(const std::filesystem::path& path);

}  // namespace engine
