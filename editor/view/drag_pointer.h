#pragma once

#include <platform/draw_types.h>

#include <optional>

namespace editor {

// The pointer during a drag: the motion each event brings and the
// wrap-around at the capture rectangle's edges (WrapPointer). Moving the
// pointer to the opposite edge takes effect only when the window system has
// done it; events already queued still report positions from before the
// move. Such an event is measured from the last position before the wrap,
// so a wrap never counts as motion, however fast the drag.
class DragPointer {
   public:
    void Start(const platform::Rect& capture, platform::Point at);
    // The motion (dx, dy) since the previous event.
    platform::Point Move(platform::Point at);
    // After Move: the place to put the pointer when that event left the
    // capture rectangle; nothing for an event from before a pending wrap.
    std::optional<platform::Point> Wrap();

   private:
    platform::Rect capture_;
    platform::Point last_;
    // The last position reported from before a pending wrap.
    std::optional<platform::Point> beforeWrap_;
    bool lastBeforeWrap_ = false;
};

}  // namespace editor
