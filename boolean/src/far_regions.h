// The patches of A that no part of B comes near, in regions joined across
// shared edges, for the fast operation.
#pragma once

#include "loaded_mesh.h"
#include "patch_tree.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace boolean {

// A patch is far when no patch of B has its box within a margin (1e-3 and
// a little more for large coordinates) of the patch's box; a grid of cells
// that B's widened boxes touch answers that for most patches without a
// search, B's tree for the rest. Two far
// patches sharing an edge are on the same side of B: the path from a point
// next to one patch, through a shared vertex, to a point next to the other
// stays inside their boxes, which B keeps away from. So one decision, kept
// whole or dropped, holds for a whole region; the first patch of a region
// to be decided by a ray test decides it for the rest.
class FarRegions {
   public:
    // A's neighbour links must be made; `tree` is B's. Nothing is far when
    // either object has coordinates that are not finite. Rebuild keeps the
    // storage.
    FarRegions() = default;
    FarRegions(const Mesh& a, const Mesh& b, const PatchTree& tree) { Rebuild(a, b, tree); }
    void Rebuild(const Mesh& a, const Mesh& b, const PatchTree& tree);

    // The region of patch i of A, or kNoPatch when B comes near it.
    std::uint32_t RegionOf(std::size_t i) const { return region_[i]; }
    // -1 while not known, 0 dropped, 1 kept whole.
    int Decision(std::uint32_t region) const {
        return decision_[region].load(std::memory_order_relaxed);
    }
    void Decide(std::uint32_t region, bool keep) {
        decision_[region].store(keep ? 1 : 0, std::memory_order_relaxed);
    }
    std::size_t FarCount() const { return far_; }

   private:
    std::vector<std::uint32_t> region_;
    std::unique_ptr<std::atomic<std::int8_t>[]> decision_;
    std::size_t decisionRoom_ = 0;
    std::size_t far_ = 0;
    // For building.
    std::vector<std::uint8_t> cells_;
    std::vector<std::uint32_t> parent_, near_;
};

}  // namespace boolean
