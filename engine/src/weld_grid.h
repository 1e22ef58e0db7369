#pragma once

#include <geometry/engine.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine {

// Cell key -> head of the cell's vertex chain, open addressing with linear
// probing. A grid of a million occupied cells is common (one vertex per
// cell on a fine mesh), and a node per entry would cost an allocation and a
// cache miss each. Handle 0 marks an empty slot.
class CellMap {
   public:
    geometry::Handle* Find(std::uint64_t key) {
        if (count_ == 0) return nullptr;
        for (std::size_t i = Slot(key);; i = (i + 1) & mask_) {
            if (heads_[i] == 0) return nullptr;
            if (keys_[i] == key) return &heads_[i];
        }
    }
    const geometry::Handle* Find(std::uint64_t key) const {
        return const_cast<CellMap*>(this)->Find(key);
    }

    // The cell's head, 0 for a cell made now; the caller stores a non-zero one.
    geometry::Handle& Emplace(std::uint64_t key) {
        if ((count_ + 1) * 4 > heads_.size() * 3) Grow();
        std::size_t i = Slot(key);
        for (; heads_[i] != 0; i = (i + 1) & mask_) {
            if (keys_[i] == key) return heads_[i];
        }
        keys_[i] = key;
        ++count_;
        return heads_[i];
    }

    // Backward-shift deletion keeps every probe run unbroken.
    void Erase(geometry::Handle* head) {
        std::size_t hole = static_cast<std::size_t>(head - heads_.data());
        heads_[hole] = 0;
        --count_;
        for (std::size_t j = (hole + 1) & mask_; heads_[j] != 0; j = (j + 1) & mask_) {
            const std::size_t home = Slot(keys_[j]);
            const bool movable =
                hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (!movable) continue;
            keys_[hole] = keys_[j];
            heads_[hole] = heads_[j];
            heads_[j] = 0;
            hole = j;
        }
    }

   private:
    std::size_t Slot(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }
    void Grow() {
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<geometry::Handle> heads = std::move(heads_);
        const std::size_t size = heads.empty() ? 64 : heads.size() * 2;
        keys_.assign(size, 0);
        heads_.assign(size, 0);
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        count_ = 0;
        for (std::size_t i = 0; i < heads.size(); ++i) {
            if (heads[i] != 0) Emplace(keys[i]) = heads[i];
        }
    }

    std::vector<std::uint64_t> keys_;
    std::vector<geometry::Handle> heads_;
    std::size_t count_ = 0;
    std::size_t mask_ = 0;
    int shift_ = 64;
};

// Finds an object's vertex near a new position in constant time, for
// AddVertex's welding.
//
// The tolerance grows with the coordinates, so the grid has levels: level L
// holds the points whose largest |coordinate| is up to 100 * 2^L, in cells
// of eight times the largest tolerance of that level. A tolerance box then
// touches at most two cells per axis, and usually one: a box as wide as a
// cell would straddle a cell border on every axis, eight lookups per search,
// where this costs about two, and meshes with vertices a few tolerances
// apart are rare enough that the longer chains seldom show. Each cell heads a chain of vertex
// handles that runs through the vertices themselves (the caller's `next` field), so the grid holds
// one map entry per occupied cell and nothing per vertex.
class WeldGrid {
   public:
    static float Tolerance(const Vec& p) {
        return std::max(geometry::kWeldAbsolute, geometry::kWeldRelative * MaxAbs(p));
    }

    // positionOf(h) -> Vec, nextOf(h) -> Handle&.
    template <typename PositionOf, typename NextOf>
    geometry::Handle Find(const Vec& p, PositionOf positionOf, NextOf nextOf) const {
        const float tol = Tolerance(p);
        const float m = MaxAbs(p);
        geometry::Handle best = geometry::kNoHandle;
        float bestDist = 0;
        const int level = LevelOf(m);
        for (int l = std::max(0, LevelOf(m - tol)); l <= LevelOf(m + tol); ++l) {
            if (l != level && l != level - 1 && l != level + 1) continue;
            const double cell = CellSize(l);
            const std::int64_t x0 = Cell(p.X() - tol, cell), x1 = Cell(p.X() + tol, cell);
            const std::int64_t y0 = Cell(p.Y() - tol, cell), y1 = Cell(p.Y() + tol, cell);
            const std::int64_t z0 = Cell(p.Z() - tol, cell), z1 = Cell(p.Z() + tol, cell);
            for (std::int64_t x = x0; x <= x1; ++x)
                for (std::int64_t y = y0; y <= y1; ++y)
                    for (std::int64_t z = z0; z <= z1; ++z) {
                        const geometry::Handle* head = cells_.Find(Key(l, x, y, z));
                        if (!head) continue;
                        for (geometry::Handle h = *head; h != 0; h = nextOf(h)) {
                            const Vec q = positionOf(h);
                            const float d =
                                std::max({std::fabs(q.X() - p.X()), std::fabs(q.Y() - p.Y()),
                                          std::fabs(q.Z() - p.Z())});
                            if (d > tol) continue;
                            if (best == 0 || d < bestDist || (d == bestDist && h < best)) {
                                best = h;
                                bestDist = d;
                            }
                        }
                    }
        }
        return best;
    }

    template <typename NextOf>
    void Insert(geometry::Handle h, const Vec& p, NextOf nextOf) {
        geometry::Handle& head = cells_.Emplace(KeyOf(p));
        nextOf(h) = head;
        head = h;
    }

    template <typename NextOf>
    void Remove(geometry::Handle h, const Vec& p, NextOf nextOf) {
        geometry::Handle* const head = cells_.Find(KeyOf(p));
        if (!head) return;
        if (*head == h) {
            *head = nextOf(h);
            if (*head == 0) cells_.Erase(head);
            return;
        }
        for (geometry::Handle prev = *head; nextOf(prev) != 0; prev = nextOf(prev)) {
            if (nextOf(prev) == h) {
                nextOf(prev) = nextOf(h);
                return;
            }
        }
    }

   private:
    static float MaxAbs(const Vec& p) {
        return std::max({std::fabs(p.X()), std::fabs(p.Y()), std::fabs(p.Z())});
    }
    static int LevelOf(float m) {
        if (!(m > 100.0f)) return 0;
        int e = 0;
        std::frexp(static_cast<double>(m) / 100.0, &e);  // m / 100 in [2^(e-1), 2^e)
        return std::min(e, 127);
    }
    static double CellSize(int level) {
        return 8.0 * static_cast<double>(geometry::kWeldAbsolute) * std::ldexp(1.0, level);
    }
    static std::int64_t Cell(float v, double cell) {
        return static_cast<std::int64_t>(std::floor(static_cast<double>(v) / cell));
    }
    // Cells that share a key only cost time: every candidate's distance is
    // checked.
    static std::uint64_t Key(int level, std::int64_t x, std::int64_t y, std::int64_t z) {
        std::uint64_t k = static_cast<std::uint64_t>(level);
        k = k * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(x);
        k = k * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
        k = k * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(z);
        return k ^ (k >> 29);
    }
    static std::uint64_t KeyOf(const Vec& p) {
        const int l = LevelOf(MaxAbs(p));
        const double cell = CellSize(l);
        return Key(l, Cell(p.X(), cell), Cell(p.Y(), cell), Cell(p.Z(), cell));
    }

    CellMap cells_;
};

}  // namespace engine
