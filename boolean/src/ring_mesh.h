// B's triangles laid out for walks along a cross-section, for the fast
// operation.
#pragma once

#include "loaded_mesh.h"

#include <maths/maths.h>

#include <cstdint>
#include <span>
#include <vector>

namespace boolean {

// The triangles in the given (spatial) order, each in one cache line with
// its corners' positions, its normal, and per edge the triangle across it
// and that edge's number there, so that a walk from triangle to triangle
// reads one record a step. Empty (not usable) unless every patch is a
// triangle and every edge is shared by exactly two.
struct RingMesh {
    struct alignas(64) Triangle {
        Vec position[3];
        std::uint32_t across[3];  // slot << 2 | edge number there
        std::uint32_t patch;      // the patch's number in B
        Vec normal;
    };
    std::vector<Triangle> triangles;
    std::vector<std::uint32_t> slotOf;  // patch number -> slot

    bool Usable() const { return !triangles.empty(); }
};

// Makes *ring over `mesh` (which must have its neighbour links), keeping
// its storage; `order` lists every patch once.
void MakeRingMesh(const Mesh& mesh, std::span<const std::uint32_t> order, RingMesh* ring);

}  // namespace boolean
