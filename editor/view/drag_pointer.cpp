#include "view/drag_pointer.h"

#include "view/view_interaction.h"

#include <cstdlib>

namespace editor {

namespace {

int Distance(platform::Point a, platform::Point b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

}  // namespace

void DragPointer::Start(const platform::Rect& capture, platform::Point at) {
    capture_ = capture;
    last_ = at;
    beforeWrap_.reset();
    lastBeforeWrap_ = false;
}

platform::Point DragPointer::Move(platform::Point at) {
    // The wrap moved the pointer across the window; an event nearer where it
    // was than where it was put still comes from before the move.
    lastBeforeWrap_ = beforeWrap_ && Distance(at, *beforeWrap_) < Distance(at, last_);
    if (lastBeforeWrap_) {
        const platform::Point motion{at.x - beforeWrap_->x, at.y - beforeWrap_->y};
        beforeWrap_ = at;
        return motion;
    }
    beforeWrap_.reset();
    const platform::Point motion{at.x - last_.x, at.y - last_.y};
    last_ = at;
    return motion;
}

std::optional<platform::Point> DragPointer::Wrap() {
    if (lastBeforeWrap_) return std::nullopt;
    int x = last_.x;
    int y = last_.y;
    if (!WrapPointer(capture_, x, y)) return std::nullopt;
    beforeWrap_ = last_;
    last_ = {x, y};
    return last_;
}

}  // namespace editor
