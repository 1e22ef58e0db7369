// Casting and shading rays for one frame: the tile loop that streams primary
// and shadow rays through Embree, and the single-ray path for holes, mirror
// images and see-through surfaces.
#pragma once

#include "projection.h"
#include "render_math.h"
#include "render_scene.h"
#include "texture.h"

#include <embree3/rtcore.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::render {

inline constexpr int kMaxRayDepth = 5;
inline constexpr int kTileSize = 16;

// The renderer's own copy of one mesh, read while the frame runs.
struct MeshData {
    // One element more than there are vertices: Embree reads 16 bytes for
    // the last vertex.
    std::vector<V3> positions;
    std::vector<V3> normals;  // unit, or zero where the caller gave a zero one
    // Per triangle, all that a hit on it reads besides its corners, in one
    // record: hits land anywhere in a big mesh, and each record read is a
    // cache miss. Embree reads its index buffer from `vertex` in place.
    struct Face {
        std::uint32_t vertex[3] = {};  // into positions
        std::uint32_t normal[3] = {};  // into normals, or kNoNormal
        V3 geomNormal;  // unit (zero for a degenerate triangle), along the winding's cross product
        std::uint32_t surface = 0;
        bool smooth = false;  // all three corners have normals
    };
    std::vector<Face> faces;
};

// The faces of `triangles`, whose indexes are in range; `positions` must be
// filled.
void PrepareFaces(MeshData& mesh, const std::vector<RenderTriangle>& triangles);

// Everything a worker reads during a frame; nothing in it changes until the
// frame ends.
struct FrameContext {
    RTCScene scene = nullptr;
    const std::vector<const MeshData*>* meshes = nullptr;  // by Embree geometry id
    std::vector<PreparedSurface> surfaces;
    std::vector<PreparedLight> lights;
    float ambient = 0;
    V3 background;
    V3 environment;  // what mirror images show where they meet nothing
    // The camera: eye and viewing axes in the common space (axisX is the
    // viewer's left).
    V3 eye, axisX, axisY, axisZ;
    ProjectionScale projection;
    float frontClip = 0, backClip = 0;
    int width = 0, height = 0;
    // Ray direction components per pixel column and row (WindowToDirection
    // of the pixel centres): x depends on the column alone, y on the row.
    std::vector<float> columnDir, rowDir;
    float epsilon = 1e-5f;           // offset of secondary ray origins off a surface
    bool seeThroughShadows = false;  // some surface lets light through: shadows walk hits
    bool prefetchHits = false;       // the meshes' records outgrow the caches
};

// Shades the pixels [x0, x1) x [y0, y1) into rows of a bottom-up BGR image.
void RenderTile(const FrameContext& frame, int x0, int y0, int x1, int y1, std::uint8_t* pixels,
                std::size_t stride);

}  // namespace engine::render
