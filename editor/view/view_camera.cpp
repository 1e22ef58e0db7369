/*
 * Keeps a view's camera history as a ring and fits the viewing angles to the image's shape.
 * Changes are made to the live camera and reach the ring through a push or a store, and stepping
 * back copies an entry over the live camera. Two records of the engine's side are kept beside the
 * ring: the parameters and entry of the last set-up, to skip a repeat, and the last camera taken,
 * to return to after a refusal.
 */
#include "view/view_camera.h"

#include <maths/angles.h>

#include <cmath>
#include <cstring>

namespace editor {

namespace {

constexpr auto kDegToRad = static_cast<float>(maths::kDegreesToRadians);
constexpr auto kRadToDeg = static_cast<float>(maths::kRadiansToDegrees);

const Camera kInitialCamera{{150, 150, 300}, {50, 50, 50}, {50, 150, 50}};

}  // namespace

ViewParamstag EffectiveParams(const RequestedView& requested, const ViewParamstag& previous) {
    if (previous.width == 0 || previous.height == 0) return previous;
    ViewParamstag p = previous;
    p.hAngle = requested.hAngle;
    p.vAngle = requested.vAngle;
    p.frontClip = requested.frontClip;
    p.backClip = requested.backClip;
    const float width = static_cast<float>(p.width);
    const float height = static_cast<float>(p.height);
    const float hw = std::tan(p.hAngle * 0.5f * kDegToRad) * p.frontClip;
    const float hh = std::tan(p.vAngle * 0.5f * kDegToRad) * p.frontClip;
    const float t = hw / width * height;
    if (t >= hh) {
        p.vAngle = 2.0f * kRadToDeg * std::atan(t / p.frontClip);
        return p;
    }
    const float t2 = hh / height * width;
    if (t2 >= hw) p.hAngle = 2.0f * kRadToDeg * std::atan(t2 / p.frontClip);
    return p;
}

ViewCamera::ViewCamera() : live(kInitialCamera) { history_[0] = kInitialCamera; }

bool ViewCamera::Resize(int clientWidth, int clientHeight) {
    // A client 1 to 3 pixels wide gives no image width: the fitting would
    // divide by it, so the previous parameters stay.
    if (clientWidth <= 0 || clientHeight <= 0 || ImageWidthFor(clientWidth) == 0) return false;
    ViewParamstag p = params_;
    p.width = ImageWidthFor(clientWidth);
    p.height = static_cast<std::uint16_t>(clientHeight);
    params_ = EffectiveParams(requested, p);
    return true;
}

// The 40th push lands on entry 0 again and overwrites the oldest camera.
void ViewCamera::Push() {
    if (++index_ == kHistorySize) {
        index_ = 0;
        wrapped_ = 1;
    }
    history_[index_] = live;
}

void ViewCamera::Back() {
    if (index_ > 0) {
        --index_;
    } else if (wrapped_ != 0) {
        index_ = kHistorySize - 1;
    }
    live = history_[index_];
}

// Starts from the stored entry, so live changes that were not stored are dropped, even when the
// zoom is refused.
bool ViewCamera::ZoomIn() {
    live = history_[index_];
    const Vec d = live.lookAt - live.position;
    if (!(d.Len() > kZoomInLimit)) return false;
    live.position = live.position + d * kZoomInFactor;
    Push();
    return true;
}

bool ViewCamera::ZoomOut() {
    live = history_[index_];
    const Vec d = live.position - live.lookAt;
    if (!(d.Len() < kZoomOutLimit)) return false;
    live.position = live.position + d * 0.5f;
    Push();
    return true;
}

bool ViewCamera::NeedsSetup(bool force, bool engineHoldsThis, bool editMode) const {
    if (force || !engineHoldsThis || !editMode) return true;
    if (std::memcmp(&params_, &setupParams_, sizeof params_) != 0) return true;
    return setupIndex_ != static_cast<std::int16_t>(index_);
}

bool ViewCamera::RestoreAccepted() {
    if (!accepted_) return false;
    history_[index_] = *accepted_;
    live = *accepted_;
    return true;
}

void ViewCamera::RecordSetup() {
    setupParams_ = params_;
    setupIndex_ = static_cast<std::int16_t>(index_);
}

}  // namespace editor
