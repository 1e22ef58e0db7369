// What the renderer draws: a plain description of one frame that the scene
// database fills. Everything is in one common space (the top-level space of
// the camera's scene); the renderer copies geometry when a mesh's stamp
// changes and reads surfaces, lights and the camera afresh every frame.
#pragma once

#include <maths/maths.h>

#include <cstdint>
#include <vector>

namespace engine {
struct Bitmap;
}

namespace engine::render {

// Surface flag bits, the same values as the SurfTypetag flags.
inline constexpr std::uint16_t kSurfTextured = 1;
inline constexpr std::uint16_t kSurfRecursive = 2;  // indexSurf may name other surfaces
inline constexpr std::uint16_t kSurfTiled = 4;
inline constexpr std::uint16_t kSurfBumped = 8;

// Light flag bits, the same values as the LightDeftag flags.
inline constexpr std::uint16_t kLightDirected = 1;
inline constexpr std::uint16_t kLightDiminishing = 2;

// indexSurf values: the surface's own colour, a hole; any other value v
// names RenderScene::surfaces[v - 1].
inline constexpr std::uint32_t kIndexOwnColour = 0;
inline constexpr std::uint32_t kIndexHole = 0xFFFFFFFF;

inline constexpr std::uint16_t kReflectionTypeCount = 19;  // Dull ... 25% Glossiness

// Normal index of a corner that has none: the triangle is shaded flat.
inline constexpr std::uint32_t kNoNormal = 0xFFFFFFFF;

struct RenderTriangle {
    std::uint32_t vertex[3];  // into RenderMesh::positions
    std::uint32_t normal[3];  // into RenderMesh::normals, or kNoNormal
    std::uint32_t surface;    // into RenderScene::surfaces
    std::uint32_t patch;      // the caller's patch id, carried for its own use
};

// One object's triangles. The renderer keeps its own copy per id and takes
// a new one only when the stamp differs from the last frame's, so moving
// the camera rebuilds nothing.
struct RenderMesh {
    // Names one object, unique in a frame, for as long as the renderer lives:
    // an id and stamp it has seen are taken for the copy it already holds,
    // so another object must not take them up later.
    std::uint64_t id = 0;
    std::uint64_t stamp = 0;  // changes whenever positions, normals or triangles do
    std::vector<Vec> positions;
    std::vector<Vec> normals;  // unit or not; only their directions count
    std::vector<RenderTriangle> triangles;
};

struct RenderSurface {
    std::uint8_t red = 255, green = 255, blue = 255;
    std::uint16_t flags = 0;       // kSurf*
    std::uint16_t reflection = 0;  // 0 to 18; others render as 0 (Dull)
    float shine = 1;               // 1 to 10: highlight tightness
    float transmission = 0;        // 0 to 1: see-through share
    // Texture pixel coordinates (x along the width, y along the height from
    // the bottom row, z 0) into the common space: texMatrix followed by
    // texCoorSys's own placement. The texture is projected along its z axis.
    Mat textureToWorld;
    const Bitmap* texture = nullptr;  // not owned; lives through Render; null: untextured
    std::uint32_t indexSurf[4] = {};  // palette indexes 0 to 3: kIndex* or surface + 1
    float bumpHeight = 0;
};

struct RenderLight {
    Vec position;
    Vec direction;            // the point a directed light aims at
    std::uint16_t flags = 0;  // kLight*
    float intensity = 1;      // 0 to 1
    float spread = 0;         // whole opening angle of a directed light's cone, radians
    std::uint8_t red = 255, green = 255, blue = 255;
    float halfDistance = 0;  // the intensity halves over this distance when diminishing
};

// The viewing transform is MthCompTransMat(eye, target, up): the viewer
// looks along +Z with +Y up and +X on its left. The up point is a point.
struct RenderCamera {
    Vec eye, target, up;
    float hAngle = 45, vAngle = 33.75f;    // whole view angles, degrees
    float frontClip = 1, backClip = 1e6f;  // depths along the line of sight
    std::uint16_t width = 0, height = 0;   // pixels
};

struct RenderScene {
    std::vector<const RenderMesh*> meshes;  // not owned; live through Render
    std::vector<RenderSurface> surfaces;
    std::vector<RenderLight> lights;
    float ambient = 0.25f;
    std::uint8_t background[3] = {0, 0, 0};  // R, G, B
    // What a mirror image shows where its ray meets nothing: metals and
    // glossy types against a black background would otherwise mirror black.
    // See-through surfaces show the background behind them.
    std::uint8_t environment[3] = {0, 0, 0};
    RenderCamera camera;
};

}  // namespace engine::render
