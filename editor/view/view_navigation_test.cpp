/*
 * Drives a shown view with synthetic mouse, wheel and key events and with commands, then reads the
 * result from its camera, its history index, its painted pixels and the status bar texts. The
 * fixture supplies one box at known coordinates, so most expected values follow from the box's
 * corners and the 200 x 100 window, whose middle is (100, 50). Seen() turns a scene point into
 * window pixels, which lets a test say where a point should land after a motion. The last test
 * needs no view and checks the wait cursor alone.
 */
#include "palettes/control_bar.h"
#include "test_plugins/box_scene.h"
#include "testing/scene_fixture.h"
#include "testing/shown_view.h"
#include "view/busy_cursor.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace editor {
namespace {

// Entry i here is the mode that command i of kModeCommands switches to, so the two arrays must
// keep the same order.
constexpr std::uint32_t kModes[] = {tool::ModeEdit, tool::ModeView, tool::ModeSelect,
                                    tool::ModeFlight};
constexpr CommandId kModeCommands[] = {kIdEditMode, kIdViewMode, kIdSelectionMode, kIdFlightMode};

// The length of the line of sight, which zooming scales and orbiting keeps.
float Distance(const Camera& c) { return (c.lookAt - c.position).Len(); }

// One shown 200 x 100 view of a document whose "start" object holds a box
// of side 40 left of the initial look-at point (50, 50, 50), in sight.
class Navigation : public SceneFixture {
   protected:
    // The base set-up comes first because the document it provides is needed for the box and the
    // view.
    void SetUp() override {
        SceneFixture::SetUp();
        start_ = doc_->ObjectHandle("start");
        ASSERT_TRUE(AddBox(start_, {0, 30, 30}, {40, 70, 70}));
        view_ = ShowView(*doc_);
        view_->Activate();
    }
    // The view was made from the document, so it goes before the base class tears its own state
    // down.
    void TearDown() override {
        view_.reset();
        SceneFixture::TearDown();
    }
    void Button(QEvent::Type type, Qt::MouseButton button, int x, int y, Qt::MouseButtons held,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(*view_, type, button, QPointF(x, y), held, modifiers);
    }
    // Presses at the window's middle, moves halfway, then all the way, and releases there. Two
    // moves show that successive steps add up: MiddleDrag(20, 6) passes (110, 53) and ends at
    // (120, 56).
    void MiddleDrag(int dx, int dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Button(QEvent::MouseButtonPress, Qt::MiddleButton, 100, 50, Qt::MiddleButton, modifiers);
        Button(QEvent::MouseMove, Qt::NoButton, 100 + dx / 2, 50 + dy / 2, Qt::MiddleButton,
               modifiers);
        Button(QEvent::MouseMove, Qt::NoButton, 100 + dx, 50 + dy, Qt::MiddleButton, modifiers);
        Button(QEvent::MouseButtonRelease, Qt::MiddleButton, 100 + dx, 50 + dy, Qt::NoButton,
               modifiers);
    }
    // `delta` is the vertical angle in Qt's units, 120 for one notch of a common wheel; the pixel
    // delta stays null.
    void Wheel(int delta, Qt::MouseButtons held = Qt::NoButton) {
        QWheelEvent event(QPointF(100, 50), view_->mapToGlobal(QPointF(100, 50)), QPoint(),
                          QPoint(0, delta), held, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_.get(), &event);
    }
    // Where the engine sees `p` for the view's current camera.
    std::pair<float, float> Seen(const Vec& p) {
        // Get3DPoint takes no camera argument and projects with the one the engine holds, so the
        // view's camera must be there first.
        view_->EnsureCamera(true);
        float x = -1, y = -1;
        EXPECT_EQ(Get3DPoint(view_->CoorSys(), p, &x, &y), geometry::kOk);
        return {x, y};
    }
    const Camera& Current() { return view_->CameraState().Current(); }

    geometry::Handle start_ = 0;
    std::unique_ptr<CPlexaView> view_;
};

TEST_F(Navigation, TheWheelZoomsInEveryMode) {
    // One view serves all four passes, so each pass starts from the camera the last one left and
    // compares with values read afresh.
    for (std::size_t i = 0; i < std::size(kModes); ++i) {
        SCOPED_TRACE(kModes[i]);
        view_->OnCommand(kModeCommands[i]);
        ASSERT_EQ(view_->MouseMode(), kModes[i]);
        view_->OnCommand(kIdRender);  // a new history entry ends the last mode's zooming
        const Camera before = Current();
        const std::uint16_t index = view_->CameraState().Index();
        const QImage picture = view_->Surface().copy();
        Wheel(120);
        // One notch forward shortens the distance to 0.8 of what it was: 100 would become 80.
        EXPECT_NEAR(Distance(Current()), Distance(before) * 0.8f, 1e-3f);
        EXPECT_EQ(Current().lookAt, before.lookAt);
        EXPECT_EQ(view_->CameraState().Index(), (index + 1) % ViewCamera::kHistorySize);
        EXPECT_NE(view_->Surface(), picture);
        // Zooming on goes on in the same history entry.
        Wheel(-240);
        // Two notches back from there divide by 0.8 twice, so the total is 0.8 / 0.64 = 1 / 0.8,
        // or 125 for a start of 100.
        EXPECT_NEAR(Distance(Current()), Distance(before) / 0.8f, 1e-3f);
        EXPECT_EQ(view_->CameraState().Index(), (index + 1) % ViewCamera::kHistorySize);
        // A single step back undoes both wheel turns, since they shared one entry.
        view_->OnCommand(kIdcCameraBack);
        EXPECT_EQ(view_->CameraState().Index(), index);
        EXPECT_EQ(Current().position, before.position);
        // After another camera change the wheel starts a new entry.
        Wheel(120);
        EXPECT_EQ(view_->CameraState().Index(), (index + 1) % ViewCamera::kHistorySize);
    }
}

TEST_F(Navigation, MiddleDragOrbitsAndShiftPansInEveryModeWithoutMovingTheCursor) {
    for (std::size_t i = 0; i < std::size(kModes); ++i) {
        SCOPED_TRACE(kModes[i]);
        view_->OnCommand(kModeCommands[i]);
        const Vec cursor = view_->Cursor();

        const Camera before = Current();
        const QImage picture = view_->Surface().copy();
        MiddleDrag(20, 6);
        EXPECT_EQ(Current().lookAt, before.lookAt);
        EXPECT_NEAR(Distance(Current()), Distance(before), 1e-2f);
        // The unchanged look-at point and distance would also hold for a camera that never moved,
        // so the position has to be checked too.
        EXPECT_GT((Current().position - before.position).Len(), 10.0f);
        EXPECT_NE(view_->Surface(), picture);

        // Panning carries the look-at point along with the pointer.
        const Camera orbited = Current();
        MiddleDrag(30, -10, Qt::ShiftModifier);
        // The look-at point starts at the middle (100, 50), so a drag by (30, -10) must leave it
        // at (130, 40).
        const auto [x, y] = Seen(orbited.lookAt);
        EXPECT_NEAR(x, 130, 0.1f);
        EXPECT_NEAR(y, 40, 0.1f);
        // A pan shifts both ends of the line of sight equally, so its direction and length stay.
        EXPECT_LT(
            ((Current().lookAt - Current().position) - (orbited.lookAt - orbited.position)).Len(),
            1e-2f);
        EXPECT_EQ(view_->Cursor(), cursor);
    }
}

TEST_F(Navigation, FrameAllTakesTheSceneAndFrameSelectionTheSelectedItems) {
    // A second box far out of sight.
    ASSERT_TRUE(AddBox(start_, {900, 0, 0}, {1000, 100, 100}));
    view_->OnCommand(kIdFrameAll);
    // Together the boxes span 0 to 1000 in x and 0 to 100 in y and z, which puts the centre at
    // (500, 50, 50).
    EXPECT_LT((Current().lookAt - Vec(500, 50, 50)).Len(), 1e-2f);
    for (const Vec corner : {Vec(0, 30, 30), Vec(1000, 100, 100), Vec(1000, 0, 0)}) {
        const auto [x, y] = Seen(corner);
        EXPECT_TRUE(x >= 0 && x <= 200 && y >= 0 && y <= 100);
    }

    // Back to the first camera, which sees only the near box; select all
    // it sees.
    view_->OnCommand(kIdcCameraBack);
    view_->OnCommand(kIdRender);
    doc_->SelectItems(QRect(0, 0, 200, 100), 0, false);
    view_->OnCommand(kIdFrameSelection);
    // Only the near box counts now: the middle of (0, 30, 30) and (40, 70, 70) is (20, 50, 50).
    EXPECT_LT((Current().lookAt - Vec(20, 50, 50)).Len(), 1e-2f);
    const auto [x, y] = Seen({20, 50, 50});
    EXPECT_NEAR(x, 100, 0.1f);
    EXPECT_NEAR(y, 50, 0.1f);

    // Nothing selected: the camera stays and the status bar says why.
    doc_->SelectItems(QRect(0, 0, 200, 100), 0, true);
    const std::uint16_t index = view_->CameraState().Index();
    view_->OnCommand(kIdFrameSelection);
    // An unchanged index shows that the refused command added no history entry.
    EXPECT_EQ(view_->CameraState().Index(), index);
    ASSERT_FALSE(status_.empty());
    EXPECT_EQ(status_.back(), "There is nothing to frame");
}

TEST_F(Navigation, OrbitsTurnAboutTheSelectionsCentreWhenAsked) {
    doc_->SelectItems(QRect(0, 0, 200, 100), 0, false);
    const Vec centre(20, 50, 50);
    const auto before = Seen(centre);
    // The selection's centre lies 30 units from the look-at point. Turning about one moves the
    // other in the window, which is how the test tells the two pivots apart.
    ASSERT_GT(std::abs(before.first - 100), 10) << "the centre must be off the line of sight";

    // Off: the View Mode drag circles the look-at point, so the box moves.
    view_->OnCommand(kIdViewMode);
    Button(QEvent::MouseButtonPress, Qt::LeftButton, 100, 50, Qt::LeftButton);
    Button(QEvent::MouseMove, Qt::NoButton, 140, 55, Qt::LeftButton);
    Button(QEvent::MouseButtonRelease, Qt::LeftButton, 140, 55, Qt::NoButton);
    const auto plain = Seen(centre);
    EXPECT_GT(std::abs(plain.first - before.first), 5);

    // Stepping back undoes the plain drag before the option is switched on; it then stays on for
    // both passes below.
    view_->OnCommand(kIdcCameraBack);
    view_->OnCommand(kIdOrbitSelection);
    for (const bool middle : {false, true}) {
        SCOPED_TRACE(middle ? "middle button" : "View Mode");
        // Taken in each pass, because the second drag starts from the camera the first one left.
        const auto start = Seen(centre);
        if (middle) {
            MiddleDrag(40, 5);
        } else {
            Button(QEvent::MouseButtonPress, Qt::LeftButton, 100, 50, Qt::LeftButton);
            Button(QEvent::MouseMove, Qt::NoButton, 140, 55, Qt::LeftButton);
            Button(QEvent::MouseButtonRelease, Qt::LeftButton, 140, 55, Qt::NoButton);
        }
        const auto after = Seen(centre);
        // The pivot of a turn keeps its place in the window, so the selection's centre must not
        // shift by more than rounding.
        EXPECT_NEAR(after.first, start.first, 0.1f);
        EXPECT_NEAR(after.second, start.second, 0.1f);
    }
}

TEST_F(Navigation, TheCursorMarkerShowsAtTheCursorAndLeavesWithIt) {
    view_->OnCommand(kIdOverlay);  // off: a black background around the marker
    ASSERT_EQ(view_->Overlay(), 0);
    const Vec out(100, 50, 50);  // right of the box, on black
    view_->PlaceCursor(out);
    const auto [x, y] = Seen(out);
    const int cx = static_cast<int>(std::lround(x));
    const int cy = static_cast<int>(std::lround(y));
    // The probes below reach 5 pixels from the marker's centre, so a margin of 10 keeps them
    // inside the picture.
    ASSERT_TRUE(cx > 10 && cx < 190 && cy > 10 && cy < 90) << cx << "," << cy;
    const QRgb magenta = qRgb(200, 0, 200);
    // The offsets lie on both diagonals through the centre, on either side of it.
    for (const auto& [ox, oy] : {std::pair{3, 3}, {-3, -3}, {4, -4}, {-5, 5}}) {
        EXPECT_EQ(view_->Surface().pixel(cx + ox, cy + oy), magenta) << ox << "," << oy;
    }
    view_->PlaceCursor(Vec(50, 50, 50));
    // The old place must be black again, so moving the cursor has to repaint what the marker
    // covered.
    EXPECT_EQ(view_->Surface().pixel(cx + 3, cy + 3), qRgb(0, 0, 0));
}

TEST_F(Navigation, FlightPaceFollowsTheWheelWhileFlyingAndTheKeys) {
    view_->OnCommand(kIdFlightMode);
    const std::uint16_t index = view_->CameraState().Index();
    // The right button stays down during the wheel turn, which makes the wheel set the pace
    // instead of zooming.
    Button(QEvent::MouseButtonPress, Qt::RightButton, 100, 50, Qt::RightButton);
    Wheel(120, Qt::RightButton);
    Button(QEvent::MouseButtonRelease, Qt::RightButton, 100, 50, Qt::NoButton);
    EXPECT_EQ(view_->CameraState().Index(), index) << "a wheel in flight is no zoom";
    ASSERT_FALSE(status_.empty());
    EXPECT_EQ(status_.back(), "Flight speed: 1.41 times the usual");
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
    // Twenty presses go past the lower limit of 1/16, so the last message must report the limit
    // and not a new pace.
    for (int i = 0; i < 20; ++i) QApplication::sendEvent(view_.get(), &minus);
    EXPECT_EQ(status_.back(), "Flight speed stays at 0.0625 times the usual, its limit");
}

TEST(BusyCursorScope, ShowsOnlyAfterALongRenderAndLearnsFromEach) {
    // The override cursor belongs to the whole application, so one left over from elsewhere would
    // spoil the checks below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BusyCursor busy;
    {
        const BusyCursor::Scope first(busy);
        // With no long render recorded yet, the first scope has no reason to expect one.
        EXPECT_FALSE(first.Shown());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    busy.Record(BusyCursor::kMoment * 2);  // a render that took more than a moment
    {
        const BusyCursor::Scope next(busy);
        EXPECT_TRUE(next.Shown());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(busy.Expected()) << "the scope records its own, quick, render";
}

}  // namespace
}  // namespace editor
