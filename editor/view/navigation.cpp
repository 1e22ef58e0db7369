/*
 * Moves a camera for zooming, panning, orbiting, framing and flying. The camera is three points,
 * and its up direction is the offset from lookAt to up, so a move that shifts lookAt has to carry
 * up along. The camera functions work out the new position first and store it only when it is
 * finite; on false the caller's camera is unchanged. Box gathers the extent that FrameBox fits,
 * and FlightPace yields a distance of the kind MoveForward takes.
 */
#include "view/navigation.h"

#include "view/view_interaction.h"

#include <maths/angles.h>

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

constexpr auto kDegree = static_cast<float>(maths::kDegreesToRadians);
// The framed bounding sphere fills this share of the narrower view angle.
constexpr float kFrameFill = 0.85f;

bool Finite(const Vec& v) {
    return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z());
}

bool Finite(const Camera& c) { return Finite(c.position) && Finite(c.lookAt) && Finite(c.up); }

// Rodrigues' rotation of v about the unit axis a by `angle` radians.
Vec Rotated(const Vec& v, const Vec& a, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return v * c + a.Cross(v) * s + a * (a.Dot(v) * (1 - c));
}

// The camera's unit right and up directions in its image plane; false when
// the line of sight is zero or runs along the up offset.
bool ImageAxes(const Camera& camera, Vec& right, Vec& up) {
    // The order of the cross products sets the signs: looking along -z with up along +y, right
    // comes out as +x and up as +y.
    const Vec sight = camera.lookAt - camera.position;
    const Vec offset = camera.up - camera.lookAt;
    const Vec r = sight.Cross(offset);
    const float length = r.Len();
    // Written as a negated comparison so that NaN is refused too.
    if (!(length > 0) || !std::isfinite(length)) return false;
    right = r / length;
    const Vec u = right.Cross(sight);
    up = u / u.Len();
    return Finite(up);
}

}  // namespace

// Moves only the eye, along the line of sight, so the look-at point and the up offset stay. Each
// notch multiplies the distance by kWheelZoomStep. At a distance limit a further notch changes
// nothing and gives false.
bool WheelZoom(Camera& camera, float notches) {
    const Vec sight = camera.lookAt - camera.position;
    const float distance = sight.Len();
    if (!(distance > 0) || !std::isfinite(notches)) return false;
    const float wanted = distance * std::pow(kWheelZoomStep, notches);
    const float next = std::clamp(wanted, kOrbitMinDistance, kOrbitMaxDistance);
    if (!std::isfinite(next) || next == distance) return false;
    const Vec position = camera.lookAt - sight * (next / distance);
    if (!Finite(position)) return false;
    camera.position = position;
    return true;
}

bool Pan(Camera& camera, int dx, int dy, const ViewParamstag& params) {
    if (params.width == 0) return false;
    Vec right, up;
    if (!ImageAxes(camera, right, up)) return false;
    const float distance = (camera.lookAt - camera.position).Len();
    // World units per pixel at the look-at point's distance: with distance 10, a 90 degree angle
    // and 200 pixels, 2 * 10 * 1 / 200 = 0.1, so a drag of 20 pixels to the right shifts the
    // camera 2 units left.
    const float perPixel =
        2 * distance * std::tan(params.hAngle * 0.5f * kDegree) / static_cast<float>(params.width);
    // The scene follows the pointer, so the camera moves against it.
    const Vec shift = (right * static_cast<float>(-dx) + up * static_cast<float>(dy)) * perPixel;
    const Camera moved{camera.position + shift, camera.lookAt + shift, camera.up + shift};
    if (!Finite(moved)) return false;
    camera = moved;
    return true;
}

// One unit of dx or dy is one degree. The whole camera turns about the pivot, which need not be
// the look-at point.
bool OrbitAbout(Camera& camera, const Vec& pivot, int dx, int dy) {
    const Vec offset = camera.up - camera.lookAt;
    const float offsetLength = offset.Len();
    if (!(offsetLength > 0)) return false;
    const Vec axis = offset / offsetLength;
    Vec right, up;
    if (!ImageAxes(camera, right, up)) return false;
    // The tilt keeps Orbit's limits on the angle between the up direction
    // and the line from the look-at point back to the eye.
    const Vec back = camera.position - camera.lookAt;
    // Rounding can push the cosine just past 1, where acos would give NaN.
    const float phi = std::acos(std::clamp(back.Dot(axis) / back.Len(), -1.0f, 1.0f));
    // The limit is applied to the resulting angle, and the tilt is what remains of the step. An
    // angle already outside the limits is brought back inside even when dy is 0.
    const float tilt =
        std::clamp(phi + static_cast<float>(dy) * kDegree, kOrbitMinPhi, kOrbitMaxPhi) - phi;
    const float turn = static_cast<float>(dx) * kDegree;
    const auto move = [&](const Vec& p) {
        // Tilt comes first: right was taken from the camera before the turn, and turning about the
        // up axis afterwards leaves the tilted angle as it is.
        const Vec tilted = Rotated(p - pivot, right, tilt);
        return pivot + Rotated(tilted, axis, turn);
    };
    Camera turned;
    turned.position = move(camera.position);
    turned.lookAt = move(camera.lookAt);
    // The offset is carried over unrotated, so repeated drags keep turning about the same axis.
    turned.up = turned.lookAt + offset;
    if (!Finite(turned)) return false;
    camera = turned;
    return true;
}

void Box::Add(const Vec& p) {
    // The first point sets both corners, so the box never stretches to the corners' initial
    // values.
    if (empty_) {
        min_ = max_ = p;
        empty_ = false;
        return;
    }
    min_ = Vec(std::min(min_.X(), p.X()), std::min(min_.Y(), p.Y()), std::min(min_.Z(), p.Z()));
    max_ = Vec(std::max(max_.X(), p.X()), std::max(max_.Y(), p.Y()), std::max(max_.Z(), p.Z()));
}

bool FrameBox(Camera& camera, const Box& box, const ViewParamstag& params) {
    if (box.Empty()) return false;
    const Vec sight = camera.lookAt - camera.position;
    const float length = sight.Len();
    if (!(length > 0)) return false;
    // A single point still gets a picture around it: a front clip depth.
    const float radius = std::max((box.Max() - box.Min()).Len() * 0.5f, params.frontClip);
    const float narrower = std::min(params.hAngle, params.vAngle) * 0.5f * kDegree * kFrameFill;
    // A sphere touches the sides of a cone at radius / sin(half angle): at 30 degrees that is
    // twice the radius. The clamp keeps the divisor away from zero.
    const float fitted = radius / std::sin(std::clamp(narrower, 0.01f, 1.5f));
    // A box deeper than the clip depths allow keeps at least its centre in
    // the picture.
    const float farthest =
        std::max(params.backClip - radius, (params.frontClip + params.backClip) * 0.5f);
    // Later limits win over earlier ones: the near side clears the front clip, then farthest
    // applies, then the orbit range. With clips 1 and 100 and radius 80, clearing the front asks
    // for 81, but farthest is max(20, 50.5), so 50.5 is used.
    const float distance =
        std::clamp(std::min(std::max(fitted, params.frontClip + radius), farthest),
                   kOrbitMinDistance, kOrbitMaxDistance);
    const Vec centre = box.Centre();
    Camera framed;
    framed.lookAt = centre;
    framed.position = centre - sight * (distance / length);
    framed.up = centre + (camera.up - camera.lookAt);
    if (!Finite(framed)) return false;
    camera = framed;
    return true;
}

// False when the level is already at the limit in that direction, or steps is 0.
bool FlightPace::Change(int steps) {
    const int next = std::clamp(level_ + steps, kMinLevel, kMaxLevel);
    if (next == level_) return false;
    level_ = next;
    return true;
}

// Two levels double the pace: level 2 gives 2, level -2 gives 0.5, level 0 gives 1.
float FlightPace::Factor() const { return std::exp2(static_cast<float>(level_) * 0.5f); }

float FlightPace::Distance(float speed, float frontClip, float seconds) const {
    // A long pause between steps counts as kLongestStep at most, so the camera does not leap; a
    // negative time counts as 0.
    const float elapsed = std::clamp(seconds, 0.0f, kLongestStep);
    // The factor is applied after the cap, so a higher level also raises the greatest distance per
    // step.
    return std::min(speed, kFrontClipsPerSecond * frontClip * elapsed) * Factor();
}

// Shifts all three points alike, which keeps direction and viewing distance; a negative distance
// moves backwards.
bool MoveForward(Camera& camera, float distance) {
    const Vec f = camera.lookAt - camera.position;
    const float length = f.Len();
    if (!(length > 0)) return false;
    const Vec step = f / length * distance;
    const Camera moved{camera.position + step, camera.lookAt + step, camera.up + step};
    if (!Finite(moved)) return false;
    camera = moved;
    return true;
}

// Four diagonal arms around a free middle, opposite arms next to each other. Each rectangle holds
// a line's inner end and then its outer end, so its edges are not sorted: the second arm runs
// towards smaller x and y. A scale below 1 counts as 1.
std::array<platform::Rect, 4> MarkerSegments(platform::Point centre, int scale) {
    const int gap = kMarkerGap * std::max(scale, 1);
    const int reach = kMarkerReach * std::max(scale, 1);
    std::array<platform::Rect, 4> arms;
    const int signs[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (std::size_t i = 0; i < arms.size(); ++i) {
        const int sx = signs[i][0];
        const int sy = signs[i][1];
        arms[i] = {centre.x + sx * gap, centre.y + sy * gap, centre.x + sx * reach,
                   centre.y + sy * reach};
    }
    return arms;
}

}  // namespace editor
