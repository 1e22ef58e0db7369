// A bounding-volume tree over the patches of B, for the fast operation.
#pragma once

#include "loaded_mesh.h"

#include <maths/maths.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace boolean {

// A bounding-volume tree over the patches of B (the patches in Morton
// order of their box centres, split as the octree of the codes, leaves of
// at most four), for the queries of the fast operation: which patches may meet a cut plane, a box
// or a ray. It holds the patches' boxes and indices, not the mesh.
class PatchTree {
   public:
    PatchTree() = default;
    explicit PatchTree(const Mesh& mesh) { Rebuild(mesh); }
    // Over another mesh, keeping the storage.
    void Rebuild(const Mesh& mesh);

    // A condition on the patches wanted: row . v + offset may lie in [lo, hi]
    // for some point v of the patch (rows of a frame matrix).
    struct Range {
        double row[3];
        double offset;
        double lo, hi;
    };
    static Range RowRange(const Mat& frame, int row, double lo, double hi) {
        return Range{{frame.m[row][0], frame.m[row][1], frame.m[row][2]}, frame.m[row][3], lo, hi};
    }

    // Every patch whose box may meet all the ranges (in no particular
    // order); with `any`, stops at the first. The test is conservative (a
    // margin far above the rounding of the frame transform): the exact
    // tests decide.
    bool Query(std::span<const Range> ranges, bool any, std::vector<std::uint32_t>* out) const;

    // Patch i's box: min x, y, z and max x, y, z.
    void BoxOf(std::size_t i, float min[3], float max[3]) const {
        for (int a = 0; a < 3; ++a) {
            min[a] = boxes_[i].min[a];
            max[a] = boxes_[i].max[a];
        }
    }

    // Every patch once, in the tree's (spatial) order.
    std::span<const std::uint32_t> Order() const { return order_; }

    // Every patch whose box overlaps the box [lo, hi] (in no particular order).
    void Overlapping(const double lo[3], const double hi[3], std::vector<std::uint32_t>* out) const;

    // Every patch whose box, widened by `margin`, the half-line from
    // `origin` along `dir` meets (in no particular order).
    void AlongRay(const double origin[3], const double dir[3], double margin,
                  std::vector<std::uint32_t>* out) const;

   private:
    struct Box {
        float min[3] = {INFINITY, INFINITY, INFINITY};
        float max[3] = {-INFINITY, -INFINITY, -INFINITY};
        void Add(float x, float y, float z) {
            const float c[3] = {x, y, z};
            for (int a = 0; a < 3; ++a) {
                min[a] = c[a] < min[a] ? c[a] : min[a];
                max[a] = c[a] > max[a] ? c[a] : max[a];
            }
        }
        void Add(const Vec& v) { Add(v.X(), v.Y(), v.Z()); }
        void Add(const Box& b) {
            for (int a = 0; a < 3; ++a) {
                min[a] = b.min[a] < min[a] ? b.min[a] : min[a];
                max[a] = b.max[a] > max[a] ? b.max[a] : max[a];
            }
        }
    };
    struct TreeNode {
        Box box;
        std::uint32_t first = 0;  // leaf: first of order_; inner: left child (right follows)
        std::uint32_t count = 0;  // leaf: patches; inner: 0
    };
    static constexpr std::uint32_t kLeafSize = 4;

    // Float arithmetic with a margin of 1e-4 of the magnitudes involved,
    // far above its rounding: a box is only ever let through wrongly.
    static bool Reaches(const Box& box, std::span<const Range> ranges);

    void Build(std::uint32_t begin, std::uint32_t end);

    std::vector<Box> boxes_;
    std::vector<std::uint32_t> order_;
    std::vector<TreeNode> nodes_;
    std::vector<std::uint64_t> keys_, sorted_;  // for building
};

}  // namespace boolean
