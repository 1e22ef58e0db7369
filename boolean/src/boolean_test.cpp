// The Boolean operation and the enclosure test against the real engine:
// small fixtures with answers worked out by hand, volumes of closed solids,
// and the fast path against the reference.
#include "context.h"
#include "operation.h"
#include "test_meshes.h"

#include <boolean/boolean.h>
#include <geometry/engine.h>
#include <maths/angles.h>
#include <tool/tool.h>

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace boolean {
namespace {

enum class Impl { kReference, kFast1, kFast4 };
const Impl kImpls[] = {Impl::kReference, Impl::kFast1, Impl::kFast4};
const char* NameOf(Impl impl) {
    return impl == Impl::kReference ? "reference"
           : impl == Impl::kFast1   ? "fast, 1 thread"
                                    : "fast, 4 threads";
}

// One coordinate system with a surface type, and a tool whose host records
// the progress texts.
class Scene : public ::testing::Test {
   protected:
    void SetUp() override {
        oneThread_.SetThreadCount(1);
        fourThreads_.SetThreadCount(4);
        ASSERT_EQ(::Initialise(), geometry::kOk);
        ASSERT_EQ(::AddCoorSys(0, Mat(), Mat(), 0, &coorSys_), geometry::kOk);
        SurfTypetag grey{};
        grey.red = grey.green = grey.blue = 128;
        ASSERT_EQ(DefSurfType(&grey, 0, &surf_), geometry::kOk);
        tool_.hostContext = this;
        tool_.hostCallback = [](void* context, std::uint16_t message, std::uintptr_t a,
                                std::uintptr_t, std::uintptr_t) noexcept -> std::uintptr_t {
            if (message == tool::kMsgWriteMessage && a != 0)
                static_cast<Scene*>(context)->texts_.emplace_back(reinterpret_cast<const char*>(a));
            return 0;
        };
    }
    void TearDown() override { ::Terminate(); }

    std::uint32_t Box(Vec min, Vec max) {
        return AddMeshObject(coorSys_, BoxMesh(min, max), surf_);
    }
    std::uint32_t Mesh(const Mesh3& mesh) { return AddMeshObject(coorSys_, mesh, surf_); }
    std::uint32_t NewObject() {
        geometry::Handle object = 0;
        EXPECT_EQ(::AddObject(coorSys_, 0.0f, &object), geometry::kOk);
        return object;
    }

    // Runs Boolean(a, b) into `into`.
    std::uint16_t Run(Impl impl, std::uint32_t a, std::uint32_t b, bool keepOutside,
                      std::uint32_t into, std::uint16_t from = 0, std::uint16_t to = 100,
                      std::uint16_t flags = 0) {
        return Run(impl == Impl::kFast1   ? &oneThread_
                   : impl == Impl::kFast4 ? &fourThreads_
                                          : nullptr,
                   a, b, keepOutside, into, from, to, flags);
    }
    // The fast path with the given context, or the reference without one.
    std::uint16_t Run(BooleanContext* context, std::uint32_t a, std::uint32_t b, bool keepOutside,
                      std::uint32_t into, std::uint16_t from = 0, std::uint16_t to = 100,
                      std::uint16_t flags = 0) {
        EXPECT_EQ(tool_.StartPrim(into, 0, 0, 0, 0, 0), 1);
        BooleanArgs args;
        args.objectA = a;
        args.objectB = b;
        args.keepOutside = keepOutside;
        args.tool = &tool_;
        args.percentFrom = from;
        args.percentTo = to;
        args.patchFlags = flags;
        args.smoothAngle = 0.5f;
        const std::uint16_t result =
            context == nullptr
                ? BooleanReference(args)
                : BooleanFast(*context, args, context == &oneThread_ ? phases_ : nullptr);
        tool_.EndPrim();
        return result;
    }
    // Union (keepOutside) or intersection of a and b as a new object.
    std::uint32_t Combine(Impl impl, std::uint32_t a, std::uint32_t b, bool keepOutside) {
        const std::uint32_t result = NewObject();
        EXPECT_EQ(Run(impl, a, b, keepOutside, result), 1);
        EXPECT_EQ(Run(impl, b, a, keepOutside, result), 1);
        return result;
    }

    geometry::Handle coorSys_ = 0;
    geometry::Handle surf_ = 0;
    tool::Tool tool_;
    BooleanContext oneThread_, fourThreads_;  // what the fast runs keep
    FastPhases* phases_ = nullptr;            // what the one-thread fast runs report
    std::vector<std::string> texts_;
};

std::vector<std::size_t> CornerCounts(std::uint32_t object) {
    std::vector<std::size_t> counts;
    for (const auto& patch : PatchList(object)) counts.push_back(patch.size());
    std::sort(counts.begin(), counts.end());
    return counts;
}

// A closed solid: every edge, as a pair of corner positions, runs as often
// one way as the other (so no edge has one patch or three; solids meeting
// at an edge give it four), and the engine agrees.
bool Closed(std::uint32_t object) {
    std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> edges;
    for (const auto& patch : PatchList(object)) {
        for (std::size_t i = 0; i < patch.size(); ++i)
            ++edges[{patch[i], patch[(i + 1) % patch.size()]}];
    }
    bool closed = true;
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (back == edges.end() || back->second != count) {
            closed = false;
        }
    }
    return closed && FullyEnclosed(object) == 1;
}

TEST_F(Scene, ObjectWithoutPatchesAddsNothingAndReportsNothing) {
    const std::uint32_t empty = NewObject();
    const std::uint32_t box = Box(Vec(0, 0, 0), Vec(1, 1, 1));
    for (const Impl impl : kImpls) {
        SCOPED_TRACE(NameOf(impl));
        const std::uint32_t result = NewObject();
        EXPECT_EQ(Run(impl, empty, box, true, result), 1);
        EXPECT_TRUE(texts_.empty());
        EXPECT_EQ(PatchCountOf(result), 0u);
    }
}

TEST_F(Scene, ExportedBooleanAddsWhatTheReferenceAdds) {
    const std::uint32_t a = Box(Vec(0, 0, 0), Vec(1, 1, 1));
    const std::uint32_t b = Box(Vec(0.5f, 0.25f, 0.5f), Vec(1.5f, 1.5f, 1.5f));
    const std::uint32_t reference = NewObject();
    ASSERT_EQ(Run(Impl::kReference, a, b, true, reference, 0, 50, 7), 1);
    const std::uint32_t exported = NewObject();
    ASSERT_EQ(tool_.StartPrim(exported, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(::Boolean(a, b, exported, 1, 0, &tool_, 0, 50, 7, 0.5f), 1);
    tool_.EndPrim();
    EXPECT_EQ(PatchList(exported), PatchList(reference));
    EXPECT_EQ(::Boolean(a, b, exported, 1, 0, nullptr, 0, 50, 7, 0.5f), 0);  // no tool
    EXPECT_EQ(::Boolean(0, b, exported, 1, 0, &tool_, 0, 50, 7, 0.5f), 0);   // no such object
}

TEST_F(Scene, ProgressComesBeforeEachPatchInTheGivenRange) {
    // A tetrahedron has four patches; B is far away.
    Mesh3 tetra;
    tetra.vertices = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)};
    tetra.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    const std::uint32_t a = Mesh(tetra);
    const std::uint32_t b = Box(Vec(10, 10, 10), Vec(11, 11, 11));
    ASSERT_EQ(PatchCountOf(a), 4u);
    for (const Impl impl : kImpls) {
        SCOPED_TRACE(NameOf(impl));
        texts_.clear();
        EXPECT_EQ(Run(impl, a, b, true, NewObject(), 0, 50), 1);
        EXPECT_EQ(texts_, (std::vector<std::string>{
                              "Boolean operation 12% done", "Boolean operation 25% done",
                              "Boolean operation 37% done", "Boolean operation 50% done"}));
    }
}

TEST_F(Scene, FarAwayCutterKeepsEveryPatchOutsideAndNothingInside) {
    const std::uint32_t a = Box(Vec(0, 0, 0), Vec(1, 2, 3));
    const std::uint32_t b = Box(Vec(10, 10, 10), Vec(11, 11, 11));
    const auto source = PatchList(a);
    for (const Impl impl : kImpls) {
        SCOPED_TRACE(NameOf(impl));
        const std::uint32_t outside = NewObject();
        ASSERT_EQ(Run(impl, a, b, true, outside), 1);
        const auto kept = PatchList(outside);
        ASSERT_EQ(kept.size(), source.size());
        for (std::size_t p = 0; p < kept.size(); ++p) {
            ASSERT_EQ(kept[p].size(), source[p].size());
            for (std::size_t v = 0; v < kept[p].size(); ++v) {
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(kept[p][v][c], source[p][v][c], 1e-5);
            }
        }
        const std::uint32_t inside = NewObject();
        ASSERT_EQ(Run(impl, a, b, false, inside), 1);
        EXPECT_EQ(PatchCountOf(inside), 0u);
    }
}

TEST_F(Scene, CubesOffsetByHalfLoseAQuarterOfThreeFaces) {
    const std::uint32_t a = Box(Vec(0, 0, 0), Vec(1, 1, 1));
    const std::uint32_t b = Box(Vec(0.5f, 0.5f, 0.5f), Vec(1.5f, 1.5f, 1.5f));
    for (const Impl impl : kImpls) {
        SCOPED_TRACE(NameOf(impl));
        const std::uint32_t outside = NewObject();
        ASSERT_EQ(Run(impl, a, b, true, outside), 1);
        EXPECT_EQ(CornerCounts(outside), (std::vector<std::size_t>{4, 4, 4, 6, 6, 6}));
        const std::uint32_t inside = NewObject();
        ASSERT_EQ(Run(impl, a, b, false, inside), 1);
        EXPECT_EQ(CornerCounts(inside), (std::vector<std::size_t>{4, 4, 4}));
        for (const auto& patch : PatchList(inside)) {
            for (const auto& corner : patch) {
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(corner[c], 0.5f - 1e-3f);
                    EXPECT_LE(corner[c], 1.0f + 1e-3f);
                }
            }
        }
        const std::uint32_t both = Combine(impl, a, b, true);
        EXPECT_NEAR(SignedVolume(both), 1.875, 1e-3);
        EXPECT_EQ(FullyEnclosed(both), 1);
        const std::uint32_t common = Combine(impl, a, b, false);
        EXPECT_NEAR(SignedVolume(common), 0.125, 1e-3);
        EXPECT_EQ(FullyEnclosed(common), 1);
    }
}

TEST_F(Scene, PiecesAreSmoothExactlyWhenTheirSourceIs) {
    // A's patches: flat ones from the mesh, and one smooth patch added apart.
    const std::uint32_t a = Box(Vec(0, 0, 0), Vec(1, 1, 1));
    const std::uint32_t b = Box(Vec(10, 10, 10), Vec(11, 11, 11));
    const std::uint32_t smooth = NewObject();
    {
        geometry::Handle v[4];
        const Vec corners[4] = {Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0), Vec(1, 0, 0)};
        for (int i = 0; i < 4; ++i) ASSERT_EQ(AddVertex(smooth, corners[i], &v[i]), geometry::kOk);
        geometry::Handle made[4];
        std::uint16_t room = 4;
        ASSERT_EQ(DefPatch(smooth, 4, geometry::kDefSmooth, 1.0f, v, nullptr, surf_, &room, made),
                  geometry::kOk);
    }
    struct Case {
        const char* name;
        std::uint32_t source;
        std::uint16_t flags;
        std::uint8_t want;
    };
    const Case cases[] = {
        {"flat source: flat, solid edges", a, 0x07, kPatchFlat | kPatchSolidEdges},
        {"smooth source: smooth, solid edges", smooth, 0x06, kPatchSolidEdges},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t result = NewObject();
        ASSERT_EQ(Run(Impl::kFast1, c.source, b, true, result, 0, 100, c.flags), 1);
        ObjectInfotag info{};
        ASSERT_EQ(QryObject(result, &info), geometry::kOk);
        const std::uint32_t first = info.firstPatch;
        ASSERT_NE(first, 0u);
        PatchInfotag patch{};
        ASSERT_EQ(QryPatch(result, first, &patch), geometry::kOk);
        const int flags = patch.patchFlags & (kPatchFlat | kPatchSolidEdges);
        EXPECT_EQ(flags, c.want);
    }
    EXPECT_EQ(PieceFlags(0x07, kPatchFlat), 0x06);
    EXPECT_EQ(PieceFlags(0x06, 0), 0x07);
}

TEST_F(Scene, CornersTheEngineMergesAppearOnce) {
    const std::uint32_t result = NewObject();
    ASSERT_EQ(tool_.StartPrim(result, 0, 0, 0, 0, 0), 1);
    BooleanArgs args;
    args.tool = &tool_;
    struct Case {
        const char* name;
        std::vector<Vec> piece;
        std::size_t wantCorners;  // 0: no patch
    };
    // -0 and +0 weld; the corners lie in the plane z = 0.
    const Case cases[] = {
        {"repeat inside", {Vec(0, 0, 0), Vec(-0.0f, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0)}, 3},
        {"last equals first", {Vec(2, 0, 0), Vec(2, 1, 0), Vec(3, 1, 0), Vec(2, -0.0f, 0)}, 3},
        {"collapses below three", {Vec(5, 0, 0), Vec(5, -0.0f, 0), Vec(5, 1, 0)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t before = PatchCountOf(result);
        EXPECT_EQ(AddPiece(args, c.piece, 0, surf_), 1);
        const auto patches = PatchList(result);
        if (c.wantCorners == 0) {
            EXPECT_EQ(patches.size(), before);
        } else {
            ASSERT_EQ(patches.size(), before + 1);
            EXPECT_EQ(patches.back().size(), c.wantCorners);
        }
    }
    tool_.EndPrim();
}

// Patches of many corners are read whole and cut without a limit on their
// size: prisms on a 24-gon (more than the 20 corners of a first query) and
// on a 500-gon, whose caps, cut by a box, leave pieces of hundreds of
// corners.
TEST_F(Scene, PatchesWithManyCornersAreReadWhole) {
    for (const int sides : {24, 500}) {
        SCOPED_TRACE(::testing::Message() << sides << " sides");
        Mesh3 prism;
        for (int i = 0; i < sides; ++i) {
            const float a = static_cast<float>(maths::kTwoPi) * static_cast<float>(i) /
                            static_cast<float>(sides);
            prism.vertices.emplace_back(std::cos(a), std::sin(a), 0.0f);
            prism.vertices.emplace_back(std::cos(a), std::sin(a), 1.0f);
        }
        std::vector<std::uint32_t> bottom, top;
        for (int i = 0; i < sides; ++i) {
            const auto b0 = static_cast<std::uint32_t>(2 * i),
                       b1 = static_cast<std::uint32_t>(2 * ((i + 1) % sides));
            prism.faces.push_back({b0, b1, b1 + 1, b0 + 1});
            bottom.insert(bottom.begin(), b0);
            top.push_back(b0 + 1);
        }
        prism.faces.push_back(bottom);
        prism.faces.push_back(top);
        const std::uint32_t a = Mesh(prism);
        const std::uint32_t b = Box(Vec(0.5f, -2, -1), Vec(3, 2, 2));
        double volume = 0;
        for (const bool keepOutside : {true, false}) {
            const std::uint32_t reference = Combine(Impl::kReference, a, b, keepOutside);
            const std::uint32_t fast = Combine(Impl::kFast4, a, b, keepOutside);
            EXPECT_EQ(PatchList(reference), PatchList(fast));
            EXPECT_TRUE(Closed(fast));
            volume += SignedVolume(fast);
            if (!keepOutside) {
                EXPECT_GT(CornerCounts(fast).back(), std::size_t(sides) / 4);
            }
        }
        EXPECT_NEAR(volume / (SignedVolume(a) + SignedVolume(b)), 1.0, 1e-6);
        const std::uint32_t far = Box(Vec(10, 10, 10), Vec(11, 11, 11));
        const std::uint32_t copy = NewObject();
        ASSERT_EQ(Run(Impl::kReference, a, far, true, copy), 1);
        EXPECT_EQ(CornerCounts(copy).back(), std::size_t(sides));
        EXPECT_NEAR(SignedVolume(copy), SignedVolume(a), 1e-4);
    }
}

TEST_F(Scene, EnclosureNeedsTwoPatchesAtEveryEdge) {
    const std::uint32_t box = Box(Vec(0, 0, 0), Vec(1, 1, 1));
    EXPECT_EQ(FullyEnclosed(box), 1);
    const std::uint32_t open = Box(Vec(0, 0, 0), Vec(1, 1, 1));
    ObjectInfotag info{};
    ASSERT_EQ(QryObject(open, &info), geometry::kOk);
    ASSERT_EQ(DelPatch(open, info.firstPatch), geometry::kOk);
    EXPECT_EQ(FullyEnclosed(open), 0);
    Mesh3 single;
    single.vertices = {Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0)};
    single.faces = {{0, 1, 2}};
    EXPECT_EQ(FullyEnclosed(Mesh(single)), 0);
    EXPECT_EQ(FullyEnclosed(NewObject()), 1);  // no edges at all
    EXPECT_EQ(FullyEnclosed(0), 0);            // no such object
}

// The exact volumes of the Boolean of two inscribed spheres of radius 1
// whose centres are 0.6 apart along the space diagonal: closed solids
// within 1e-5 of them, whichever operand comes first.
TEST_F(Scene, SphereVolumesMatchTheExactValues) {
    const Vec centre(0.6f / std::sqrt(3.0f), 0.6f / std::sqrt(3.0f), 0.6f / std::sqrt(3.0f));
    struct Case {
        const char* name;
        Mesh3 a, b;
        double unionVolume, intersectionVolume;
    };
    const Case cases[] = {
        {"ico 1k", GeodesicSphere(7, Vec(0, 0, 0)), GeodesicSphere(7, centre), 5.956303534358,
         2.327139366229},
        {"uv 1k", UvSphere(40, 25, Vec(0, 0, 0)), UvSphere(40, 25, centre), 5.973451305379,
         2.336826011395},
        {"ico 5k", GeodesicSphere(16, Vec(0, 0, 0)), GeodesicSphere(16, centre), 6.005466283981,
         2.353976655513},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t a = Mesh(c.a);
        const std::uint32_t b = Mesh(c.b);
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(swap ? "B first" : "A first");
            const std::uint32_t first = swap ? b : a, second = swap ? a : b;
            const std::uint32_t both = Combine(Impl::kFast4, first, second, true);
            EXPECT_NEAR(SignedVolume(both) / c.unionVolume, 1.0, 1e-5);
            EXPECT_TRUE(Closed(both));
            const std::uint32_t common = Combine(Impl::kFast4, first, second, false);
            EXPECT_NEAR(SignedVolume(common) / c.intersectionVolume, 1.0, 1e-5);
            EXPECT_TRUE(Closed(common));
        }
    }
}

const char* OperationName(bool keepOutside) { return keepOutside ? "union" : "intersection"; }

// How the reference's union or intersection of a pair ended.
struct PairOutcome {
    bool succeeded = false;
    bool closed = false;
    double volume = 0;
};

// A turn about x, then y, then a move of up to `reach` along each axis.
// The draws are made one statement each, in this order: draws inside the
// arguments of one call come in whatever order the compiler picks, and two
// compilers would build different solids from one seed.
Mat RandomPlacement(std::mt19937& random, float reach) {
    std::uniform_real_distribution<float> unit(-1, 1);
    const float turnX = 3 * unit(random);
    const float turnY = 3 * unit(random);
    const float moveX = reach * unit(random);
    const float moveY = reach * unit(random);
    const float moveZ = reach * unit(random);
    return Mat(MatXrot, turnX, 0, 0) * Mat(MatYrot, turnY, 0, 0) *
           Mat(MatTransl, moveX, moveY, moveZ);
}

class RandomPairs : public Scene {
   protected:
    // The shape turned and moved by the next draws of `random`.
    std::uint32_t Solid(const Mesh3& shape, std::mt19937& random, float reach) {
        Mesh3 mesh = shape;
        const Mat placement = RandomPlacement(random, reach);
        for (Vec& v : mesh.vertices) v = v * placement;
        return Mesh(mesh);
    }
    // The union (keepOutside) or intersection of a and b by every
    // implementation: the fast path, on one thread and on four, must end as
    // the reference ends, after adding the very patches it adds, in the
    // same order.
    PairOutcome Compare(std::uint32_t a, std::uint32_t b, bool keepOutside) {
        std::vector<std::uint16_t> status[3];
        std::vector<std::vector<std::array<float, 3>>> patches[3];
        std::uint32_t results[3] = {};
        for (const Impl impl : kImpls) {
            const int k = static_cast<int>(impl);
            results[k] = NewObject();
            status[k] = {Run(impl, a, b, keepOutside, results[k]),
                         Run(impl, b, a, keepOutside, results[k])};
            patches[k] = PatchList(results[k]);
        }
        for (int k = 1; k < 3; ++k) {
            SCOPED_TRACE(NameOf(kImpls[k]));
            EXPECT_EQ(status[0], status[k]);
            EXPECT_EQ(patches[0], patches[k]);
        }
        PairOutcome outcome;
        outcome.succeeded = status[0] == std::vector<std::uint16_t>{1, 1};
        outcome.closed = Closed(results[0]);
        outcome.volume = SignedVolume(results[0]);
        return outcome;
    }
};

// Random pairs of boxes and coarse spheres, turned and moved: every union
// and intersection is closed, and together they hold the volume of both
// solids.
TEST_F(RandomPairs, FastPathAddsExactlyTheReferencePatches) {
    const Mesh3 shapes[] = {BoxMesh(Vec(0, 0, 0), Vec(1, 0.8f, 1.2f)),
                            GeodesicSphere(3, Vec(0, 0, 0)), UvSphere(10, 7, Vec(0, 0, 0))};
    std::mt19937 random(12345);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const std::uint32_t a = Solid(shapes[trial % 3], random, 0.5f);
        const std::uint32_t b = Solid(shapes[(trial / 3) % 3], random, 0.5f);
        PairOutcome outcomes[2];
        for (const bool keepOutside : {true, false}) {
            SCOPED_TRACE(OperationName(keepOutside));
            PairOutcome& outcome = outcomes[keepOutside ? 0 : 1];
            outcome = Compare(a, b, keepOutside);
            EXPECT_TRUE(outcome.succeeded);
            EXPECT_TRUE(outcome.closed);
        }
        const double total = SignedVolume(a) + SignedVolume(b);
        EXPECT_NEAR((outcomes[0].volume + outcomes[1].volume) / total, 1.0, 1e-5);
    }
}

// Denser solids, where many patches of A lie near the seam and take the
// cross-section path rather than the ray test. The number of pairs comes
// from PLEXA_BOOLEAN_PAIRS (default 4), for longer runs by hand.
TEST_F(RandomPairs, FastPathAddsExactlyTheReferencePatchesOnDenserSolids) {
    const char* const pairsText = std::getenv("PLEXA_BOOLEAN_PAIRS");
    const int pairs = pairsText != nullptr ? std::max(1, std::atoi(pairsText)) : 4;
    const Mesh3 shapes[] = {GeodesicSphere(5, Vec(0, 0, 0)), UvSphere(18, 11, Vec(0, 0, 0)),
                            BoxMesh(Vec(0, 0, 0), Vec(1.1f, 0.7f, 0.9f))};
    std::mt19937 random(777);
    for (int trial = 0; trial < pairs; ++trial) {
        const std::uint32_t a = Solid(shapes[trial % 3], random, 0.6f);
        const std::uint32_t b = Solid(shapes[(trial / 3 + 1) % 3], random, 0.6f);
        for (const bool keepOutside : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "pair " << trial << " " << OperationName(keepOutside));
            EXPECT_TRUE(Compare(a, b, keepOutside).succeeded);
        }
    }
}

// The fast path keeps the objects it read for the next call; a change to
// one in between must be seen.
TEST_F(Scene, ObjectsChangedBetweenCallsAreReadAgain) {
    std::vector<std::vector<std::array<float, 3>>> lists[2];
    for (const Impl impl : {Impl::kReference, Impl::kFast1}) {
        const std::uint32_t a = Box(Vec(0, 0, 0), Vec(1, 1, 1));
        const std::uint32_t b = Box(Vec(0.5f, 0.5f, 0.5f), Vec(1.5f, 1.5f, 1.5f));
        const std::uint32_t result = NewObject();
        EXPECT_EQ(Run(impl, a, b, true, result), 1);
        // B gains a far tetrahedron (clockwise seen from outside, as the
        // engine's patches run), which the union keeps.
        const Vec corners[4] = {Vec(5, 5, 5), Vec(6, 5, 5), Vec(5, 6, 5), Vec(5, 5, 6)};
        geometry::Handle v[4];
        for (int i = 0; i < 4; ++i) ASSERT_EQ(AddVertex(b, corners[i], &v[i]), geometry::kOk);
        const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
        for (const auto& face : faces) {
            const geometry::Handle corner[3] = {v[face[0]], v[face[1]], v[face[2]]};
            geometry::Handle made[1];
            std::uint16_t room = 1;
            ASSERT_EQ(DefPatch(b, 3, 0, 0.0f, corner, nullptr, surf_, &room, made), geometry::kOk);
        }
        EXPECT_EQ(Run(impl, b, a, true, result), 1);
        lists[impl == Impl::kFast1 ? 1 : 0] = PatchList(result);
        EXPECT_TRUE(Closed(result));
        EXPECT_NEAR(SignedVolume(result), 1.875 + 1.0 / 6, 1e-6);
    }
    EXPECT_EQ(lists[0], lists[1]);
}

// Two callers, each with its own context, interleave the calls of their
// pairs: each finds its own objects kept for its second call, and neither
// sees the other's.
TEST_F(Scene, CallersWithTheirOwnContextsKeepTheirOwnObjects) {
    const std::uint32_t a = Box(Vec(0, 0, 0), Vec(1, 1, 1));
    const std::uint32_t b = Box(Vec(0.5f, 0.5f, 0.5f), Vec(1.5f, 1.5f, 1.5f));
    const std::uint32_t c = Box(Vec(3, 0, 0), Vec(4, 1, 1));
    const std::uint32_t d = Box(Vec(3.5f, 0.25f, 0.5f), Vec(4.5f, 1.5f, 1.5f));
    BooleanContext first, second;
    first.SetThreadCount(1);
    second.SetThreadCount(4);
    const std::uint32_t mine = NewObject(), theirs = NewObject();
    ASSERT_EQ(Run(&first, a, b, true, mine), 1);
    ASSERT_EQ(Run(&second, c, d, true, theirs), 1);
    for (const std::uint32_t object : {a, b}) {
        EXPECT_TRUE(first.Meshes().Holds(object));
        EXPECT_FALSE(second.Meshes().Holds(object));
    }
    for (const std::uint32_t object : {c, d}) {
        EXPECT_TRUE(second.Meshes().Holds(object));
        EXPECT_FALSE(first.Meshes().Holds(object));
    }
    ASSERT_EQ(Run(&first, b, a, true, mine), 1);
    ASSERT_EQ(Run(&second, d, c, true, theirs), 1);
    EXPECT_FALSE(first.Meshes().Holding());
    EXPECT_FALSE(second.Meshes().Holding());
    EXPECT_EQ(PatchList(mine), PatchList(Combine(Impl::kReference, a, b, true)));
    EXPECT_EQ(PatchList(theirs), PatchList(Combine(Impl::kReference, c, d, true)));
}

// The exported Boolean keeps a context per calling tool: two tools
// interleaving their pairs keep their own objects, and a finished pair
// leaves nothing behind.
TEST_F(Scene, ExportedCallsOfTwoToolsKeepEachToolsObjects) {
    const std::uint32_t a = Box(Vec(0, 0, 0), Vec(1, 1, 1));
    const std::uint32_t b = Box(Vec(0.5f, 0.5f, 0.5f), Vec(1.5f, 1.5f, 1.5f));
    const std::uint32_t c = Box(Vec(3, 0, 0), Vec(4, 1, 1));
    const std::uint32_t d = Box(Vec(3.5f, 0.25f, 0.5f), Vec(4.5f, 1.5f, 1.5f));
    tool::Tool other;
    other.hostContext = tool_.hostContext;
    other.hostCallback = tool_.hostCallback;
    const std::uint32_t mine = NewObject(), theirs = NewObject();
    ASSERT_EQ(tool_.StartPrim(mine, 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(other.StartPrim(theirs, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(::Boolean(a, b, mine, 1, 0, &tool_, 0, 50, 0, 0.5f), 1);
    EXPECT_EQ(::Boolean(c, d, theirs, 1, 0, &other, 0, 50, 0, 0.5f), 1);
    ToolContexts& contexts = ExportedContexts();
    const std::shared_ptr<BooleanContext> kept = contexts.Find(&tool_);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, contexts.Find(&other));
    EXPECT_TRUE(kept->Meshes().Holds(a));
    EXPECT_TRUE(kept->Meshes().Holds(b));
    EXPECT_FALSE(kept->Meshes().Holds(c));
    EXPECT_EQ(::Boolean(b, a, mine, 1, 0, &tool_, 50, 100, 0, 0.5f), 1);
    EXPECT_EQ(::Boolean(d, c, theirs, 1, 0, &other, 50, 100, 0, 0.5f), 1);
    tool_.EndPrim();
    other.EndPrim();
    EXPECT_EQ(contexts.Find(&tool_), nullptr);
    EXPECT_EQ(contexts.Find(&other), nullptr);
    EXPECT_EQ(PatchList(mine), PatchList(Combine(Impl::kReference, a, b, true)));
    EXPECT_EQ(PatchList(theirs), PatchList(Combine(Impl::kReference, c, d, true)));
}

// B of two spheres: a patch of A whose plane cuts both has two loops near
// it, or one near it and one across its ray, and the fast path must take
// the full build for it rather than the walk along one ring; far patches
// are decided by regions, and a region can lie between the spheres.
TEST_F(Scene, SectionsOfSeveralLoopsTakeTheFullBuild) {
    Mesh3 pair;
    for (const float x : {-0.36f, 0.36f}) {
        const Mesh3 sphere = GeodesicSphere(3, Vec(0, 0, 0));
        const auto base = static_cast<std::uint32_t>(pair.vertices.size());
        for (const Vec& v : sphere.vertices)
            pair.vertices.push_back(Vec(0.3f * v.X() + x, 0.3f * v.Y(), 0.3f * v.Z() + 0.05f));
        for (auto face : sphere.faces) {
            for (std::uint32_t& i : face) i += base;
            pair.faces.push_back(face);
        }
    }
    const std::uint32_t b = Mesh(pair);
    Mesh3 plate = GeodesicSphere(5, Vec(0, 0, 0));
    for (Vec& v : plate.vertices) v = Vec(1.2f * v.X(), 0.6f * v.Y(), 0.25f * v.Z());
    const std::uint32_t a = Mesh(plate);
    FastPhases phases;
    phases_ = &phases;
    for (const bool keepOutside : {true, false}) {
        SCOPED_TRACE(keepOutside ? "union" : "intersection");
        std::vector<std::vector<std::array<float, 3>>> lists[3];
        for (const Impl impl : kImpls)
            lists[static_cast<int>(impl)] = PatchList(Combine(impl, a, b, keepOutside));
        EXPECT_EQ(lists[0], lists[1]);
        EXPECT_EQ(lists[0], lists[2]);
    }
    phases_ = nullptr;
    EXPECT_GT(phases.seamPatches, 0u);
}

// Boxes sharing planes, touching or one inside the other: exact volumes
// and closed solids by the fast path and the reference alike, whichever
// operand comes first and wherever both are moved together. Faces in one
// plane appear once when they face the same way and not at all when they
// face each other, so touching boxes unite into one and intersect in
// nothing.
TEST_F(Scene, BoxesSharingPlanesGiveExactVolumes) {
    struct Case {
        const char* name;
        Vec minB, maxB;
        double unionVolume, intersectionVolume;
    };
    const Case cases[] = {
        {"offset (0.5, 0.5, 0.5)", Vec(0.5f, 0.5f, 0.5f), Vec(1.5f, 1.5f, 1.5f), 1.875, 0.125},
        {"offset (0.5, 0.5, 0)", Vec(0.5f, 0.5f, 0), Vec(1.5f, 1.5f, 1), 1.75, 0.25},
        {"offset (0.5, 0, 0)", Vec(0.5f, 0, 0), Vec(1.5f, 1, 1), 1.5, 0.5},
        {"identical", Vec(0, 0, 0), Vec(1, 1, 1), 1, 1},
        {"sharing a face", Vec(1, 0, 0), Vec(2, 1, 1), 2, 0},
        {"sharing part of a face", Vec(1, 0.25f, 0.5f), Vec(2, 1.25f, 1.5f), 2, 0},
        {"sharing an edge", Vec(1, 1, 0), Vec(2, 2, 1), 2, 0},
        {"inside", Vec(0.25f, 0.25f, 0.25f), Vec(0.75f, 0.75f, 0.75f), 1, 0.125},
        {"inside on a face", Vec(0, 0.25f, 0.25f), Vec(0.5f, 0.75f, 0.75f), 1, 0.125},
        {"inside in a corner", Vec(0, 0, 0), Vec(0.5f, 0.5f, 0.5f), 1, 0.125},
    };
    const Vec moves[] = {Vec(0, 0, 0), Vec(3, -2, 5)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Vec& move : moves) {
            SCOPED_TRACE(::testing::Message() << "moved by " << move.X());
            const std::uint32_t a = Box(move, Vec(1, 1, 1) + move);
            const std::uint32_t b = Box(c.minB + move, c.maxB + move);
            for (const bool keepOutside : {true, false}) {
                SCOPED_TRACE(keepOutside ? "union" : "intersection");
                const double want = keepOutside ? c.unionVolume : c.intersectionVolume;
                for (const bool swap : {false, true}) {
                    SCOPED_TRACE(swap ? "B first" : "A first");
                    const std::uint32_t first = swap ? b : a, second = swap ? a : b;
                    const std::uint32_t fast = Combine(Impl::kFast1, first, second, keepOutside);
                    const std::uint32_t reference =
                        Combine(Impl::kReference, first, second, keepOutside);
                    EXPECT_EQ(PatchList(fast), PatchList(reference));
                    if (want == 0) {
                        EXPECT_EQ(PatchCountOf(fast), 0u);
                        continue;
                    }
                    EXPECT_NEAR(SignedVolume(fast) / want, 1.0, 1e-9);
                    EXPECT_TRUE(Closed(fast));
                }
            }
        }
    }
}

// Unions and intersections of results: five solids joined one after the
// other stay closed, each step holding the volume of its operands.
TEST_F(Scene, ChainsOfResultsStayClosed) {
    const Mesh3 shapes[] = {GeodesicSphere(4, Vec(0, 0, 0)), BoxMesh(Vec(0, 0, 0), Vec(1, 1, 1)),
                            UvSphere(16, 9, Vec(0, 0, 0))};
    for (const bool keepOutside : {true, false}) {
        SCOPED_TRACE(keepOutside ? "unions" : "intersections");
        std::uint32_t result = Mesh(shapes[0]);
        for (int step = 1; step <= 5; ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            Mesh3 next = shapes[step % 3];
            // Close enough for all five to share a part.
            const float shift = (keepOutside ? 0.3f : 0.08f) * static_cast<float>(step);
            const float lift = 0.05f + 0.013f * static_cast<float>(step);
            for (Vec& v : next.vertices)
                v = Vec(v.X() * 0.9f + shift, v.Y() - 0.1f * shift, v.Z() + lift);
            const std::uint32_t other = Mesh(next);
            const std::uint32_t both = Combine(Impl::kFast4, result, other, true);
            const std::uint32_t common = Combine(Impl::kFast4, result, other, false);
            ASSERT_TRUE(Closed(both));
            ASSERT_TRUE(Closed(common));
            EXPECT_NEAR((SignedVolume(both) + SignedVolume(common)) /
                            (SignedVolume(result) + SignedVolume(other)),
                        1.0, 1e-5);
            result = keepOutside ? both : common;
        }
        EXPECT_GT(SignedVolume(result), 0.01);
    }
}

// Boxes on a grid of quarters: faces in shared planes, edges and corners
// meeting, one box inside another. Every union and intersection is a
// closed solid (or nothing), and together they hold both volumes.
TEST_F(RandomPairs, BoxesOnAGridGiveClosedSolids) {
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> quarters(-4, 4), sizes(1, 5);
    const auto corner = [&] {
        const float x = 0.25f * static_cast<float>(quarters(random));
        const float y = 0.25f * static_cast<float>(quarters(random));
        const float z = 0.25f * static_cast<float>(quarters(random));
        return Vec(x, y, z);
    };
    const auto size = [&] {
        const float x = 0.25f * static_cast<float>(sizes(random));
        const float y = 0.25f * static_cast<float>(sizes(random));
        const float z = 0.25f * static_cast<float>(sizes(random));
        return Vec(x, y, z);
    };
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const Vec minA = corner();
        const Vec extentA = size();
        const Vec minB = corner();
        const Vec extentB = size();
        const std::uint32_t a = Box(minA, minA + extentA);
        const std::uint32_t b = Box(minB, minB + extentB);
        double volume = 0;
        for (const bool keepOutside : {true, false}) {
            SCOPED_TRACE(OperationName(keepOutside));
            const std::uint32_t result = Combine(Impl::kFast1, a, b, keepOutside);
            EXPECT_TRUE(PatchCountOf(result) == 0 || Closed(result));
            volume += SignedVolume(result);
        }
        EXPECT_NEAR(volume, SignedVolume(a) + SignedVolume(b), 1e-9);
    }
}

// Unit boxes on a grid of quarters joined one after the other, five
// times: each step's input is the last step's result, with its seams and
// its zipped strips.
TEST_F(RandomPairs, ChainsOfBoxesOnAGridStayClosed) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> quarters(-3, 3);
    for (int chain = 0; chain < 16; ++chain) {
        for (const bool keepOutside : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "chain " << chain << " " << OperationName(keepOutside));
            std::uint32_t result = Box(Vec(0, 0, 0), Vec(1, 1, 1));
            for (int step = 0; step < 5 && PatchCountOf(result) > 0; ++step) {
                SCOPED_TRACE(::testing::Message() << "step " << step);
                const float x = 0.25f * static_cast<float>(quarters(random));
                const float y = 0.25f * static_cast<float>(quarters(random));
                const float z = 0.25f * static_cast<float>(quarters(random));
                const std::uint32_t other = Box(Vec(x, y, z), Vec(x + 1, y + 1, z + 1));
                const std::uint32_t both = Combine(Impl::kFast1, result, other, keepOutside);
                ASSERT_TRUE(PatchCountOf(both) == 0 || Closed(both));
                result = both;
            }
        }
    }
}
}  // namespace
}  // namespace boolean
