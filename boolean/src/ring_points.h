// The points of one ring of B's section, each to appear once, for the walk
// along the ring.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace boolean {

// Equal points would be joined first come, first served by the full build,
// which a walk cannot copy, so a ring with a repeated point is left to the
// full build. Keys are the points' bits (-0 as +0), all ones marking a free
// slot (no point is NaN); only the slots used are cleared for the next ring.
// Defined here because it runs once per point of every ring walked.
class RingPointSet {
   public:
    // False when the point is there already, or is NaN.
    bool Add(float x, float y) {
        if (!(x == x) || !(y == y)) return false;
        if (2 * (used_.size() + 1) > slots_.size()) Grow();
        const std::uint32_t keyX = x == 0 ? 0u : std::bit_cast<std::uint32_t>(x);
        const std::uint32_t keyY = y == 0 ? 0u : std::bit_cast<std::uint32_t>(y);
        return Place(std::uint64_t{keyX} << 32 | keyY);
    }
    void Clear() {
        for (const std::uint32_t slot : used_) slots_[slot] = kFree;
        used_.clear();
    }

   private:
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};

    // False when the key is there already.
    bool Place(std::uint64_t key) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = ((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;; at = (at + 1) & mask) {
            if (slots_[at] == key) return false;
            if (slots_[at] == kFree) {
                slots_[at] = key;
                used_.push_back(static_cast<std::uint32_t>(at));
                return true;
            }
        }
    }
    void Grow() {
        std::vector<std::uint64_t> old(std::max<std::size_t>(1024, 2 * slots_.size()), kFree);
        old.swap(slots_);
        std::vector<std::uint32_t> used;
        used.swap(used_);
        for (const std::uint32_t slot : used) Place(old[slot]);
    }

    std::vector<std::uint64_t> slots_;  // a power of two of them, at most half used
    std::vector<std::uint32_t> used_;
};

}  // namespace boolean
