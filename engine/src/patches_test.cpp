/*
 * Checks how SceneDb welds vertices, turns outlines into patches, shares edges between them and
 * averages normals where they meet. The tests build small shapes through the OneObject fixture,
 * whose scene, root, object and surface type they share within a test, and read the result back
 * with the Qry calls. Box and Fold add a closed solid and a pair of squares meeting at a right
 * angle. Several tests then delete patches and look again, because edges, use counts and averages
 * have to follow. One test goes through the bytes of a written scene instead.
 */
#include "scene_db.h"

#include <gtest/gtest.h>

#include "scene_file.h"
#include "test_scene.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace engine {
namespace {

using namespace geometry;

using Welding = OneObject;

// Welding has no tolerance: two positions are one vertex only when their coordinates are equal,
// with -0 and +0 counted as equal. The pair 1e-3 and 1.02e-3 lies just 2e-5 apart and must stay
// two vertices, or small models would collapse.
TEST_F(Welding, JoinsOnlyBitIdenticalPositions) {
    const auto up = [](float f) { return std::nextafter(f, INFINITY); };
    struct Case {
        const char* name;
        Vec first, second;
        bool same;
    };
    const Case cases[] = {
        {"identical", {1, 2, 3}, {1, 2, 3}, true},
        {"-0 and +0 are one coordinate", {0, -0.0f, 5}, {-0.0f, 0, 5}, true},
        {"1 ulp apart at unit scale", {1, 2, 3}, {up(1), 2, 3}, false},
        {"1 ulp apart in z", {1, 2, 3}, {1, 2, up(3)}, false},
        {"1 ulp apart at 1e4", {1e4f, -1e4f, 0}, {1e4f, -1e4f, up(0)}, false},
        {"zero and the smallest subnormal",
         {0, 0, 0},
         {0, std::numeric_limits<float>::denorm_min(), 0},
         false},
        {"neighbours of a model of size 1e-3", {1e-3f, 0, 0}, {1.02e-3f, 0, 0}, false},
        {"the coordinates swapped", {1, 2, 3}, {2, 1, 3}, false},
        {"negative side", {-3, -3, -3}, {-3, std::nextafter(-3.0f, 0.0f), -3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that no vertex of an earlier case can be found by the
        // search.
        SceneDb db;
        Handle cs = 0, object = 0, a = 0, b = 0, again = 0;
        ASSERT_EQ(db.AddCoorSys(0, Mat(), Mat(), 0, &cs), kOk);
        ASSERT_EQ(db.AddObject(cs, 0, &object), kOk);
        ASSERT_EQ(db.AddVertex(object, c.first, &a), kOk);
        ASSERT_EQ(db.AddVertex(object, c.second, &b), kOk);
        // The second position added once more must find b, whether b is the first vertex or one of
        // its own.
        ASSERT_EQ(db.AddVertex(object, c.second, &again), kOk);
        EXPECT_EQ(a == b, c.same);
        EXPECT_EQ(again, b);
        ObjectInfotag info{};
        ASSERT_EQ(db.QryObject(object, &info), kOk);
        EXPECT_EQ(info.vertexCount, c.same ? 1u : 2u);
    }
}

TEST_F(Welding, KeepsEachObjectsVerticesApart) {
    const Vec p(37.5f, -12.25f, 80);
    const Handle a = Vertex(p.X(), p.Y(), p.Z());
    Handle other = 0, c = 0;
    ASSERT_EQ(db_.AddObject(root_, 0, &other), kOk);
    ASSERT_EQ(db_.AddVertex(other, p, &c), kOk);
    EXPECT_NE(c, a);
    // The first object still finds its own vertex after another object got one at the same place.
    EXPECT_EQ(Vertex(p.X(), p.Y(), p.Z()), a);
}

TEST_F(Welding, RefusesNonFiniteCoordinates) {
    Handle h = 0;
    EXPECT_EQ(db_.AddVertex(object_, Vec(NAN, 0, 0), &h), kErrBadArgument);
    EXPECT_EQ(db_.AddVertex(object_, Vec(0, INFINITY, 0), &h), kErrBadArgument);
    // A refused vertex leaves nothing in the object.
    EXPECT_EQ(Info().vertexCount, 0u);
}

// Only vertices added without the search (a load) can share a position:
// the older is found while it lives, then the younger, then neither.
TEST_F(Welding, TakesTheOlderTwinAndForgetsDeletedVertices) {
    const Vec p(0.25f, -0.0f, 7);
    // Both orders of deletion are tried, because the search has to get past a deleted twin whether
    // it was added before or after the one that lives.
    for (const bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "older deleted first" : "younger deleted first");
        Handle older = 0, younger = 0, apart = 0;
        // The older twin has -0 in y and the younger +0, so they also show that the sign of zero
        // does not keep a search from finding either.
        ASSERT_EQ(db_.AddDistinctVertex(object_, p, &older), kOk);
        ASSERT_EQ(db_.AddDistinctVertex(object_, Vec(0.25f, 0, 7), &younger), kOk);
        ASSERT_EQ(db_.AddDistinctVertex(object_, Vec(1, 1, 1), &apart), kOk);
        EXPECT_EQ(Vertex(0.25f, 0, 7), older);
        ASSERT_EQ(db_.DelVertex(object_, olderFirst ? older : younger), kOk);
        EXPECT_EQ(Vertex(0.25f, 0, 7), olderFirst ? younger : older);
        ASSERT_EQ(db_.DelVertex(object_, olderFirst ? younger : older), kOk);
        const Handle fresh = Vertex(0.25f, 0, 7);
        // Handles rise and are not reused, so one greater than all the earlier ones proves that a
        // new vertex was made.
        EXPECT_GT(fresh, std::max({older, younger, apart})) << "a deleted vertex no longer welds";
        EXPECT_EQ(Vertex(1, 1, 1), apart);
        EXPECT_EQ(Info().vertexCount, 2u);
        // Empties the object for the second turn of the loop, which uses the same positions again.
        ASSERT_EQ(db_.DelVertex(object_, fresh), kOk);
        ASSERT_EQ(db_.DelVertex(object_, apart), kOk);
    }
}

using DefPatchTest = OneObject;

TEST_F(DefPatchTest, BadOutlinesAreRefusedAndChangeNothing) {
    const Handle a = Vertex(0, 0, 0), b = Vertex(0, 1, 0), c = Vertex(1, 1, 0);
    const Handle d = Vertex(2, 2, 0), far = Vertex(1, 0, 0);
    // The vertex at (9, 9, 9) is made only to be deleted, which gives a handle that was once
    // valid.
    Handle otherObject = 0, foreign = 0, dead = Vertex(9, 9, 9);
    ASSERT_EQ(db_.AddObject(root_, 0, &otherObject), kOk);
    ASSERT_EQ(db_.AddVertex(otherObject, Vec(5, 5, 5), &foreign), kOk);
    ASSERT_EQ(db_.DelVertex(object_, dead), kOk);
    Handle surfDead = 0;
    const SurfTypetag white = WhiteSurface();
    ASSERT_EQ(db_.DefSurfType(&white, &surfDead), kOk);
    ASSERT_EQ(db_.DelSurfType(surfDead), kOk);
    (void)far;

    struct Case {
        const char* name;
        std::vector<Handle> vertices;
        Handle surf;
        Status want;
    };
    // The points a, c, d are (0,0,0), (1,1,0), (2,2,0): their sides add -1, -3 and +4 to the area
    // vector, which leaves 0 and so no area. The repeats in {a, a, b} and {a, b, a} are dropped
    // first, and two corners remain.
    const Case cases[] = {
        {"two vertices", {a, b}, surf_, kErrTooFewVertices},
        {"a repeat at once counts once", {a, a, b}, surf_, kErrTooFewVertices},
        {"last equals first", {a, b, a}, surf_, kErrTooFewVertices},
        {"vertex of another object", {a, b, foreign}, surf_, kErrNotInObject},
        {"deleted vertex", {a, b, dead}, surf_, kErrBadHandle},
        {"collinear", {a, c, d}, surf_, kErrDegeneratePatch},
        {"no surface type", {a, b, c}, 0, kErrBadHandle},
        {"deleted surface type", {a, b, c}, surfDead, kErrBadHandle},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Room for one patch, so that a table too small cannot be the cause of the refusal.
        std::uint16_t count = 1;
        Handle out = 0;
        EXPECT_EQ(db_.DefPatch(object_, static_cast<std::uint16_t>(k.vertices.size()), 0, 0,
                               k.vertices.data(), nullptr, k.surf, &count, &out),
                  k.want);
        EXPECT_EQ(out, 0u);
        // No patch, edge or normal may be left, since the arguments are checked before anything is
        // made.
        const ObjectInfotag info = Info();
        EXPECT_EQ(info.patchCount, 0u);
        EXPECT_EQ(Val(info.firstEdge), 0u);
        EXPECT_EQ(info.normalCount, 0u);
    }
}

TEST_F(DefPatchTest, NonPlanarOutlineIsSplitUnlessTakenAsGiven) {
    // A square with one corner lifted: two triangles, or one patch with 0x08.
    const Handle q[] = {Vertex(0, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0.5f), Vertex(1, 0, 0)};
    // A flat square away from the lifted one, to show that four corners alone do not cause a
    // split.
    const Handle flat[] = {Vertex(5, 0, 0), Vertex(5, 1, 0), Vertex(6, 1, 0), Vertex(6, 0, 0)};

    std::uint16_t count = 1;
    Handle out[4] = {};
    EXPECT_EQ(db_.DefPatch(object_, 4, 0, 0, q, nullptr, surf_, &count, out), kErrOutTableTooSmall);
    EXPECT_EQ(count, 2u) << "tells the room needed";
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(Info().patchCount, 0u) << "too small a table makes nothing";

    count = 4;
    ASSERT_EQ(db_.DefPatch(object_, 4, 0, 0, q, nullptr, surf_, &count, out), kOk);
    ASSERT_EQ(count, 2u);
    Handle tri[3] = {};
    PatchInfotag p{};
    p.vertexCount = 3;
    p.vertices = tri;
    // The second piece of the fan consists of corners 0, 2 and 3 of the outline; the first has 0,
    // 1 and 2.
    ASSERT_EQ(db_.QryPatch(object_, out[1], &p), kOk);
    EXPECT_EQ(p.vertexCount, 3u);
    EXPECT_EQ(tri[0], q[0]);
    EXPECT_EQ(tri[1], q[2]);
    EXPECT_EQ(tri[2], q[3]);

    // Room for one patch is enough here, because kDefAsGiven takes the outline without looking at
    // whether it is planar.
    count = 1;
    ASSERT_EQ(db_.DefPatch(object_, 4, kDefAsGiven, 0, q, nullptr, surf_, &count, out), kOk);
    EXPECT_EQ(count, 1u);
    count = 1;
    ASSERT_EQ(db_.DefPatch(object_, 4, 0, 0, flat, nullptr, surf_, &count, out), kOk);
    EXPECT_EQ(count, 1u) << "a planar square stays whole";
    // Two triangles, the lifted square taken as given, and the flat square.
    EXPECT_EQ(Info().patchCount, 4u);
}

TEST_F(DefPatchTest, QueryWithNoRoomGivesCountAndLinksOnly) {
    const Handle v[] = {Vertex(0, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0), Vertex(1, 0, 0)};
    const Handle first = Patch({v[0], v[1], v[2], v[3]}, kDefAsGiven | kDefSolidEdges);
    const Handle second = Patch({v[0], v[2], v[1]});
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);

    // The value 77 would be overwritten if the query touched the tables; with room 0 it must leave
    // them alone even though the pointers are set.
    Handle sentinel[4] = {77, 77, 77, 77};
    PatchInfotag p{};
    p.vertexCount = 0;
    p.vertices = sentinel;
    p.normals = sentinel;
    ASSERT_EQ(db_.QryPatch(object_, first, &p), kOk);
    EXPECT_EQ(p.vertexCount, 4u);
    // Patches are listed in the order they were made, so the first leads to the second.
    EXPECT_EQ(p.nextPatch, second);
    EXPECT_EQ(p.surfType, surf_);
    EXPECT_EQ(p.patchFlags, kPatchFlat | kPatchSolidEdges);
    EXPECT_EQ(sentinel[0], 77u);

    // Too little room still gives the count and the links, so a caller can enlarge its tables and
    // ask again, but no part of the vertex list.
    p = {};
    p.vertexCount = 3;  // less than the patch has
    p.vertices = sentinel;
    EXPECT_EQ(db_.QryPatch(object_, first, &p), kErrOutTableTooSmall);
    EXPECT_EQ(p.vertexCount, 4u);
    EXPECT_EQ(p.nextPatch, second);
    EXPECT_EQ(sentinel[0], 77u);

    // The last patch has no successor. Null tables are fine with room 0.
    p = {};
    ASSERT_EQ(db_.QryPatch(object_, second, &p), kOk);
    EXPECT_EQ(p.nextPatch, 0u);
}

// A unit box whose six faces run clockwise seen from outside.
class Box : public OneObject {
   protected:
    // The bits of the number i are the coordinates of corner i: bit 0 is x, bit 1 is y and bit 2
    // is z, so corner 5 is (1, 0, 1).
    void SetUp() override {
        OneObject::SetUp();
        for (int i = 0; i < 8; ++i)
            c_[i] = Vertex(static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                           static_cast<float>((i >> 2) & 1));
        // The faces come in the order z = 0, z = 1, y = 0, y = 1, x = 0, x = 1. The tests pick
        // faces by these places, and the table of expected normals follows the same order.
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (int f = 0; f < 6; ++f) {
            faces_[f] = Patch({c_[faces[f][0]], c_[faces[f][1]], c_[faces[f][2]], c_[faces[f][3]]});
            ASSERT_NE(faces_[f], 0u);
        }
    }

    std::vector<EdgeInfotag> Edges() {
        std::vector<EdgeInfotag> out;
        // The limit of 100 ends the walk if a faulty list should lead back into itself.
        for (Handle e = Info().firstEdge; e != 0 && out.size() < 100;) {
            EdgeInfotag edge{};
            EXPECT_EQ(db_.QryEdge(object_, e, &edge), kOk);
            out.push_back(edge);
            e = edge.nextEdge;
        }
        return out;
    }

    Handle c_[8] = {};
    Handle faces_[6] = {};
};

TEST_F(Box, ClosedBoxHasTwelveEdgesEachWithTwoPatches) {
    const std::vector<EdgeInfotag> edges = Edges();
    // Six faces with four sides each make 24 sides, and two share each edge.
    ASSERT_EQ(edges.size(), 12u);
    for (const EdgeInfotag& e : edges) {
        EXPECT_NE(e.patchA, 0u);
        EXPECT_NE(e.patchB, 0u);
        EXPECT_NE(e.patchA, e.patchB);
    }
}

TEST_F(Box, OpenBoxLeavesTheRimWithOnePatchAndEmptyObjectHasNoEdges) {
    // The four edges around the top keep the side wall's patch and lose the other; they must not
    // vanish, so the count stays 12. Which of patchA and patchB became free depends on the order
    // in which the faces were made.
    ASSERT_EQ(db_.DelPatch(object_, faces_[1]), kOk);  // the top, z = 1
    int rim = 0;
    const std::vector<EdgeInfotag> edges = Edges();
    EXPECT_EQ(edges.size(), 12u);
    for (const EdgeInfotag& e : edges) {
        const bool one = (e.patchA == 0) != (e.patchB == 0);
        if (one) ++rim;
        EXPECT_TRUE(e.patchA != 0 || e.patchB != 0);
    }
    EXPECT_EQ(rim, 4);
    // The gap closes again: the new patch takes the free sides.
    ASSERT_NE(Patch({c_[4], c_[6], c_[7], c_[5]}), 0u);
    // Had the new top made edges of its own, there would be edges with one patch here.
    for (const EdgeInfotag& e : Edges()) EXPECT_TRUE(e.patchA != 0 && e.patchB != 0);

    // The first patch is asked for anew each time, since the one just deleted can no longer be
    // queried for its successor.
    for (Handle p = Info().firstPatch; p != 0; p = Info().firstPatch)
        ASSERT_EQ(db_.DelPatch(object_, p), kOk);
    EXPECT_EQ(Val(Info().firstEdge), 0u);
    VertInfotag v{};
    db_.QryVertex(object_, c_[0], &v);
    EXPECT_EQ(v.usedBy, 0u);
}

TEST_F(Box, PatchNormalsPointOutOfTheSolid) {
    // For the first face, (0,0), (1,0), (1,1), (0,1) at z = 0, the area vector has +2 in z;
    // negated and scaled to unit length it gives (0, 0, -1), out of the box.
    const Vec want[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        PatchInfotag p{};
        ASSERT_EQ(db_.QryPatch(object_, faces_[f], &p), kOk);
        EXPECT_NEAR(p.normal.X(), want[f].X(), 1e-6f);
        EXPECT_NEAR(p.normal.Y(), want[f].Y(), 1e-6f);
        EXPECT_NEAR(p.normal.Z(), want[f].Z(), 1e-6f);
    }
}

TEST_F(Box, UsedVerticesAndNormalsCannotBeDeleted) {
    VertInfotag v{};
    db_.QryVertex(object_, c_[0], &v);
    // Corner 0 belongs to the faces z = 0, y = 0 and x = 0, which are the places 0, 2 and 4
    // deleted below. Only after the last of them is gone may the vertex go.
    EXPECT_EQ(v.usedBy, 3u);
    EXPECT_EQ(db_.DelVertex(object_, c_[0]), kErrInUse);
    for (int f : {0, 2, 4}) ASSERT_EQ(db_.DelPatch(object_, faces_[f]), kOk);
    EXPECT_EQ(db_.DelVertex(object_, c_[0]), kOk);

    Handle n[3] = {};
    for (Handle& h : n) ASSERT_EQ(db_.AddNormal(object_, Vec(0, 0, 1), &h), kOk);
    // The triangle lies in the plane x = 1 while its normals point along z: given normals are not
    // compared with the outline.
    const Handle v3[] = {c_[1], c_[3], c_[7]};
    std::uint16_t count = 1;
    Handle patch = 0;
    ASSERT_EQ(db_.DefPatch(object_, 3, kDefAsGiven, 0, v3, n, surf_, &count, &patch), kOk);
    EXPECT_EQ(db_.DelNormal(object_, n[0]), kErrInUse);
    ASSERT_EQ(db_.DelPatch(object_, patch), kOk);
    // A given normal belongs to the caller. Deleting the patch only ends its use, so the normal is
    // still there to be deleted.
    EXPECT_EQ(db_.DelNormal(object_, n[0]), kOk);
}

// Two squares folded along the y axis, 90 degrees apart.
class Fold : public OneObject {
   protected:
    void SetUp() override {
        OneObject::SetUp();
        // The squares share the side between a_ and b_, and walk it in opposite directions, as
        // neighbours that face the same side of a surface do.
        a_ = Vertex(0, 0, 0);
        b_ = Vertex(0, 1, 0);
        left_ = {Vertex(-1, 0, 0), Vertex(-1, 1, 0), b_, a_};  // faces +z
        right_ = {a_, b_, Vertex(0, 1, 1), Vertex(0, 0, 1)};   // faces -x
    }

    // The patch's normal handle at the vertex, without reading its
    // direction; 0 when flat, kNoCorner when the vertex is not a corner.
    static constexpr Handle kNoCorner = 0xFFFFFFFF;
    Handle CornerNormalHandle(Handle patch, Handle vertex) {
        Handle vs[4] = {}, ns[4] = {};
        PatchInfotag p{};
        p.vertexCount = 4;
        p.vertices = vs;
        p.normals = ns;
        EXPECT_EQ(db_.QryPatch(object_, patch, &p), kOk);
        for (int i = 0; i < 4; ++i)
            if (vs[i] == vertex) return ns[i];
        return kNoCorner;
    }

    // Reading the direction through QryNormal brings the averages up to date. A vertex that is not
    // a corner gives (99, 99, 99), which no expected direction matches.
    Vec CornerNormal(Handle patch, Handle vertex) {
        const Handle h = CornerNormalHandle(patch, vertex);
        if (h == kNoCorner) return Vec(99, 99, 99);
        if (h == 0) return Vec();
        NormInfotag n{};
        EXPECT_EQ(db_.QryNormal(object_, h, &n), kOk);
        return n.normal;
    }

    Handle a_ = 0, b_ = 0;
    std::vector<Handle> left_, right_;
};

TEST_F(Fold, SmoothingFlagsChooseTheEngineNormals) {
    // The squares face (0, 0, 1) and (-1, 0, 0). Their sum (-1, 0, 1) has the length 1.414, which
    // gives -0.707 in x and 0.707 in z. The fold of 1.57 rad is wider than the 0.5 rad used here,
    // so smoothing by angle keeps (0, 0, 1).
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        std::uint16_t flags;
        Vec wantAtFold;  // the left patch's normal at the shared corner
        bool flat;
    };
    const Case cases[] = {
        {"flat", kDefAsGiven, Vec(), true},
        {"smooth with all", kDefSmooth, Vec(-h, 0, h), false},
        {"smooth but the fold exceeds the angle", kDefSmooth | kDefSmoothByAngle, Vec(0, 0, 1),
         false},
        {"smooth with the same surface type", kDefSmooth | kDefSmoothBySurf, Vec(-h, 0, h), false},
        {"as given with smoothing, as previews ask", 24 + kDefSmooth, Vec(-h, 0, h), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle left = Patch(left_, c.flags);
        const Handle right = Patch(right_, c.flags);  // the angle is 0.5 rad
        ASSERT_NE(left, 0u);
        ASSERT_NE(right, 0u);
        PatchInfotag p{};
        ASSERT_EQ(db_.QryPatch(object_, left, &p), kOk);
        EXPECT_EQ((p.patchFlags & kPatchFlat) != 0, c.flat);
        const Vec n = CornerNormal(left, a_);
        EXPECT_NEAR(n.X(), c.wantAtFold.X(), 1e-6f);
        EXPECT_NEAR(n.Y(), c.wantAtFold.Y(), 1e-6f);
        EXPECT_NEAR(n.Z(), c.wantAtFold.Z(), 1e-6f);
        if (!c.flat) {
            // The first vertex of the left square, (-1, 0, 0), is used by no other patch.
            const Vec outer = CornerNormal(left, left_[0]);
            EXPECT_NEAR(outer.Z(), 1, 1e-6f) << "a corner with no neighbour keeps its own";
        }
        // Both patches go before the next case, or they would take part in its averages.
        ASSERT_EQ(db_.DelPatch(object_, left), kOk);
        ASSERT_EQ(db_.DelPatch(object_, right), kOk);
        EXPECT_EQ(Info().normalCount, 0u) << "engine-made normals go with their patch";
    }
}

// The direction is read after each change, so an average kept from the earlier read would show.
// The z value goes from 1 to 0.707 and back to 1.
TEST_F(Fold, EngineNormalsFollowNeighboursThatComeAndGo) {
    const Handle left = Patch(left_, kDefSmooth);
    EXPECT_NEAR(CornerNormal(left, a_).Z(), 1, 1e-6f);
    const Handle right = Patch(right_, kDefAsGiven);  // a flat neighbour counts too
    EXPECT_NEAR(CornerNormal(left, a_).Z(), std::sqrt(0.5f), 1e-6f);
    ASSERT_EQ(db_.DelPatch(object_, right), kOk);
    EXPECT_NEAR(CornerNormal(left, a_).Z(), 1, 1e-6f);
}

TEST_F(Fold, GivenNormalsAreKeptExactlyAsAPasteExpects) {
    Handle n[4] = {};
    // Three of these are not of unit length, and the comparison below is exact: a given normal
    // must be neither scaled nor averaged.
    const Vec dirs[4] = {{0, 0, 1}, {0.1f, 0, 1}, {0, 0.2f, 1}, {0.3f, 0, 1}};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(db_.AddNormal(object_, dirs[i], &n[i]), kOk);
    const Handle patch = Patch(left_, kDefAsGiven, n);
    ASSERT_NE(patch, 0u);
    // This marks the shared vertices for a refresh, which has to pass over the corners of the
    // patch with given normals.
    ASSERT_NE(Patch(right_, kDefSmooth), 0u);  // a smooth neighbour changes nothing here
    Handle vs[4] = {}, ns[4] = {};
    PatchInfotag p{};
    p.vertexCount = 4;
    p.vertices = vs;
    p.normals = ns;
    ASSERT_EQ(db_.QryPatch(object_, patch, &p), kOk);
    EXPECT_EQ(p.patchFlags & kPatchFlat, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ns[i], n[i]);
        NormInfotag got{};
        ASSERT_EQ(db_.QryNormal(object_, ns[i], &got), kOk);
        EXPECT_EQ(got.normal.X(), dirs[i].X());
        EXPECT_EQ(got.normal.Y(), dirs[i].Y());
    }
}

TEST_F(Fold, AGivenCopyOfAnEngineNormalIsSavedAsItPointsNow) {
    const Handle left = Patch(left_, kDefSmooth);
    ASSERT_NE(Patch(right_, kDefAsGiven), 0u);
    // Takes the handle only. Reading the direction would bring the average up to date, and the
    // test could no longer tell whether writing the scene does so itself.
    const Handle atFold = CornerNormalHandle(left, a_);
    ASSERT_NE(atFold, 0u);
    const Handle given[3] = {atFold, atFold, atFold};
    // Away from the fold, so that it does not change the average there.
    ASSERT_NE(Patch({Vertex(5, 5, 5), Vertex(6, 5, 5), Vertex(5, 4, 5)}, kDefAsGiven, given), 0u);

    const std::vector<std::uint8_t> bytes = SceneFile::Write(db_, root_, nullptr);
    SceneImage image;
    ASSERT_EQ(ParseSceneBody(std::span(bytes).subspan(kSceneHeaderSize), image), kOk);
    ASSERT_EQ(image.objects.size(), 1u);
    // The left square has four engine-made normals, but only the one that was also given to
    // another patch is expected in the file.
    ASSERT_EQ(image.objects[0].normals.size(), 1u);
    const Vec saved = image.objects[0].normals[0];
    EXPECT_NEAR(saved.X(), -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(saved.Z(), std::sqrt(0.5f), 1e-6f);
}

// Thousands of smooth triangles around one apex, as in a cone, in two
// surface types: each apex normal is the average its rules admit, also
// after half the triangles are gone.
TEST_F(OneObject, ACrowdedApexAveragesWhatEachPatchAdmits) {
    constexpr int kSides = 4096;
    constexpr float kAngle = 1.562f;  // 89.5 degrees: about half the ring
    constexpr std::uint16_t kFlags = kDefSmooth | kDefSmoothBySurf | kDefSmoothByAngle;
    SurfTypetag red = WhiteSurface();
    red.green = red.blue = 0;
    Handle redSurf = 0;
    ASSERT_EQ(db_.DefSurfType(&red, &redSurf), kOk);
    // The cone's sides slope at 45 degrees, so normals d degrees apart around the axis have the
    // cosine (1 + cos d) / 2 between them. An angle of 1.562 therefore admits neighbours up to
    // about 169 degrees around and turns away those nearly opposite.
    const Handle apex = Vertex(0, 0, 1);
    std::vector<Handle> rim;
    for (int i = 0; i < kSides; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / kSides;
        rim.push_back(Vertex(std::cos(a), std::sin(a), 0));
    }
    std::vector<Handle> patches;
    for (int i = 0; i < kSides; ++i) {
        // Clockwise seen from outside, so the normals point away from the axis. The apex is the
        // first corner, which the check below relies on.
        const Handle tri[3] = {apex, rim[(i + 1) % kSides], rim[i]};
        std::uint16_t count = 1;
        // Every third triangle is red, 1366 of the 4096, so the two surface types alternate around
        // the apex and have to be sorted out before they can be summed.
        Handle made = 0;
        ASSERT_EQ(db_.DefPatch(object_, 3, kFlags, kAngle, tri, nullptr,
                               i % 3 == 0 ? redSurf : surf_, &count, &made),
                  kOk);
        patches.push_back(made);
    }

    // Compares some of the apex normals with a plain sum over all live patches that applies the
    // same two rules, surface type and angle, without any shortcut.
    const auto check = [&](const std::vector<Handle>& live) {
        std::vector<PatchInfotag> info(live.size());
        std::vector<std::array<Handle, 3>> normals(live.size());
        std::vector<std::array<Handle, 3>> vertices(live.size());
        for (std::size_t i = 0; i < live.size(); ++i) {
            info[i].vertexCount = 3;
            info[i].vertices = vertices[i].data();
            info[i].normals = normals[i].data();
            ASSERT_EQ(db_.QryPatch(object_, live[i], &info[i]), kOk);
        }
        // Eight samples: 4096 patches give steps of 585, and the 2048 left later give steps of
        // 292. With fewer than seven patches the step would be 0 and the loop would not end.
        for (std::size_t i = 0; i < live.size(); i += live.size() / 7) {
            SCOPED_TRACE(i);
            Vec want;
            for (const PatchInfotag& other : info)
                if (other.surfType == info[i].surfType &&
                    AngleBetween(other.normal, info[i].normal) < kAngle)
                    want += other.normal;
            want /= want.Len();
            ASSERT_EQ(vertices[i][0], apex);
            NormInfotag got{};
            ASSERT_EQ(db_.QryNormal(object_, normals[i][0], &got), kOk);
            // The tolerance leaves room for float sums over thousands of normals that were added
            // in a different order.
            EXPECT_NEAR(got.normal.X(), want.X(), 1e-4f);
            EXPECT_NEAR(got.normal.Y(), want.Y(), 1e-4f);
            EXPECT_NEAR(got.normal.Z(), want.Z(), 1e-4f);
        }
    };
    check(patches);
    std::vector<Handle> kept;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        // Taking out every second triangle leaves gaps all around the apex, so each average has to
        // be formed again from the patches that remain.
        if (i % 2 == 0) {
            ASSERT_EQ(db_.DelPatch(object_, patches[i]), kOk);
        } else {
            kept.push_back(patches[i]);
        }
    }
    check(kept);
}

}  // namespace
}  // namespace engine
