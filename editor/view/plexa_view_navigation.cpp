// The navigation of common 3D editors in every mode, beside the modes' own:
// the wheel zooms (in flight with the right button held it sets the pace),
// a middle-button drag orbits and with Shift pans, Home frames the scene and
// Frame Selection the selected items, and orbits may turn about the
// selection's centre.
#include "view/plexa_view.h"

#include "app/editor_strings.h"
#include "document/plexa_doc.h"
#include "view/scene_bounds.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace editor {

namespace {

constexpr std::uint32_t kStrNothingToFrame = 3010;
constexpr std::uint32_t kStrCannotFrame = 3011;
constexpr std::uint32_t kStrFlightPace = 3012;
constexpr std::uint32_t kStrFlightPaceLimit = 3013;
bool SameCamera(const Camera& a, const Camera& b) {
    return a.position == b.position && a.lookAt == b.lookAt && a.up == b.up;
}

}  // namespace

// Qt gives the position in logical pixels, while the camera works in device pixels. At a ratio of
// 2 a pointer at 60.5 becomes 121, so the half survives because the rounding comes after the
// multiplication.
platform::Point CPlexaView::DevicePoint(const QMouseEvent* event) const {
    const QPointF at = event->position() * devicePixelRatioF();
    return {static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))};
}

// True means the id was handled here, even if framing failed and left just a status text; false
// leaves the id to the caller.
bool CPlexaView::NavigationCommand(CommandId id) {
    switch (id) {
        case kIdFrameAll: FitCamera(SceneBox(coorSys_)); return true;
        case kIdFrameSelection:
            FitCamera(SceneBox(coorSys_, SelectedVertices(document_.Chains())));
            return true;
        case kIdOrbitSelection:
            orbitSelection_ = !orbitSelection_;
            UpdateCommandStates();
            return true;
        default: return false;
    }
}

// Framing starts from the current history entry, copied into live, and PushCamera is reached only
// when FrameBox succeeds, so a failed attempt adds no history entry.
void CPlexaView::FitCamera(const Box& box) {
    EnsureCamera(false);
    camera_.live = camera_.Current();
    if (!FrameBox(camera_.live, box, camera_.Params())) {
        document_.ShowStatus(EditorQString(box.Empty() ? kStrNothingToFrame : kStrCannotFrame));
        return;
    }
    PushCamera();
}

// Gives no centre when the option is off or the selection has no extent; OrbitLive then falls back
// to the plain orbit.
std::optional<Vec> CPlexaView::SelectionCentre() const {
    if (!orbitSelection_) return std::nullopt;
    const Box box = SceneBox(coorSys_, SelectedVertices(document_.Chains()));
    if (box.Empty()) return std::nullopt;
    return box.Centre();
}

void CPlexaView::OrbitLive(int dx, int dy, bool rightButton) {
    // A right-button orbit ignores the pivot, and when OrbitAbout returns false the same motion
    // goes to Orbit instead.
    if (pivot_ && !rightButton && OrbitAbout(camera_.live, *pivot_, dx, dy)) return;
    Orbit(camera_.live, dx, dy, rightButton);
}

void CPlexaView::wheelEvent(QWheelEvent* event) {
    // Accepted before the early returns, so a turn ignored here does not travel on to the parent
    // widget.
    event->accept();
    const int delta = event->angleDelta().y();
    // A purely horizontal turn has a delta of 0. During a drag live belongs to that drag, and a
    // zoom would overwrite it.
    if (delta == 0 || captured_ != 0 || middleDrag_) return;
    if (mode_ == tool::ModeFlight && rightButton_ != 0) {
        // One step per event, whatever the size of the delta; the zoom below scales with it
        // instead.
        ChangeFlightPace(delta > 0 ? 1 : -1);
        return;
    }
    const Camera before = camera_.Current();
    camera_.live = before;
    if (!WheelZoom(camera_.live, static_cast<float>(delta) / kWheelNotch)) return;
    // Zooming on with the wheel, with no other camera change between, stays
    // in one history entry, so one Back undoes it.
    const bool goesOn = wheelTurn_ && wheelTurn_->index == camera_.Index() &&
                        SameCamera(wheelTurn_->camera, before);
    if (goesOn) {
        camera_.Store();
        EnsureCamera(true);
        AfterCameraChange();
    } else {
        PushCamera();
    }
    // Noted after both branches, so it names the entry just written. A first turn at entry 0
    // pushes entry 1; the next finds index 1 with the same camera and overwrites entry 1.
    wheelTurn_ = WheelTurn{camera_.Index(), camera_.live};
}

void CPlexaView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_PageUp: ChangeFlightPace(1); return;
        case Qt::Key_Minus:
        case Qt::Key_PageDown: ChangeFlightPace(-1); return;
        // The base class ignores keys it has no use for, which lets them reach the parent.
        default: QWidget::keyPressEvent(event);
    }
}

// The factor is shown in either case; at the limit, where Change returns false, only the wording
// differs.
void CPlexaView::ChangeFlightPace(int steps) {
    const bool changed = flightPace_.Change(steps);
    const std::string pace =
        QString::number(static_cast<double>(flightPace_.Factor()), 'g', 3).toStdString();
    const std::string text =
        FormatString(EditorString(changed ? kStrFlightPace : kStrFlightPaceLimit), pace);
    document_.ShowStatus(QString::fromStdString(text));
}

// Moves by the time since the last step, so the pace does not hang on how often this is called.
// The clock restarts before the move, which makes the next interval begin here.
void CPlexaView::FlightStepNow() {
    const float frontClip = camera_.Params().frontClip;
    const float seconds = flightClock_.isValid()
                              ? static_cast<float>(flightClock_.nsecsElapsed()) * 1e-9f
                              : FlightPace::kLongestStep;
    flightClock_.start();
    // Speed rises by a sixth of the front clip depth per step up to that depth: with 60 it goes
    // 10, 20, 30 and stops at 60. It is kept only if the move succeeds.
    const float grown = std::min(flightSpeed_ + frontClip / 6, frontClip);
    if (MoveForward(camera_.live, flightPace_.Distance(grown, frontClip, seconds))) {
        flightSpeed_ = grown;
    }
}

bool CPlexaView::MiddleButtonDown(const QMouseEvent* event) {
    if (event->button() != Qt::MiddleButton) return false;
    // A left-button drag owns the camera until it ends.
    if (captured_ != 0 || middleDrag_) return true;
    middleDrag_ = true;
    // Shift is read at the press alone, so pressing or releasing it later does not turn a pan into
    // an orbit. The pivot is likewise fixed for the whole drag.
    middlePans_ = (event->modifiers() & Qt::ShiftModifier) != 0;
    middleLast_ = DevicePoint(event);
    camera_.live = camera_.Current();
    pivot_ = middlePans_ ? std::nullopt : SelectionCentre();
    setCursor(middlePans_ ? Qt::SizeAllCursor : Qt::ClosedHandCursor);
    return true;
}

bool CPlexaView::MiddleButtonMove(const QMouseEvent* event) {
    if (!middleDrag_) return false;
    const platform::Point at = DevicePoint(event);
    const int dx = at.x - middleLast_.x;
    const int dy = at.y - middleLast_.y;
    middleLast_ = at;
    if (dx == 0 && dy == 0) return true;
    if (middlePans_) {
        Pan(camera_.live, dx, dy, camera_.Params());
    } else {
        OrbitLive(dx, dy, false);
    }
    // Each step overwrites the current history entry; the release then pushes one entry for the
    // whole drag.
    camera_.Store();
    // Edit Mode skips a set-up for the same history entry; this one changed.
    EnsureCamera(true);
    AfterCameraChange();
    return true;
}

bool CPlexaView::MiddleButtonUp(const QMouseEvent* event) {
    if (event->button() != Qt::MiddleButton) return false;
    // The release of a press that was swallowed during a left-button drag is consumed too, without
    // touching the camera.
    if (!middleDrag_) return true;
    middleDrag_ = false;
    // A pivot left behind would make a later orbit turn about this drag's centre.
    pivot_.reset();
    unsetCursor();
    PushCamera();
    return true;
}

}  // namespace editor
