/*
 * Turns mouse movement into camera and cursor motion, as plain functions that need no window. The
 * camera functions build a new position or camera and write it back only if it is finite, so a
 * failed step leaves the camera as it was. For the cursor, the axes are first matched to the
 * screen directions through a projector supplied by the caller, and mouse distances are then
 * multiplied into the result.
 */
#include "view/view_interaction.h"

#include <maths/angles.h>

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

constexpr auto kDegree = static_cast<float>(maths::kDegreesToRadians);
constexpr float kFlat = 1e37f;  // the ratio of an axis whose picture is horizontal

bool Finite(const Vec& v) {
    return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z());
}

bool Finite(const Camera& c) { return Finite(c.position) && Finite(c.lookAt) && Finite(c.up); }

const Vec kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Replaces only the free axes' entries: an entry a locked axis would take
// keeps what the projections before the failure found.
CursorAxes FallBack(const std::array<bool, 3>& locked, CursorAxes axes) {
    if (!locked[0]) axes.horizontal = kAxes[0];
    if (!locked[1]) axes.vertical = kAxes[1];
    if (!locked[2]) axes.thirdForVertical = kAxes[2];
    return axes;
}

}  // namespace

// Works in polar coordinates about the look-at point, one degree per pixel. The tilt and the
// distance are clamped to the orbit limits, and m and its inverse lead into that system and back.
bool Orbit(Camera& camera, int dx, int dy, bool rightButton) {
    const Mat m(camera.lookAt, camera.up, Vec(0, 0, 0));
    Polar p(camera.position * m);
    float theta = p.Theta() + static_cast<float>(dx) * kDegree;
    float phi = p.Phi();
    float rho = p.Rho();
    if (rightButton) {
        rho = std::clamp((static_cast<float>(dy) * 0.004f + 1) * rho, kOrbitMinDistance,
                         kOrbitMaxDistance);
    } else {
        phi = std::clamp(phi + static_cast<float>(dy) * kDegree, kOrbitMinPhi, kOrbitMaxPhi);
    }
    const Vec position = Vec(Polar(theta, phi, rho)) * -m;
    if (!Finite(position)) return false;
    camera.position = position;
    return true;
}

// Rotates the look-at point in the camera's own system, 0.2 degrees per pixel. The up point is not
// rotated but keeps its offset from the look-at point.
bool Steer(Camera& camera, int dx, int dy, int sign) {
    if (!((camera.lookAt - camera.position).Len() > 0)) return false;
    const Vec u = camera.up - camera.lookAt;
    const Mat m(camera.position, camera.position + u, camera.lookAt);
    const Mat r = Mat(MatZrot, static_cast<float>(sign * dx) * kDegree * 0.2f, 1, 1) *
                  Mat(MatXrot, static_cast<float>(-dy) * kDegree * 0.2f, 1, 1);
    Camera turned = camera;
    turned.lookAt = camera.lookAt * m * r * -m;
    turned.up = turned.lookAt + u;
    if (!Finite(turned)) return false;
    camera = turned;
    return true;
}

bool FlightStep(Camera& camera, float& speed, float frontClip) {
    const Vec f = camera.lookAt - camera.position;
    const float length = f.Len();
    // Written as a negation so that a NaN length is refused as well.
    if (!(length > 0)) return false;
    const Vec u = camera.up - camera.lookAt;
    const float faster = std::min(speed + frontClip / 6, frontClip);
    Camera moved;
    moved.position = camera.position + f / length * faster;
    moved.lookAt = moved.position + f;
    moved.up = moved.lookAt + u;
    if (!Finite(moved)) return false;
    // The speed is stored only together with the camera, so a rejected step does not accelerate.
    speed = faster;
    camera = moved;
    return true;
}

CursorAxes ComputeCursorAxes(const Camera& camera, const std::array<bool, 3>& locked,
                             const SegmentProjector& project) {
    const Vec sight = camera.lookAt - camera.position;
    const float length = sight.Len();
    if (!(length > 0)) return FallBack(locked, {});
    const Vec q = camera.position + sight / length * 200.0f;

    CursorAxes axes;
    float largest = 0;
    float smallest = kFlat;
    int horizontalIndex = 0;
    int verticalIndex = 0;
    float dxs[3] = {};
    float dys[3] = {};
    // Goes from Z to X, and the comparisons are strict, so on equal ratios Z wins over Y and Y
    // over X.
    for (int i = 2; i >= 0; --i) {
        float ends[4];
        if (!project(q, q + kAxes[i], ends)) return FallBack(locked, axes);
        dxs[i] = ends[2] - ends[0];
        dys[i] = ends[3] - ends[1];
        // The ratio is large for a flat picture and small for a steep one. A nearly zero height
        // gets kFlat instead of a division, and such an axis can never become the vertical one.
        const float s = (dys[i] > -1e-6f && dys[i] < 1e-6f) ? kFlat : std::fabs(dxs[i] / dys[i]);
        if (locked[static_cast<std::size_t>(i)]) continue;
        if (s > largest) {
            largest = s;
            axes.horizontal = dxs[i] < 0 ? -kAxes[i] : kAxes[i];
            horizontalIndex = i;
        }
        if (s < smallest) {
            smallest = s;
            axes.vertical = dys[i] < 0 ? -kAxes[i] : kAxes[i];
            verticalIndex = i;
        }
    }
    if (locked[0] || locked[1] || locked[2]) return axes;
    const int sum = horizontalIndex + verticalIndex;
    // Two different indices out of 0, 1 and 2 leave the third: 0 + 1 gives 2, 0 + 2 gives 1, 1 + 2
    // gives 0.
    const int r = sum == 1 ? 2 : sum == 2 ? 1 : 0;
    if (!(dys[r] > -1e-6f && dys[r] < 1e-6f)) {
        axes.thirdForVertical = dys[r] < 0 ? -kAxes[r] : kAxes[r];
    } else {
        axes.thirdForHorizontal = dxs[r] < 0 ? -kAxes[r] : kAxes[r];
    }
    return axes;
}

Vec CursorMotion(const CursorAxes& axes, bool useThirdAxis, int dx, int dy) {
    Vec a = axes.horizontal;
    Vec b = axes.vertical;
    if (useThirdAxis) {
        // A zero vector means the entry was not set, so the third axis replaces the vertical one.
        if (axes.thirdForHorizontal == Vec(0, 0, 0)) {
            b = axes.thirdForVertical;
        } else {
            a = axes.thirdForHorizontal;
        }
    }
    return a * static_cast<float>(dx) + b * static_cast<float>(dy);
}

bool WrapPointer(const platform::Rect& capture, int& x, int& y) {
    const int oldX = x;
    const int oldY = y;
    if (x < capture.left) {
        // The right edge is outside the rectangle, so the last position inside is one less.
        x = capture.right - 1;
    } else if (x >= capture.right) {
        x = capture.left;
    }
    if (y < capture.top) {
        y = capture.bottom - 1;
    } else if (y >= capture.bottom) {
        y = capture.top;
    }
    return x != oldX || y != oldY;
}

platform::Rect DragRectangle(platform::Point start, platform::Point now) {
    return {std::min(start.x, now.x), std::min(start.y, now.y), std::max(start.x, now.x),
            std::max(start.y, now.y)};
}

void NearestVertex::Offer(float screenX, float screenY, const Vec& position) {
    const float d = MthSqr(screenX - x_) + MthSqr(screenY - y_);
    // Squared distances suffice for comparing; a tie keeps the earlier vertex.
    if (d < best_) {
        best_ = d;
        position_ = position;
        found_ = true;
    }
}

}  // namespace editor
