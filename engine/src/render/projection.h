// The camera's projection from viewing coordinates to window pixels, shared by
// the renderer (which casts one ray through every pixel centre) and by the
// engine's point queries, so a vertex's cached window position and the pixel
// that shows it agree.
//
// Viewing coordinates are those of MthCompTransMat: the eye at the origin
// looking along +Z, +Y up and +X on the viewer's left. Window pixels have
// (0, 0) at the image's top left corner, x to the right and y down; the line
// of sight passes through (width / 2, height / 2), and pixel (i, j) covers
// [i, i + 1) x [j, j + 1), so its centre is at (i + 0.5, j + 0.5).
#pragma once

#include <maths/angles.h>

#include <cmath>

namespace engine::render {

// Pixels per unit of x / z and y / z: half the image over the tangent of
// half the view angle.
struct ProjectionScale {
    float halfWidth = 0, halfHeight = 0;
    float perX = 0, perY = 0;
};

inline ProjectionScale MakeProjectionScale(float hAngleDegrees, float vAngleDegrees, float width,
                                           float height) {
    constexpr double kDegToRad = maths::kDegreesToRadians;
    ProjectionScale s;
    s.halfWidth = width * 0.5f;
    s.halfHeight = height * 0.5f;
    s.perX = static_cast<float>(s.halfWidth / std::tan(hAngleDegrees * 0.5 * kDegToRad));
    s.perY = static_cast<float>(s.halfHeight / std::tan(vAngleDegrees * 0.5 * kDegToRad));
    return s;
}

// Window position of a viewing-space point in front of the eye (z > 0).
// +X is on the left, so x grows to the left in space and to the right on
// the window: the minus sign keeps the picture unmirrored.
inline void ProjectToWindow(const ProjectionScale& s, float x, float y, float z, float* windowX,
                            float* windowY) {
    *windowX = s.halfWidth - (x / z) * s.perX;
    *windowY = s.halfHeight - (y / z) * s.perY;
}

// The inverse for a window position: the viewing-space direction (x / z,
// y / z, 1) that projects onto it.
inline void WindowToDirection(const ProjectionScale& s, float windowX, float windowY, float* x,
                              float* y) {
    *x = (s.halfWidth - windowX) / s.perX;
    *y = (s.halfHeight - windowY) / s.perY;
}

}  // namespace engine::render
