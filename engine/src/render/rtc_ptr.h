// Owners for Embree objects.
#pragma once

#include <embree3/rtcore.h>

#include <memory>

namespace engine::render {

// Embree objects are reference counted; these owners drop our one reference
// when they go out of scope, on every path including early returns.
struct RtcRelease {
    void operator()(RTCDevice d) const noexcept { rtcReleaseDevice(d); }
    void operator()(RTCScene s) const noexcept { rtcReleaseScene(s); }
    void operator()(RTCGeometry g) const noexcept { rtcReleaseGeometry(g); }
};
using RtcDevicePtr = std::unique_ptr<RTCDeviceTy, RtcRelease>;
using RtcScenePtr = std::unique_ptr<RTCSceneTy, RtcRelease>;
using RtcGeometryPtr = std::unique_ptr<RTCGeometryTy, RtcRelease>;

}  // namespace engine::render
