/*
 * Checks the view's arithmetic with plain numbers, without a window or an engine: camera fitting
 * and history, mouse motion, pointer wrapping, page placement, bitmap headers and dialog ranges.
 * Table-driven tests loop over cases and put the case in a trace, so that a failure tells which
 * row broke. Where code needs the engine's projection, the tests pass a small lambda with a known
 * slope, which makes the expected axes computable by hand.
 */
#include "dialogs/camera_setup_dialog.h"
#include "view/drag_pointer.h"
#include "view/image_save.h"
#include "view/print_layout.h"
#include "view/view_camera.h"
#include "view/view_interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace editor {
namespace {

// Angles and clip depths stay zero, so whatever the result holds in them must have come from the
// requested view.
ViewParamstag Sized(std::uint16_t width, std::uint16_t height) {
    ViewParamstag p{};
    p.width = width;
    p.height = height;
    return p;
}

TEST(EffectiveParams, WidensOnlyTheAngleTooNarrowForTheImage) {
    struct Case {
        const char* name;
        std::uint16_t width, height;
        float hAngle, vAngle;
    };
    const Case cases[] = {
        {"wide image widens the horizontal angle", 200, 100, 62.49f, 33.75f},
        {"tall image widens the vertical angle", 100, 200, 45.0f, 79.28f},
        {"4:3 image widens the vertical angle a little", 400, 300, 45.0f, 34.52f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewParamstag p = EffectiveParams(RequestedView{}, Sized(c.width, c.height));
        EXPECT_NEAR(p.hAngle, c.hAngle, 0.01f);
        EXPECT_NEAR(p.vAngle, c.vAngle, 0.01f);
        EXPECT_EQ(p.frontClip, 10.0f);
        EXPECT_EQ(p.backClip, 4000.0f);
        EXPECT_EQ(p.width, c.width);
    }
}

// 101 is rounded down to 100. Widths 1 and 3 round to 0 and must be refused like the zero and
// negative sizes, since the fitting divides by the width.
TEST(ViewCameraResize, RoundsTheWidthDownAndKeepsParametersForUnusableSizes) {
    ViewCamera camera;
    ASSERT_TRUE(camera.Resize(101, 80));
    EXPECT_EQ(camera.Params().width, 100);
    EXPECT_EQ(camera.Params().height, 80);
    const ViewParamstag before = camera.Params();
    for (const auto& [w, h] : {std::pair{0, 0}, {1, 50}, {3, 50}, {-5, 40}, {40, 0}}) {
        SCOPED_TRACE(w);
        EXPECT_FALSE(camera.Resize(w, h));
        // A byte comparison shows that a refused size left every field alone, not just the width
        // and height.
        EXPECT_EQ(std::memcmp(&camera.Params(), &before, sizeof before), 0);
        EXPECT_TRUE(std::isfinite(camera.Params().hAngle));
    }
}

// Pushes 1 to 39 fill the entries of the same number, and the 40th replaces the initial camera in
// entry 0.
TEST(ViewCameraHistory, WrapsAfterFortyPushesAndBackStepsThroughIt) {
    ViewCamera camera;
    camera.Back();  // a new view stays on entry 0
    EXPECT_EQ(camera.Index(), 0);
    EXPECT_EQ(camera.live.position, Vec(150, 150, 300));
    for (int i = 1; i <= 40; ++i) {
        camera.live.position = Vec(static_cast<float>(i), 0, 0);
        camera.Push();
    }
    EXPECT_EQ(camera.Index(), 0);
    EXPECT_TRUE(camera.Wrapped());
    EXPECT_EQ(camera.Current().position, Vec(40, 0, 0));
    // Only because the ring has wrapped does going back from entry 0 lead to entry 39, which holds
    // the camera of push 39.
    camera.Back();
    EXPECT_EQ(camera.Index(), 39);
    EXPECT_EQ(camera.live.position, Vec(39, 0, 0));
    camera.live.position = Vec(7, 7, 7);
    // Storing rewrites the current entry in place and leaves the index at 39.
    camera.Store();
    EXPECT_EQ(camera.Entry(39).position, Vec(7, 7, 7));
}

TEST(ViewCameraZoom, MovesOnlyThePositionWithinItsLimits) {
    ViewCamera camera;
    camera.live = {{0, 0, 100}, {0, 0, 0}, {0, 100, 0}};
    // Zooming reloads the live camera from the current entry, so a camera set by hand has to be
    // stored first.
    camera.Store();
    ASSERT_TRUE(camera.ZoomIn());
    // A third of the way in, by the factor 0.33: 100 - 33 = 67.
    EXPECT_NEAR(camera.Current().position.Z(), 67.0f, 1e-3f);
    EXPECT_EQ(camera.Current().lookAt, Vec(0, 0, 0));
    EXPECT_EQ(camera.Index(), 1);

    camera.live = {{0, 0, 0.5f}, {0, 0, 0}, {0, 100, 0}};
    camera.Store();
    // The distance must be greater than 0.5, so a camera at exactly 0.5 is refused.
    EXPECT_FALSE(camera.ZoomIn());
    EXPECT_EQ(camera.Index(), 1);  // no history entry

    ASSERT_TRUE(camera.ZoomOut());
    // Zooming out adds half the distance: 0.5 + 0.25 = 0.75. At exactly 50000 the next zoom out is
    // refused, which leaves the index at 2.
    EXPECT_NEAR(camera.Current().position.Z(), 0.75f, 1e-6f);
    camera.live = {{0, 0, 50000}, {0, 0, 0}, {0, 100, 0}};
    camera.Store();
    EXPECT_FALSE(camera.ZoomOut());
    EXPECT_EQ(camera.Index(), 2);
}

// The refused camera sits in entry 1. Restoring overwrites that entry and does not step back, so
// entry 0 is still there for the Back at the end.
TEST(ViewCameraSetup, RefusedEntryReturnsToTheCameraTakenLast) {
    ViewCamera camera;
    EXPECT_FALSE(camera.RestoreAccepted());  // nothing taken yet
    const Camera taken = camera.Current();
    camera.Accept();
    camera.live.position = camera.live.lookAt;  // the eye on its target
    camera.Push();
    ASSERT_TRUE(camera.RestoreAccepted());
    EXPECT_EQ(camera.Current().position, taken.position);
    EXPECT_EQ(camera.live.position, taken.position);
    EXPECT_EQ(camera.live.up, taken.up);
    camera.Back();  // the entry before keeps its own camera
    EXPECT_EQ(camera.Current().position, taken.position);
}

// Each of the three flags is turned the wrong way alone, then the history entry and the image size
// change in turn; any one of these must force a new set-up.
TEST(ViewCameraSetup, IsSkippedOnlyInEditModeForTheSameCamera) {
    ViewCamera camera;
    camera.Resize(200, 100);
    EXPECT_TRUE(camera.NeedsSetup(false, true, true));  // never set up
    camera.RecordSetup();
    EXPECT_FALSE(camera.NeedsSetup(false, true, true));
    EXPECT_TRUE(camera.NeedsSetup(true, true, true));
    EXPECT_TRUE(camera.NeedsSetup(false, false, true));
    EXPECT_TRUE(camera.NeedsSetup(false, true, false));
    // The pushed camera equals the one before it, yet the new entry number alone calls for a
    // set-up.
    camera.Push();
    EXPECT_TRUE(camera.NeedsSetup(false, true, true));
    camera.RecordSetup();
    camera.Resize(400, 100);
    EXPECT_TRUE(camera.NeedsSetup(false, true, true));
}

// Drags far past each limit to show that the clamps hold and do not drift: 400 steps of 5 degrees
// would be 2000 degrees of tilt.
TEST(Orbit, KeepsTiltAndDistanceLimits) {
    Camera c{{0, 0, 100}, {0, 0, 0}, {0, 100, 0}};
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(Orbit(c, 0, 5, false));
    const Vec sight = c.position - c.lookAt;
    const float angle = std::acos(sight.Y() / sight.Len());  // from the up direction
    EXPECT_NEAR(angle, kOrbitMaxPhi, 1e-3f);
    EXPECT_NEAR(sight.Len(), 100.0f, 1e-2f);
    // With the right button each step scales the distance by 100 * 0.004 + 1 = 1.4; the -200 steps
    // below scale it by 0.2.
    for (int i = 0; i < 4000; ++i) Orbit(c, 0, 100, true);
    EXPECT_NEAR((c.position - c.lookAt).Len(), kOrbitMaxDistance, 1.0f);
    for (int i = 0; i < 4000; ++i) Orbit(c, 0, -200, true);
    EXPECT_NEAR((c.position - c.lookAt).Len(), kOrbitMinDistance, 1e-3f);
    EXPECT_EQ(c.lookAt, Vec(0, 0, 0));
}

// Eye and look-at point coincide, so there is no direction to turn or fly along. The speed must
// stay 0 too, or a later flight would start faster than it should.
TEST(CameraMotion, ZeroLineOfSightLeavesTheCameraAsItWas) {
    const Camera still{{5, 5, 5}, {5, 5, 5}, {5, 105, 5}};
    Camera c = still;
    float speed = 0;
    EXPECT_FALSE(Steer(c, 10, 10, 1));
    EXPECT_FALSE(FlightStep(c, speed, 10));
    EXPECT_EQ(c.position, still.position);
    EXPECT_EQ(c.lookAt, still.lookAt);
    EXPECT_EQ(speed, 0.0f);
    // The return value is left open here; what counts is that no NaN or infinity reaches the
    // camera.
    Orbit(c, 10, 10, false);
    EXPECT_TRUE(std::isfinite(c.position.X()) && std::isfinite(c.position.Y()));
}

// The step grows by a sixth of the front depth, here 6 / 6 = 1, until it equals the depth, so the
// last two steps are both 6. The look-at and up points move along, keeping their offsets of 10.
TEST(CameraMotion, FlightAcceleratesToTheFrontClipDepth) {
    Camera c{{0, 0, 0}, {0, 0, 10}, {0, 10, 10}};
    float speed = 0;
    const float expected[] = {1, 2, 3, 4, 5, 6, 6};  // front depth 6: +1 per step up to 6
    float z = 0;
    for (const float step : expected) {
        ASSERT_TRUE(FlightStep(c, speed, 6));
        z += step;
        EXPECT_NEAR(c.position.Z(), z, 1e-4f);
        EXPECT_NEAR(c.lookAt.Z() - c.position.Z(), 10, 1e-4f);
        EXPECT_NEAR(c.up.Y() - c.lookAt.Y(), 10, 1e-4f);
    }
}

// 50 pixels at 0.2 degrees each turn the sight by 10 degrees, which moves a look-at point 100 away
// about 17 sideways. The test accepts either side, as it checks only the size of the shift.
TEST(CameraMotion, SteeringTurnsAboutThePosition) {
    Camera c{{0, 0, 0}, {0, 0, 100}, {0, 100, 100}};
    ASSERT_TRUE(Steer(c, 50, 0, 1));
    EXPECT_EQ(c.position, Vec(0, 0, 0));
    EXPECT_NEAR(c.lookAt.Len(), 100, 1e-2f);
    EXPECT_GT(std::fabs(c.lookAt.X()), 1.0f);
}

// Projects as a camera looking down -Z with x right and y down would: X
// goes right, Y up, Z not at all unless `zSlope` gives it a picture.
SegmentProjector Flat(float zx, float zy, bool visible = true) {
    // The slopes are captured by value because the returned lambda outlives this function's
    // parameters.
    return [=](const Vec& a, const Vec& b, float out[4]) {
        if (!visible) return false;
        const auto project = [&](const Vec& v, float* x, float* y) {
            *x = v.X() + zx * v.Z();
            *y = -v.Y() + zy * v.Z();
        };
        project(a, &out[0], &out[1]);
        project(b, &out[2], &out[3]);
        return true;
    };
}

// One unit along X is drawn as (1, 0), along Y as (0, -1) and along Z as (-0.5, 0.7). X is
// therefore the flattest and Y the steepest. With X locked, Z is the flattest left, and it is
// negated because its picture runs left.
TEST(CursorAxes, FollowTheScreenAndHonourLocks) {
    const Camera c{{0, 0, 100}, {0, 0, 0}, {0, 100, 0}};
    struct Case {
        const char* name;
        std::array<bool, 3> locked;
        Vec h, v, thirdV, thirdH;
    };
    // Z's picture goes down and left: (−0.5, 0.7).
    const Case cases[] = {
        {"none locked", {false, false, false}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {}},
        {"X locked", {true, false, false}, {0, 0, -1}, {0, -1, 0}, {}, {}},
        {"all locked", {true, true, true}, {}, {}, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const CursorAxes a = ComputeCursorAxes(c, k.locked, Flat(-0.5f, 0.7f));
        EXPECT_EQ(a.horizontal, k.h);
        EXPECT_EQ(a.vertical, k.v);
        EXPECT_EQ(a.thirdForVertical, k.thirdV);
        EXPECT_EQ(a.thirdForHorizontal, k.thirdH);
    }
    // With all axes locked every entry stays zero, so no mouse motion moves the cursor with or
    // without the third axis.
    const CursorAxes all = ComputeCursorAxes(c, {true, true, true}, Flat(-0.5f, 0.7f));
    EXPECT_EQ(CursorMotion(all, false, 30, -20), Vec(0, 0, 0));
    EXPECT_EQ(CursorMotion(all, true, 30, -20), Vec(0, 0, 0));

    // Only Y free, its picture oblique: both mouse directions move along Y;
    // with the right button the vertical motion no longer does.
    const SegmentProjector oblique = [](const Vec& a, const Vec& b, float out[4]) {
        const auto project = [](const Vec& v, float* x, float* y) {
            *x = v.X() + 0.6f * v.Y();
            *y = -0.8f * v.Y() + 0.3f * v.Z();
        };
        project(a, &out[0], &out[1]);
        project(b, &out[2], &out[3]);
        return true;
    };
    // Y is drawn as (0.6, -0.8) and is the only candidate, so it wins both directions: positive
    // for rightward motion, negated for downward motion because its picture goes up.
    const CursorAxes onlyY = ComputeCursorAxes(c, {true, false, true}, oblique);
    EXPECT_EQ(onlyY.horizontal, Vec(0, 1, 0));
    EXPECT_EQ(onlyY.vertical, Vec(0, -1, 0));
    EXPECT_EQ(CursorMotion(onlyY, true, 0, 5), Vec(0, 0, 0));
}

TEST(CursorAxes, FallBackWhenAProjectionFailsOrTheCameraHasNoSight) {
    const Camera c{{0, 0, 100}, {0, 0, 0}, {0, 100, 0}};
    // The very first projection fails, so nothing was found before it. The free axes X and Z get
    // their fixed entries, and the vertical entry of the locked Y stays zero.
    const CursorAxes a = ComputeCursorAxes(c, {false, true, false}, Flat(0, 0, false));
    EXPECT_EQ(a.horizontal, Vec(1, 0, 0));
    EXPECT_EQ(a.vertical, Vec(0, 0, 0));
    EXPECT_EQ(a.thirdForVertical, Vec(0, 0, 1));
    // X fails after Z was seen: the vertical entry Y would take stays Z's.
    const SegmentProjector blindToX = [](const Vec& from, const Vec& to, float out[4]) {
        return to.X() == from.X() && Flat(-0.5f, 0.7f)(from, to, out);
    };
    const CursorAxes y = ComputeCursorAxes(c, {false, true, false}, blindToX);
    EXPECT_EQ(y.horizontal, Vec(1, 0, 0));
    EXPECT_EQ(y.vertical, Vec(0, 0, 1));
    EXPECT_EQ(y.thirdForVertical, Vec(0, 0, 1));
    // X is projected although it is locked, so its failure still triggers the fallback. The free Y
    // then gets its plain positive axis in place of the -Y found earlier, while the horizontal
    // entry keeps -Z.
    const CursorAxes x = ComputeCursorAxes(c, {true, false, false}, blindToX);
    EXPECT_EQ(x.horizontal, Vec(0, 0, -1));
    EXPECT_EQ(x.vertical, Vec(0, 1, 0));
    const Camera still{{1, 1, 1}, {1, 1, 1}, {1, 2, 1}};
    const CursorAxes b = ComputeCursorAxes(still, {false, false, false}, Flat(-0.5f, 0.7f));
    EXPECT_EQ(b.horizontal, Vec(1, 0, 0));
    EXPECT_EQ(b.vertical, Vec(0, 1, 0));
}

// The right and bottom edges lie outside the rectangle: 99 and 49 are the last positions that stay
// put, and 100 and 50 already wrap to 0.
TEST(WrapPointer, JumpsToTheOppositeEdge) {
    const platform::Rect r{0, 0, 100, 50};
    struct Case {
        int x, y, wantX, wantY;
        bool moved;
    };
    const Case cases[] = {{-1, 10, 99, 10, true},
                          {100, 10, 0, 10, true},
                          {5, -3, 5, 49, true},
                          {5, 50, 5, 0, true},
                          {99, 49, 99, 49, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int x = c.x, y = c.y;
        EXPECT_EQ(WrapPointer(r, x, y), c.moved);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}

// Each step gives a reported position, the motion it must count and the jump it must ask for, if
// any. In the queued case the pointer goes from -30 to -35 after the jump was requested, which
// still counts as -5; the arrival at 199 counts as 0.
TEST(DragPointer, CountsOnlyWhatThePointerDidAcrossAWrap) {
    struct Step {
        platform::Point at;
        platform::Point motion;
        std::optional<platform::Point> wrap;
    };
    struct Case {
        const char* name;
        platform::Point start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"inside the window", {10, 50}, {{{15, 50}, {5, 0}, {}}, {{12, 52}, {-3, 2}, {}}}},
        {"wrap, then the moved pointer reports",
         {10, 50},
         {{{-1, 50}, {-11, 0}, {{199, 50}}}, {{199, 50}, {0, 0}, {}}, {{197, 50}, {-2, 0}, {}}}},
        // The release of a fast drag arrives before the pointer was moved.
        {"events queued before the wrap",
         {10, 50},
         {{{-30, 50}, {-40, 0}, {{199, 50}}},
          {{-35, 50}, {-5, 0}, {}},
          {{-35, 50}, {0, 0}, {}},
          {{199, 50}, {0, 0}, {}},
          {{195, 51}, {-4, 1}, {}}}},
        {"bottom to top", {100, 90}, {{{100, 104}, {0, 14}, {{100, 0}}}, {{100, 107}, {0, 3}, {}}}},
        {"corner", {5, 5}, {{{-2, -3}, {-7, -8}, {{199, 99}}}, {{198, 99}, {-1, 0}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragPointer pointer;
        pointer.Start({0, 0, 200, 100}, c.start);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << s.at.x << "," << s.at.y);
            // The motion is measured up to the reported position, before the jump: from 10 to -1
            // is -11, although the pointer is then sent to 199.
            EXPECT_EQ(pointer.Move(s.at), s.motion);
            EXPECT_EQ(pointer.Wrap(), s.wrap);
        }
    }
}

// Exactly 12 pixels is still near enough, 13 is not. The second vertex at the same distance must
// not replace the first.
TEST(NearestVertex, WarnsBeyondTwelvePixels) {
    for (const auto& [offset, far] : {std::pair{12.0f, false}, {13.0f, true}}) {
        SCOPED_TRACE(offset);
        NearestVertex n(100, 100);
        EXPECT_FALSE(n.Found());
        n.Offer(100 + offset, 100, Vec(1, 2, 3));
        n.Offer(100 + offset, 100, Vec(9, 9, 9));  // a tie keeps the first
        ASSERT_TRUE(n.Found());
        EXPECT_EQ(n.TooFar(), far);
        EXPECT_EQ(n.Position(), Vec(1, 2, 3));
    }
}

TEST(PictureOnPage, FillsOneSideKeepsTheShapeAndCentresAcross) {
    struct Case {
        const char* name;
        QSize picture;
        QRect page;
        QRect want;
    };
    const Case cases[] = {
        {"wide picture on a portrait page", {400, 300}, {0, 0, 4960, 7016}, {0, 0, 4960, 3720}},
        {"tall picture on a landscape page", {100, 200}, {0, 0, 3000, 2000}, {1000, 0, 1000, 2000}},
        {"same shape", {200, 100}, {0, 0, 1000, 500}, {0, 0, 1000, 500}},
        {"page not at the origin", {200, 100}, {50, 80, 600, 600}, {50, 80, 600, 300}},
        {"smaller page than picture", {800, 400}, {0, 0, 200, 200}, {0, 0, 200, 100}},
        {"empty picture", {0, 0}, {0, 0, 1000, 1000}, {}},
        {"empty page", {200, 100}, {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureOnPage(c.picture, c.page), c.want);
    }
}

// A colour takes 4 bytes after the 40-byte header. A used count of 0 stands for the full table of
// the depth: 256 colours at 8 bits, 2 at 1 bit, none at 24 bits.
TEST(ImageFile, HeaderSizesFollowTheColourTable) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::uint32_t used;
        std::uint32_t want;
    };
    const Case cases[] = {{"8 bits, none used", 8, 0, 40 + 1024},
                          {"8 bits, 256 used", 8, 256, 40 + 1024},
                          {"8 bits, 16 used", 8, 16, 40 + 64},
                          {"1 bit, none used", 1, 0, 40 + 8},
                          {"24 bits", 24, 0, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapInfotag image{};
        image.size = 40;
        image.bitCount = c.bits;
        image.clrUsed = c.used;
        EXPECT_EQ(LayoutOf(image).headerAndColours, c.want);
    }
    BitmapInfotag image{};
    image.size = 40;
    image.bitCount = 8;
    image.sizeImage = 40000;
    const ImageFileLayout layout = LayoutOf(image);
    // The pixels start after the file header, image header and colours, 14 + 40 + 1024 = 1078, and
    // 40000 bytes of pixels make 41078.
    EXPECT_EQ(layout.FileSize(), 41078u);
    EXPECT_EQ(layout.PixelOffset(), 1078u);
    const auto header = FileHeaderFor(layout);
    // Both numbers are stored low byte first: 41078 is 0xA076 and 1078 is 0x0436.
    const unsigned char want[14] = {'B', 'M', 0x76, 0xA0, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(header[static_cast<std::size_t>(i)], want[i]) << i;
}

// The field number is the index of the entry to complain about. Equal depths pass, a front depth
// beyond the back one is reported on the front field, and the row with 0 and 60000 expects the
// back depth to be named.
TEST(CameraSetupCheck, RangesAndDepthOrder) {
    struct Case {
        const char* name;
        std::array<QString, 4> fields;
        int badField;  // -1: accepted
    };
    const Case cases[] = {
        {"defaults", {"45", "33.75", "10", "4000"}, -1},
        {"equal depths", {"45", "33.75", "100", "100"}, -1},
        {"front behind back", {"45", "33.75", "200", "100"}, 2},
        {"back depth checked first", {"0", "33.75", "10", "60000"}, 3},
        {"angle above 160", {"45", "161", "10", "4000"}, 1},
        {"not a number", {"wide", "33.75", "10", "4000"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraSetupCheck check = CheckCameraSetup(c.fields);
        EXPECT_EQ(check.values.has_value(), c.badField < 0);
        EXPECT_EQ(check.field, c.badField);
    }
}

}  // namespace
}  // namespace editor
