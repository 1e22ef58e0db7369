#pragma once

#include <geometry/engine.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace engine {

// Cell key -> head of the cell's chain, open addressing with linear
// probing. A grid of a million occupied cells is common (one vertex per
// cell on a fine mesh), and a node per entry would cost an allocation and a
// cache miss each; a key and its head share a slot, so a probe touches one
// cache line. Head 0 marks an empty slot.
class CellMap {
   public:
    std::uint32_t* Find(std::uint64_t key) {
        if (count_ == 0) return nullptr;
        for (std::size_t i = Slot(key);; i = (i + 1) & mask_) {
            if (slots_[i].head == 0) return nullptr;
            if (slots_[i].key == key) return &slots_[i].head;
        }
    }
    const std::uint32_t* Find(std::uint64_t key) const {
        return const_cast<CellMap*>(this)->Find(key);
    }
    // Starts loading the key's first slot, so that several lookups wait for
    // memory at once instead of one after another.
    void Prefetch(std::uint64_t key) const {
        if (count_ != 0) __builtin_prefetch(&slots_[Slot(key)]);
    }

    // Room for n more keys without growing.
    void Reserve(std::size_t n) {
        while ((count_ + n) * 4 > slots_.size() * 3) Grow();
    }

    // The cell's head, 0 for a cell made now; the caller stores a non-zero one.
    std::uint32_t& Emplace(std::uint64_t key) {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        std::size_t i = Slot(key);
        for (; slots_[i].head != 0; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return slots_[i].head;
        }
        slots_[i].key = key;
        ++count_;
        return slots_[i].head;
    }

    // Removes a key that is present. Backward-shift deletion keeps every
    // probe run unbroken.
    void Erase(std::uint64_t key) {
        std::size_t hole = Slot(key);
        while (slots_[hole].key != key || slots_[hole].head == 0) hole = (hole + 1) & mask_;
        slots_[hole].head = 0;
        --count_;
        for (std::size_t j = (hole + 1) & mask_; slots_[j].head != 0; j = (j + 1) & mask_) {
            const std::size_t home = Slot(slots_[j].key);
            const bool movable =
                hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (!movable) continue;
            slots_[hole] = slots_[j];
            slots_[j].head = 0;
            hole = j;
        }
    }

   private:
    struct Entry {
        std::uint64_t key = 0;
        std::uint32_t head = 0;
    };
    std::size_t Slot(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }
    void Grow() {
        std::vector<Entry> old = std::move(slots_);
        const std::size_t size = old.empty() ? 64 : old.size() * 2;
        slots_.assign(size, Entry{});
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        count_ = 0;
        for (const Entry& e : old) {
            if (e.head != 0) Emplace(e.key) = e.head;
        }
    }

    std::vector<Entry> slots_;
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
// apart are rare enough that the longer chains seldom show. Each cell heads
// a chain of the grid's own entries, which hold the vertex's position and
// handle, so a search reads the cell's slot and its entries and never the
// vertices themselves.
class WeldGrid {
   public:
    static float Tolerance(const Vec& p) {
        return std::max(geometry::kWeldAbsolute, geometry::kWeldRelative * MaxAbs(p));
    }

    // The vertex nearest to p within p's tolerance (by the largest
    // coordinate difference), the lower handle on a tie; 0 when none.
    geometry::Handle Find(const Vec& p) const {
        const float tol = Tolerance(p);
        const float m = MaxAbs(p);
        geometry::Handle best = geometry::kNoHandle;
        float bestDist = 0;
        const int level = LevelOf(m);
        for (int l = std::max(0, LevelOf(m - tol)); l <= LevelOf(m + tol); ++l) {
            if (l != level && l != level - 1 && l != level + 1) continue;
            const double perUnit = CellsPerUnit(l);
            const std::int64_t x0 = Cell(p.X() - tol, perUnit), x1 = Cell(p.X() + tol, perUnit);
            const std::int64_t y0 = Cell(p.Y() - tol, perUnit), y1 = Cell(p.Y() + tol, perUnit);
            const std::int64_t z0 = Cell(p.Z() - tol, perUnit), z1 = Cell(p.Z() + tol, perUnit);
            std::uint64_t keys[8];
            std::size_t n = 0;
            for (std::int64_t x = x0; x <= x1; ++x)
                for (std::int64_t y = y0; y <= y1; ++y)
                    for (std::int64_t z = z0; z <= z1; ++z) {
                        if (n == std::size(keys)) {
                            Search(keys, p, tol, best, bestDist);
                            n = 0;
                        }
                        keys[n] = Key(l, x, y, z);
                        cells_.Prefetch(keys[n++]);
                    }
            Search(std::span<const std::uint64_t>(keys, n), p, tol, best, bestDist);
        }
        return best;
    }

    // Room for n more vertices without growing; a cell per vertex at most.
    void Reserve(std::size_t n) {
        cells_.Reserve(n);
        const std::size_t reused = std::min(n, free_.size());
        const std::size_t needed = entries_.size() + (n - reused);
        if (needed > entries_.capacity())
            entries_.reserve(std::max(needed, 2 * entries_.capacity()));
    }

    // Answers the vertex's place in the grid, which Remove takes.
    std::uint32_t Insert(geometry::Handle h, const Vec& p) {
        std::uint32_t& head = cells_.Emplace(KeyOf(p));
        const Entry e{p.X(), p.Y(), p.Z(), h, head};
        std::uint32_t place = 0;
        if (!free_.empty()) {
            place = free_.back();
            free_.pop_back();
            entries_[place] = e;
        } else {
            place = static_cast<std::uint32_t>(entries_.size());
            entries_.push_back(e);
        }
        head = place + 1;
        return place;
    }

    void Remove(std::uint32_t place) {
        const Entry& e = entries_[place];
        const std::uint64_t key = KeyOf(Vec(e.x, e.y, e.z));
        std::uint32_t* link = cells_.Find(key);
        if (!link) return;
        if (*link == place + 1 && e.next == 0) {
            cells_.Erase(key);  // its last vertex; a zero head would read as an empty slot
        } else {
            while (*link != 0 && *link != place + 1) link = &entries_[*link - 1].next;
            if (*link == 0) return;
            *link = e.next;
        }
        free_.push_back(place);
    }

   private:
    // The cells' candidates against the best so far.
    void Search(std::span<const std::uint64_t> keys, const Vec& p, float tol,
                geometry::Handle& best, float& bestDist) const {
        for (const std::uint64_t key : keys) {
            const std::uint32_t* head = cells_.Find(key);
            if (!head) continue;
            for (std::uint32_t i = *head; i != 0;) {
                const Entry& e = entries_[i - 1];
                const float d = std::max(
                    {std::fabs(e.x - p.X()), std::fabs(e.y - p.Y()), std::fabs(e.z - p.Z())});
                if (d <= tol && (best == 0 || d < bestDist || (d == bestDist && e.vertex < best))) {
                    best = e.vertex;
                    bestDist = d;
                }
                i = e.next;
            }
        }
    }

    static float MaxAbs(const Vec& p) {
        return std::max({std::fabs(p.X()), std::fabs(p.Y()), std::fabs(p.Z())});
    }
    static int LevelOf(float m) {
        if (!(m > 100.0f)) return 0;
        int e = 0;
        std::frexp(static_cast<double>(m) / 100.0, &e);  // m / 100 in [2^(e-1), 2^e)
        return std::min(e, 127);
    }
    // The reciprocal of the level's cell size, 8 * kWeldAbsolute * 2^level.
    // Cells are numbered by a product rather than a quotient: any rounding
    // keeps the numbering monotonic, which is all a search needs, since
    // Insert and Find number cells the same way.
    static double CellsPerUnit(int level) {
        constexpr double kLevel0 = 1.0 / (8.0 * static_cast<double>(geometry::kWeldAbsolute));
        return level == 0 ? kLevel0 : std::ldexp(kLevel0, -level);
    }
    // floor without the library call: the product stays far inside the
    // int64 range, as a level's cells cover its coordinates in about 25,000
    // steps.
    static std::int64_t Cell(float v, double cellsPerUnit) {
        const double q = static_cast<double>(v) * cellsPerUnit;
        const auto i = static_cast<std::int64_t>(q);
        return static_cast<double>(i) > q ? i - 1 : i;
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
        const double perUnit = CellsPerUnit(l);
        return Key(l, Cell(p.X(), perUnit), Cell(p.Y(), perUnit), Cell(p.Z(), perUnit));
    }

    // A vertex's entry: its position and handle, and the next entry of its
    // cell (place + 1, 0 at the end).
    struct Entry {
        float x = 0, y = 0, z = 0;
        geometry::Handle vertex = 0;
        std::uint32_t next = 0;
    };
    CellMap cells_;  // key -> the first entry of the cell, place + 1
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> free_;  // places of removed vertices
};

}  // namespace engine
