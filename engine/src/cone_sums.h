#pragma once

#include <geometry/engine.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// The angle smoothing compares with, in radians.
inline float AngleBetween(const Vec& a, const Vec& b) {
    const float d = std::clamp(a.Dot(b), -1.0f, 1.0f);
    return std::acos(d);
}

// Sums of unit directions lying within an angle of a query direction, over
// one fixed set: the patch normals around a vertex that smoothing by angle
// averages. A tree of boxes, each with the sum of its directions, answers a
// query from the boxes the cone's border crosses, so a vertex with k patches
// costs about k log k instead of k^2. Every direction near the border is
// tested with AngleBetween itself, so the answer admits exactly the
// directions a pairwise test would.
class ConeSums {
   public:
    void Build(std::span<const Vec> directions) {
        points_.assign(directions.begin(), directions.end());
        nodes_.clear();
        if (points_.empty()) return;
        nodes_.emplace_back();
        Fill(0, 0, static_cast<std::uint32_t>(points_.size()));
    }

    Vec Total() const { return nodes_.empty() ? Vec() : nodes_[0].sum; }

    // The sum of the directions d with AngleBetween(d, axis) < angle, in no
    // particular order.
    Vec Within(const Vec& axis, float angle) const {
        Vec sum;
        if (nodes_.empty() || !(angle > 0)) return sum;
        // Boxes are judged by the cosine with a margin far above the rounding
        // of acos and of the box bounds; only those within it are tested one
        // by one.
        const float limit = std::cos(std::min(angle, kPi));
        const float inside = limit + kMargin, outside = limit - kMargin;
        stack_.clear();
        stack_.push_back(0);
        while (!stack_.empty()) {
            const Node& node = nodes_[stack_.back()];
            stack_.pop_back();
            float lo = 0, hi = 0;
            DotRange(node, axis, lo, hi);
            if (hi < outside) continue;
            if (lo > inside) {
                sum += node.sum;
            } else if (node.left == 0) {
                for (std::uint32_t i = node.begin; i < node.end; ++i)
                    if (AngleBetween(points_[i], axis) < angle) sum += points_[i];
            } else {
                stack_.push_back(node.left);
                stack_.push_back(node.left + 1);
            }
        }
        return sum;
    }

   private:
    static constexpr float kPi = 3.14159265f;
    static constexpr float kMargin = 1e-4f;
    static constexpr std::uint32_t kLeaf = 8;

    struct Node {
        Vec lo, hi, sum;
        std::uint32_t begin = 0, end = 0;
        std::uint32_t left = 0;  // children at left and left + 1; 0 for a leaf
    };

    static float Axis(const Vec& v, int axis) {
        return axis == 0 ? v.X() : axis == 1 ? v.Y() : v.Z();
    }

    // The least and greatest dot product of `axis` with a point of the box.
    static void DotRange(const Node& node, const Vec& axis, float& lo, float& hi) {
        for (int k = 0; k < 3; ++k) {
            const float a = Axis(axis, k) * Axis(node.lo, k);
            const float b = Axis(axis, k) * Axis(node.hi, k);
            lo += std::min(a, b);
            hi += std::max(a, b);
        }
    }

    // Splits at the median of the widest axis, so the recursion is as deep
    // as log2 of the set; a node's two children sit side by side.
    void Fill(std::uint32_t index, std::uint32_t begin, std::uint32_t end) {
        Node node;
        node.begin = begin;
        node.end = end;
        float lo[3] = {2, 2, 2}, hi[3] = {-2, -2, -2};
        for (std::uint32_t i = begin; i < end; ++i) {
            node.sum += points_[i];
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], Axis(points_[i], k));
                hi[k] = std::max(hi[k], Axis(points_[i], k));
            }
        }
        node.lo = Vec(lo[0], lo[1], lo[2]);
        node.hi = Vec(hi[0], hi[1], hi[2]);
        if (end - begin > kLeaf) {
            int widest = 0;
            for (int k = 1; k < 3; ++k)
                if (hi[k] - lo[k] > hi[widest] - lo[widest]) widest = k;
            const std::uint32_t middle = begin + (end - begin) / 2;
            std::nth_element(
                points_.begin() + begin, points_.begin() + middle, points_.begin() + end,
                [widest](const Vec& a, const Vec& b) { return Axis(a, widest) < Axis(b, widest); });
            node.left = static_cast<std::uint32_t>(nodes_.size());
            nodes_.emplace_back();
            nodes_.emplace_back();
            nodes_[index] = node;
            Fill(node.left, begin, middle);
            Fill(node.left + 1, middle, end);
            return;
        }
        nodes_[index] = node;
    }

    std::vector<Vec> points_;
    std::vector<Node> nodes_;
    mutable std::vector<std::uint32_t> stack_;
};

}  // namespace engine
