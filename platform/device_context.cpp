#include "device_context.h"

#include "dib.h"

namespace platform {

Pen DeviceContext::SelectPen(const Pen& pen) {
    const Pen previous = pen_;
    pen_ = pen;
    return previous;
}

Brush DeviceContext::SelectBrush(const Brush& brush) {
    const Brush previous = brush_;
    brush_ = brush;
    return previous;
}

DrawMode DeviceContext::SetDrawMode(DrawMode mode) {
    const DrawMode previous = drawMode_;
    drawMode_ = mode;
    return previous;
}

BackgroundMode DeviceContext::SetBackgroundMode(BackgroundMode mode) {
    const BackgroundMode previous = backgroundMode_;
    backgroundMode_ = mode;
    return previous;
}

ColorRef DeviceContext::SetTextColor(ColorRef color) {
    const ColorRef previous = textColor_;
    textColor_ = color;
    return previous;
}

ColorRef DeviceContext::SetBackgroundColor(ColorRef color) {
    const ColorRef previous = backgroundColor_;
    backgroundColor_ = color;
    return previous;
}

Point DeviceContext::MoveTo(Point to) {
    const Point previous = position_;
    position_ = to;
    dotPhase_ = 0;
    return previous;
}

void DeviceContext::LineTo(Point to) {
    DrawLine(position_, to);
    position_ = to;
}

bool DeviceContext::DrawDib(Point at, std::span<const std::byte> packed) {
    const std::optional<DibView> dib = DibView::Parse(packed);
    if (!dib) return false;
    DrawDibView(at, *dib);
    return true;
}

}  // namespace platform
