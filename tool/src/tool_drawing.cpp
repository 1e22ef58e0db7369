// The drawing services tools use for their feedback.
#include <tool/tool.h>

#include <platform/device_context.h>

#include <algorithm>
#include <cmath>

namespace tool {

namespace {

constexpr double kCos30 = 0.86603;
constexpr double kSin30 = 0.5;
constexpr int kMinHead = 7;

// Offsets are cut toward zero, as integer conversion does.
int Cut(double offset) { return static_cast<int>(offset); }

}  // namespace

void Tool::DrawArrow(platform::DeviceContext& dc, int x, int y, std::uint16_t options) noexcept {
    const platform::Point from = dc.CurrentPosition();
    const long long dx = static_cast<long long>(from.x) - x;
    const long long dy = static_cast<long long>(from.y) - y;
    const long long length =
        static_cast<long long>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    const long long head = (options & kArrowShortHead) != 0
                               ? kMinHead
                               : std::max<long long>(length * 20 / 100, kMinHead);
    // The head vector points from the tip back along the shaft.
    const double hx = length == 0 ? 0.0 : static_cast<double>(head * dx / length);
    const double hy = length == 0 ? 0.0 : static_cast<double>(head * dy / length);
    const platform::Point tip{x, y};
    const platform::Point p1{x + Cut(kCos30 * hx - kSin30 * hy),
                             y + Cut(kSin30 * hx + kCos30 * hy)};
    const platform::Point p2{x + Cut(kCos30 * hx + kSin30 * hy),
                             y + Cut(-kSin30 * hx + kCos30 * hy)};

    dc.LineTo(tip);
    if ((options & kArrowFilled) != 0) {
        const platform::Point corners[] = {tip, p1, p2};
        try {
            dc.Polygon(corners);
        } catch (...) {
            // A surface that cannot fill (out of memory) leaves the head open.
        }
        return;
    }
    dc.LineTo(p1);
    dc.MoveTo(tip);
    dc.LineTo(p2);
}

void Tool::DrawMarker(platform::DeviceContext& dc, int x, int y, std::uint16_t kind) noexcept {
    // Each stroke leaves out its end point, so the ends run one pixel past
    // the marker where a stroke would otherwise stop short.
    switch (kind) {
        case kMarkerSquare:
            dc.MoveTo({x + 2, y + 2});
            dc.LineTo({x - 2, y + 2});
            dc.LineTo({x - 2, y - 2});
            dc.LineTo({x + 2, y - 2});
            dc.LineTo({x + 2, y + 2});
            break;
        case kMarkerPlus:
            dc.MoveTo({x, y + 2});
            dc.LineTo({x, y - 3});
            dc.MoveTo({x - 2, y});
            dc.LineTo({x + 3, y});
            break;
        case kMarkerCross:
            dc.MoveTo({x + 2, y + 2});
            dc.LineTo({x - 3, y - 3});
            dc.MoveTo({x - 2, y + 2});
            dc.LineTo({x + 3, y - 3});
            break;
        case kMarkerDiamond:
            dc.MoveTo({x, y + 2});
            dc.LineTo({x - 2, y});
            dc.LineTo({x, y - 2});
            dc.LineTo({x + 2, y});
            dc.LineTo({x, y + 2});
            break;
        default: break;
    }
}

}  // namespace tool
