/*
 * Cuts two meshes along the curve where they meet and gives, for each patch, whether it goes,
 * stays whole or stays as polygons. SolidPieces sets the path: both meshes become triangles, pairs
 * of triangles give seam segments, their ends get numbers and an order along each edge, vertices
 * get inside labels, cut triangles are split, and thin leftovers are zipped away. Each step reads
 * what an earlier one filled in, so the order is fixed. Which triangles meet, and on which side a
 * vertex lies, is decided by signs with X moved along its offsets; rounded coordinates serve for
 * positions and for layout within a polygon.
 */
#include "solid_boolean.h"

#include "both_of.h"
#include "exact.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace boolean {

namespace {

using exact::Point;

struct Tri {
    std::array<std::uint32_t, 3> v;
};

struct Box {
    float lo[3], hi[3];
    bool Overlaps(const Box& other) const {
        // The comparisons are strict, so boxes that merely touch overlap. Faces in one common
        // plane can have boxes of no thickness there, and such pairs must still reach PairOf to be
        // decided by the moved signs.
        for (int axis = 0; axis < 3; ++axis) {
            if (lo[axis] > other.hi[axis] || other.lo[axis] > hi[axis]) return false;
        }
        return true;
    }
};

// One object as triangles over its numbered vertices.
struct Solid {
    const Mesh* mesh = nullptr;
    bool moved = false;
    std::vector<Point> points;   // per vertex
    // These floats are what the result hands back, so an uncut vertex returns with its bits
    // unchanged; points holds the same values in double for the arithmetic.
    std::vector<Vec> positions;  // per vertex, as the engine has it
    std::vector<Tri> tris;
    std::vector<std::uint32_t> patchTris{0};  // patch p: [patchTris[p], patchTris[p + 1])
    std::vector<Box> boxes;                   // per triangle
    // Per vertex of the moved object: which way it moves (outwards for a
    // union, inwards for an intersection).
    std::vector<Point> offsets;
};

// The dominant axis of a polygon's normal (Newell), to project it to 2D.
int DropAxis(const std::vector<Point>& polygon) {
    // Each component is a sum over all edges, so a straight or repeated corner does not spoil the
    // normal as it would a cross product taken at that corner. For (0,0,0), (1,0,0), (0,1,0) the
    // sums are 0, 0 and 1, so z is dropped.
    double n[3] = {0, 0, 0};
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        n[0] += (p[1] - q[1]) * (p[2] + q[2]);
        n[1] += (p[2] - q[2]) * (p[0] + q[0]);
        n[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
    }
    return axis;
}

struct Flat {
    double x, y;
};

// The two axes left follow the dropped one in cyclic order: dropping y gives (z, x). The signed
// area then has the sign of the normal's dropped component, so callers take the turning direction
// from Area2 and do not assume one.
std::vector<Flat> Project(const std::vector<Point>& polygon, int drop) {
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    std::vector<Flat> flat;
    flat.reserve(polygon.size());
    for (const Point& p : polygon) flat.push_back({p[u], p[v]});
    return flat;
}

// Twice the signed area of a, b, c: positive when c lies to the left of the line from a to b, zero
// when the three are in line.
double Cross2(const Flat& a, const Flat& b, const Flat& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double Area2(const std::vector<Flat>& flat) {
    double area = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const Flat& p = flat[i];
        const Flat& q = flat[(i + 1) % flat.size()];
        area += p.x * q.y - q.x * p.y;
    }
    return area;
}

// `sign` turns the tests round for a clockwise outline. Points on an edge count as inside, so a
// corner lying on an ear's edge blocks the ear.
bool InTriangle(const Flat& p, const Flat& a, const Flat& b, const Flat& c, double sign) {
    return sign * Cross2(a, b, p) >= 0 && sign * Cross2(b, c, p) >= 0 &&
           sign * Cross2(c, a, p) >= 0;
}

// Triangles of a simple polygon by ear clipping in its projection, as
// indices into it; a fan when it is convex. False when no ear is found.
bool Triangulate(const std::vector<Point>& polygon,
                 std::vector<std::array<std::uint32_t, 3>>* out) {
    const std::size_t n = polygon.size();
    out->clear();
    if (n < 3) return true;
    if (n == 3) {
        out->push_back({0, 1, 2});
        return true;
    }
    const std::vector<Flat> flat = Project(polygon, DropAxis(polygon));
    const double sign = Area2(flat) >= 0 ? 1 : -1;
    bool convex = true;
    // A corner with no turn fails this too, so an outline with a point in the middle of a straight
    // edge goes to ear clipping; a fan could make a triangle without area there.
    for (std::size_t i = 0; i < n && convex; ++i)
        convex = sign * Cross2(flat[i], flat[(i + 1) % n], flat[(i + 2) % n]) > 0;
    if (convex) {
        for (std::uint32_t i = 1; i + 1 < n; ++i) out->push_back({0, i, i + 1});
        return true;
    }
    std::vector<std::uint32_t> left(n);
    for (std::uint32_t i = 0; i < n; ++i) left[i] = i;
    // Each round cuts one ear and so removes one corner: n corners yield n - 3 triangles here, and
    // the three left are the last one. The scan starts anew after each cut, since cutting a corner
    // can change which others are ears.
    while (left.size() > 3) {
        const std::size_t m = left.size();
        bool clipped = false;
        for (std::size_t i = 0; i < m && !clipped; ++i) {
            const std::uint32_t a = left[(i + m - 1) % m], b = left[i], c = left[(i + 1) % m];
            if (sign * Cross2(flat[a], flat[b], flat[c]) <= 0) continue;
            bool empty = true;
            const auto same = [](const Flat& p, const Flat& q) { return p.x == q.x && p.y == q.y; };
            for (const std::uint32_t k : left) {
                // A corner at the place of one of the ear's (the two ends
                // of a bridge) does not block it.
                if (k == a || k == b || k == c || same(flat[k], flat[a]) ||
                    same(flat[k], flat[b]) || same(flat[k], flat[c]))
                    continue;
                if (InTriangle(flat[k], flat[a], flat[b], flat[c], sign)) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            out->push_back({a, b, c});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped) return false;
    }
    out->push_back({left[0], left[1], left[2]});
    return true;
}

// Each vertex's move: the sum of its triangles' normals, turned outwards
// (by the sign of the volume) and by `direction`.
void MoveVertices(Solid* solid, double direction) {
    // Six times the signed volume, from one tetrahedron per triangle with its tip at the origin.
    // The face (1,0,0), (0,1,0), (0,0,1) adds 1, and faces with a corner at the origin add 0,
    // which fits that tetrahedron's volume of 1/6.
    double volume = 0;
    for (const Tri& t : solid->tris) {
        const Point& a = solid->points[t.v[0]];
        const Point& b = solid->points[t.v[1]];
        const Point& c = solid->points[t.v[2]];
        volume += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                  a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    // A mesh wound inside out has a negative volume and normals that point in, so the two signs
    // cancel: `direction` 1 moves the vertices out and -1 moves them in, whichever way the mesh is
    // wound.
    const double sign = volume >= 0 ? direction : -direction;
    solid->offsets.assign(solid->points.size(), Point{0, 0, 0});
    for (const Tri& t : solid->tris) {
        const Point& a = solid->points[t.v[0]];
        const Point& b = solid->points[t.v[1]];
        const Point& c = solid->points[t.v[2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // Left at its full length, twice the triangle's area, so big triangles weigh more in a
        // vertex's move than slivers, and a triangle without area adds nothing.
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        for (const std::uint32_t vertex : t.v) {
            for (int axis = 0; axis < 3; ++axis) solid->offsets[vertex][axis] += sign * n[axis];
        }
    }
}

// Turns a mesh into a Solid: one point per vertex number, then triangles patch by patch, then
// their boxes. Returns false with *why set when Triangulate finds no ear. The mesh is kept by
// address and must outlive the Solid, which is expected freshly made, because tris and patchTris
// are appended to and not reset.
bool BuildSolid(const Mesh& mesh, bool moved, Solid* solid, std::string* why) {
    solid->mesh = &mesh;
    solid->moved = moved;
    solid->points.assign(mesh.vertexCount, Point{});
    solid->positions.assign(mesh.vertexCount, Vec());
    for (std::size_t k = 0; k < mesh.positions.size(); ++k) {
        const Vec& p = mesh.positions[k];
        solid->points[mesh.vertexOf[k]] = {double{p.X()}, double{p.Y()}, double{p.Z()}};
        solid->positions[mesh.vertexOf[k]] = p;
    }
    std::vector<std::uint32_t> corners;
    std::vector<Point> polygon;
    std::vector<std::array<std::uint32_t, 3>> local;
    for (std::size_t p = 0; p < mesh.PatchCount(); ++p) {
        corners.clear();
        for (std::uint32_t k = mesh.offsets[p]; k < mesh.offsets[p + 1]; ++k) {
            const std::uint32_t v = mesh.vertexOf[k];
            // A vertex repeated in succession would make an edge of no length, so it is taken
            // once, and the loop below does the same where the outline closes: 4 4 7 9 4 becomes 4
            // 7 9.
            if (corners.empty() || corners.back() != v) corners.push_back(v);
        }
        while (corners.size() > 1 && corners.back() == corners.front()) corners.pop_back();
        polygon.clear();
        for (const std::uint32_t v : corners) polygon.push_back(solid->points[v]);
        if (!Triangulate(polygon, &local)) {
            *why = "a patch could not be split into triangles";
            return false;
        }
        // No point is added, only corners are reused. The diagonals are edges like any other for
        // the seams, and MergeFaces removes them again where it can.
        for (const auto& t : local)
            solid->tris.push_back({{corners[t[0]], corners[t[1]], corners[t[2]]}});
        // Appended even when the patch gave no triangles, so that entry p + 1 is the end of patch
        // p.
        solid->patchTris.push_back(static_cast<std::uint32_t>(solid->tris.size()));
    }
    solid->boxes.resize(solid->tris.size());
    for (std::size_t t = 0; t < solid->tris.size(); ++t) {
        Box& box = solid->boxes[t];
        for (int axis = 0; axis < 3; ++axis) {
            box.lo[axis] = std::numeric_limits<float>::infinity();
            box.hi[axis] = -std::numeric_limits<float>::infinity();
        }
        for (const std::uint32_t v : solid->tris[t].v) {
            const Vec& p = solid->positions[v];
            const float c[3] = {p.X(), p.Y(), p.Z()};
            for (int axis = 0; axis < 3; ++axis) {
                box.lo[axis] = std::min(box.lo[axis], c[axis]);
                box.hi[axis] = std::max(box.hi[axis], c[axis]);
            }
        }
    }
    return true;
}

// A bounding-volume tree over triangle boxes: the boxes in Morton order of
// their centres, split where the codes first differ, at most four to a leaf.
class TriTree {
   public:
    explicit TriTree(const std::vector<Box>& boxes) : boxes_(boxes) {
        const std::size_t n = boxes.size();
        if (n == 0) return;
        Box all = boxes[0];
        for (const Box& box : boxes) Join(&all, box);
        std::vector<std::uint64_t> keyed(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t cell[3];
            for (int axis = 0; axis < 3; ++axis) {
                const float extent = all.hi[axis] - all.lo[axis];
                const float centre = 0.5f * (boxes[i].lo[axis] + boxes[i].hi[axis]) - all.lo[axis];
                const float unit = extent > 0 ? centre / extent : 0.0f;
                // Ten bits per axis: a centre halfway along gives 511 (511.5 cut off), the far end
                // 1023. The clamp takes up rounding, which can push the ratio just past either
                // end.
                cell[axis] = static_cast<std::uint32_t>(std::clamp(unit, 0.0f, 1.0f) * 1023.0f);
            }
            // The Morton code sits above the box's number in one 64-bit key, so the sort moves
            // both together. Cell (1, 0, 1) gives code 1 + 4 = 5.
            keyed[i] =
                (std::uint64_t{Spread(cell[0]) | (Spread(cell[1]) << 1) | (Spread(cell[2]) << 2)}
                 << 32) |
                i;
        }
        RadixSort(&keyed);
        order_.resize(n);
        codes_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            order_[i] = static_cast<std::uint32_t>(keyed[i]);
            codes_[i] = static_cast<std::uint32_t>(keyed[i] >> 32);
        }
        nodes_.reserve(2 * (n / kLeaf + 1));
        Build(0, static_cast<std::uint32_t>(n));
    }

    template <typename Visit>
    void Query(const Box& box, Visit&& visit) const {
        if (nodes_.empty()) return;
        // A visit replaces one entry by two at most, so the stack holds at most one entry more
        // than the tree is deep. Splits by code use up one of 30 bits each, and the halvings after
        // that shrink a 32-bit range to four, which keeps the depth to about 60.
        std::uint32_t stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[stack[--top]];
            if (!node.box.Overlaps(box)) continue;
            if (node.leaf) {
                for (std::uint32_t i = node.first; i < node.end; ++i) {
                    if (boxes_[order_[i]].Overlaps(box)) visit(order_[i]);
                }
                continue;
            }
            stack[top++] = node.end;
            stack[top++] = node.first;
        }
    }

   private:
    static constexpr std::uint32_t kLeaf = 4;
    struct Node {
        Box box;
        std::uint32_t first, end;  // a leaf's range of order_, else its children
        bool leaf;
    };

    // Makes the node for order_[begin, end), which must not be empty, and returns its index. The
    // node is appended before its children, so the root is node 0, where Query starts, and it is
    // filled in last, when the children's boxes are known. It is held by index because appending
    // the children may move nodes_.
    std::uint32_t Build(std::uint32_t begin, std::uint32_t end) {
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        nodes_.emplace_back();
        if (end - begin <= kLeaf) {
            Box box = boxes_[order_[begin]];
            for (std::uint32_t i = begin + 1; i < end; ++i) Join(&box, boxes_[order_[i]]);
            nodes_[index] = {box, begin, end, true};
            return index;
        }
        std::uint32_t split = begin + (end - begin) / 2;
        // The codes are sorted, so the highest bit in which first and last differ is clear in a
        // front part and set in the rest. Codes 1, 2, 3, 5, 6 give 1 ^ 6 = 7, highest bit 4, and
        // split before the 5. Neither part is empty, as the first code lacks the bit and the last
        // has it. Equal codes have no such bit and are halved.
        const std::uint32_t differ = codes_[begin] ^ codes_[end - 1];
        if (differ != 0) {
            const std::uint32_t bit = 1u << (31 - std::countl_zero(differ));
            split = static_cast<std::uint32_t>(
                std::partition_point(codes_.begin() + begin, codes_.begin() + end,
                                     [bit](std::uint32_t code) { return (code & bit) == 0; }) -
                codes_.begin());
        }
        const std::uint32_t left = Build(begin, split);
        const std::uint32_t right = Build(split, end);
        Box box = nodes_[left].box;
        Join(&box, nodes_[right].box);
        nodes_[index] = {box, left, right, false};
        return index;
    }

    static void Join(Box* box, const Box& other) {
        for (int axis = 0; axis < 3; ++axis) {
            box->lo[axis] = std::min(box->lo[axis], other.lo[axis]);
            box->hi[axis] = std::max(box->hi[axis], other.hi[axis]);
        }
    }
    // The 10 bits of v, two zero bits after each.
    static std::uint32_t Spread(std::uint32_t v) {
        // Each step moves the upper half of every group away from the lower and masks off the
        // copies, until the bits stand three apart: 3 (binary 11) becomes 9 (binary 1001). The
        // input must be below 1024.
        v = (v | (v << 16)) & 0x030000FFu;
        v = (v | (v << 8)) & 0x0300F00Fu;
        v = (v | (v << 4)) & 0x030C30C3u;
        v = (v | (v << 2)) & 0x09249249u;
        return v;
    }
    // By the upper 32 bits, in three passes of 11 bits; stable.
    static void RadixSort(std::vector<std::uint64_t>* keys) {
        // Each pass sorts by one digit and keeps the order of equal ones, so the low digit goes
        // first. Boxes with the same code stay in the order of their numbers.
        std::vector<std::uint64_t> other(keys->size());
        for (int pass = 0; pass < 3; ++pass) {
            const int shift = 32 + 11 * pass;
            std::size_t count[2049] = {};
            for (const std::uint64_t k : *keys) ++count[((k >> shift) & 0x7FF) + 1];
            for (int i = 0; i < 2048; ++i) count[i + 1] += count[i];
            for (const std::uint64_t k : *keys) other[count[(k >> shift) & 0x7FF]++] = k;
            keys->swap(other);
        }
    }

    // The caller's boxes by reference: they must outlive the tree and stay unchanged, since Query
    // reads them again in the leaves.
    const std::vector<Box>& boxes_;
    std::vector<std::uint32_t> order_, codes_;
    std::vector<Node> nodes_;
};

// A seam point: an edge of one object (its vertices, lower number first)
// through a triangle of the other.
struct PointKey {
    // The same crossing is met from each triangle that shares the edge. With the lower vertex
    // first, those meetings give equal keys, and NumberPoints makes one point of them.
    std::uint32_t v0, v1, tri;
    std::uint32_t edgeOfA;  // 1: the edge is A's
    bool operator==(const PointKey& o) const {
        return v0 == o.v0 && v1 == o.v1 && tri == o.tri && edgeOfA == o.edgeOfA;
    }
    bool operator<(const PointKey& o) const {
        if (edgeOfA != o.edgeOfA) return edgeOfA < o.edgeOfA;
        if (v0 != o.v0) return v0 < o.v0;
        if (v1 != o.v1) return v1 < o.v1;
        return tri < o.tri;
    }
};

struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const {
        std::uint64_t h = k.v0;
        h = h * 0x9E3779B97F4A7C15ull ^ k.v1;
        h = h * 0x9E3779B97F4A7C15ull ^ k.tri;
        h = h * 0x9E3779B97F4A7C15ull ^ k.edgeOfA;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// The same key for both directions, with the lower number in the upper half: vertices 7 and 3 give
// 3 << 32 | 7. OrderEdges and LabelVertices take the two numbers out again by that layout.
std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) {
    return (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
}

// The seam of one pair of triangles: its two points.
struct PairSeam {
    std::uint32_t triA, triB;
    PointKey ends[2];
};

// orient3d of four points, each a vertex of x or y, with x's (bits 0 and
// 1 of `fromX`) and y's as they move.
int Orient(const Solid& x, const Solid& y, unsigned fromX, const std::uint32_t (&vertex)[4],
           const Point* override = nullptr) {
    // Bit i of the mask stands for point i: 8 takes the fourth from x, 3 the first two, 12 the
    // last two. `override` swaps the fourth point's coordinates but leaves it the offset of its
    // vertex, so the substitute moves along with that vertex.
    const Point* points[4];
    const Point* offsets[4] = {nullptr, nullptr, nullptr, nullptr};
    unsigned moved = 0;
    for (int i = 0; i < 4; ++i) {
        const Solid& owner = (fromX & (1u << i)) != 0 ? x : y;
        points[i] = &owner.points[vertex[i]];
        if (owner.moved) {
            moved |= 1u << i;
            offsets[i] = &owner.offsets[vertex[i]];
        }
    }
    if (override != nullptr) points[3] = override;
    return exact::Orient3dDisplaced(*points[0], *points[1], *points[2], *points[3], moved, offsets);
}

// Which side of triangle t of `y` vertex p of `x` lies on.
int Side(const Solid& y, const Tri& t, const Solid& x, std::uint32_t p) {
    return Orient(x, y, 8u, {t.v[0], t.v[1], t.v[2], p});
}

// orient3d of an edge of A and an edge of B (either order gives the same
// sign: swapping the pairs is an even permutation).
int EdgeEdge(const Solid& a, std::uint32_t p, std::uint32_t q, const Solid& b, std::uint32_t r,
             std::uint32_t s) {
    return Orient(a, b, 3u, {p, q, r, s});
}

// The seam of triangles ta of A and tb of B, if they meet: false when they
// do not, true with its two ends otherwise; *broken when the perturbed
// configuration gives an odd count (a degenerate triangle).
bool PairOf(const Solid& a, std::uint32_t ta, const Solid& b, std::uint32_t tb, PairSeam* seam,
            bool* broken) {
    // The plane tests come first and turn pairs away before any edge is tested. Each end of a seam
    // is an edge of one triangle through the inside of the other, so the two ends are two edges of
    // A, two of B, or one of each.
    const Tri& triA = a.tris[ta];
    const Tri& triB = b.tris[tb];
    int sideA[3], sideB[3];
    for (int k = 0; k < 3; ++k) sideA[k] = Side(b, triB, a, triA.v[k]);
    if (sideA[0] == sideA[1] && sideA[1] == sideA[2]) return false;
    for (int k = 0; k < 3; ++k) sideB[k] = Side(a, triA, b, triB.v[k]);
    if (sideB[0] == sideB[1] && sideB[1] == sideB[2]) return false;
    for (int k = 0; k < 3; ++k) {
        if (sideA[k] == 0 || sideB[k] == 0) return false;  // a degenerate triangle
    }
    int m[3][3];
    // One sign per pair of edges, worked out when first asked for, because the loop over A's edges
    // and the loop over B's want the same ones.
    bool known[3][3] = {};
    const auto edgeEdge = [&](int i, int j) {
        if (!known[i][j]) {
            m[i][j] =
                EdgeEdge(a, triA.v[i], triA.v[(i + 1) % 3], b, triB.v[j], triB.v[(j + 1) % 3]);
            known[i][j] = true;
        }
        return m[i][j];
    };
    int found = 0;
    for (int i = 0; i < 3; ++i) {
        if (sideA[i] == sideA[(i + 1) % 3]) continue;
        const int s0 = edgeEdge(i, 0);
        // An edge that crosses the plane passes inside triangle B when it has all three of B's
        // edges on the same hand, that is three equal signs; 1, 1, -1 means it passes outside.
        if (s0 == 0 || edgeEdge(i, 1) != s0 || edgeEdge(i, 2) != s0) continue;
        if (found == 2) {
            *broken = true;
            return false;
        }
        const std::uint32_t p = triA.v[i], q = triA.v[(i + 1) % 3];
        // Lower vertex first, and tb as the triangle: the other triangle of A along this edge then
        // builds the same key.
        seam->ends[found++] = {std::min(p, q), std::max(p, q), tb, 1};
    }
    for (int j = 0; j < 3; ++j) {
        if (sideB[j] == sideB[(j + 1) % 3]) continue;
        const int s0 = edgeEdge(0, j);
        if (s0 == 0 || edgeEdge(1, j) != s0 || edgeEdge(2, j) != s0) continue;
        if (found == 2) {
            *broken = true;
            return false;
        }
        const std::uint32_t p = triB.v[j], q = triB.v[(j + 1) % 3];
        seam->ends[found++] = {std::min(p, q), std::max(p, q), ta, 0};
    }
    if (found == 0) return false;
    if (found != 2) {
        *broken = true;
        return false;
    }
    seam->triA = ta;
    seam->triB = tb;
    return true;
}

// An approximate orient3d, for the position of a seam point only.
double Volume(const Point& a, const Point& b, const Point& c, const Point& d) {
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const double wx = d[0] - a[0], wy = d[1] - a[1], wz = d[2] - a[2];
    return ux * (vy * wz - vz * wy) + uy * (vz * wx - vx * wz) + uz * (vx * wy - vy * wx);
}

// Where the edge (p, q), lower vertex number first, passes through the
// triangle: one formula for both calls of an operation. Also the parameter
// along the edge from p.
Vec SeamPosition(const Solid& edgeSolid, std::uint32_t p, std::uint32_t q, const Solid& triSolid,
                 const Tri& t, double* parameter) {
    const Point& a = triSolid.points[t.v[0]];
    const Point& b = triSolid.points[t.v[1]];
    const Point& c = triSolid.points[t.v[2]];
    const Point& pp = edgeSolid.points[p];
    const Point& qq = edgeSolid.points[q];
    // The volumes are proportional to the heights of p and q over the triangle's plane, so they
    // give the crossing: 2 and -6 give 2 / 8 = 0.25. Equal volumes, as for an edge lying in the
    // plane, give the middle.
    const double vp = Volume(a, b, c, pp), vq = Volume(a, b, c, qq);
    double s = vp - vq != 0 ? vp / (vp - vq) : 0.5;
    // The crossing was decided with X moved; without the move both ends can lie on one side of the
    // plane, and the clamp then takes the nearer end. Volumes 1 and 3 give -0.5, which becomes 0,
    // the end p.
    s = std::clamp(s, 0.0, 1.0);
    *parameter = s;
    // The vertex's own floats, so that the seam point and the vertex get one number in
    // ResultVertices.
    if (s == 0) return edgeSolid.positions[p];
    if (s == 1) return edgeSolid.positions[q];
    return Vec(static_cast<float>(pp[0] + (qq[0] - pp[0]) * s),
               static_cast<float>(pp[1] + (qq[1] - pp[1]) * s),
               static_cast<float>(pp[2] + (qq[2] - pp[2]) * s));
}

struct SeamPoint {
    PointKey key;
    Vec position;
    double parameter;  // along the edge from its lower vertex
};

// Candidate pairs with their seams, in the order of A's triangles and then
// B's; through `tree`, over B's boxes, unless null (the reference).
bool FindSeams(const Solid& a, const Solid& b, const TriTree* tree, unsigned threads,
               std::vector<PairSeam>* seams) {
    // With or without the tree the list comes out the same and in the same order. On false, *seams
    // is not to be used.
    const std::size_t countA = a.tris.size();
    bool broken = false;
    if (tree == nullptr) {
        for (std::uint32_t ta = 0; ta < countA; ++ta) {
            for (std::uint32_t tb = 0; tb < b.tris.size(); ++tb) {
                if (!a.boxes[ta].Overlaps(b.boxes[tb])) continue;
                PairSeam seam;
                if (PairOf(a, ta, b, tb, &seam, &broken)) seams->push_back(seam);
            }
        }
        return !broken;
    }
    // About one worker per 2048 triangles, capped by `threads` and at least one: 5000 triangles
    // want 5000 / 2048 + 1 = 3.
    const unsigned workers =
        std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(countA / 2048 + 1)));
    std::vector<std::vector<PairSeam>> parts(workers);
    // char and not bool, because the workers write their entries at the same time and vector<bool>
    // packs neighbours into shared words.
    std::vector<char> partBroken(workers, 0);
    const auto part = [&](unsigned w) {
        const std::size_t begin = countA * w / workers, end = countA * (w + 1) / workers;
        std::vector<std::uint32_t> hits;
        bool brokenHere = false;
        for (std::size_t ta = begin; ta < end; ++ta) {
            hits.clear();
            tree->Query(a.boxes[ta], [&hits](std::uint32_t tb) { hits.push_back(tb); });
            // The tree reports its hits in tree order; sorting brings them to number order, as in
            // the loop over all pairs above.
            std::sort(hits.begin(), hits.end());
            for (const std::uint32_t tb : hits) {
                PairSeam seam;
                if (PairOf(a, static_cast<std::uint32_t>(ta), b, tb, &seam, &brokenHere))
                    parts[w].push_back(seam);
            }
        }
        partBroken[w] = brokenHere ? 1 : 0;
    };
    // Nothing may unwind out of a worker: running out of memory there fails
    // the operation.
    const auto work = [&](unsigned w) {
        try {
            part(w);
        } catch (...) {
            partBroken[w] = 2;
        }
    };
    if (workers == 1) {
        work(0);
    } else {
        // The jthreads join when the pool goes out of scope, so every part is complete before the
        // loop below reads it.
        std::vector<std::jthread> pool;
        for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work, w);
    }
    // Joining the parts in worker order restores the order of A's triangles, so the number of
    // threads does not show in the result.
    for (unsigned w = 0; w < workers; ++w) {
        seams->insert(seams->end(), parts[w].begin(), parts[w].end());
        if (partBroken[w] != 0) broken = true;
    }
    return !broken;
}

// Whether A's vertex lies inside B: the parity of B's triangles that the
// segment from it to a point beyond B (along +x, moving with the vertex)
// passes through.
bool InsideByRay(const Solid& a, std::uint32_t vertex, const Solid& b) {
    const Point& p = a.points[vertex];
    double far = p[0];
    for (const Box& box : b.boxes) far = std::max(far, double{box.hi[0]});
    // Beyond B whatever the scale: `far` 100 gives 201 and -5 gives 1. The term in |far| keeps the
    // step from vanishing in the rounding of very large coordinates.
    const Point f = {far + 1 + std::fabs(far), p[1], p[2]};
    int crossings = 0;
    for (std::size_t t = 0; t < b.tris.size(); ++t) {
        const Box& box = b.boxes[t];
        // Boxes behind the vertex or beside the ray cannot be crossed. The comparisons keep a box
        // that the ray just touches, where the moved signs decide.
        if (box.hi[0] < p[0] || box.lo[1] > p[1] || box.hi[1] < p[1] || box.lo[2] > p[2] ||
            box.hi[2] < p[2])
            continue;
        const Tri& tri = b.tris[t];
        // The far end is the vertex again with other coordinates, so that
        // it moves as the vertex does.
        const int sideP = Orient(a, b, 8u, {tri.v[0], tri.v[1], tri.v[2], vertex});
        const int sideF = Orient(a, b, 8u, {tri.v[0], tri.v[1], tri.v[2], vertex}, &f);
        if (sideP == sideF) continue;
        int first = 0;
        bool through = true;
        for (int j = 0; j < 3 && through; ++j) {
            // orient3d(p, f, b_j, b_j+1) = orient3d(b_j, b_j+1, p, f).
            const int s = Orient(a, b, 12u, {tri.v[j], tri.v[(j + 1) % 3], vertex, vertex}, &f);
            if (j == 0) first = s;
            through = s != 0 && s == first;
        }
        if (through) ++crossings;
    }
    // An odd count means inside: from within a cube the ray passes through its surface once, from
    // outside it not at all or twice.
    return crossings % 2 != 0;
}

// A node of a face: A's vertex (kVertexBit set) or a seam point, and what
// follows it: a part of the triangle's boundary (0 outside B, 1 inside) or
// a seam (-1).
constexpr std::uint32_t kVertexBit = 0x80000000u;
// The label belongs to the stretch from this node to the next, so reversing a face would hang
// labels on the wrong stretches; the code reverses only closed seams, whose labels are all -1.
// With the top bit as the mark, vertex and seam point numbers must stay below 2^31.
struct Node {
    std::uint32_t id;
    int after;
};
using Face = std::vector<Node>;

// Cuts the triangles of one object along their seams and hands back the faces with the wanted
// label. It holds references, so the solid, the points and the labels must outlive it. Nothing in
// it changes between calls, so one Splitter does a whole side, triangle after triangle.
class Splitter {
   public:
    Splitter(const Solid& a, const std::vector<SeamPoint>& points,
             const std::vector<std::uint8_t>& inside, bool keepOutside)
        : a_(a), points_(points), inside_(inside), keep_(keepOutside ? 0 : 1) {}

    // The kept faces of triangle t, whose boundary points per edge (in the
    // edge's direction) and seams are given, as polygons of nodes.
    bool Split(std::uint32_t t, const std::array<std::vector<std::uint32_t>, 3>& onEdge,
               const std::vector<std::array<std::uint32_t, 2>>& seams,
               std::vector<std::vector<std::uint32_t>>* kept);

    Point PointOf(std::uint32_t id) const {
        if ((id & kVertexBit) != 0) return a_.points[id & ~kVertexBit];
        const Vec& p = points_[id].position;
        return {double{p.X()}, double{p.Y()}, double{p.Z()}};
    }

   private:
    bool Hole(const Face& outer, std::vector<Face> holes, int drop,
              std::vector<std::vector<std::uint32_t>>* kept);

    const Solid& a_;
    const std::vector<SeamPoint>& points_;
    const std::vector<std::uint8_t>& inside_;
    int keep_;
};

// The first stretch of the triangle's own boundary speaks for the face, which relies on every seam
// having been cut, so that the stretches of one face agree. -1 means the face consists of seams
// alone.
int LabelOf(const Face& face) {
    for (const Node& node : face) {
        if (node.after >= 0) return node.after;
    }
    return -1;
}

// Follows the seams as chains through the triangle. A chain from boundary to boundary cuts a face
// in two; a closed one becomes a region nested in another. Regions are kept by label, and a kept
// one with closed seams in it goes through Hole. `kept` is appended to, so SplitSide can gather a
// whole patch in it; on false it may hold part of this triangle.
bool Splitter::Split(std::uint32_t t, const std::array<std::vector<std::uint32_t>, 3>& onEdge,
                     const std::vector<std::array<std::uint32_t, 2>>& seams,
                     std::vector<std::vector<std::uint32_t>>* kept) {
    const Tri& tri = a_.tris[t];
    // The boundary with its labels: a flip at each seam point.
    Face boundary;
    for (int k = 0; k < 3; ++k) {
        // An edge from an outside corner with two seam points gets the labels 0, 1, 0. The next
        // corner starts from its own label, which LabelVertices made by the same flips.
        int label = inside_[tri.v[k]];
        boundary.push_back({tri.v[k] | kVertexBit, label});
        for (const std::uint32_t id : onEdge[k]) {
            label ^= 1;
            boundary.push_back({id, label});
        }
    }
    // Seams as a graph on their points.
    std::unordered_map<std::uint32_t, std::array<std::uint32_t, 2>> links;
    std::unordered_map<std::uint32_t, int> degree;
    for (const auto& s : seams) {
        for (int e = 0; e < 2; ++e) {
            const std::uint32_t from = s[e], to = s[1 - e];
            int& d = degree[from];
            // A seam point joins two segments at most; a third means that the seams do not form
            // plain chains.
            if (d == 2) return false;
            links[from][d++] = to;
        }
    }
    std::unordered_map<std::uint32_t, bool> onBoundary;
    for (const Node& node : boundary) {
        if ((node.id & kVertexBit) != 0) continue;
        // A point on the boundary begins or ends exactly one chain. With no segment there, or two,
        // the flip of the label at this point would have no cut to go with it, so the split fails.
        if (degree[node.id] != 1) return false;
        onBoundary[node.id] = true;
    }
    std::unordered_map<std::uint32_t, bool> used;
    const auto walk = [&](std::uint32_t start, std::vector<std::uint32_t>* path) {
        // Follows the chain from `start` until it meets the boundary or comes back. With segments
        // 4-9 and 9-6, and 4 and 6 on the boundary, the path from 4 is 4, 9, 6. A closed chain has
        // its start at both ends of the path.
        path->clear();
        path->push_back(start);
        used[start] = true;
        std::uint32_t previous = start, at = links[start][0];
        // A chain has at most one point more than it has segments, so the limit ends a walk that
        // would circle without meeting its start.
        for (std::size_t guard = 0; guard <= seams.size() + 1; ++guard) {
            path->push_back(at);
            used[at] = true;
            if (onBoundary.count(at) != 0 || at == start) return true;
            const auto& next = links[at];
            const std::uint32_t go = next[0] != previous ? next[0] : next[1];
            previous = at;
            at = go;
        }
        return false;
    };
    std::vector<Face> faces{boundary};
    std::vector<std::uint32_t> path;
    for (const Node& node : boundary) {
        if ((node.id & kVertexBit) != 0 || used[node.id]) continue;
        if (!walk(node.id, &path) || onBoundary.count(path.back()) == 0) return false;
        const std::uint32_t u = path.front(), w = path.back();
        std::size_t f = 0, iu = 0, iw = 0;
        bool foundU = false, foundW = false;
        // A point at which nothing has been cut yet lies in one face alone, so the first face with
        // u is the right one. The break leaves f on it.
        for (f = 0; f < faces.size() && !foundU; ++f) {
            foundU = foundW = false;
            for (std::size_t i = 0; i < faces[f].size(); ++i) {
                if (faces[f][i].id == u) {
                    iu = i;
                    foundU = true;
                }
                if (faces[f][i].id == w) {
                    iw = i;
                    foundW = true;
                }
            }
            if (foundU) break;
        }
        if (!foundU || !foundW) return false;
        const Face face = faces[f];
        const std::size_t n = face.size();
        Face first, second;
        // One part runs from u round to w and back along the chain, the other from w round to u
        // and along the chain to w. Face u a w b with chain u p w gives u a w p and w b u p. Both
        // keep the triangle's winding, and the stretch after the last boundary node of each
        // becomes seam.
        for (std::size_t i = iu;; i = (i + 1) % n) {
            first.push_back(face[i]);
            if (i == iw) break;
        }
        first.back().after = -1;
        for (std::size_t k = path.size() - 2; k >= 1; --k) first.push_back({path[k], -1});
        for (std::size_t i = iw;; i = (i + 1) % n) {
            second.push_back(face[i]);
            if (i == iu) break;
        }
        second.back().after = -1;
        for (std::size_t k = 1; k + 1 < path.size(); ++k) second.push_back({path[k], -1});
        faces[f] = std::move(first);
        faces.push_back(std::move(second));
    }
    // Closed seams inside the triangle.
    std::vector<Face> loops;
    for (const auto& s : seams) {
        if (used[s[0]]) continue;
        if (!walk(s[0], &path) || path.back() != path.front()) return false;
        path.pop_back();
        Face loop;
        for (const std::uint32_t id : path) loop.push_back({id, -1});
        loops.push_back(std::move(loop));
    }
    if (loops.empty()) {
        for (const Face& face : faces) {
            if (LabelOf(face) != keep_) continue;
            kept->emplace_back();
            for (const Node& node : face) kept->back().push_back(node.id);
        }
        return true;
    }
    // Regions: the faces and the loops, each loop inside the smallest region
    // that holds its first point; a loop's inside has the other label.
    std::vector<Point> corners = {a_.points[tri.v[0]], a_.points[tri.v[1]], a_.points[tri.v[2]]};
    const int drop = DropAxis(corners);
    const double triSign = Area2(Project(corners, drop)) >= 0 ? 1 : -1;
    const auto flatOf = [&](const Face& face) {
        std::vector<Point> pts;
        for (const Node& node : face) pts.push_back(PointOf(node.id));
        return Project(pts, drop);
    };
    // Counts the polygon's edges to the right of p at p's height; an odd count is inside. The
    // first half of the test holds only for edges whose ends differ in y, so the divisor is not
    // zero.
    const auto contains = [&](const std::vector<Flat>& polygon, const Flat& p) {
        bool in = false;
        for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const Flat& s = polygon[i];
            const Flat& r = polygon[j];
            if ((s.y > p.y) != (r.y > p.y) && p.x < (r.x - s.x) * (p.y - s.y) / (r.y - s.y) + s.x)
                in = !in;
        }
        return in;
    };
    std::vector<Face> regions = faces;
    const std::size_t faceCount = faces.size();
    std::vector<double> areas;
    for (Face& loop : loops) {
        const std::vector<Flat> flat = flatOf(loop);
        double area = Area2(flat);
        // The walk can take a loop either way round. Here it gets the triangle's winding, so that
        // a kept loop faces as the triangle does.
        if (area * triSign < 0) {
            std::reverse(loop.begin(), loop.end());
            area = -area;
        }
        regions.push_back(loop);
    }
    std::vector<std::vector<Flat>> flats;
    for (const Face& region : regions) {
        flats.push_back(flatOf(region));
        areas.push_back(std::fabs(Area2(flats.back())));
    }
    std::vector<int> parent(regions.size(), -1), label(regions.size(), -1);
    for (std::size_t r = 0; r < faceCount; ++r) label[r] = LabelOf(regions[r]);
    for (std::size_t l = faceCount; l < regions.size(); ++l) {
        const Flat probe = flats[l][0];
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t r = 0; r < regions.size(); ++r) {
            // Only a larger region can be the parent, so areas grow strictly from loop to parent
            // and no two loops can name each other.
            if (r == l || areas[r] <= areas[l] || !contains(flats[r], probe)) continue;
            if (areas[r] < best) {
                best = areas[r];
                parent[l] = static_cast<int>(r);
            }
        }
        if (parent[l] < 0) parent[l] = 0;
    }
    // Labels from the faces down the nesting.
    for (bool changed = true; changed;) {
        // A loop may stand before its parent in the list, so the pass is repeated until nothing
        // changes. In a face labelled 0 a loop gets 1, and a loop within that one gets 0 again.
        changed = false;
        for (std::size_t l = faceCount; l < regions.size(); ++l) {
            if (label[l] < 0 && label[static_cast<std::size_t>(parent[l])] >= 0) {
                label[l] = 1 - label[static_cast<std::size_t>(parent[l])];
                changed = true;
            }
        }
    }
    for (std::size_t r = 0; r < regions.size(); ++r) {
        if (label[r] != keep_) continue;
        std::vector<Face> holes;
        for (std::size_t l = faceCount; l < regions.size(); ++l) {
            if (parent[l] != static_cast<int>(r)) continue;
            Face hole = regions[l];
            // Against the winding of the outline, so that outline, bridge and hole together make
            // one ring that turns one way.
            std::reverse(hole.begin(), hole.end());
            holes.push_back(std::move(hole));
        }
        if (holes.empty()) {
            kept->emplace_back();
            for (const Node& node : regions[r]) kept->back().push_back(node.id);
        } else if (!Hole(regions[r], std::move(holes), drop, kept)) {
            return false;
        }
    }
    return true;
}

// A face with holes as triangles: each hole joined to the outline by a
// bridge from its rightmost point, then ear clipping.
bool Splitter::Hole(const Face& outer, std::vector<Face> holes, int drop,
                    std::vector<std::vector<std::uint32_t>>* kept) {
    std::vector<std::uint32_t> ring;
    for (const Node& node : outer) ring.push_back(node.id);
    const auto flat = [&](std::uint32_t id) {
        const Point p = PointOf(id);
        const int u = (drop + 1) % 3, v = (drop + 2) % 3;
        return Flat{p[u], p[v]};
    };
    // True crossings only: segments that share an end or merely touch give a zero, so the ring
    // edges at the bridge's own end do not block it.
    const auto segmentsCross = [](const Flat& p, const Flat& q, const Flat& r, const Flat& s) {
        const double d1 = Cross2(p, q, r), d2 = Cross2(p, q, s);
        const double d3 = Cross2(r, s, p), d4 = Cross2(r, s, q);
        return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) &&
               ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
    };
    // Rightmost holes first, so that a later bridge sees the earlier ones.
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t h = 0; h < holes.size(); ++h) {
        double x = -std::numeric_limits<double>::infinity();
        for (const Node& node : holes[h]) x = std::max(x, flat(node.id).x);
        order.push_back({-x, h});
    }
    std::sort(order.begin(), order.end());
    std::vector<bool> placed(holes.size(), false);
    for (const auto& entry : order) {
        const Face& hole = holes[entry.second];
        std::size_t start = 0;
        for (std::size_t i = 1; i < hole.size(); ++i) {
            if (flat(hole[i].id).x > flat(hole[start].id).x) start = i;
        }
        const Flat h = flat(hole[start].id);
        // The nearest ring point that the bridge reaches without crossing.
        std::size_t best = ring.size();
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Flat r = flat(ring[i]);
            const double distance = (r.x - h.x) * (r.x - h.x) + (r.y - h.y) * (r.y - h.y);
            if (distance >= bestDistance) continue;
            bool clear = true;
            for (std::size_t j = 0; j < ring.size() && clear; ++j)
                clear = !segmentsCross(h, r, flat(ring[j]), flat(ring[(j + 1) % ring.size()]));
            for (std::size_t k = 0; k < holes.size() && clear; ++k) {
                // Holes already placed are part of the ring by now. The hole being joined is not,
                // so its own edges are tested as well.
                if (placed[k]) continue;
                const Face& other = holes[k];
                for (std::size_t j = 0; j < other.size() && clear; ++j)
                    clear = !segmentsCross(h, r, flat(other[j].id),
                                           flat(other[(j + 1) % other.size()].id));
            }
            if (clear) {
                best = i;
                bestDistance = distance;
            }
        }
        if (best == ring.size()) return false;
        // The ring up to `best`, the hole from `start` all round to `start` again, then the ring
        // from `best` on. Both bridge ends stand twice: a ring of 4 and a hole of 3 make 4 + 3 + 2
        // = 9 entries, which ear clipping turns into 7 triangles.
        std::vector<std::uint32_t> joined(ring.begin(),
                                          ring.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        for (std::size_t k = 0; k <= hole.size(); ++k)
            joined.push_back(hole[(start + k) % hole.size()].id);
        joined.insert(joined.end(), ring.begin() + static_cast<std::ptrdiff_t>(best), ring.end());
        ring = std::move(joined);
        placed[entry.second] = true;
    }
    std::vector<Point> polygon;
    for (const std::uint32_t id : ring) polygon.push_back(PointOf(id));
    std::vector<std::array<std::uint32_t, 3>> tris;
    if (!Triangulate(polygon, &tris)) return false;
    for (const auto& t : tris) kept->push_back({ring[t[0]], ring[t[1]], ring[t[2]]});
    return true;
}

// The kept faces of one patch joined across the edges they share into
// polygons: each group of faces joined so is one polygon when its outline
// is one loop through distinct nodes, else it stays as its faces.
void MergeFaces(const std::vector<std::vector<std::uint32_t>>& faces,
                std::vector<std::vector<std::uint32_t>>* merged) {
    merged->clear();
    if (faces.size() < 2) {
        *merged = faces;
        return;
    }
    const auto directed = [](std::uint32_t from, std::uint32_t to) {
        return (std::uint64_t{from} << 32) | to;
    };
    // Which face runs along an edge in a given direction. Faces of one winding run along a shared
    // edge in opposite directions, so a repeat means that they overlap or turn differently, and
    // then all of them stay as they are.
    std::unordered_map<std::uint64_t, std::uint32_t> owner;
    bool repeated = false;
    for (std::uint32_t f = 0; f < faces.size(); ++f) {
        const auto& face = faces[f];
        for (std::size_t i = 0; i < face.size(); ++i) {
            if (!owner.try_emplace(directed(face[i], face[(i + 1) % face.size()]), f).second)
                repeated = true;
        }
    }
    if (repeated) {
        *merged = faces;
        return;
    }
    // Groups are trees of face numbers. The lower number becomes the root, so a group is named by
    // its first face and the order of the output depends on the input alone.
    std::vector<std::uint32_t> group(faces.size());
    for (std::uint32_t f = 0; f < group.size(); ++f) group[f] = f;
    const auto root = [&group](std::uint32_t f) {
        while (group[f] != f) f = group[f] = group[group[f]];
        return f;
    };
    for (std::uint32_t f = 0; f < faces.size(); ++f) {
        const auto& face = faces[f];
        for (std::size_t i = 0; i < face.size(); ++i) {
            const auto across = owner.find(directed(face[(i + 1) % face.size()], face[i]));
            if (across == owner.end()) continue;
            const std::uint32_t x = root(f), y = root(across->second);
            if (x != y) group[std::max(x, y)] = std::min(x, y);
        }
    }
    // Per group, in the order of its first face: the outline's edges.
    std::vector<std::uint32_t> groups;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> members;
    for (std::uint32_t f = 0; f < faces.size(); ++f) {
        auto& list = members[root(f)];
        if (list.empty()) groups.push_back(root(f));
        list.push_back(f);
    }
    std::unordered_map<std::uint32_t, std::uint32_t> next;
    for (const std::uint32_t g : groups) {
        const auto& list = members[g];
        if (list.size() == 1) {
            merged->push_back(faces[list[0]]);
            continue;
        }
        next.clear();
        std::size_t edges = 0;
        bool simple = true;
        std::uint32_t start = 0;
        for (const std::uint32_t f : list) {
            const auto& face = faces[f];
            for (std::size_t i = 0; i < face.size() && simple; ++i) {
                const std::uint32_t from = face[i], to = face[(i + 1) % face.size()];
                // An edge whose reverse is present lies between faces of this group and vanishes.
                // Triangles 1 2 3 and 1 3 4 lose 3-1 and 1-3 and leave 1-2, 2-3, 3-4, 4-1: the
                // polygon 1 2 3 4.
                if (owner.count(directed(to, from)) != 0) continue;
                if (edges == 0) start = from;
                simple = next.try_emplace(from, to).second;
                ++edges;
            }
        }
        std::vector<std::uint32_t> outline;
        for (std::uint32_t at = start; simple && outline.size() <= edges;) {
            outline.push_back(at);
            const auto step = next.find(at);
            if (step == next.end()) {
                simple = false;
                break;
            }
            at = step->second;
            if (at == start) break;
        }
        // Fewer nodes than edges means a second loop, such as a hole, which one outline cannot
        // express.
        if (simple && outline.size() == edges) {
            merged->push_back(std::move(outline));
        } else {
            for (const std::uint32_t f : list) merged->push_back(faces[f]);
        }
    }
}

// The seams of both objects: the pairs, their points, and per side the
// points along each edge in order.
struct Seams {
    std::vector<PairSeam> pairs;                     // by X's triangle, then Y's
    std::vector<std::array<std::uint32_t, 2>> ends;  // per pair: its points
    std::vector<SeamPoint> points;
    // Keyed by EdgeKey. NumberPoints appends in the order of discovery; OrderEdges then sorts each
    // list from the lower vertex to the higher.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> onEdge[2];  // X's, Y's
};

// Gives each distinct key one number and one position, so all triangles around a seam point share
// it. An edge of X between two triangles that goes through one triangle of Y turns up in two pairs
// and becomes one point, listed once on its edge.
void NumberPoints(const Solid& x, const Solid& y, Seams* seams) {
    std::unordered_map<PointKey, std::uint32_t, PointKeyHash> numbers;
    seams->ends.resize(seams->pairs.size());
    for (std::size_t s = 0; s < seams->pairs.size(); ++s) {
        for (int e = 0; e < 2; ++e) {
            const PointKey& key = seams->pairs[s].ends[e];
            const auto [found, fresh] =
                numbers.try_emplace(key, static_cast<std::uint32_t>(seams->points.size()));
            if (fresh) {
                SeamPoint point;
                point.key = key;
                point.position =
                    key.edgeOfA != 0
                        ? SeamPosition(x, key.v0, key.v1, y, y.tris[key.tri], &point.parameter)
                        : SeamPosition(y, key.v0, key.v1, x, x.tris[key.tri], &point.parameter);
                seams->points.push_back(point);
                seams->onEdge[key.edgeOfA != 0 ? 0 : 1][EdgeKey(key.v0, key.v1)].push_back(
                    found->second);
            }
            seams->ends[s][e] = found->second;
        }
    }
}

exact::Moving MovingOf(const Solid& solid, std::uint32_t vertex) {
    return exact::Moving{&solid.points[vertex], solid.moved ? &solid.offsets[vertex] : nullptr};
}

// Along each edge of `side`, its points in the order of the moved
// configuration (most edges have one).
void OrderEdges(const Solid& side, const Solid& other, const std::vector<SeamPoint>& points,
                std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>* onEdge) {
    for (auto& entry : *onEdge) {
        if (entry.second.size() < 2) continue;
        // The upper half holds the lower vertex, so the order runs from the lower to the higher
        // number; SplitSide turns it round where a triangle runs the other way.
        const auto v0 = static_cast<std::uint32_t>(entry.first >> 32);
        const auto v1 = static_cast<std::uint32_t>(entry.first & 0xFFFFFFFFu);
        const exact::Moving p = MovingOf(side, v0), q = MovingOf(side, v1);
        std::sort(entry.second.begin(), entry.second.end(), [&](std::uint32_t x, std::uint32_t y) {
            if (x == y) return false;
            const Tri& s = other.tris[points[x].key.tri];
            const Tri& t = other.tris[points[y].key.tri];
            const exact::Moving sm[3] = {MovingOf(other, s.v[0]), MovingOf(other, s.v[1]),
                                         MovingOf(other, s.v[2])};
            const exact::Moving tm[3] = {MovingOf(other, t.v[0]), MovingOf(other, t.v[1]),
                                         MovingOf(other, t.v[2])};
            // Taken from the triangles that cut the edge and not from the rounded positions, where
            // close points can fall together. A wrong order would label stretches of the edge
            // wrongly and join them to the wrong seams.
            const int order = exact::OrderAlongEdge(p, q, sm, tm);
            if (order != 0) return order < 0;
            // A tie goes by the key, so the order does not depend on how the points were numbered.
            return points[x].key < points[y].key;
        });
    }
}

// The side's vertices inside the other object (1) or outside it: a ray
// test per connected part, then across each edge the parity of its seam
// points.
std::vector<std::uint8_t> LabelVertices(
    const Solid& side, const Solid& other,
    const std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>& onEdge) {
    const std::size_t vertexCount = side.points.size();
    // The neighbours of v are links[start[v]] up to, not including, links[start[v + 1]]. A
    // triangle gives each of its corners two, hence the 2 below. An edge of two triangles is
    // listed twice, and the second time finds its vertex labelled.
    std::vector<std::uint32_t> start(vertexCount + 1, 0);
    for (const Tri& t : side.tris) {
        for (const std::uint32_t v : t.v) start[v + 1] += 2;
    }
    for (std::size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1), links(start.back());
    for (const Tri& t : side.tris) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = t.v[k], w = t.v[(k + 1) % 3];
            links[fill[v]++] = w;
            links[fill[w]++] = v;
        }
    }
    // Most edges have no seam point: only an edge between two vertices
    // that end such edges is looked up.
    std::vector<bool> ends(vertexCount, false);
    for (const auto& entry : onEdge) {
        ends[static_cast<std::uint32_t>(entry.first >> 32)] = true;
        ends[static_cast<std::uint32_t>(entry.first)] = true;
    }
    std::vector<std::uint8_t> inside(vertexCount, 0);
    std::vector<bool> labelled(vertexCount, false);
    std::vector<std::uint32_t> queue;
    for (std::uint32_t root = 0; root < vertexCount; ++root) {
        if (labelled[root] || start[root] == start[root + 1]) continue;
        // One ray per connected part fixes its first vertex, and the labels spread from there
        // along the edges. Made this way they agree with the seam points, which Split relies on
        // when it flips along an edge.
        inside[root] = InsideByRay(side, root, other) ? 1 : 0;
        labelled[root] = true;
        queue.assign(1, root);
        while (!queue.empty()) {
            const std::uint32_t v = queue.back();
            queue.pop_back();
            for (std::uint32_t k = start[v]; k < start[v + 1]; ++k) {
                const std::uint32_t w = links[k];
                if (labelled[w]) continue;
                std::size_t crossings = 0;
                if (ends[v] && ends[w]) {
                    const auto edge = onEdge.find(EdgeKey(v, w));
                    if (edge != onEdge.end()) crossings = edge->second.size();
                }
                // Each seam point on the edge is one passage through the other object's surface:
                // from an inside vertex (1), three points give 1 ^ 1 = 0, and two leave it at 1.
                inside[w] = static_cast<std::uint8_t>(inside[v] ^ (crossings & 1));
                labelled[w] = true;
                queue.push_back(w);
            }
        }
    }
    return inside;
}

// One side's result per patch: nothing, whole, or polygons of vertex
// numbers of the result (shared by both sides).
struct SidePatch {
    PatchPieces::Kind kind = PatchPieces::Kind::kNone;
    std::vector<std::vector<std::uint32_t>> polygons;
};

// The result's vertices: one number per position, as the engine welds
// them.
class ResultVertices {
   public:
    // Positions are equal when their bits are: nothing is merged by distance, and -0 and +0 are
    // two vertices. A new position gets the next number, so the numbers follow the order of the
    // calls.
    std::uint32_t Of(const Vec& p) {
        const Key key{std::bit_cast<std::uint32_t>(p.X()), std::bit_cast<std::uint32_t>(p.Y()),
                      std::bit_cast<std::uint32_t>(p.Z())};
        const auto [found, fresh] =
            numbers_.try_emplace(key, static_cast<std::uint32_t>(positions_.size()));
        if (fresh) positions_.push_back(p);
        return found->second;
    }
    const Vec& At(std::uint32_t id) const { return positions_[id]; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(positions_.size()); }

   private:
    struct Key {
        std::uint32_t x, y, z;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            std::uint64_t h = k.x;
            h = h * 0x9E3779B97F4A7C15ull ^ k.y;
            h = h * 0x9E3779B97F4A7C15ull ^ k.z;
            return static_cast<std::size_t>(h ^ (h >> 31));
        }
    };
    std::unordered_map<Key, std::uint32_t, Hash> numbers_;
    std::vector<Vec> positions_;
};

bool IsFlat(const std::vector<std::uint32_t>& polygon, const ResultVertices& vertices);

// The kept parts of one side's patches. `sideIndex` 0 is X (its seams are
// pairs[].triA), 1 is Y.
bool SplitSide(const Solid& side, int sideIndex, const Seams& seams,
               const std::vector<std::uint8_t>& inside, bool keepOutside, ResultVertices* vertices,
               std::vector<SidePatch>* out, std::string* why) {
    const std::uint32_t keep = keepOutside ? 0 : 1;
    const auto& onEdgeMap = seams.onEdge[sideIndex];
    // Per triangle of the side: its pairs.
    std::vector<std::uint32_t> start(side.tris.size() + 1, 0);
    for (const PairSeam& pair : seams.pairs) ++start[(sideIndex == 0 ? pair.triA : pair.triB) + 1];
    for (std::size_t t = 0; t < side.tris.size(); ++t) start[t + 1] += start[t];
    std::vector<std::uint32_t> order(seams.pairs.size());
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::uint32_t s = 0; s < seams.pairs.size(); ++s)
            order[fill[sideIndex == 0 ? seams.pairs[s].triA : seams.pairs[s].triB]++] = s;
    }
    Splitter splitter(side, seams.points, inside, keepOutside);
    const Mesh& mesh = *side.mesh;
    out->assign(mesh.PatchCount(), SidePatch{});
    std::array<std::vector<std::uint32_t>, 3> onEdge;
    std::vector<std::array<std::uint32_t, 2>> triSeams;
    std::vector<std::vector<std::uint32_t>> kept, merged;
    for (std::size_t p = 0; p < mesh.PatchCount(); ++p) {
        SidePatch& patch = (*out)[p];
        const std::uint32_t first = side.patchTris[p], end = side.patchTris[p + 1];
        // `start` is a running sum, so equal values at both ends of the patch mean that none of
        // its triangles has a seam. It then lies on one side as a whole, and its first corner's
        // label decides.
        if (start[first] == start[end]) {
            const std::uint32_t corner = mesh.vertexOf[mesh.offsets[p]];
            patch.kind =
                inside[corner] == keep ? PatchPieces::Kind::kWhole : PatchPieces::Kind::kNone;
            continue;
        }
        patch.kind = PatchPieces::Kind::kPieces;
        kept.clear();
        for (std::uint32_t t = first; t < end; ++t) {
            const Tri& tri = side.tris[t];
            if (start[t] == start[t + 1]) {
                if (inside[tri.v[0]] == keep)
                    kept.push_back(
                        {tri.v[0] | kVertexBit, tri.v[1] | kVertexBit, tri.v[2] | kVertexBit});
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t from = tri.v[k], to = tri.v[(k + 1) % 3];
                onEdge[k].clear();
                const auto edge = onEdgeMap.find(EdgeKey(from, to));
                if (edge != onEdgeMap.end()) onEdge[k] = edge->second;
                // Split wants the points in the triangle's direction, while the lists run from the
                // lower vertex to the higher.
                if (from > to) std::reverse(onEdge[k].begin(), onEdge[k].end());
            }
            triSeams.clear();
            for (std::uint32_t s = start[t]; s < start[t + 1]; ++s)
                triSeams.push_back(seams.ends[order[s]]);
            if (!splitter.Split(t, onEdge, triSeams, &kept)) {
                *why = "a seam does not close";
                return false;
            }
        }
        // In result vertices; flat faces stay apart from the others, to be
        // zipped shut.
        std::vector<std::vector<std::uint32_t>> solid, flat;
        for (const auto& piece : kept) {
            // Different nodes can round to one position and so to one vertex; such repeats are
            // dropped as in BuildSolid. A piece may be left with fewer than three corners, and
            // IsFlat then puts it with the flat ones.
            std::vector<std::uint32_t> polygon;
            for (const std::uint32_t id : piece) {
                const Vec& at = (id & kVertexBit) != 0 ? side.positions[id & ~kVertexBit]
                                                       : seams.points[id].position;
                const std::uint32_t v = vertices->Of(at);
                if (polygon.empty() || polygon.back() != v) polygon.push_back(v);
            }
            while (polygon.size() > 1 && polygon.back() == polygon.front()) polygon.pop_back();
            (IsFlat(polygon, *vertices) ? flat : solid).push_back(std::move(polygon));
        }
        // Joins the pieces over the diagonals that Triangulate and Hole put in, as far as the
        // result is a plain outline.
        MergeFaces(solid, &merged);
        patch.polygons = std::move(merged);
        for (auto& polygon : flat) patch.polygons.push_back(std::move(polygon));
    }
    return true;
}

// Whether the engine would take the polygon for a line: fewer than three
// corners, or an area below a share of its size squared (well above the
// share the engine refuses).
bool IsFlat(const std::vector<std::uint32_t>& polygon, const ResultVertices& vertices) {
    if (polygon.size() < 3) return true;
    double n[3] = {0, 0, 0}, lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = std::numeric_limits<double>::infinity();
        hi[axis] = -lo[axis];
    }
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vec& p = vertices.At(polygon[i]);
        const Vec& q = vertices.At(polygon[(i + 1) % polygon.size()]);
        const double px = p.X(), py = p.Y(), pz = p.Z(), qx = q.X(), qy = q.Y(), qz = q.Z();
        n[0] += (py - qy) * (pz + qz);
        n[1] += (pz - qz) * (px + qx);
        n[2] += (px - qx) * (py + qy);
        const double c[3] = {px, py, pz};
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], c[axis]);
            hi[axis] = std::max(hi[axis], c[axis]);
        }
    }
    // The Newell sum has twice the area as its length. A strip 1 long and 1e-6 wide gives 2e-6,
    // below 1e-5 times 1, and is flat; a unit square gives 2 against 2e-5 and is not.
    const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double d2 = (hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                      (hi[2] - lo[2]) * (hi[2] - lo[2]);
    // Written as a negation, so that a polygon shrunk to a point (0 > 0 is false) or an area that
    // is not a number counts as flat.
    return !(area > 1e-5 * d2);
}

// The polygon's corners that lie on the edge (a, b), strictly between its
// ends and within a share of `size` of it, from b to a.
std::vector<std::uint32_t> CornersOnEdge(const std::vector<std::uint32_t>& polygon, std::uint32_t a,
                                         std::uint32_t b, const ResultVertices& vertices,
                                         double size) {
    const Vec& pa = vertices.At(a);
    const Vec& pb = vertices.At(b);
    const double d[3] = {double{pb.X()} - pa.X(), double{pb.Y()} - pa.Y(), double{pb.Z()} - pa.Z()};
    const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    std::vector<std::pair<double, std::uint32_t>> between;
    if (length2 == 0) return {};
    for (const std::uint32_t v : polygon) {
        if (v == a || v == b) continue;
        const Vec& pv = vertices.At(v);
        const double e[3] = {double{pv.X()} - pa.X(), double{pv.Y()} - pa.Y(),
                             double{pv.Z()} - pa.Z()};
        // The place along the edge, 0 at a and 1 at b. On an edge from x = 0 to x = 4, corners at
        // 1 and 3 get 0.25 and 0.75 and come out as 3, 1.
        const double t = (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / length2;
        if (!(t > 0 && t < 1)) continue;
        double off = 0;
        for (int k = 0; k < 3; ++k) off += std::fabs(e[k] - t * d[k]);
        if (off > 1e-4 * size) continue;
        if (std::none_of(between.begin(), between.end(),
                         [v](const auto& entry) { return entry.second == v; }))
            between.push_back({t, v});
    }
    // From b to a is the direction in which the polygon across the edge runs, so it can take the
    // list as it stands.
    std::sort(between.begin(), between.end(),
              [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<std::uint32_t> out;
    for (const auto& entry : between) out.push_back(entry.second);
    return out;
}

// The largest distance (in x + y + z) of a corner from the first.
double SizeOf(const std::vector<std::uint32_t>& polygon, const ResultVertices& vertices) {
    double size = 0;
    const Vec& q = vertices.At(polygon[0]);
    for (const std::uint32_t v : polygon) {
        const Vec& p = vertices.At(v);
        size = std::max(size, std::fabs(double{p.X()} - q.X()) + std::fabs(double{p.Y()} - q.Y()) +
                                  std::fabs(double{p.Z()} - q.Z()));
    }
    return size;
}

// Whether the outline turns back on itself at a corner (a flat spike).
bool HasSpike(const std::vector<std::uint32_t>& polygon, const ResultVertices& vertices) {
    const std::size_t n = polygon.size();
    if (n < 3) return false;
    const double size = SizeOf(polygon, vertices);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec& p = vertices.At(polygon[(i + n - 1) % n]);
        const Vec& q = vertices.At(polygon[i]);
        const Vec& r = vertices.At(polygon[(i + 1) % n]);
        const double u[3] = {double{p.X()} - q.X(), double{p.Y()} - q.Y(), double{p.Z()} - q.Z()};
        const double w[3] = {double{r.X()} - q.X(), double{r.Y()} - q.Y(), double{r.Z()} - q.Z()};
        const double dot = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
        if (dot <= 0) continue;
        const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                             u[0] * w[1] - u[1] * w[0]};
        const double cross = std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]);
        const double lu = std::fabs(u[0]) + std::fabs(u[1]) + std::fabs(u[2]);
        const double lw = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]);
        // The cross product divided by the longer side is roughly the distance of the shorter
        // side's end from the longer one. The corner is a spike when that is within 1e-4 of the
        // polygon's size.
        if (cross <= 1e-4 * size * std::max(lu, lw)) return true;
    }
    return false;
}

// The polygon split where it passes a corner twice, into loops that do not.
std::vector<std::vector<std::uint32_t>> SimpleLoops(const std::vector<std::uint32_t>& polygon) {
    std::vector<std::vector<std::uint32_t>> loops;
    std::vector<std::uint32_t> path;
    std::unordered_map<std::uint32_t, std::size_t> at;
    // Take the outline 1 2 3 2 4: at the second 2 the loop 2 3 comes off, the path falls back to 1
    // 2, and the rest gives 1 2 4. A loop of two corners is a spike folded flat, which IsFlat
    // catches later.
    for (const std::uint32_t v : polygon) {
        const auto found = at.find(v);
        if (found == at.end()) {
            at[v] = path.size();
            path.push_back(v);
            continue;
        }
        const std::size_t from = found->second;
        loops.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
        for (std::size_t k = from + 1; k < path.size(); ++k) at.erase(path[k]);
        path.resize(from + 1);
    }
    loops.push_back(std::move(path));
    return loops;
}

// Removes the result's flat polygons (the infinitely thin strips the moved
// configuration leaves where faces share a plane, once rounded): each is
// zipped shut along its length, its corners on one side put into the edges
// across its other side, so the polygons around it meet edge to edge.
void ZipFlatPolygons(std::vector<SidePatch> (&sides)[2], const std::array<const Mesh*, 2>& meshes,
                     ResultVertices* vertices) {
    // Names a polygon by its place and not by pointer. The places hold until polygons are split or
    // removed, so both `flat` and `owner` are made again after the splitting below.
    struct Where {
        int side;
        std::uint32_t patch, polygon;
    };
    std::vector<Where> flat, spiked;
    for (int side = 0; side < 2; ++side) {
        for (std::uint32_t p = 0; p < sides[side].size(); ++p) {
            const SidePatch& patch = sides[side][p];
            for (std::uint32_t k = 0; k < patch.polygons.size(); ++k) {
                if (IsFlat(patch.polygons[k], *vertices)) {
                    flat.push_back({side, p, k});
                } else if (HasSpike(patch.polygons[k], *vertices)) {
                    spiked.push_back({side, p, k});
                }
            }
        }
    }
    if (flat.empty() && spiked.empty()) return;
    // Whole patches as polygons, for the edges they share.
    for (int side = 0; side < 2; ++side) {
        for (std::uint32_t p = 0; p < sides[side].size(); ++p) {
            SidePatch& patch = sides[side][p];
            if (patch.kind != PatchPieces::Kind::kWhole) continue;
            // A working copy of the outline, needed because a strip may border an uncut patch. It
            // is dropped at the end unless the patch has been changed.
            patch.polygons.emplace_back();
            for (const Vec& corner : meshes[static_cast<std::size_t>(side)]->Patch(p)) {
                const std::uint32_t v = vertices->Of(corner);
                if (patch.polygons.back().empty() || patch.polygons.back().back() != v)
                    patch.polygons.back().push_back(v);
            }
        }
    }
    const auto directed = [](std::uint32_t from, std::uint32_t to) {
        return (std::uint64_t{from} << 32) | to;
    };
    // Maps a directed edge to its polygon. What lies across the edge from a to b owns the edge
    // from b to a, so one lookup finds the neighbour.
    std::unordered_map<std::uint64_t, Where> owner;
    const auto polygonAt = [&sides](const Where& w) -> std::vector<std::uint32_t>& {
        return sides[w.side][w.patch].polygons[w.polygon];
    };
    const auto own = [&] {
        owner.clear();
        for (int side = 0; side < 2; ++side) {
            for (std::uint32_t p = 0; p < sides[side].size(); ++p) {
                const SidePatch& patch = sides[side][p];
                for (std::uint32_t k = 0; k < patch.polygons.size(); ++k) {
                    const auto& polygon = patch.polygons[k];
                    for (std::size_t i = 0; i < polygon.size(); ++i)
                        owner[directed(polygon[i], polygon[(i + 1) % polygon.size()])] = {side, p,
                                                                                          k};
                }
            }
        }
    };
    // Inserts `inserted` (from b to a) into the polygon's edge b -> a.
    const auto insert = [&](const Where where, std::uint32_t b, std::uint32_t a,
                            const std::vector<std::uint32_t>& inserted) {
        std::vector<std::uint32_t>& polygon = polygonAt(where);
        const std::size_t m = polygon.size();
        for (std::size_t k = 0; k < m; ++k) {
            if (polygon[k] != b || polygon[(k + 1) % m] != a) continue;
            // `where` is taken by value because the caller's may be the very map entry erased
            // here.
            owner.erase(directed(b, a));
            polygon.insert(polygon.begin() + static_cast<std::ptrdiff_t>(k) + 1, inserted.begin(),
                           inserted.end());
            std::uint32_t from = b;
            for (const std::uint32_t v : inserted) {
                owner[directed(from, v)] = where;
                from = v;
            }
            owner[directed(from, a)] = where;
            // With a corner more than the mesh's patch has, the patch can no longer go out as
            // whole.
            if (sides[where.side][where.patch].kind == PatchPieces::Kind::kWhole)
                sides[where.side][where.patch].kind = PatchPieces::Kind::kPieces;
            return;
        }
    };
    own();
    if (!spiked.empty()) {
        // A spike's corners go into the polygon's own edges they lie on, and
        // into the edges across them; the polygon then passes those corners
        // twice and splits there into its loops, the spikes flat ones.
        for (const Where& where : spiked) {
            const double size = SizeOf(polygonAt(where), *vertices);
            for (bool changed = true; changed;) {
                changed = false;
                const std::vector<std::uint32_t> polygon = polygonAt(where);
                for (std::size_t i = 0; i < polygon.size() && !changed; ++i) {
                    const std::uint32_t a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                    std::vector<std::uint32_t> on = CornersOnEdge(polygon, a, b, *vertices, size);
                    if (on.empty()) continue;
                    const auto across = owner.find(directed(b, a));
                    const bool hasAcross = across != owner.end();
                    // Copied before the first insert, which changes `owner` and can make the
                    // iterator invalid.
                    const Where neighbour = hasAcross ? across->second : Where{};
                    // CornersOnEdge lists from b to a. The polygon's own edge runs from a to b and
                    // takes the list reversed; the neighbour takes it as it was.
                    std::reverse(on.begin(), on.end());
                    insert(where, a, b, on);
                    std::reverse(on.begin(), on.end());
                    if (hasAcross) insert(neighbour, b, a, on);
                    changed = true;
                }
            }
        }
        for (int side = 0; side < 2; ++side) {
            // All polygons are split and not just the spiked ones, since a neighbour may have
            // received a corner it already passes.
            for (SidePatch& patch : sides[side]) {
                std::vector<std::vector<std::uint32_t>> split;
                for (const auto& polygon : patch.polygons) {
                    for (auto& loop : SimpleLoops(polygon)) split.push_back(std::move(loop));
                }
                patch.polygons = std::move(split);
            }
        }
    }
    const auto findFlat = [&] {
        flat.clear();
        for (int side = 0; side < 2; ++side) {
            for (std::uint32_t p = 0; p < sides[side].size(); ++p) {
                const SidePatch& patch = sides[side][p];
                if (patch.kind != PatchPieces::Kind::kPieces) continue;
                for (std::uint32_t k = 0; k < patch.polygons.size(); ++k) {
                    if (IsFlat(patch.polygons[k], *vertices)) flat.push_back({side, p, k});
                }
            }
        }
    };
    findFlat();
    // A flat polygon's edges far shorter than the polygon close up, the
    // corners at their ends becoming one everywhere in the result: what is
    // left of it is a strip whose sides zip, or nothing.
    std::unordered_map<std::uint32_t, std::uint32_t> alias;
    const auto named = [&alias](std::uint32_t v) {
        while (alias.count(v) != 0) v = alias[v];
        return v;
    };
    for (const Where& where : flat) {
        const std::vector<std::uint32_t>& strip = polygonAt(where);
        const std::size_t n = strip.size();
        if (n < 3) continue;
        const double size = SizeOf(strip, *vertices);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec& pa = vertices->At(strip[i]);
            const Vec& pb = vertices->At(strip[(i + 1) % n]);
            const double length = std::fabs(double{pa.X()} - pb.X()) +
                                  std::fabs(double{pa.Y()} - pb.Y()) +
                                  std::fabs(double{pa.Z()} - pb.Z());
            // A strip of size 10 closes its edges of up to 0.001; the long sides remain and can be
            // zipped.
            if (length > 1e-4 * size) continue;
            const std::uint32_t a = named(strip[i]), b = named(strip[(i + 1) % n]);
            // The higher number is renamed to the lower, so a chain of renamings goes down and
            // comes to an end.
            if (a != b) alias[std::max(a, b)] = std::min(a, b);
        }
    }
    if (!alias.empty()) {
        for (int side = 0; side < 2; ++side) {
            for (SidePatch& patch : sides[side]) {
                bool changed = false;
                for (auto& polygon : patch.polygons) {
                    std::vector<std::uint32_t> renamed;
                    for (const std::uint32_t was : polygon) {
                        const std::uint32_t v = named(was);
                        changed = changed || v != was;
                        if (renamed.empty() || renamed.back() != v) renamed.push_back(v);
                    }
                    while (renamed.size() > 1 && renamed.back() == renamed.front())
                        renamed.pop_back();
                    polygon = std::move(renamed);
                }
                if (changed && patch.kind == PatchPieces::Kind::kWhole)
                    patch.kind = PatchPieces::Kind::kPieces;
            }
        }
        findFlat();
    }
    own();
    std::vector<std::vector<bool>> gone[2];
    for (int side = 0; side < 2; ++side) {
        // Polygons are marked and not erased, so that the places in `flat` and `owner` stay good
        // during the loop.
        for (const SidePatch& patch : sides[side])
            gone[side].emplace_back(patch.polygons.size(), false);
    }
    for (const Where& where : flat) {
        // Copied at its turn, with the corners that strips zipped earlier may have put into it. So
        // strips lying side by side pass their corners on to the polygon beyond them.
        const std::vector<std::uint32_t> strip = polygonAt(where);
        const std::size_t n = strip.size();

        gone[where.side][where.patch][where.polygon] = true;
        for (std::size_t i = 0; i < n; ++i) {
            const auto edge = owner.find(directed(strip[i], strip[(i + 1) % n]));
            // The strip's edges leave the map so that no later strip zips onto it; an edge that
            // now belongs to another polygon stays.
            if (edge != owner.end() && edge->second.side == where.side &&
                edge->second.patch == where.patch && edge->second.polygon == where.polygon)
                owner.erase(edge);
        }
        if (n < 3) continue;
        const double size = SizeOf(strip, *vertices);
        for (std::size_t i = 0; i < n; ++i) {
            // The strip's corners on the edge (a, b): the other side of the
            // strip, zipped on across it.
            const std::uint32_t a = strip[i], b = strip[(i + 1) % n];
            // Take a strip a b c with c on the edge from a to b: the polygon across gets b-c-a
            // instead of b-a. The polygons beyond the strip's other edges have c-b and a-c, so the
            // two sides now meet edge to edge.
            const auto across = owner.find(directed(b, a));
            if (across == owner.end()) continue;
            const std::vector<std::uint32_t> on = CornersOnEdge(strip, a, b, *vertices, size);
            if (!on.empty()) insert(across->second, b, a, on);
        }
    }
    for (int side = 0; side < 2; ++side) {
        for (std::uint32_t p = 0; p < sides[side].size(); ++p) {
            SidePatch& patch = sides[side][p];
            if (patch.kind == PatchPieces::Kind::kWhole) {
                patch.polygons.clear();
                continue;
            }
            std::vector<std::vector<std::uint32_t>> left;
            for (std::uint32_t k = 0; k < patch.polygons.size(); ++k) {
                if (!gone[side][p][k]) left.push_back(std::move(patch.polygons[k]));
            }
            patch.polygons = std::move(left);
        }
    }
}

}  // namespace

// Runs the whole operation on two meshes, which must not be null and must stay in place during the
// call. On failure it returns false with a reason in *why; *out is touched by the last step alone.
// *why should come in empty, since Y's reason is copied only into an empty one.
bool SolidPieces(const SolidInputs& inputs, SolidResult* out, std::string* why) {
    const Mesh& meshX = *inputs.x;
    const Mesh& meshY = *inputs.y;
    // X and Y side by side where threads are allowed: the result is the
    // same either way.
    const bool together = inputs.accelerate && inputs.threads > 1;
    Solid x, y;
    // The tree over Y grows beside X, which takes longer to build and move.
    std::optional<TriTree> tree;
    // Y's reason has a string of its own, because both sides may write at the same time; X's goes
    // first if both fail.
    std::string whyY;
    if (!BothOf(
            together,
            [&] {
                if (!BuildSolid(meshX, true, &x, why)) return false;
                // X alone is moved, outwards when the outside parts are kept and inwards when the
                // inside ones are, so that faces of X and Y in one plane are told apart by the
                // signs.
                MoveVertices(&x, inputs.keepOutside ? 1.0 : -1.0);
                return true;
            },
            [&] {
                if (!BuildSolid(meshY, false, &y, &whyY)) return false;
                // After BuildSolid, because the tree refers to y.boxes. Without `accelerate` there
                // is no tree, and FindSeams goes through every pair.
                if (inputs.accelerate) tree.emplace(y.boxes);
                return true;
            })) {
        if (why->empty()) *why = whyY;
        return false;
    }
    Seams seams;
    if (!FindSeams(x, y, tree ? &*tree : nullptr, inputs.threads, &seams.pairs)) {
        *why = "the objects meet in a degenerate triangle";
        return false;
    }
    // Before the work divides: from here on both sides read the points, while each sorts the edge
    // lists of its own object.
    NumberPoints(x, y, &seams);
    std::vector<std::uint8_t> insideX, insideY;
    BothOf(
        together,
        [&] {
            OrderEdges(x, y, seams.points, &seams.onEdge[0]);
            insideX = LabelVertices(x, y, seams.onEdge[0]);
            return true;
        },
        [&] {
            OrderEdges(y, x, seams.points, &seams.onEdge[1]);
            insideY = LabelVertices(y, x, seams.onEdge[1]);
            return true;
        });
    // The sizes tell whether both labellings were finished, since each list is assigned as a whole
    // at the end.
    if (insideX.size() != x.points.size() || insideY.size() != y.points.size()) {
        *why = "out of memory";
        return false;
    }
    // Y is split beside X on numbers of its own, which then become the
    // result's in the order Y met them: the numbers come out as if Y had
    // been split after X on the result's, and nothing of the split depends
    // on their values.
    ResultVertices vertices, verticesY;
    std::vector<SidePatch> sides[2];
    if (!BothOf(
            together,
            [&] {
                return SplitSide(x, 0, seams, insideX, inputs.keepOutside, &vertices, &sides[0],
                                 why);
            },
            [&] {
                return SplitSide(y, 1, seams, insideY, inputs.keepOutside, &verticesY, &sides[1],
                                 &whyY);
            })) {
        if (why->empty()) *why = whyY.empty() ? "out of memory" : whyY;
        return false;
    }
    // A position that both sides have, as along the seam, gets the number X gave it. From then on
    // the edges of X's and Y's polygons can be matched by number, which ZipFlatPolygons needs.
    std::vector<std::uint32_t> numberOfY(verticesY.Count());
    for (std::uint32_t v = 0; v < numberOfY.size(); ++v)
        numberOfY[v] = vertices.Of(verticesY.At(v));
    for (SidePatch& patch : sides[1]) {
        for (auto& polygon : patch.polygons) {
            for (std::uint32_t& v : polygon) v = numberOfY[v];
        }
    }
    ZipFlatPolygons(sides, {&meshX, &meshY}, &vertices);
    // The vertices only are read from here on, so the sides go side by side.
    const auto positions = [&](int side) {
        std::vector<PatchPieces>& pieces = side == 0 ? out->x : out->y;
        pieces.assign(sides[side].size(), PatchPieces{});
        for (std::size_t p = 0; p < sides[side].size(); ++p) {
            PatchPieces& patch = pieces[p];
            patch.kind = sides[side][p].kind;
            for (const auto& polygon : sides[side][p].polygons) {
                // The polygons follow each other in one list, with a count for each: a triangle
                // and a quadrilateral give 7 vertices and the counts 3 and 4. A whole patch has
                // neither.
                for (const std::uint32_t v : polygon) patch.vertices.push_back(vertices.At(v));
                patch.counts.push_back(static_cast<std::uint32_t>(polygon.size()));
            }
        }
        return true;
    };
    if (!BothOf(together, [&] { return positions(0); }, [&] { return positions(1); })) {
        *why = "out of memory";
        return false;
    }
    return true;
}

}  // namespace boolean
