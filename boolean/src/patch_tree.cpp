#include "patch_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace boolean {

void PatchTree::Rebuild(const Mesh& mesh) {
    const std::size_t n = mesh.PatchCount();
    boxes_.assign(n, Box{});
    order_.resize(n);
    nodes_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        Box& box = boxes_[i];
        for (const Vec& v : mesh.Patch(i)) box.Add(v);
        order_[i] = static_cast<std::uint32_t>(i);
    }
    if (n > 0) Build(0, static_cast<std::uint32_t>(n));
}

bool PatchTree::Query(std::span<const Range> ranges, bool any,
                      std::vector<std::uint32_t>* out) const {
    out->clear();
    if (nodes_.empty()) return false;
    std::uint32_t stack[80];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const TreeNode& node = nodes_[stack[--top]];
        if (!Reaches(node.box, ranges)) continue;
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                if (!Reaches(boxes_[order_[k]], ranges)) continue;
                out->push_back(order_[k]);
                if (any) return true;
            }
            continue;
        }
        stack[top++] = node.first;
        stack[top++] = node.first + 1;
    }
    return !out->empty();
}

void PatchTree::Overlapping(const double lo[3], const double hi[3],
                            std::vector<std::uint32_t>* out) const {
    out->clear();
    if (nodes_.empty()) return;
    const auto overlaps = [&](const Box& b) {
        return b.min[0] <= hi[0] && b.max[0] >= lo[0] && b.min[1] <= hi[1] && b.max[1] >= lo[1] &&
               b.min[2] <= hi[2] && b.max[2] >= lo[2];
    };
    std::uint32_t stack[80];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const TreeNode& node = nodes_[stack[--top]];
        if (!overlaps(node.box)) continue;
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                if (overlaps(boxes_[order_[k]])) out->push_back(order_[k]);
            }
            continue;
        }
        stack[top++] = node.first;
        stack[top++] = node.first + 1;
    }
}

void PatchTree::AlongRay(const double origin[3], const double dir[3], double margin,
                         std::vector<std::uint32_t>* out) const {
    out->clear();
    if (nodes_.empty()) return;
    // The slab test without early exits: near only grows and far only
    // shrinks, so one comparison at the end decides as a test after every
    // axis would, and the divisions of the three axes overlap.
    bool parallel[3];
    for (int a = 0; a < 3; ++a) parallel[a] = std::fabs(dir[a]) < 1e-12;
    const auto meets = [&](const Box& b) {
        double near = 0, far = INFINITY;
        bool outside = false;
        for (int a = 0; a < 3; ++a) {
            const double lo = double{b.min[a]} - margin, hi = double{b.max[a]} + margin;
            if (parallel[a]) {
                outside |= origin[a] < lo || origin[a] > hi;
                continue;
            }
            const double t1 = (lo - origin[a]) / dir[a], t2 = (hi - origin[a]) / dir[a];
            const double tNear = t1 > t2 ? t2 : t1, tFar = t1 > t2 ? t1 : t2;
            near = near < tNear ? tNear : near;
            far = tFar < far ? tFar : far;
        }
        return !outside && !(near > far);
    };
    std::uint32_t stack[80];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const TreeNode& node = nodes_[stack[--top]];
        if (!meets(node.box)) continue;
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                if (meets(boxes_[order_[k]])) out->push_back(order_[k]);
            }
            continue;
        }
        stack[top++] = node.first;
        stack[top++] = node.first + 1;
    }
}

bool PatchTree::Reaches(const Box& box, std::span<const Range> ranges) {
    for (const Range& range : ranges) {
        const float r0 = static_cast<float>(range.row[0]), r1 = static_cast<float>(range.row[1]),
                    r2 = static_cast<float>(range.row[2]);
        const float c0 = 0.5f * (box.min[0] + box.max[0]), e0 = 0.5f * (box.max[0] - box.min[0]);
        const float c1 = 0.5f * (box.min[1] + box.max[1]), e1 = 0.5f * (box.max[1] - box.min[1]);
        const float c2 = 0.5f * (box.min[2] + box.max[2]), e2 = 0.5f * (box.max[2] - box.min[2]);
        const float a0 = r0 < 0 ? -r0 : r0, a1 = r1 < 0 ? -r1 : r1, a2 = r2 < 0 ? -r2 : r2;
        const float offset = static_cast<float>(range.offset);
        const float centre = offset + r0 * c0 + r1 * c1 + r2 * c2;
        const float extent = a0 * e0 + a1 * e1 + a2 * e2;
        if (!(extent >= 0)) continue;  // empty or not finite: the exact test decides
        const float size = (offset < 0 ? -offset : offset) + a0 * (c0 < 0 ? -c0 : c0) +
                           a1 * (c1 < 0 ? -c1 : c1) + a2 * (c2 < 0 ? -c2 : c2) + extent;
        const double margin = 1e-4 * double{size} + 1e-30;
        if (double{centre} - extent - margin > range.hi ||
            double{centre} + extent + margin < range.lo)
            return false;
    }
    return true;
}

void PatchTree::Build(std::uint32_t begin, std::uint32_t end) {
    // The patches in Morton order of their box centres (a radix sort of
    // 30-bit codes, the patch number breaking ties), then halves of that
    // order down to leaves; children of a node sit next to each other.
    const std::size_t n = order_.size();
    Box centres;
    for (const Box& b : boxes_)
        centres.Add(0.5f * (b.min[0] + b.max[0]), 0.5f * (b.min[1] + b.max[1]),
                    0.5f * (b.min[2] + b.max[2]));
    const auto spread = [](std::uint32_t v) {
        v = (v | (v << 16)) & 0x030000FFu;
        v = (v | (v << 8)) & 0x0300F00Fu;
        v = (v | (v << 4)) & 0x030C30C3u;
        return (v | (v << 2)) & 0x09249249u;
    };
    keys_.resize(n);
    sorted_.resize(n);
    std::vector<std::uint64_t>& keys = keys_;
    std::vector<std::uint64_t>& sorted = sorted_;
    for (std::size_t i = 0; i < n; ++i) {
        const Box& b = boxes_[i];
        std::uint32_t code = 0;
        for (int a = 0; a < 3; ++a) {
            const float extent = centres.max[a] - centres.min[a];
            const float c = 0.5f * (b.min[a] + b.max[a]);
            float u = extent > 0 ? (c - centres.min[a]) / extent * 1023.0f : 0.0f;
            if (!(u >= 0)) u = 0;  // NaN boxes go first
            code |= spread(static_cast<std::uint32_t>(std::min(u, 1023.0f))) << a;
        }
        keys[i] = (std::uint64_t{code} << 32) | i;
    }
    // LSD radix sort on the code, 11 bits a pass; the patch number below
    // the code is already in order.
    for (int shift = 32; shift < 62; shift += 11) {
        std::uint32_t count[2049] = {};
        for (const std::uint64_t k : keys) ++count[((k >> shift) & 2047) + 1];
        for (int d = 0; d < 2048; ++d) count[d + 1] += count[d];
        for (const std::uint64_t k : keys) sorted[count[(k >> shift) & 2047]++] = k;
        keys.swap(sorted);
    }
    for (std::size_t k = 0; k < n; ++k) order_[k] = static_cast<std::uint32_t>(keys[k]);

    struct Pending {
        std::uint32_t node, begin, end;
    };
    nodes_.reserve(2 * (n / kLeafSize + 1));
    nodes_.push_back({});
    std::vector<Pending> pending{{0, begin, end}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        if (p.end - p.begin <= kLeafSize) {
            Box box;
            for (std::uint32_t k = p.begin; k < p.end; ++k) box.Add(boxes_[order_[k]]);
            nodes_[p.node].box = box;
            nodes_[p.node].first = p.begin;
            nodes_[p.node].count = p.end - p.begin;
            continue;
        }
        // Split where the highest bit in which the range's codes differ
        // changes, so that each child is one cell of the octree the codes
        // describe (tight boxes); equal codes split in the middle.
        std::uint32_t mid = p.begin + (p.end - p.begin) / 2;
        const std::uint32_t firstCode = static_cast<std::uint32_t>(keys[p.begin] >> 32);
        const std::uint32_t lastCode = static_cast<std::uint32_t>(keys[p.end - 1] >> 32);
        if (firstCode != lastCode) {
            const int bit = 31 - std::countl_zero(firstCode ^ lastCode);
            // The first code with that bit set (the range is sorted).
            std::uint32_t lo = p.begin, hi = p.end - 1;
            while (lo < hi) {
                const std::uint32_t probe = lo + (hi - lo) / 2;
                if ((static_cast<std::uint32_t>(keys[probe] >> 32) >> bit) & 1) {
                    hi = probe;
                } else {
                    lo = probe + 1;
                }
            }
            mid = lo;
        }
        const std::uint32_t left = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back({});
        nodes_.push_back({});
        nodes_[p.node].first = left;
        nodes_[p.node].count = 0;
        pending.push_back({left, p.begin, mid});
        pending.push_back({left + 1, mid, p.end});
    }
    // Inner boxes from their children's (min and max are exact, so the
    // order of the unions does not matter); children follow their parent.
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        TreeNode& node = nodes_[i];
        if (node.count > 0) continue;
        Box box = nodes_[node.first].box;
        box.Add(nodes_[node.first + 1].box);
        node.box = box;
    }
}

}  // namespace boolean
