#pragma once

#include <geometry/records.h>
#include <maths/maths.h>

#include <array>
#include <cstdint>
#include <optional>

namespace editor {

// A camera as the engine takes it: eye, look-at point and up point in the
// view's coordinate system.
struct Camera {
    Vec position;
    Vec lookAt;
    Vec up;
};

// Four floats the Camera Setup dialog edits: angles in degrees, clip depths
// in units of the view's coordinate system.
struct RequestedView {
    float hAngle = 45.0f;
    float vAngle = 33.75f;
    float frontClip = 10.0f;
    float backClip = 4000.0f;
};

// The angles the engine gets for an image of the given size: the requested
// ones with the angle that is too narrow for the image's shape widened, so
// that a pixel covers the same angle both ways. A zero width or height
// keeps `previous` (there is no shape to fit).
ViewParamstag EffectiveParams(const RequestedView& requested, const ViewParamstag& previous);

// The client width the engine gets: rounded down to a multiple of 4.
inline std::uint16_t ImageWidthFor(int clientWidth) {
    return static_cast<std::uint16_t>(clientWidth & ~3);
}

// A view's camera state without the window: the live camera, the 40-entry
// history it is pushed into, the requested and effective viewing parameters,
// and what the engine was last given, so that a repeated set-up can be skipped.
class ViewCamera {
   public:
    static constexpr std::uint16_t kHistorySize = 40;
    static constexpr float kZoomInFactor = 0.33f;
    static constexpr float kZoomInLimit = 0.5f;
    static constexpr float kZoomOutLimit = 50000.0f;

    ViewCamera();

    Camera live;
    RequestedView requested;

    const ViewParamstag& Params() const { return params_; }
    // A resize to the client size; false (nothing changed) when either side
    // is not positive or the width rounds to 0.
    bool Resize(int clientWidth, int clientHeight);
    // After the Camera Setup dialog.
    void DeriveParams() { params_ = EffectiveParams(requested, params_); }

    std::uint16_t Index() const { return index_; }
    bool Wrapped() const { return wrapped_ != 0; }
    const Camera& Current() const { return history_[index_]; }
    const Camera& Entry(std::uint16_t i) const { return history_[i % kHistorySize]; }
    void Push();
    void Store() { history_[index_] = live; }
    void Back();
    // False when the camera was too near (in) or too far (out) and nothing changed.
    bool ZoomIn();
    bool ZoomOut();

    // Whether EnsureCamera must call the engine again: the shortcut holds
    // only in Edit Mode, for the same parameters and history entry, while
    // the engine still holds this camera.
    bool NeedsSetup(bool force, bool engineHoldsThis, bool editMode) const;
    void RecordSetup();
    // The engine took the current entry's camera.
    void Accept() { accepted_ = history_[index_]; }
    // After the engine refused the current entry: the entry and the live
    // camera become the camera it took last. False when it has taken none.
    bool RestoreAccepted();

   private:
    ViewParamstag params_{};
    ViewParamstag setupParams_{};
    std::array<Camera, kHistorySize> history_;
    std::uint16_t index_ = 0;
    std::int16_t setupIndex_ = -1;
    std::uint16_t wrapped_ = 0;
    std::optional<Camera> accepted_;
};

}  // namespace editor
