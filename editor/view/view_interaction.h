#pragma once

#include "view/view_camera.h"

#include <maths/maths.h>
#include <platform/draw_types.h>

#include <array>
#include <functional>

namespace editor {

// The camera motions of View and Flight Mode and the 3D cursor's motion
// axes, as arithmetic on cameras: the view feeds them pointer motion in
// whole pixels and repaints. Each motion leaves the camera as it was when
// the result would not be finite (a camera on its look-at point has no line
// of sight to turn or fly along).

inline constexpr float kOrbitMinPhi = 0.17453292522222222f;  // 10 degrees from the up direction
inline constexpr float kOrbitMaxPhi = 2.9670597287777776f;   // 170 degrees
inline constexpr float kOrbitMinDistance = 0.5f;
inline constexpr float kOrbitMaxDistance = 50000.0f;

// Circles the look-at point: dx turns about the up direction, dy tilts
// (or, with the right button, moves nearer and farther).
bool Orbit(Camera& camera, int dx, int dy, bool rightButton);
// Turns the line of sight about the position; `sign` is the flight sign.
bool Steer(Camera& camera, int dx, int dy, int sign);
// Moves forwards by the speed, which grows by a sixth of the front clip
// depth per step up to one front clip depth.
bool FlightStep(Camera& camera, float& speed, float frontClip);

// Each a unit coordinate axis with its sign, or zero; at most one of the
// two third axes is non-zero.
struct CursorAxes {
    Vec horizontal;
    Vec vertical;
    Vec thirdForVertical;
    Vec thirdForHorizontal;
};

// Projects a segment for the current camera into window pixels (x0, y0,
// x1, y1); false when no part of it is visible.
using SegmentProjector = std::function<bool(const Vec& from, const Vec& to, float out[4])>;

// The axes whose pictures best match the mouse directions for `camera`,
// skipping locked axes (X, Y, Z); the remaining axis becomes a third axis
// only when none is locked.
CursorAxes ComputeCursorAxes(const Camera& camera, const std::array<bool, 3>& locked,
                             const SegmentProjector& project);
// The cursor's motion for a pointer step, one unit per pixel.
Vec CursorMotion(const CursorAxes& axes, bool useThirdAxis, int dx, int dy);

// Wraps a pointer that left the capture rectangle round to the opposite
// edge; true when it moved.
bool WrapPointer(const platform::Rect& capture, int& x, int& y);
// The selection rectangle from the drag start to the pointer.
platform::Rect DragRectangle(platform::Point start, platform::Point now);

// The visible vertex nearest a pointer position, by squared pixel distance;
// a later vertex wins only when strictly nearer.
class NearestVertex {
   public:
    static constexpr float kFarSquared = 144.0f;  // beyond 12 pixels the user is warned

    NearestVertex(float x, float y) : x_(x), y_(y) {}
    void Offer(float screenX, float screenY, const Vec& position);
    bool Found() const { return found_; }
    bool TooFar() const { return best_ > kFarSquared; }
    const Vec& Position() const { return position_; }

   private:
    float x_;
    float y_;
    float best_ = 1e37f;
    bool found_ = false;
    Vec position_;
};

}  // namespace editor
