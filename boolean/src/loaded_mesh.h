// Both objects of a Boolean as the fast operation reads them, once.
#pragma once

#include <maths/maths.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace boolean {

// The patches of one object in the engine's order, with their vertex
// positions one after the other.
struct Mesh {
    std::vector<Vec> positions;
    std::vector<std::uint32_t> handles;       // the vertex of each position
    std::vector<std::uint32_t> vertexOf;      // per corner: its vertex, numbered from 0
    std::uint32_t vertexCount = 0;            // distinct vertices
    std::vector<std::uint32_t> neighbours;    // per corner k: the patch across edge k -> k + 1
    std::vector<std::uint32_t> acrossCorner;  // per corner k: that edge's corner there
    bool manifold = false;                    // every edge shared by exactly two patches
    std::vector<std::uint32_t> offsets{0};    // patch i: [offsets[i], offsets[i + 1])
    std::vector<Vec> normals;
    std::vector<std::uint8_t> patchFlags;
    std::vector<std::uint32_t> surfTypes;
    std::uint16_t flags = 0;

    std::size_t PatchCount() const { return normals.size(); }
    std::span<const Vec> Patch(std::size_t i) const {
        return {positions.data() + offsets[i], offsets[i + 1] - offsets[i]};
    }
};

inline constexpr std::uint32_t kNoPatch = 0xFFFFFFFF;

// Reads the object's patches; false when a query fails.
bool LoadMesh(std::uint32_t object, Mesh* mesh);
// Links every edge to the patch on its other side; the mesh is manifold
// when each edge has exactly two patches.
void LinkNeighbours(Mesh* mesh);

}  // namespace boolean
