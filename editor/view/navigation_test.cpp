/*
 * Checks the camera motions, the flight pace, the scene's bounding box and the cursor marker
 * against computed values. Tests that speak of the picture use the Projection fixture: they move a
 * camera, hand it to the engine and compare the window position of a point before and after, so
 * arithmetic and projection must agree. The others need no engine and compare cameras, distances
 * or the pixels of a small image. Most tests run a table of named cases, each starting from a
 * fresh copy of its camera, and SCOPED_TRACE names the failing one.
 */
#include "view/navigation.h"

#include "view/scene_bounds.h"
#include "view/view_interaction.h"

#include <geometry/engine.h>
#include <platform/image_dc.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace editor {
namespace {

// An oblique view: the eye lies (100, 100, 250) from the look-at point, so a motion that mixes up
// the axes shows here.
const Camera kAbove{{150, 150, 300}, {50, 50, 50}, {50, 150, 50}};
// Looks straight along +z from 400 units away with the up offset at right angles, which keeps the
// wanted values easy to work out by hand.
const Camera kLevel{{0, 0, -400}, {0, 0, 0}, {0, 100, 0}};

// Zero when eye and look-at point coincide, so callers that divide by it must leave out such
// cameras.
float Distance(const Camera& c) { return (c.lookAt - c.position).Len(); }

// Float rounding of a translation: equal to a thousandth.
void ExpectNear(const Vec& got, const Vec& want) { EXPECT_LT((got - want).Len(), 1e-3f); }

// A running engine with one top-level coordinate system and a 200 x 100
// image of the view's default angles: what the view's projections go through.
class Projection : public ::testing::Test {
   protected:
    // The image size fixes the numbers in the tests: at 200 x 100 the look-at point belongs at
    // (100, 50). The ASSERTs stop at the first engine failure, before a useless handle is passed
    // on.
    void SetUp() override {
        ASSERT_EQ(Initialise(), geometry::kOk);
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &coorSys_), geometry::kOk);
        ViewParamstag sized{};
        sized.width = 200;
        sized.height = 100;
        params_ = EffectiveParams(RequestedView{}, sized);
    }
    void TearDown() override { Terminate(); }

    // The window position of `p` seen by `camera`, or nothing when invisible.
    std::optional<std::pair<float, float>> Project(const Camera& camera, const Vec& p) {
        // The camera has to be set before each projection, because Get3DPoint works with the
        // camera the coordinate system holds. A refused camera is a test failure, whereas a point
        // that does not project is an ordinary empty result.
        if (SetCamera(coorSys_, camera.position, camera.lookAt, camera.up, &params_) !=
            geometry::kOk) {
            ADD_FAILURE() << "the engine refuses the camera";
            return std::nullopt;
        }
        float x = 0, y = 0;
        if (Get3DPoint(coorSys_, p, &x, &y) != geometry::kOk) return std::nullopt;
        return std::make_pair(x, y);
    }

    geometry::Handle coorSys_ = 0;
    ViewParamstag params_{};
};

TEST(WheelZoom, ScalesTheDistanceWithinTheOrbitLimits) {
    struct Case {
        const char* name;
        Camera camera;
        float notches;
        bool changes;
        float distance;  // wanted after, when it changes
    };
    // 400 for kLevel, so one notch forwards wants 320, one back 500, and half a notch about 357.8,
    // since two halves must multiply to one whole step.
    const float d = Distance(kLevel);
    const Camera nearest{{0, 0, -0.5f}, {0, 0, 0}, {0, 100, 0}};
    // Eye and look-at point coincide, which leaves no direction to move along.
    const Camera still{{1, 1, 1}, {1, 1, 1}, {1, 2, 1}};
    const Case cases[] = {
        {"one notch forwards", kLevel, 1, true, d * 0.8f},
        {"one notch back", kLevel, -1, true, d / 0.8f},
        {"half a notch of a fine wheel", kLevel, 0.5f, true, d * std::sqrt(0.8f)},
        {"far in stops at the orbit's nearest", kLevel, 200, true, kOrbitMinDistance},
        {"far out stops at the orbit's farthest", kLevel, -200, true, kOrbitMaxDistance},
        {"nothing nearer than the nearest", nearest, 1, false, 0},
        {"no line of sight", still, 1, false, 0},
        {"not a number", kLevel, std::nanf(""), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera = c.camera;
        EXPECT_EQ(WheelZoom(camera, c.notches), c.changes);
        EXPECT_EQ(camera.lookAt, c.camera.lookAt);
        EXPECT_EQ(camera.up, c.camera.up);
        // A refused zoom must leave the eye exactly where it was. Stopping here also keeps
        // `still`, whose distance is 0, away from the divisions below.
        if (!c.changes) {
            EXPECT_EQ(camera.position, c.camera.position);
            continue;
        }
        // The tolerance grows with the wanted distance: 0.0032 at 320.
        EXPECT_NEAR(Distance(camera), c.distance, c.distance * 1e-5f);
        // Along the same line of sight.
        const Vec before = (c.camera.lookAt - c.camera.position) / Distance(c.camera);
        const Vec after = (camera.lookAt - camera.position) / Distance(camera);
        // Near 1 means the same direction; an eye that had passed through the look-at point would
        // give -1.
        EXPECT_NEAR(before.Dot(after), 1.0f, 1e-5f);
    }
}

TEST_F(Projection, PanningMovesTheLookAtPointWithThePointer) {
    struct Case {
        const char* name;
        Camera camera;
        int dx, dy;
    };
    const Case cases[] = {
        {"right", kLevel, 30, 0},
        {"down", kLevel, 0, 20},
        {"up and left", kLevel, -25, -15},
        {"from above, diagonally", kAbove, 17, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting picture is checked first, because the wanted positions below are counted
        // from its centre.
        const auto centre = Project(c.camera, c.camera.lookAt);
        ASSERT_TRUE(centre);
        EXPECT_NEAR(centre->first, 100, 0.01f);
        EXPECT_NEAR(centre->second, 50, 0.01f);
        Camera panned = c.camera;
        ASSERT_TRUE(Pan(panned, c.dx, c.dy, params_));
        // Projects the old look-at point with the panned camera: after a pan of (30, 0) it must
        // appear at (130, 50), as if the pointer had dragged it there.
        const auto moved = Project(panned, c.camera.lookAt);
        ASSERT_TRUE(moved);
        EXPECT_NEAR(moved->first, 100.0f + static_cast<float>(c.dx), 0.05f);
        EXPECT_NEAR(moved->second, 50.0f + static_cast<float>(c.dy), 0.05f);
        // A slide: the direction and the up offset stay.
        ExpectNear(panned.lookAt - panned.position, c.camera.lookAt - c.camera.position);
        ExpectNear(panned.up - panned.lookAt, c.camera.up - c.camera.lookAt);
    }
    // With the up offset along the line of sight no sideways direction can be derived, so there is
    // no image plane to slide in.
    Camera along{{0, 0, 0}, {0, 10, 0}, {0, 20, 0}};  // up offset on the line of sight
    EXPECT_FALSE(Pan(along, 5, 5, params_));
}

TEST(OrbitAbout, AboutTheLookAtPointPutsTheEyeWhereOrbitDoes) {
    const int steps[][2] = {{10, 0}, {0, 10}, {-35, 12}, {5, -200}, {0, 200}};
    for (const Camera& start : {kAbove, kLevel}) {
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << "dx " << step[0] << " dy " << step[1]);
            Camera orbit = start;
            // The last argument is false so that Orbit turns and tilts without changing the
            // distance, the only motion OrbitAbout offers.
            ASSERT_TRUE(Orbit(orbit, step[0], step[1], false));
            Camera about = start;
            ASSERT_TRUE(OrbitAbout(about, start.lookAt, step[0], step[1]));
            EXPECT_NEAR((about.position - orbit.position).Len(), 0, 1e-2f);
            // Compared exactly, unlike the eye: a look-at point that is itself the pivot must not
            // pick up even rounding errors.
            EXPECT_EQ(about.lookAt, start.lookAt);
            EXPECT_EQ(about.up, start.up);
        }
    }
}

TEST_F(Projection, OrbitingAboutAPivotKeepsItsPlaceInThePicture) {
    const Vec pivot(30, 20, 70);  // off the line of sight, in view
    const auto before = Project(kAbove, pivot);
    ASSERT_TRUE(before);
    // One camera takes all the steps in turn and is compared with the start each time, so errors
    // that add up from step to step are caught too.
    Camera camera = kAbove;
    const int steps[][2] = {{12, 0}, {0, 8}, {-20, -5}, {3, 500}};  // the last hits the tilt limit
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "dx " << step[0] << " dy " << step[1]);
        ASSERT_TRUE(OrbitAbout(camera, pivot, step[0], step[1]));
        // The eye stays on a sphere around the pivot; here its radius is the length of (120, 130,
        // 230), about 290.2.
        EXPECT_NEAR((camera.position - pivot).Len(), (kAbove.position - pivot).Len(), 1e-2f);
        const auto after = Project(camera, pivot);
        ASSERT_TRUE(after);
        EXPECT_NEAR(after->first, before->first, 0.05f);
        EXPECT_NEAR(after->second, before->second, 0.05f);
    }
    // The tilt limit holds: the eye stays 10 degrees off the up direction.
    const Vec back = camera.position - camera.lookAt;
    const Vec up = camera.up - camera.lookAt;
    // The angle at the look-at point between the direction back to the eye and the up offset, in
    // radians as acos gives it.
    const float phi = std::acos(back.Dot(up) / (back.Len() * up.Len()));
    EXPECT_NEAR(phi, kOrbitMaxPhi, 1e-3f);
}

TEST_F(Projection, FramingShowsTheWholeBoxAtTheCentre) {
    struct Case {
        const char* name;
        Vec low, high;
        bool fits = true;  // within the clip depths, so every corner shows
    };
    const Case cases[] = {
        {"a box off to the side", {400, -50, 100}, {480, 30, 150}},
        {"a big box around the eye", {-300, -300, -300}, {300, 300, 300}},
        {"deeper than the clip depths allow", {-3000, -3000, -3000}, {3000, 3000, 3000}, false},
        {"a flat box", {0, 0, 0}, {100, 0, 100}},
        {"a single point", {7, 8, 9}, {7, 8, 9}},
    };
    for (const Camera& start : {kAbove, kLevel}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Box box;
            // Two opposite corners define the box. For the single point both are equal, so the box
            // has no extent but is not empty.
            box.Add(c.low);
            box.Add(c.high);
            Camera framed = start;
            ASSERT_TRUE(FrameBox(framed, box, params_));
            // Framing may move the eye along the sight direction and shift the whole camera, but
            // must not turn it; the dot product checks that.
            const Vec sight = (framed.lookAt - framed.position) / Distance(framed);
            const Vec was = (start.lookAt - start.position) / Distance(start);
            EXPECT_NEAR(sight.Dot(was), 1.0f, 1e-5f);
            ExpectNear(framed.up - framed.lookAt, start.up - start.lookAt);
            const auto centre = Project(framed, box.Centre());
            ASSERT_TRUE(centre);
            EXPECT_NEAR(centre->first, 100, 0.05f);
            EXPECT_NEAR(centre->second, 50, 0.05f);
            // Testing c.fits in the loop condition skips the corners of the box that is too deep,
            // whose centre is still checked above.
            for (int i = 0; c.fits && i < 8; ++i) {
                // The three low bits of i choose high or low for x, y and z: i = 5 takes high x,
                // low y and high z.
                const Vec corner((i & 1) ? c.high.X() : c.low.X(), (i & 2) ? c.high.Y() : c.low.Y(),
                                 (i & 4) ? c.high.Z() : c.low.Z());
                EXPECT_TRUE(Project(framed, corner)) << "corner " << i << " is out of the picture";
            }
        }
    }
    Camera camera = kAbove;
    // An empty box has no centre to look at, so the call must fail and leave the eye alone.
    EXPECT_FALSE(FrameBox(camera, Box{}, params_));
    EXPECT_EQ(camera.position, kAbove.position);
}

TEST_F(Projection, SceneBoxTakesChildSystemsInTheViewsCoordinates) {
    geometry::Handle object = 0;
    ASSERT_EQ(AddObject(coorSys_, 1.0f, &object), geometry::kOk);
    geometry::Handle child = 0;
    const Mat shift(MatTransl, 1000, 0, 0);
    ASSERT_EQ(AddCoorSys(coorSys_, shift, -shift, 0, &child), geometry::kOk);
    geometry::Handle inner = 0;
    ASSERT_EQ(AddObject(child, 1.0f, &inner), geometry::kOk);
    geometry::Handle v[3] = {};
    ASSERT_EQ(AddVertex(object, Vec(-5, 2, 3), &v[0]), geometry::kOk);
    ASSERT_EQ(AddVertex(object, Vec(10, -4, 6), &v[1]), geometry::kOk);
    ASSERT_EQ(AddVertex(inner, Vec(1, 1, 1), &v[2]), geometry::kOk);

    // In the parent's coordinates the inner vertex (1, 1, 1) lies at (1001, 1, 1). It supplies the
    // largest x and the smallest z, while the object's two vertices supply the other limits.
    const Box all = SceneBox(coorSys_);
    ASSERT_FALSE(all.Empty());
    EXPECT_EQ(all.Min(), Vec(-5, -4, 1));
    EXPECT_EQ(all.Max(), Vec(1001, 2, 6));
    // Asked for the child itself, the box is in the child's own coordinates, so the shift of 1000
    // does not appear.
    const Box inChild = SceneBox(child);
    EXPECT_EQ(inChild.Min(), Vec(1, 1, 1));
    EXPECT_EQ(inChild.Max(), Vec(1, 1, 1));
    // The filter receives the object and the vertex handle and decides vertex by vertex; keeping
    // one vertex shrinks the box to that point.
    const Box filtered = SceneBox(
        coorSys_, [&](geometry::Handle, geometry::Handle vertex) { return vertex == v[1]; });
    EXPECT_EQ(filtered.Min(), Vec(10, -4, 6));
    EXPECT_EQ(filtered.Max(), Vec(10, -4, 6));
    EXPECT_TRUE(
        SceneBox(coorSys_, [](geometry::Handle, geometry::Handle) { return false; }).Empty());
    // A handle that was never given out yields an empty box rather than an error.
    EXPECT_TRUE(SceneBox(0xdead).Empty());
}

TEST(FlightPace, LevelsDoubleThePaceAndTheCeilingHolds) {
    FlightPace pace;
    EXPECT_FLOAT_EQ(pace.Factor(), 1.0f);
    ASSERT_TRUE(pace.Change(2));
    EXPECT_FLOAT_EQ(pace.Factor(), 2.0f);
    ASSERT_TRUE(pace.Change(-4));
    EXPECT_FLOAT_EQ(pace.Factor(), 0.5f);
    // Asking for more than the range allows still counts as a change as long as the level moves:
    // from -2 it stops at -8. Only the next step down, which moves nothing, returns false.
    EXPECT_TRUE(pace.Change(-100));
    EXPECT_EQ(pace.Level(), FlightPace::kMinLevel);
    EXPECT_FALSE(pace.Change(-1));
    EXPECT_TRUE(pace.Change(100));
    EXPECT_EQ(pace.Level(), FlightPace::kMaxLevel);
    EXPECT_FALSE(pace.Change(1));

    struct Case {
        const char* name;
        // The ceiling here is 15 x 10 x seconds: 7.5 at 0.05 s lets 5 through, 0.15 at 0.001 s
        // cuts 10. Thirty seconds count as 0.1 s, which gives a ceiling of 15.
        float speed, seconds, want;  // front clip depth 10, level 0
    };
    const Case cases[] = {
        {"slow frames keep the accelerating speed", 5, 0.05f, 5},
        {"fast frames meet the ceiling", 10, 0.001f, 0.15f},
        {"a stall counts as a tenth of a second", 10, 30, 10},
        {"a stalled full speed is capped", 100, 30, 15},
        {"a clock running back moves nothing", 10, -1, 0},
    };
    const FlightPace normal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(normal.Distance(c.speed, 10, c.seconds), c.want, 1e-5f);
    }
    // A second of frames as fast as they come covers at most the ceiling.
    float covered = 0;
    float speed = 0;
    for (int i = 0; i < 1000; ++i) {
        // The speed grows to 10 in six frames, yet each frame is cut to 0.15 from the first one
        // on, so a thousand frames cover about 150, the ceiling for one second.
        speed = std::min(speed + 10.0f / 6, 10.0f);
        covered += normal.Distance(speed, 10, 0.001f);
    }
    EXPECT_LE(covered, FlightPace::kFrontClipsPerSecond * 10 + 1e-2f);

    Camera camera = kLevel;
    ASSERT_TRUE(MoveForward(camera, 25));
    EXPECT_EQ(camera.position, Vec(0, 0, -375));
    EXPECT_EQ(camera.lookAt, Vec(0, 0, 25));
    EXPECT_EQ(camera.up, Vec(0, 100, 25));
    Camera still{{1, 1, 1}, {1, 1, 1}, {1, 2, 1}};
    EXPECT_FALSE(MoveForward(still, 1));
}

TEST(Marker, ItsArmsNeverCancelEachOtherInExclusiveOr) {
    for (const int scale : {1, 2, 0}) {  // 0, no ratio at all, draws as 1
        SCOPED_TRACE(scale);
        // Mirrors the treatment of scale 0 as 1, so that the wanted counts below fit all three
        // cases.
        const int size = std::max(scale, 1);
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        platform::ImageDc dc(image);
        dc.SelectPen(platform::SolidPen(platform::Rgb(200, 0, 200)));
        dc.SetDrawMode(platform::DrawMode::kXor);
        // Drawn twice in all: once to count the lit pixels, once more to see that exclusive-or
        // takes them away again.
        const auto draw = [&] {
            for (const platform::Rect& arm : MarkerSegments({20, 20}, scale)) {
                dc.MoveTo({arm.left, arm.top});
                dc.LineTo({arm.right, arm.bottom});
            }
        };
        draw();
        int lit = 0;
        int left = 40, right = -1, top = 40, bottom = -1;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (image.pixel(x, y) == qRgb(0, 0, 0)) continue;
                ++lit;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        // Four diagonal arms of 5 pixels each at scale 1 make 20, and 40 at scale 2. A pixel hit
        // twice would go black again and lower the count.
        EXPECT_EQ(lit, 4 * size * (kMarkerReach - kMarkerGap)) << "an arm pixel was drawn twice";
        EXPECT_EQ(image.pixel(20, 20), qRgb(0, 0, 0)) << "the centre stays free for the leader";
        // Around the centre, one pixel short where LineTo leaves the ends out.
        EXPECT_EQ(left + right, 40);
        EXPECT_EQ(top + bottom, 40);
        // At scale 1 the cross runs from 14 to 26, a difference of 12, because the outermost pixel
        // lies 6 from the centre rather than 7.
        EXPECT_EQ(right - left, 2 * (size * kMarkerReach - 1));
        draw();
        int leftOver = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) leftOver += image.pixel(x, y) != qRgb(0, 0, 0);
        }
        EXPECT_EQ(leftOver, 0) << "drawing it again does not remove it";
    }
}

}  // namespace
}  // namespace editor
