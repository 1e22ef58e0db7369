// The clipping machinery on the unit square V and the squares K (clockwise)
// and H (counter-clockwise) that overlap its top right quarter.
#include "clip.h"

#include <maths/angles.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace boolean {
namespace {

using Points = std::vector<std::array<float, 2>>;

// A closed loop record over fresh nodes, starting at the first point.
Loop* NewLoop(Arena& arena, const Points& points) {
    std::vector<Node*> nodes;
    for (const auto& p : points) {
        Node* node = arena.New<Node>();
        node->point = Vec(p[0], p[1], 0);
        nodes.push_back(node);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i]->next = nodes[(i + 1) % nodes.size()];
        nodes[(i + 1) % nodes.size()]->prev = nodes[i];
    }
    Loop* loop = arena.New<Loop>();
    loop->start = nodes[0];
    loop->count = static_cast<std::uint16_t>(nodes.size());
    return loop;
}

class Square : public ::testing::Test {
   protected:
    Loop* MakeLoop(const Points& points) { return NewLoop(arena_, points); }
    static Points PointsOf(const Piece* piece) {
        Points points;
        for (int i = 0; i < piece->count; ++i)
            points.push_back({piece->vertices[i].X(), piece->vertices[i].Y()});
        return points;
    }
    // Runs one pass of `mode` over V with the loop, from its start node.
    std::vector<Points> Pieces(const Points& loopPoints, int mode, int* result = nullptr) {
        Loop* loop = MakeLoop(loopPoints);
        ClipContext clip(arena_);
        clip.SetOutline(outline_);
        clip.SetMode(mode);
        clip.SetLoop(*loop);
        std::vector<Points> pieces;
        int ok = clip.FindCrossings(loop->start);
        Node* h = loop->start;
        int index = 0;
        if (ok) ok = clip.FindWalkStart(&h, &index);
        Piece* chain = nullptr;
        if (ok) ok = clip.WalkPieces(PointInOutline(h->point, outline_), index, h, h->next, &chain);
        if (result != nullptr) *result = ok;
        for (const Piece* p = chain; p != nullptr; p = p->next) pieces.push_back(PointsOf(p));
        return pieces;
    }

    Arena arena_;
    const std::vector<Vec> outline_ = {Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0), Vec(1, 0, 0)};
    const Points k_ = {{0.5f, 0.5f}, {0.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 0.5f}};
    const Points h_ = {{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}};
};

TEST_F(Square, OrientationTellsClockwiseLoops) {
    Loop* v = MakeLoop({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    EXPECT_EQ(LoopOrientation(v->start), 1);
    EXPECT_EQ(LoopOrientation(MakeLoop(k_)->start), 1);
    EXPECT_EQ(LoopOrientation(MakeLoop(h_)->start), 0);
}

TEST_F(Square, PointInOutlineSeparatesInsideOutsideAndBoundary) {
    struct Case {
        const char* name;
        float x, y;
        int want;
    };
    const Case cases[] = {
        {"centre", 0.5f, 0.5f, 1},
        {"far outside", 2, 2, 0},
        {"on the right edge", 1, 0.5f, 2},
        {"within 5e-5 of it", 1.00004f, 0.5f, 2},
        {"just beyond", 1.0001f, 0.5f, 0},
        // Vertices at the ray's height are lowered: the top edge passes below.
        {"on the top edge", 0.5f, 1, 0},
        {"level with a vertex, outside", -0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointInOutline(Vec(c.x, c.y, 0), outline_), c.want);
    }
    Loop* loop = MakeLoop(k_);
    EXPECT_EQ(PointInLoop(Vec(1, 1, 0), *loop), 1);
    EXPECT_EQ(PointInLoop(Vec(0.2f, 0.2f, 0), *loop), 0);
    EXPECT_EQ(PointInLoop(Vec(1.5f, 1, 0), *loop), 2);
}

TEST_F(Square, SegmentCrossingFindsThePointInsideBothBoxes) {
    const auto cross = [](Vec p1, Vec p2, Vec q1, Vec q2, Vec* out) {
        return SegmentCrossing(p1, p2, SegmentBox(p1, p2), q1, q2, SegmentBox(q1, q2), out);
    };
    Vec at;
    ASSERT_EQ(cross(Vec(0, 0, 3), Vec(2, 2, 3), Vec(0, 2, 0), Vec(2, 0, 0), &at), 1);
    EXPECT_NEAR(at.X(), 1, 1e-6);
    EXPECT_NEAR(at.Y(), 1, 1e-6);
    EXPECT_EQ(at.Z(), 3);  // z is the first segment's
    ASSERT_EQ(cross(Vec(1, 0, 0), Vec(1, 2, 0), Vec(0, 1, 0), Vec(3, 1, 0), &at), 1);
    EXPECT_NEAR(at.X(), 1, 1e-6);
    EXPECT_NEAR(at.Y(), 1, 1e-6);
    EXPECT_EQ(cross(Vec(0, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0), Vec(1, 2, 0), &at), 0);  // parallel
    EXPECT_EQ(cross(Vec(0, 0, 0), Vec(0, 2, 0), Vec(0.5f, 0, 0), Vec(0.5f, 2, 0), &at), 0);
    EXPECT_EQ(cross(Vec(0, 0, 0), Vec(1, 1, 0), Vec(3, 0, 0), Vec(2, 1, 0), &at), 0);  // beyond
}

TEST_F(Square, ClipKeepsTheOverlapAndCutKeepsTheRest) {
    const std::vector<Points> overlap = Pieces(k_, kClipMode);
    ASSERT_EQ(overlap.size(), 1u);
    EXPECT_EQ(overlap[0], (Points{{0.5f, 0.5f}, {0.5f, 1}, {1, 1}, {1, 0.5f}}));
    const std::vector<Points> rest = Pieces(h_, kCutMode);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], (Points{{0.5f, 0.5f}, {1, 0.5f}, {1, 0}, {0, 0}, {0, 1}, {0.5f, 1}}));
}

TEST_F(Square, LoopsWithoutCrossingsGiveThemselvesTheOutlineOrNothing) {
    struct Case {
        const char* name;
        Points loop;
        int mode;
        std::vector<Points> want;
    };
    const Points inside = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}};
    const Points outside = {{2, 2}, {2, 3}, {3, 3}, {3, 2}};
    const Points around = {{-1, -1}, {-1, 2}, {2, 2}, {2, -1}};
    const Points square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const Points aroundHole = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
    const Points outsideHole = {{2, 2}, {3, 2}, {3, 3}, {2, 3}};
    const Case cases[] = {
        {"clip: a loop inside is itself", inside, kClipMode, {inside}},
        {"clip: a loop outside gives nothing", outside, kClipMode, {}},
        {"clip: a loop around gives the outline", around, kClipMode, {square}},
        {"cut: a hole around takes all", aroundHole, kCutMode, {}},
        {"cut: a hole outside takes nothing", outsideHole, kCutMode, {square}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ok = 0;
        EXPECT_EQ(Pieces(c.loop, c.mode, &ok), c.want);
        EXPECT_EQ(ok, 1);
    }
}

TEST_F(Square, HoleInsideIsJoinedByABridge) {
    const Points hole = {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.6f, 0.6f}, {0.4f, 0.6f}};
    const std::vector<Points> pieces = Pieces(hole, kCutMode);
    ASSERT_EQ(pieces.size(), 1u);
    const Points& p = pieces[0];
    ASSERT_EQ(p.size(), 10u);  // n + m + 2
    // V[0] .. V[s], the hole from t round to t, V[s] .. V[3].
    int s = 0;
    while (s < 4 && p[static_cast<std::size_t>(s) + 1][0] != 0.4f &&
           p[static_cast<std::size_t>(s) + 1][0] != 0.6f)
        ++s;
    ASSERT_LT(s, 4);
    const auto at = [&](int i) { return p[static_cast<std::size_t>(i)]; };
    EXPECT_EQ(at(s + 1), at(s + 5));  // t twice
    EXPECT_EQ(at(s), at(s + 6));      // V[s] twice
    const std::array<float, 2> vs = {outline_[static_cast<std::size_t>(s)].X(),
                                     outline_[static_cast<std::size_t>(s)].Y()};
    EXPECT_EQ(at(s), vs);
    // A hole with more corners than a piece can hold fails.
    Points big;
    for (int i = 0; i < 200; ++i) {
        const float a = -static_cast<float>(maths::kTwoPi) * static_cast<float>(i) / 200;
        big.push_back({0.5f + 0.3f * std::cos(a), 0.5f + 0.3f * std::sin(a)});
    }
    int ok = 1;
    Pieces(big, kCutMode, &ok);
    EXPECT_EQ(ok, 0);
}

// Crossings near one another, as a table built by hand.
TEST_F(Square, NearCrossingsAreThinnedInEitherMode) {
    const auto table = [](std::vector<float> xs) {
        std::vector<Crossing> t;
        for (const float x : xs) t.push_back(Crossing{nullptr, 0, 0, Vec(x, 0, 0), 0, 0});
        return t;
    };
    const auto xsOf = [](const ClipContext& c) {
        std::vector<float> xs;
        for (const Crossing& r : c.Crossings()) xs.push_back(r.point.X());
        return xs;
    };
    ClipContext clip(arena_);
    // Mode 0 drops the later of two close records.
    ASSERT_EQ(clip.SetCrossings(table({0, 0.2f, 0.2003f, 0.5f, 0.7f})), 1);
    EXPECT_EQ(clip.DropNearCrossings(0), 1);
    EXPECT_EQ(xsOf(clip), (std::vector<float>{0, 0.2f, 0.5f, 0.7f}));
    // Odd after mode 0: mode 0 fails and leaves the table; mode 1 drops the pair.
    ASSERT_EQ(clip.SetCrossings(table({0, 0.2f, 0.2003f, 0.5f})), 1);
    EXPECT_EQ(clip.DropNearCrossings(0), 0);
    EXPECT_EQ(xsOf(clip).size(), 4u);
    EXPECT_EQ(clip.DropNearCrossings(1), 1);
    EXPECT_EQ(xsOf(clip), (std::vector<float>{0, 0.5f}));
    // The table is cyclic: the first record is close to the last one.
    ASSERT_EQ(clip.SetCrossings(table({0.0002f, 0.3f, 0.6f, 0})), 1);
    EXPECT_EQ(clip.DropNearCrossings(0), 0);
    EXPECT_EQ(clip.DropNearCrossings(1), 1);
    EXPECT_EQ(xsOf(clip), (std::vector<float>{0.3f, 0.6f}));
    ASSERT_EQ(clip.SetCrossings({}), 1);
    EXPECT_EQ(clip.DropNearCrossings(1), 1);
}

TEST_F(Square, MoreThan200CrossingsFail) {
    // A comb whose teeth dip into the square from below, each crossing the
    // bottom edge twice, and a last segment out through the right edge:
    // 100 teeth cross 200 times, 101 teeth 202 times.
    for (const int teeth : {100, 101}) {
        SCOPED_TRACE(teeth);
        Points zigzag;
        const float width = 0.4f / static_cast<float>(teeth);
        for (int i = 0; i < teeth; ++i) {
            const float x = 0.001f + 0.998f * static_cast<float>(i) / static_cast<float>(teeth);
            zigzag.push_back({x, -0.5f});
            zigzag.push_back({x + width, 0.5f});
        }
        zigzag.push_back({2, 0.5f});
        zigzag.push_back({2, -1});
        Loop* loop = MakeLoop(zigzag);
        ClipContext clip(arena_);
        clip.SetOutline(outline_);
        clip.SetLoop(*loop);
        EXPECT_EQ(clip.FindCrossings(loop->start), teeth == 100 ? 1 : 0);
        if (teeth == 100) {
            EXPECT_EQ(clip.Crossings().size(), 200u);
        }
    }
}

// A loop node 3e-5 outside the outline, with the crossing just after it
// recorded on the segment before it (inside the 5e-5 widening of that
// segment's box); thinning keeps that record. The figures are a patch of an
// 80K-sphere intersection: a walk from the node as lying outside runs round
// the loop's far side.
TEST(NearlyOnTheOutline, WalkFollowsTheCrossingsNotTheStartNodesPosition) {
    Arena arena;
    const std::vector<Vec> outline = {Vec(0.47070238f, -0.32423919f, 0),
                                      Vec(0.470727f, -0.30450541f, 0),
                                      Vec(0.48786521f, -0.31503403f, 0)};
    const Points loopPoints = {{0.48488608f, -0.31660056f},
                               {0.48007876f, -0.32381472f},
                               {0.46f, -0.36f},
                               {0.30f, -0.36f},
                               {0.30f, -0.20f},
                               {0.52f, -0.20f},
                               {0.50f, -0.29f},
                               {0.48856086f, -0.31091338f}};
    Loop& loop = *NewLoop(arena, loopPoints);
    ASSERT_EQ(LoopOrientation(loop.start), 1);
    ClipContext clip(arena);
    clip.SetOutline(outline);
    clip.SetMode(kClipMode);
    clip.SetLoop(loop);
    ASSERT_EQ(clip.FindCrossings(loop.start), 1);
    ASSERT_EQ(clip.Crossings().size(), 2u);
    Node* h = loop.start;
    int index = 0;
    ASSERT_EQ(clip.FindWalkStart(&h, &index), 1);
    Piece* chain = nullptr;
    ASSERT_EQ(clip.WalkPieces(clip.StartsInside(h, index), index, h, h->next, &chain), 1);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->next, nullptr);
    // The triangle less a sliver beyond the loop: no corner off it.
    EXPECT_EQ(chain->count, 4);
    for (int i = 0; i < chain->count; ++i) {
        EXPECT_GT(chain->vertices[i].X(), 0.4707f - 1e-4f);
        EXPECT_LT(chain->vertices[i].X(), 0.4879f + 1e-4f);
        EXPECT_GT(chain->vertices[i].Y(), -0.3243f - 1e-4f);
        EXPECT_LT(chain->vertices[i].Y(), -0.3045f + 1e-4f);
    }
}

// Every node on the outline: the search for a walk start ends after one
// turn, and the loop is left out.
TEST_F(Square, LoopWithEveryNodeOnTheOutlineHasNoWalkStart) {
    Loop* loop = MakeLoop({{0, 0.25f}, {0, 0.75f}, {1, 0.75f}, {1, 0.25f}});
    ClipContext clip(arena_);
    clip.SetOutline(outline_);
    clip.SetLoop(*loop);
    ASSERT_EQ(clip.FindCrossings(loop->start), 1);
    Node* h = loop->start;
    int index = 0;
    EXPECT_EQ(clip.FindWalkStart(&h, &index), 0);
}

TEST_F(Square, CrossingsOfOneSegmentAreSortedAlongIt) {
    // One segment through the square from left to right crosses the left
    // edge first, then the right edge.
    Loop* loop = MakeLoop({{-1, 0.5f}, {2, 0.5f}, {2, 3}, {-1, 3}});
    ClipContext clip(arena_);
    clip.SetOutline(outline_);
    clip.SetLoop(*loop);
    ASSERT_EQ(clip.FindCrossings(loop->start), 1);
    ASSERT_EQ(clip.Crossings().size(), 2u);
    EXPECT_EQ(clip.Crossings()[0].edge, 1);  // V[0] -> V[1], x = 0
    EXPECT_EQ(clip.Crossings()[1].edge, 3);  // V[2] -> V[3], x = 1
    EXPECT_LT(clip.Crossings()[0].loopDist, clip.Crossings()[1].loopDist);
}

}  // namespace
}  // namespace boolean
