#pragma once

#include "view/view_camera.h"

#include <geometry/records.h>
#include <maths/maths.h>
#include <platform/draw_types.h>

#include <array>
#include <optional>

namespace editor {

// The navigation of common 3D editors on top of the view's own motions:
// wheel zoom, panning, orbiting about any point, framing a box, and a
// flight pace with a ceiling. Arithmetic on cameras only; the view feeds
// them pointer motion and repaints. Like the view's own motions, each
// leaves the camera as it was when the result would not be finite.

// One notch of a mouse wheel, in Qt's eighths of a degree.
inline constexpr int kWheelNotch = 120;
// Each notch forwards brings the eye this much nearer its look-at point.
inline constexpr float kWheelZoomStep = 0.8f;

// Moves the eye along its line of sight, `notches` positive towards the
// look-at point, keeping the distance within the orbit's limits; false
// when nothing changed.
bool WheelZoom(Camera& camera, float notches);

// Slides the whole camera in its image plane so that the look-at point
// follows the pointer by (dx, dy) pixels of an image of `params`.
bool Pan(Camera& camera, int dx, int dy, const ViewParamstag& params);

// Orbit's turn and tilt (no distance change) about `pivot` instead of the
// look-at point: eye and look-at point circle the pivot together and the up
// offset stays, so the pivot keeps its place in the picture. With the
// look-at point as pivot the eye goes where Orbit puts it.
bool OrbitAbout(Camera& camera, const Vec& pivot, int dx, int dy);

// An axis-aligned box; empty until the first point is added.
class Box {
   public:
    void Add(const Vec& p);
    bool Empty() const { return empty_; }
    const Vec& Min() const { return min_; }
    const Vec& Max() const { return max_; }
    Vec Centre() const { return (min_ + max_) * 0.5f; }

   private:
    Vec min_;
    Vec max_;
    bool empty_ = true;
};

// The camera that looks at the box's centre from the same direction, with
// the same up offset, near enough that the box's bounding sphere fills the
// narrower view angle of `params` with a margin, and never so near that the
// front clip plane cuts it. False for an empty box or a camera with no line
// of sight.
bool FrameBox(Camera& camera, const Box& box, const ViewParamstag& params);

// The flight speed the user sets, as a level that doubles the pace every two
// steps. The view's flight moves by the accelerating speed of its Flight
// Mode times this factor, but never faster than kFrontClipsPerSecond front
// clip depths a second times the factor, so a held button does not leave the
// scene in a moment however fast the frames come.
class FlightPace {
   public:
    static constexpr int kMinLevel = -8;
    static constexpr int kMaxLevel = 8;
    static constexpr float kFrontClipsPerSecond = 15.0f;
    // A frame slower than this counts as this long, so a stall is no leap.
    static constexpr float kLongestStep = 0.1f;

    int Level() const { return level_; }
    // False at the end of the range.
    bool Change(int steps);
    float Factor() const;
    // The distance of one step: `speed` is the Flight Mode speed after its
    // growth, `seconds` the time since the previous step.
    float Distance(float speed, float frontClip, float seconds) const;

   private:
    int level_ = 0;
};

// Moves eye, look-at point and up point forwards along the line of sight.
bool MoveForward(Camera& camera, float distance);

// The 3D cursor's marker: a small diagonal cross around its window position,
// its four arms apart at the centre so that exclusive-or drawing never cancels
// a pixel of its own; each as (x0, y0, x1, y1), the end left out as LineTo
// leaves it. `scale` is the screen's device pixels per logical pixel, so the
// cross keeps its size on a scaled screen.
inline constexpr int kMarkerGap = 2;
inline constexpr int kMarkerReach = 7;
std::array<platform::Rect, 4> MarkerSegments(platform::Point centre, int scale = 1);

}  // namespace editor
