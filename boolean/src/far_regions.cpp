#include "far_regions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace boolean {

namespace {

struct Bounds {
    float min[3] = {INFINITY, INFINITY, INFINITY};
    float max[3] = {-INFINITY, -INFINITY, -INFINITY};
    void Add(const Vec& v) {
        const float c[3] = {v.X(), v.Y(), v.Z()};
        for (int a = 0; a < 3; ++a) {
            min[a] = c[a] < min[a] ? c[a] : min[a];
            max[a] = c[a] > max[a] ? c[a] : max[a];
        }
    }
};

// The largest magnitude of any coordinate, or infinity when one is not finite.
float Magnitude(const Mesh& mesh) {
    float largest = 0;
    for (const Vec& v : mesh.positions) {
        const float m = std::max({std::fabs(v.X()), std::fabs(v.Y()), std::fabs(v.Z())});
        if (!(m <= std::numeric_limits<float>::max())) return INFINITY;
        largest = std::max(largest, m);
    }
    return largest;
}

Bounds PatchBounds(const Mesh& mesh, std::size_t i) {
    Bounds box;
    for (const Vec& v : mesh.Patch(i)) box.Add(v);
    return box;
}

// A grid of byte cells over B's widened boxes; a cell is set when some
// widened box touches it.
class Grid {
   public:
    Grid(const Mesh& b, const PatchTree& tree, double margin, std::vector<std::uint8_t>& storage)
        : cells_(storage) {
        Bounds all;
        for (const Vec& v : b.positions) all.Add(v);
        for (int a = 0; a < 3; ++a) {
            origin_[a] = all.min[a] - margin;
            extent_[a] = all.max[a] + margin - origin_[a];
        }
        // About four cells per patch of B, none thinner than a thousandth
        // of the largest extent.
        const double largest = std::max({extent_[0], extent_[1], extent_[2]});
        const double cells = std::clamp(4.0 * static_cast<double>(b.PatchCount()), 64.0, 8e6);
        double e[3];
        for (int a = 0; a < 3; ++a) e[a] = std::max(extent_[a], largest * 1e-3);
        size_ = std::cbrt(e[0] * e[1] * e[2] / cells);
        inverse_ = 1 / size_;
        for (int a = 0; a < 3; ++a)
            dims_[a] = static_cast<int>(std::clamp(std::ceil(extent_[a] / size_), 1.0, 1024.0));
        cells_.assign(static_cast<std::size_t>(dims_[0]) * dims_[1] * dims_[2], 0);
        for (std::size_t q = 0; q < b.PatchCount(); ++q) {
            Bounds box;
            tree.BoxOf(q, box.min, box.max);
            int lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                lo[a] = Cell(box.min[a] - margin, a);
                hi[a] = Cell(box.max[a] + margin, a);
            }
            for (int z = lo[2]; z <= hi[2]; ++z) {
                for (int y = lo[1]; y <= hi[1]; ++y) {
                    std::uint8_t* row = &cells_[Index(0, y, z)];
                    for (int x = lo[0]; x <= hi[0]; ++x) row[x] = 1;
                }
            }
        }
    }

    // Whether any set cell meets the box.
    bool Touches(const Bounds& box) const {
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            // Wholly outside the grid: nothing of B is there.
            if (box.max[a] < origin_[a] || box.min[a] > origin_[a] + extent_[a]) return false;
            lo[a] = Cell(box.min[a], a);
            hi[a] = Cell(box.max[a], a);
        }
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    if (cells_[Index(x, y, z)] != 0) return true;
        return false;
    }

   private:
    // The cell of a coordinate, clamped to the grid; the last cell runs to
    // the grid's far side however the divisions round.
    // Any mapping that keeps the order of coordinates serves, since boxes
    // of both objects go through the same one.
    int Cell(double c, int a) const {
        const double u = (c - origin_[a]) * inverse_;
        if (!(u > 0)) return 0;
        return u >= dims_[a] - 1 ? dims_[a] - 1 : static_cast<int>(u);
    }
    std::size_t Index(int x, int y, int z) const {
        return (static_cast<std::size_t>(z) * dims_[1] + y) * dims_[0] + x;
    }

    double origin_[3];
    double extent_[3];
    double size_ = 1;
    double inverse_ = 1;
    int dims_[3] = {1, 1, 1};
    std::vector<std::uint8_t>& cells_;  // the caller's, kept for the next grid
};

std::uint32_t Find(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

void FarRegions::Rebuild(const Mesh& a, const Mesh& b, const PatchTree& tree) {
    const std::size_t n = a.PatchCount();
    region_.assign(n, kNoPatch);
    if (n > decisionRoom_) {
        decision_ = std::make_unique<std::atomic<std::int8_t>[]>(n);
        decisionRoom_ = n;
    }
    for (std::size_t i = 0; i < n; ++i) decision_[i].store(-1, std::memory_order_relaxed);
    far_ = 0;
    if (n == 0 || b.PatchCount() == 0) return;
    const double scale = std::max(Magnitude(a), Magnitude(b));
    if (!std::isfinite(scale)) return;
    const double margin = 1e-3 + 1e-5 * scale;
    const Grid grid(b, tree, margin, cells_);
    std::vector<std::uint32_t>& near = near_;
    // A patch in a cell that B touches is far still when no box of B comes
    // within the margin of its own.
    const auto isFar = [&](std::size_t i) {
        const Bounds box = PatchBounds(a, i);
        if (!grid.Touches(box)) return true;
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = box.min[k] - margin;
            hi[k] = box.max[k] + margin;
        }
        tree.Overlapping(lo, hi, &near);
        return near.empty();
    };
    std::vector<std::uint32_t>& parent = parent_;
    parent.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        parent[i] = static_cast<std::uint32_t>(i);
        if (a.offsets[i + 1] - a.offsets[i] < 3 || !isFar(i)) continue;
        region_[i] = static_cast<std::uint32_t>(i);
        ++far_;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (region_[i] == kNoPatch) continue;
        for (std::uint32_t k = a.offsets[i]; k < a.offsets[i + 1]; ++k) {
            const std::uint32_t j = a.neighbours[k];
            if (j == kNoPatch || region_[j] == kNoPatch) continue;
            const std::uint32_t x = Find(parent, static_cast<std::uint32_t>(i));
            const std::uint32_t y = Find(parent, j);
            if (x != y) parent[std::max(x, y)] = std::min(x, y);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (region_[i] != kNoPatch) region_[i] = Find(parent, static_cast<std::uint32_t>(i));
    }
}

}  // namespace boolean
