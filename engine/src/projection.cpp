// SceneDb's camera: transforms through the tree and projection to pixels.
#include "scene_db.h"

#include "scene_db_items.h"

#include "render/projection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace engine {

using namespace geometry;

Mat SceneDb::Transform(Handle from, Handle to) const {
    // The ancestors of `to`, itself first.
    std::vector<Handle> toChain;
    for (Handle c = to; c != 0; c = Find<CoorSysItem>(c)->parent) toChain.push_back(c);
    Mat m;
    Handle meet = 0;  // 0: the common space of the top-level systems
    for (Handle c = from; c != 0; c = Find<CoorSysItem>(c)->parent) {
        if (std::find(toChain.begin(), toChain.end(), c) != toChain.end()) {
            meet = c;
            break;
        }
        m = m * Mat(Find<CoorSysItem>(c)->toParent);
    }
    // Down from the meeting point to `to`: the chain below `meet`, outermost first.
    std::size_t i = toChain.size();
    if (meet != 0)
        i = static_cast<std::size_t>(std::find(toChain.begin(), toChain.end(), meet) -
                                     toChain.begin());
    while (i > 0) {
        --i;
        m = m * Mat(Find<CoorSysItem>(toChain[i])->fromParent);
    }
    return m;
}

Status SceneDb::SetCamera(Handle coorSys, const Vec& eye, const Vec& target, const Vec& up,
                          const ViewParamstag* params) {
    if (params == nullptr) return kErrBadArgument;
    if (Find<CoorSysItem>(coorSys) == nullptr) return kErrBadHandle;
    const ViewParamstag& v = *params;
    const bool anglesOk = v.hAngle > 0 && v.hAngle < 180 && v.vAngle > 0 && v.vAngle < 180;
    const bool clipsOk = v.frontClip > 0 && v.backClip >= v.frontClip && std::isfinite(v.backClip);
    if (!anglesOk || !clipsOk || v.width == 0 || v.height == 0) return kErrBadCamera;
    if (!Finite(eye) || !Finite(target) || !Finite(up)) return kErrBadCamera;
    const Vec sight = target - eye;
    const Vec toUp = up - eye;
    const float sightLen = sight.Len();
    if (!(sightLen > 0)) return kErrBadCamera;
    // The up point must leave the line of sight, or the roll is undefined.
    if (!(sight.Cross(toUp).Len() > 1e-6f * sightLen * toUp.Len())) return kErrBadCamera;

    Camera c;
    c.coorSys = coorSys;
    c.view = Mat(eye, target, up);
    c.params = v;
    // The renderer's own scales, so a cached vertex position and the pixel
    // that shows the vertex agree.
    const render::ProjectionScale scale =
        render::MakeProjectionScale(v.hAngle, v.vAngle, float(v.width), float(v.height));
    c.scaleX = scale.perX;
    c.scaleY = scale.perY;
    camera_ = c;
    projectedCoorSys_ = 0;
    Changed();
    return kOk;
}

namespace {

// The six faces of the visible box in viewing coordinates, each as a
// function that is >= 0 inside. With the viewer looking along +Z and +Y up,
// +X lies on the viewer's left, so window x grows as viewing x falls:
//   px = w/2 - sx * x / z,  py = h/2 - sy * y / z  (y down).
struct Plane {
    float a, b, c, d;  // a x + b y + c z + d
    float At(const Vec& p) const { return a * p.X() + b * p.Y() + c * p.Z() + d; }
};

std::array<Plane, 6> VisibleBox(const Camera& cam) {
    const float hw = cam.params.width * 0.5f, hh = cam.params.height * 0.5f;
    return {{
        {0, 0, 1, -cam.params.frontClip},  // z >= front
        {0, 0, -1, cam.params.backClip},   // z <= back
        {-cam.scaleX, 0, hw, 0},           // px >= 0
        {cam.scaleX, 0, hw, 0},            // px <= w
        {0, -cam.scaleY, hh, 0},           // py >= 0
        {0, cam.scaleY, hh, 0},            // py <= h
    }};
}

void ToPixels(const Camera& cam, const Vec& p, float* x, float* y) {
    render::ProjectionScale scale;
    scale.halfWidth = cam.params.width * 0.5f;
    scale.halfHeight = cam.params.height * 0.5f;
    scale.perX = cam.scaleX;
    scale.perY = cam.scaleY;
    render::ProjectToWindow(scale, p.X(), p.Y(), p.Z(), x, y);
}

}  // namespace

Status SceneDb::Get3DPoint(Handle coorSys, const Vec& point, float* x, float* y) const {
    if (x == nullptr || y == nullptr || !Finite(point)) return kErrBadArgument;
    if (Find<CoorSysItem>(coorSys) == nullptr) return kErrBadHandle;
    if (!camera_) return kErrNoCamera;
    if (projectedCoorSys_ != coorSys) {
        projectedMatrix_ = Transform(coorSys, camera_->coorSys) * camera_->view;
        projectedCoorSys_ = coorSys;
    }
    const Vec p = point * projectedMatrix_;
    for (const Plane& plane : VisibleBox(*camera_))
        if (plane.At(p) < 0) return kErrNotVisible;
    ToPixels(*camera_, p, x, y);
    return kOk;
}

Status SceneDb::Get3DLine(Handle coorSys, const Vec& from, const Vec& to, float* x0, float* y0,
                          float* x1, float* y1) const {
    if (x0 == nullptr || y0 == nullptr || x1 == nullptr || y1 == nullptr || !Finite(from) ||
        !Finite(to))
        return kErrBadArgument;
    if (Find<CoorSysItem>(coorSys) == nullptr) return kErrBadHandle;
    if (!camera_) return kErrNoCamera;
    if (projectedCoorSys_ != coorSys) {
        projectedMatrix_ = Transform(coorSys, camera_->coorSys) * camera_->view;
        projectedCoorSys_ = coorSys;
    }
    const Vec a = from * projectedMatrix_;
    const Vec b = to * projectedMatrix_;
    // Clip the parameter range [t0, t1] of a + t (b - a) against each face.
    float t0 = 0, t1 = 1;
    for (const Plane& plane : VisibleBox(*camera_)) {
        const float fa = plane.At(a), fb = plane.At(b);
        if (fa < 0 && fb < 0) return kErrNotVisible;
        if (fa >= 0 && fb >= 0) continue;
        const float t = fa / (fa - fb);
        if (fa < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return kErrNotVisible;
    }
    const Vec d = b - a;
    ToPixels(*camera_, t0 == 0 ? a : a + d * t0, x0, y0);
    ToPixels(*camera_, t1 == 1 ? b : a + d * t1, x1, y1);
    return kOk;
}

}  // namespace engine
