// UpdateImage, the one engine call that draws: it lives apart from the rest
// so that only the shared library, not the engine's core, links the
// platform layer.
#include <geometry/engine.h>

#include "api_edge.h"

#include <platform/device_context.h>
#include <platform/dib.h>

#include <span>

using namespace geometry;

Status UpdateImage(platform::DeviceContext* dc, const BitmapInfotag* image, int x, int y) {
    return engine::WithDb([&](engine::SceneDb&) -> Status {
        if (dc == nullptr || image == nullptr) return kErrBadArgument;
        const std::span<const std::uint8_t> bytes = engine::ImageBytes(image);
        if (bytes.empty()) return kErrBadArgument;
        const std::optional<platform::DibView> view =
            platform::DibView::Parse(std::as_bytes(bytes));
        if (!view) return kErrInternal;
        dc->DrawDibView(platform::Point{x, y}, *view);
        return kOk;
    });
}
