#pragma once

#include <geometry/engine.h>

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <set>
#include <vector>

namespace engine {

// An object's vertices by exact position, for AddVertex's welding: a weld
// joins only bit-identical points (-0 and +0 count as one), so no two
// distinct points of a model ever merge, however small it is.
//
// Open addressing with linear probing over slots that hold the position's
// bits and the vertex, so a lookup touches one cache line and never the
// vertex itself. AddVertex never makes a second vertex at a position; only
// vertices added without the search (a load of a forged file) can share
// one, and those wait in `later_` until the ones before them are removed:
// the oldest vertex at a position is the one found.
//
// A mesh comes back to each corner within a few hundred calls, and a big
// map's slots are far apart in memory: the slots last found or filled are
// also kept in `recent_`, a small table by other bits of the same hash,
// which answers most calls from the cache. An entry there is always the
// map's own answer for its position, or empty.
class WeldMap {
   public:
    struct Key {
        std::uint32_t x = 0, y = 0, z = 0;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    static Key KeyOf(const Vec& p) { return {Bits(p.X()), Bits(p.Y()), Bits(p.Z())}; }

    // The oldest vertex at p, 0 when none.
    geometry::Handle Find(const Vec& p) const {
        if (count_ == 0) return geometry::kNoHandle;
        const Key key = KeyOf(p);
        const std::uint64_t hash = Hash(key);
        if (const Slot& r = recent_[RecentOf(hash)]; r.vertex != 0 && r.key == key) return r.vertex;
        for (std::size_t i = Home(hash);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.vertex == 0 || s.key == key) return s.vertex;
        }
    }

    // Where p is, or would go: the oldest vertex at p, or 0 and the empty
    // slot that Place fills. Room for one more is made first, so the slot
    // holds until the map next changes; one probe serves the search and
    // the insertion.
    struct Spot {
        geometry::Handle vertex = 0;
        std::size_t slot = 0, recent = 0;
        Key key;
    };
    Spot Locate(const Vec& p) {
        if (!Fits(count_ + 1)) Grow();
        const Key key = KeyOf(p);
        const std::uint64_t hash = Hash(key);
        const std::size_t recent = RecentOf(hash);
        if (const Slot& r = recent_[recent]; r.vertex != 0 && r.key == key)
            return {r.vertex, 0, recent, key};
        std::size_t i = Home(hash);
        for (; slots_[i].vertex != 0; i = (i + 1) & mask_) {
            if (slots_[i].key != key) continue;
            recent_[recent] = slots_[i];
            return {slots_[i].vertex, i, recent, key};
        }
        return {0, i, recent, key};
    }
    // h, a vertex at the position Locate found no vertex at.
    void Place(const Spot& spot, geometry::Handle h) {
        slots_[spot.slot] = recent_[spot.recent] = {spot.key, h};
        ++count_;
    }

    // Room for n more vertices without growing.
    void Reserve(std::size_t n) {
        while (!Fits(count_ + n)) Grow();
    }

    void Insert(geometry::Handle h, const Vec& p) {
        if (!Fits(count_ + 1)) Grow();
        const Key key = KeyOf(p);
        const std::uint64_t hash = Hash(key);
        std::size_t i = Home(hash);
        for (; slots_[i].vertex != 0; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key != key) continue;
            if (h < s.vertex) std::swap(h, s.vertex);
            later_.insert({key, h});
            Forget(hash, key);
            return;
        }
        slots_[i] = {key, h};
        ++count_;
    }

    // h must have been inserted at p.
    void Remove(geometry::Handle h, const Vec& p) {
        const Key key = KeyOf(p);
        const std::uint64_t hash = Hash(key);
        Forget(hash, key);
        std::size_t hole = Home(hash);
        while (slots_[hole].key != key || slots_[hole].vertex == 0) hole = (hole + 1) & mask_;
        if (slots_[hole].vertex != h) {
            later_.erase({key, h});
            return;
        }
        if (const auto next = later_.lower_bound({key, 0});
            next != later_.end() && next->key == key) {
            slots_[hole].vertex = next->vertex;
            later_.erase(next);
            return;
        }
        EraseSlot(hole);
    }

   private:
    struct Slot {
        Key key;
        geometry::Handle vertex = 0;  // 0 marks an empty slot
    };
    struct Later {
        Key key;
        geometry::Handle vertex = 0;
        friend auto operator<=>(const Later&, const Later&) = default;
    };

    static std::uint32_t Bits(float f) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        return bits == 0x80000000u ? 0 : bits;
    }
    // Mesh coordinates differ mostly in their low mantissa bits: every bit
    // of the three words reaches the top bits that pick the slot, and the
    // middle ones that pick the recent entry.
    static std::uint64_t Hash(const Key& k) {
        std::uint64_t h = (std::uint64_t{k.x} << 32 | k.y) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t{k.z} * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        return h * 0xD6E8FEB86659FD93ull;
    }
    std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
    std::size_t Home(const Key& k) const { return Home(Hash(k)); }
    std::size_t RecentOf(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash >> 16) & (recent_.size() - 1);
    }
    // Drops the recent entry of a position whose answer changes.
    void Forget(std::uint64_t hash, const Key& key) {
        if (Slot& r = recent_[RecentOf(hash)]; r.key == key) r.vertex = 0;
    }
    bool Fits(std::size_t n) const { return n * 4 <= slots_.size() * 3; }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t size = old.empty() ? 64 : old.size() * 2;
        slots_.assign(size, Slot{});
        recent_.assign(std::min<std::size_t>(size / 16, kMaxRecent), Slot{});
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        for (const Slot& s : old) {
            if (s.vertex == 0) continue;
            std::size_t i = Home(s.key);
            while (slots_[i].vertex != 0) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }
    // Backward-shift deletion keeps every probe run unbroken.
    void EraseSlot(std::size_t hole) {
        slots_[hole].vertex = 0;
        --count_;
        for (std::size_t j = (hole + 1) & mask_; slots_[j].vertex != 0; j = (j + 1) & mask_) {
            const std::size_t home = Home(slots_[j].key);
            const bool movable =
                hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (!movable) continue;
            slots_[hole] = slots_[j];
            slots_[j].vertex = 0;
            hole = j;
        }
    }

    static constexpr std::size_t kMaxRecent = 4096;  // 64 KB

    std::vector<Slot> slots_;
    std::vector<Slot> recent_;  // a power of two, at least 4
    std::size_t count_ = 0;     // occupied slots
    std::size_t mask_ = 0;
    int shift_ = 64;
    std::set<Later> later_;  // vertices at a position whose slot holds an older one
};

}  // namespace engine
