// SceneDb's patches and the edges and engine-made normals that follow from
// them.
#include "scene_db.h"

#include "scene_db_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

using namespace geometry;

namespace {

// Sums and differences are taken in double because the terms nearly cancel for small or distant
// outlines, and float would lose the digits that decide whether an outline has area or is planar.
struct DVec {
    double x = 0, y = 0, z = 0;
};

DVec ToD(const Vec& v) { return {v.X(), v.Y(), v.Z()}; }

// Twice the area vector of the outline, counter-clockwise positive.
DVec Newell(std::span<const Vec> points) {
    // Each side adds its share, and the modulo adds the closing side from the last point back to
    // the first. The square (0,0,0), (0,1,0), (1,1,0), (1,0,0) gets -2 in z from its second side
    // and 0 from the others: twice its area of 1, negative because it runs clockwise seen from +z.
    DVec n;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const DVec a = ToD(points[i]);
        const DVec b = ToD(points[(i + 1) % points.size()]);
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

double Length(const DVec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The length of the bounding box's diagonal, used as the size of an outline. It reads points[0],
// so the outline must not be empty; CheckPatchArguments has refused fewer than three corners
// before any call gets here.
double Diagonal(std::span<const Vec> points) {
    DVec lo = ToD(points[0]), hi = lo;
    for (const Vec& p : points) {
        const DVec d = ToD(p);
        lo = {std::min(lo.x, d.x), std::min(lo.y, d.y), std::min(lo.z, d.z)};
        hi = {std::max(hi.x, d.x), std::max(hi.y, d.y), std::max(hi.z, d.z)};
    }
    return Length({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

// An outline has no area when its area is below this share of the square
// of its size: float coordinates of collinear points leave about that much.
constexpr double kFlatAreaShare = 1e-6;

// The unit normal of an outline that runs clockwise seen from the side it
// faces, or nothing when the outline has no area.
std::optional<Vec> FaceNormal(std::span<const Vec> points) {
    const DVec n = Newell(points);
    const double len = Length(n);
    const double diag = Diagonal(points);
    // Length and squared diagonal both grow with the square of the scale, so a tiny outline is
    // judged like a large one. A unit square has len 2 against a limit of 1e-6 * 2. A triangle of
    // base 1 needs a height above about 1e-6. Written as a negated comparison, the test also turns
    // away a NaN.
    if (!(len > kFlatAreaShare * diag * diag) || len == 0) return std::nullopt;
    // Newell is positive for counter-clockwise outlines while patches face the side from which
    // they run clockwise, hence the minus signs. The square above with z = -2 gets the normal (0,
    // 0, 1).
    return Vec(static_cast<float>(-n.x / len), static_cast<float>(-n.y / len),
               static_cast<float>(-n.z / len));
}

// How far a corner may lie off the plane of a planar outline: an absolute
// part, a share of the largest |coordinate| for float rounding far from the
// origin (1e-5 is about 80 ulps), and a share of the outline's size.
constexpr float kPlanarAbsolute = 1e-3f;
// With these shares the relative part overtakes the absolute 1e-3 once a coordinate passes 100,
// and the size share does so once the outline's diagonal passes 10.
constexpr float kPlanarRelative = 1e-5f;
constexpr double kPlanarSizeShare = 1e-4;

float MaxAbs(const Vec& p) {
    return std::max({std::fabs(p.X()), std::fabs(p.Y()), std::fabs(p.Z())});
}

// Planar when every corner lies within the tolerance of the plane through
// the centroid.
bool IsPlanar(std::span<const Vec> points, const Vec& normal) {
    // The normal must have unit length, as FaceNormal returns it, for the dot product below to be
    // a distance. One tolerance, the largest that a corner asks for, holds for the whole outline.
    // A unit square with one corner lifted by 0.5 has its corners about 0.118 off the plane
    // against a tolerance of 0.001, so it is not planar.
    DVec c;
    float maxTol = 0;
    for (const Vec& p : points) {
        c.x += p.X();
        c.y += p.Y();
        c.z += p.Z();
        maxTol = std::max({maxTol, kPlanarAbsolute, kPlanarRelative * MaxAbs(p)});
    }
    const double k = 1.0 / static_cast<double>(points.size());
    c = {c.x * k, c.y * k, c.z * k};
    const double tol = std::max(static_cast<double>(maxTol), kPlanarSizeShare * Diagonal(points));
    const DVec n = ToD(normal);
    for (const Vec& p : points) {
        const DVec d = ToD(p);
        const double dist = (d.x - c.x) * n.x + (d.y - c.y) * n.y + (d.z - c.z) * n.z;
        if (std::fabs(dist) > tol) return false;
    }
    return true;
}

}  // namespace

// Checks what DefPatch was given and appends the corners that count to the three lists, which must
// come in empty. vertexList and points stay parallel; normalList is parallel too, or stays empty
// when no normals are given. After an error the lists may be partly filled and mean nothing.
Status SceneDb::CheckPatchArguments(const ObjectItem& object, Handle objectHandle,
                                    std::uint16_t vertexCount, const Handle* vertices,
                                    const Handle* normals, Handle surfType,
                                    std::vector<Handle>& vertexList,
                                    std::vector<Handle>& normalList,
                                    std::vector<Vec>& points) const {
    (void)object;
    if (vertices == nullptr) return kErrBadArgument;
    if (Find<SurfTypeItem>(surfType) == nullptr) return kErrBadHandle;
    for (std::uint16_t i = 0; i < vertexCount; ++i) {
        const VertexItem* v = Find<VertexItem>(vertices[i]);
        if (v == nullptr) return kErrBadHandle;
        if (v->object != objectHandle) return kErrNotInObject;
        // The normal is checked before the repeat test below, so a bad normal is refused even at a
        // corner that is then dropped. Of a run of equal vertices the first one's normal is kept.
        if (normals != nullptr) {
            const NormalItem* n = Find<NormalItem>(normals[i]);
            if (n == nullptr) return kErrBadHandle;
            if (n->object != objectHandle) return kErrNotInObject;
        }
        // A vertex repeated at once adds no corner.
        if (!vertexList.empty() && vertexList.back() == vertices[i]) continue;
        vertexList.push_back(vertices[i]);
        points.push_back(v->position);
        if (normals != nullptr) normalList.push_back(normals[i]);
    }
    // The outline closes by itself, so a last corner equal to the first is dropped from the lists
    // together: {a, b, c, a} becomes {a, b, c}, while {a, b, a} is left with two corners and is
    // refused.
    while (vertexList.size() > 1 && vertexList.back() == vertexList.front()) {
        vertexList.pop_back();
        points.pop_back();
        if (normals != nullptr) normalList.pop_back();
    }
    if (vertexList.size() < 3) return kErrTooFewVertices;
    return kOk;
}

// Makes one patch, or a fan of triangles when the outline is not planar. All that can be refused
// is refused before the first MakePatch, so an error leaves the scene as it was. On entry *count
// is the room in out, on success the number of patches made, and on kErrOutTableTooSmall the
// number needed.
Status SceneDb::DefPatch(Handle object, std::uint16_t vertexCount, std::uint16_t flags, float angle,
                         const Handle* vertices, const Handle* normals, Handle surfType,
                         std::uint16_t* count, Handle* out) {
    if (Busy()) return kErrBusy;
    // A null out is accepted with *count 0, which asks for the room needed: at least one patch is
    // always needed, so that call ends in kErrOutTableTooSmall at the latest and out is not
    // written.
    if (count == nullptr || (*count != 0 && out == nullptr) || !std::isfinite(angle))
        return kErrBadArgument;
    const ObjectItem* o = Find<ObjectItem>(object);
    if (o == nullptr) return kErrBadHandle;
    // The scratch lists keep their storage from call to call. MakePatch uses the same scratch but
    // only its corners member, so these lists stay intact while the pieces are made.
    std::vector<Handle>& vertexList = patchScratch_.vertices;
    std::vector<Handle>& normalList = patchScratch_.normals;
    std::vector<Vec>& points = patchScratch_.points;
    vertexList.clear();
    normalList.clear();
    points.clear();
    if (const Status s = CheckPatchArguments(*o, object, vertexCount, vertices, normals, surfType,
                                             vertexList, normalList, points);
        s != kOk)
        return s;
    const std::optional<Vec> normal = FaceNormal(points);
    if (!normal) return kErrDegeneratePatch;

    // Each piece: indexes into vertexList, with its own normal.
    struct Piece {
        std::uint16_t a, b, c;
        Vec normal;
    };
    // The pieces of a split outline; it stays empty when the outline is kept whole.
    std::vector<Piece> fan;
    const bool whole =
        (flags & kDefAsGiven) != 0 || points.size() == 3 || IsPlanar(points, *normal);
    if (!whole) {
        // Triangles (0, i, i + 1): n corners give at most n - 2, so four give (0, 1, 2) and (0, 2,
        // 3). Those without area are left out, which can make the count smaller, and if none has
        // area there is nothing to make.
        for (std::size_t i = 1; i + 1 < points.size(); ++i) {
            const Vec tri[] = {points[0], points[i], points[i + 1]};
            if (const std::optional<Vec> n = FaceNormal(tri))
                fan.push_back(
                    {0, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1), *n});
        }
        if (fan.empty()) return kErrDegeneratePatch;
    }
    const std::size_t needed = whole ? 1 : fan.size();
    if (*count < needed) {
        *count = static_cast<std::uint16_t>(needed);
        return kErrOutTableTooSmall;
    }
    // Room for every handle up front, so that running out of handles part way
    // cannot leave half a patch.
    const std::uint64_t handlesNeeded = needed * (1 + 4 * vertexList.size());
    // The need is an upper bound: a piece takes one handle for itself and at most one edge and one
    // engine-made normal per corner, while 4 per corner are reckoned. A square kept whole reckons
    // 1 + 4 * 4 = 17 and uses at most 9. The subtraction is done in 64 bits.
    if (handles_.NextHandle() == kNoHandle || 0xFFFFFFFFull - handles_.NextHandle() < handlesNeeded)
        return kErrOutOfHandles;

    std::vector<Handle>& made = patchScratch_.made;
    made.clear();
    if (whole) {
        made.push_back(MakePatch(object, vertexList, normalList, flags, angle, surfType, *normal));
    } else {
        for (const Piece& p : fan) {
            const Handle tv[] = {vertexList[p.a], vertexList[p.b], vertexList[p.c]};
            Handle tn[3] = {};
            // An empty span tells MakePatch that no normals were given. Otherwise it points into
            // tn, which outlives the call.
            std::span<const Handle> pieceNormals;
            if (!normalList.empty()) {
                tn[0] = normalList[p.a];
                tn[1] = normalList[p.b];
                tn[2] = normalList[p.c];
                pieceNormals = tn;
            }
            made.push_back(MakePatch(object, tv, pieceNormals, flags, angle, surfType, p.normal));
        }
    }
    // Only the engine's normals follow their neighbours: an object without
    // them has nothing to refresh.
    ObjectItem& changed = *Find<ObjectItem>(object);
    // The new patches change the averages of smooth neighbours at these vertices. MakePatch has
    // already counted the new patches in engineNormalPatches, so the first smooth patch of an
    // object marks its own corners as well.
    if (changed.engineNormalPatches != 0) MarkNormalsStale(vertexList);
    std::copy(made.begin(), made.end(), out);
    *count = static_cast<std::uint16_t>(made.size());
    Changed(changed);
    return kOk;
}

// Enters one patch, its corners, its engine-made normals and its edges. It reports no failure: the
// caller has checked the handles passed in, the outline, and that enough new handles are left.
Handle SceneDb::MakePatch(Handle objectHandle, std::span<const Handle> vertexList,
                          std::span<const Handle> normalList, std::uint16_t flags, float angle,
                          Handle surfType, const Vec& normal) {
    PatchItem item;
    item.object = objectHandle;
    item.surfType = surfType;
    item.defFlags = flags;
    item.angle = angle;
    item.normal = normal;
    // Three cases: given normals win over kDefSmooth and are used as they are; without them
    // kDefSmooth decides between engine-made normals and a flat patch, whose corners keep normal
    // 0.
    item.flat = normalList.empty() && (flags & kDefSmooth) == 0;
    item.engineNormals = normalList.empty() && (flags & kDefSmooth) != 0;
    item.corners = CornerList(vertexList.size());
    Handle h = 0;
    std::uint32_t place = 0;
    Issue(std::move(item), &h, &place);  // handles were checked by the caller
    ObjectItem& o = *Find<ObjectItem>(objectHandle);
    PatchItem& patch = patchPool_[place];
    // Slots count from 1, so that a CornerRef with patchSlot 0 can mark the end of a vertex's
    // ring.
    const std::uint32_t slot = place + 1;
    Append(o.patches, h, patch);
    ++Find<SurfTypeItem>(surfType)->usage;
    if (patch.engineNormals) ++o.engineNormalPatches;

    // Collected so that AddEdges need not look the vertices up again. No vertex is added or
    // removed until it is done, which the pointers rely on.
    std::vector<const VertexItem*>& corners = patchScratch_.corners;
    corners.clear();
    for (std::size_t i = 0; i < vertexList.size(); ++i) {
        Handle normalHandle = 0;
        if (!normalList.empty()) {
            normalHandle = normalList[i];
            ++Find<NormalItem>(normalHandle)->usedBy;
        } else if (patch.engineNormals) {
            // Each corner gets a normal of its own, because the average depends on this patch's
            // flags and angle and cannot be shared with the neighbours. ownerPatch makes
            // RemovePatch free it along with the patch.
            NormalItem n;
            n.object = objectHandle;
            n.direction = normal;  // the average comes with SettleNormals
            n.ownerPatch = h;
            n.usedBy = 1;
            Issue(std::move(n), &normalHandle);
            Append<NormalItem>(o.normals, normalHandle);
        }
        VertexItem& v = *Find<VertexItem>(vertexList[i]);
        // usedBy counts corners, not patches: a patch that touches the vertex twice counts twice.
        // It is thus the length of the vertex's ring, by which FreeEdge chooses an end.
        ++v.usedBy;
        Corner& c = patch.corners[i];
        c.vertex = vertexList[i];
        c.normal = normalHandle;
        // The corner goes to the front of the vertex's ring, a singly linked list that runs
        // through the corners themselves. If slot 3 joined with corner 0 and then slot 5 with
        // corner 2, firstCorner is {5, 2} and that corner's next is {3, 0}.
        c.next = v.firstCorner;
        v.firstCorner = {slot, static_cast<std::uint16_t>(i)};
        corners.push_back(&v);
    }
    // The edges come last because FreeEdge searches the rings and compares usedBy, which must
    // already include the corners of this patch.
    AddEdges(h, patch, o, corners);
    return h;
}

// The edge from corner i to the next one is kept at corner i, the last one leading back to corner
// 0. An edge has two sides; a third patch between the same two vertices finds no free side and
// gets a second edge of its own.
void SceneDb::AddEdges(Handle patch, PatchItem& p, ObjectItem& o,
                       std::span<const VertexItem* const> vertices) {
    const std::size_t n = p.corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t next = i + 1 == n ? 0 : i + 1;
        const Handle u = p.corners[i].vertex;
        const Handle w = p.corners[next].vertex;
        if (const Handle shared = FreeEdge(u, *vertices[i], w, *vertices[next]); shared != 0) {
            EdgeItem& edge = *Find<EdgeItem>(shared);
            (edge.patchA == 0 ? edge.patchA : edge.patchB) = patch;
            p.corners[i].edge = shared;
        } else {
            EdgeItem edge;
            edge.object = p.object;
            edge.vertexA = u;
            edge.vertexB = w;
            edge.patchA = patch;
            Handle e = 0;
            std::uint32_t place = 0;
            Issue(std::move(edge), &e, &place);
            p.corners[i].edge = e;
            Append(o.edges, e, edgePool_[place]);
        }
    }
}

// An edge between the two vertices with room for one more patch, 0 when
// none. Every edge belongs to a patch at both its ends, so the corners at
// the vertex with fewer of them find it: a vertex crowded by thousands of
// patches costs nothing as long as the other end is an ordinary one.
Handle SceneDb::FreeEdge(Handle a, const VertexItem& va, Handle b, const VertexItem& vb) const {
    const bool fromA = va.usedBy <= vb.usedBy;
    const Handle to = fromA ? b : a;
    for (CornerRef c = (fromA ? va : vb).firstCorner; c.patchSlot != 0;) {
        const PatchItem& p = RingPatch(c);
        const std::size_t last = p.corners.size() - 1;
        // An outline can pass the wanted side in either direction. Leaving this vertex, the edge
        // is kept at this corner; arriving, at the corner before. In a quad, corner 0 looks at
        // corner 1 ahead and corner 3 behind.
        const Corner& here = p.corners[c.index];
        const Corner& before = p.corners[c.index == 0 ? last : c.index - 1u];
        const Handle forward =
            p.corners[c.index == last ? 0 : c.index + 1u].vertex == to ? here.edge : 0;
        const Handle backward = before.vertex == to ? before.edge : 0;
        for (const Handle e : {forward, backward}) {
            // The patch being made is already in the ring, and its corners have no edge until
            // AddEdges reaches them.
            if (e == 0) continue;
            const EdgeItem& edge = *Find<EdgeItem>(e);
            if (edge.patchA == 0 || edge.patchB == 0) return e;
        }
        c = here.next;
    }
    return 0;
}

void SceneDb::RemoveEdges(Handle patch) {
    const PatchItem& p = *Find<PatchItem>(patch);
    ObjectItem& o = *Find<ObjectItem>(p.object);
    for (const Corner& c : p.corners) {
        // One side is cleared per corner. A patch that runs along the same edge twice may hold
        // both sides; its first corner then clears patchA and its second patchB, and only then is
        // the edge freed.
        EdgeItem& edge = *Find<EdgeItem>(c.edge);
        (edge.patchA == patch ? edge.patchA : edge.patchB) = 0;
        if (edge.patchA == 0 && edge.patchB == 0) {
            Unlink<EdgeItem>(o.edges, c.edge);
            Free<EdgeItem>(c.edge);
        }
    }
}

// The index is needed because a patch can be in the ring more than once. The walk keeps a pointer
// to the link that leads to the corner, so the head of the ring and a link in its middle are
// changed by the same assignment. The patch must still be in the pool.
void SceneDb::UnlinkCorner(VertexItem& vertex, Handle patch, std::uint16_t index) {
    const std::uint32_t slot = PatchSlot(patch);
    CornerRef* link = &vertex.firstCorner;
    while (link->patchSlot != 0) {
        PatchItem& p = patchPool_[link->patchSlot - 1];
        if (link->patchSlot == slot && link->index == index) {
            *link = p.corners[index].next;
            return;
        }
        link = &p.corners[link->index].next;
    }
}

// Only lists the vertices; the averaging waits for SettleNormals, so that many patches defined
// around one vertex cost one refresh instead of one each. The flag keeps a vertex from being
// listed twice. The handles must be those of live vertices.
void SceneDb::MarkNormalsStale(std::span<const Handle> vertices) {
    for (const Handle h : vertices) {
        VertexItem& v = *Find<VertexItem>(h);
        if (v.normalsStale) continue;
        v.normalsStale = true;
        staleVertices_.push_back(h);
    }
}

void SceneDb::SettleNormals() const {
    if (staleVertices_.empty()) return;
    // Callers see a const scene, yet directions that are out of date have to be written before
    // they are read, hence the cast.
    SceneDb& self = const_cast<SceneDb&>(*this);
    // Vertices deleted since they were listed are skipped: handles are never
    // issued twice.
    for (const Handle h : self.staleVertices_)
        if (VertexItem* v = self.Find<VertexItem>(h); v != nullptr && v->normalsStale) {
            v->normalsStale = false;
            self.RefreshVertexNormals(h);
        }
    self.staleVertices_.clear();
}

// Each engine-made normal at the vertex becomes the average of its patch's
// normal and those of the other patches there that the patch's rules admit.
// Nothing but normal directions changes here, so the pointers hold.
void SceneDb::RefreshVertexNormals(Handle vertex) {
    RingScratch& ring = ringScratch_;
    ring.corners.clear();
    bool anyPlain = false, anyBySurf = false;
    for (CornerRef c = Find<VertexItem>(vertex)->firstCorner; c.patchSlot != 0;) {
        const PatchItem& p = RingPatch(c);
        ring.corners.push_back({&p, c.index});
        // Notes which sums will be needed: over the whole ring, over each surface type, or both. A
        // ring without engine-made normals needs neither and is left at once.
        if (p.engineNormals) ((p.defFlags & kDefSmoothBySurf) != 0 ? anyBySurf : anyPlain) = true;
        c = p.corners[c.index].next;
    }
    if (!anyPlain && !anyBySurf) return;
    // Comparing each patch with each grows with at least the square of the ring, so larger rings
    // go through the sorted sums below.
    if (ring.corners.size() <= kPairwiseRing) {
        RefreshSmallRing();
        return;
    }

    // A patch that meets the vertex at two corners counts once.
    ring.patches.clear();
    for (const RingCorner& r : ring.corners) ring.patches.push_back(r.item);
    // Sorting by surface type first puts patches of one type side by side, ready for the grouping
    // below; the address as second key brings repeats together for std::unique.
    std::sort(ring.patches.begin(), ring.patches.end(), [](const PatchItem* a, const PatchItem* b) {
        return a->surfType != b->surfType ? a->surfType < b->surfType : a < b;
    });
    ring.patches.erase(std::unique(ring.patches.begin(), ring.patches.end()), ring.patches.end());
    ring.directions.clear();
    for (const PatchItem* p : ring.patches) ring.directions.push_back(p->normal);
    if (anyPlain) ring.all.Build(ring.directions);
    ring.groupSurfTypes.clear();
    if (anyBySurf) {
        std::size_t groups = 0;
        // Cuts the sorted patches into runs of one surface type. Types 4, 4, 7, 9, 9 give the
        // ranges [0, 2), [2, 3), [3, 5) and groupSurfTypes 4, 7, 9. bySurf only grows, so entries
        // past the current groups may be left from an earlier vertex and must not be read.
        for (std::size_t begin = 0; begin < ring.patches.size(); ++groups) {
            const Handle surfType = ring.patches[begin]->surfType;
            std::size_t end = begin + 1;
            while (end < ring.patches.size() && ring.patches[end]->surfType == surfType) ++end;
            if (ring.bySurf.size() <= groups) ring.bySurf.emplace_back();
            ring.bySurf[groups].Build(
                std::span<const Vec>(ring.directions).subspan(begin, end - begin));
            ring.groupSurfTypes.push_back(surfType);
            begin = end;
        }
    }

    for (const RingCorner& r : ring.corners) {
        const PatchItem& patch = *r.item;
        if (!patch.engineNormals) continue;
        const ConeSums* cones = &ring.all;
        if ((patch.defFlags & kDefSmoothBySurf) != 0) {
            // groupSurfTypes is ascending, as binary search needs, and contains the patch's type
            // because the patch itself is in the ring. In the example above type 7 finds group 1.
            const auto group = std::lower_bound(ring.groupSurfTypes.begin(),
                                                ring.groupSurfTypes.end(), patch.surfType);
            cones = &ring.bySurf[static_cast<std::size_t>(group - ring.groupSurfTypes.begin())];
        }
        Vec sum;
        if ((patch.defFlags & kDefSmoothByAngle) == 0) {
            sum = cones->Total();
        } else {
            // The patch's own normal counts whatever its angle.
            sum = cones->Within(patch.normal, patch.angle);
            // Within leaves the patch's own normal out only when the angle is too small for the
            // strict comparison, as with 0. Adding it in other cases would count it twice.
            if (!(AngleBetween(patch.normal, patch.normal) < patch.angle)) sum += patch.normal;
        }
        const float len = sum.Len();
        // Opposite patches can cancel; the patch's own normal is then the answer.
        Find<NormalItem>(patch.corners[r.corner].normal)->direction =
            len > 1e-6f ? sum / len : patch.normal;
    }
}

// Patch against patch, each sum in ring order from the patch's own normal:
// for a ring of a few patches as cheap as the cone sums, and its results do
// not depend on how a tree groups the sums.
void SceneDb::RefreshSmallRing() {
    const std::vector<RingCorner>& corners = ringScratch_.corners;
    // True when the patch at place i has already met the vertex at an earlier corner, so that it
    // is added once.
    const auto repeat = [&](std::size_t i) {
        for (std::size_t j = 0; j < i; ++j)
            if (corners[j].item == corners[i].item) return true;
        return false;
    };
    for (const RingCorner& r : corners) {
        const PatchItem& patch = *r.item;
        if (!patch.engineNormals) continue;
        const bool bySurf = (patch.defFlags & kDefSmoothBySurf) != 0;
        const bool byAngle = (patch.defFlags & kDefSmoothByAngle) != 0;
        // The sum starts with the patch's own normal, which is why the loop passes over the patch
        // itself. For normals (0, 0, 1) and (-1, 0, 0) the sum is (-1, 0, 1) and the result about
        // (-0.707, 0, 0.707); with smoothing by an angle of 0.5 the neighbour, 1.57 away, is
        // turned away and (0, 0, 1) stays.
        Vec sum = patch.normal;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const PatchItem& other = *corners[i].item;
            if (&other == &patch || (bySurf && other.surfType != patch.surfType) ||
                (byAngle && !(AngleBetween(other.normal, patch.normal) < patch.angle)) || repeat(i))
                continue;
            sum += other.normal;
        }
        const float len = sum.Len();
        Find<NormalItem>(patch.corners[r.corner].normal)->direction =
            len > 1e-6f ? sum / len : patch.normal;
    }
}

// Undoes MakePatch. The edges and the vertex rings are found through the patch's corners, so the
// patch itself is freed last. The vertices stay, even when no patch uses them any more.
void SceneDb::RemovePatch(Handle patch) {
    RemoveEdges(patch);
    PatchItem& p = *Find<PatchItem>(patch);
    ObjectItem& o = *Find<ObjectItem>(p.object);
    for (std::size_t i = 0; i < p.corners.size(); ++i) {
        const Corner c = p.corners[i];
        VertexItem& v = *Find<VertexItem>(c.vertex);
        UnlinkCorner(v, patch, static_cast<std::uint16_t>(i));
        --v.usedBy;
        if (c.normal == 0) continue;
        NormalItem& n = *Find<NormalItem>(c.normal);
        --n.usedBy;
        if (n.ownerPatch == patch) {
            Unlink<NormalItem>(o.normals, c.normal);
            Free<NormalItem>(c.normal);
        }
    }
    if (SurfTypeItem* s = Find<SurfTypeItem>(p.surfType)) --s->usage;
    if (p.engineNormals) --o.engineNormalPatches;
    Unlink<PatchItem>(o.patches, patch);
    Free<PatchItem>(patch);
}

Status SceneDb::DelPatch(Handle object, Handle patch) {
    if (Busy()) return kErrBusy;
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    const PatchItem* p = Find<PatchItem>(patch);
    if (p == nullptr) return kErrBadHandle;
    if (p->object != object) return kErrNotInObject;
    // The list of what will go is made, and Notify called, while the patch and its normals still
    // exist. The vertices are copied out because the corner list goes with the patch.
    std::vector<Doomed> doomed = {{patch, HandlePatch, p->userData}};
    std::vector<Handle> vertices;
    for (const Corner& c : p->corners) {
        vertices.push_back(c.vertex);
        if (c.normal == 0) continue;
        const NormalItem& n = *Find<NormalItem>(c.normal);
        if (n.ownerPatch == patch) doomed.push_back({c.normal, HandleNormal, n.userData});
    }
    Notify(doomed);
    RemovePatch(patch);
    // Looked at after the removal, so the deleted patch no longer counts: if it was the last with
    // engine-made normals, no average is left to refresh.
    if (Find<ObjectItem>(object)->engineNormalPatches != 0) MarkNormalsStale(vertices);
    Changed(object);
    return kOk;
}

Status SceneDb::QryPatch(Handle object, Handle patch, PatchInfotag* out) const {
    if (out == nullptr) return kErrBadArgument;
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    const PatchItem* p = Find<PatchItem>(patch);
    if (p == nullptr) return kErrBadHandle;
    if (p->object != object) return kErrNotInObject;
    // vertexCount is the room on entry and the number of corners on return, so it has to be read
    // before it is overwritten. The fields up to nextPatch are filled even when the tables are too
    // small, and room 0 asks for just those.
    const std::uint16_t room = out->vertexCount;
    const auto n = static_cast<std::uint16_t>(p->corners.size());
    out->vertexCount = n;
    out->patchFlags = static_cast<std::uint8_t>(
        (p->flat ? kPatchFlat : 0) | ((p->defFlags & kDefSolidEdges) ? kPatchSolidEdges : 0));
    out->unused3 = 0;
    out->surfType = p->surfType;
    out->normal = p->normal;
    out->userData = p->userData;
    out->nextPatch = p->links.next;
    if (room == 0) return kOk;
    if (room < n) return kErrOutTableTooSmall;
    const Corner* corners = p->corners.begin();
    std::uint32_t* const vertices = out->vertices;
    std::uint32_t* const normals = out->normals;
    for (std::uint16_t i = 0; i < n; ++i) {
        // Either table may be null when the caller wants only the other one.
        if (vertices != nullptr) vertices[i] = corners[i].vertex;
        if (normals != nullptr) normals[i] = corners[i].normal;
    }
    return kOk;
}

// A side without a patch reads 0, and either side can be the empty one, since RemoveEdges clears
// the side its patch held. nextEdge leads on through the object's edges and is 0 at the end.
Status SceneDb::QryEdge(Handle object, Handle edge, EdgeInfotag* out) const {
    if (out == nullptr) return kErrBadArgument;
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    const EdgeItem* e = Find<EdgeItem>(edge);
    if (e == nullptr) return kErrBadHandle;
    if (e->object != object) return kErrNotInObject;
    *out = {e->vertexA, e->vertexB, e->patchA, e->patchB, e->links.next};
    return kOk;
}

}  // namespace engine
