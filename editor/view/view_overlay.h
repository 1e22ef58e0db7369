#pragma once

#include <geometry/records.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class DeviceContext;
}

namespace editor {

class CPlexaDoc;
class ViewMasks;

// What the overlay reads of its view for one rebuild or highlight.
struct OverlayFrame {
    CPlexaDoc& document;
    geometry::Handle coorSys = 0;
    ViewParamstag params{};
    std::uint32_t gridPlane = 0;  // 0 ZX, 1 ZY, 2 XY, 3 none
    std::uint32_t gridStyle = 2;  // 0 points, 1 solid lines, 2 dotted lines
    // The engine's cached window positions of vertices belong to this view.
    bool renderedView = false;
    // Renders for this view's camera, so that the cached positions become
    // this view's; called when they are needed and renderedView is false.
    std::function<void()> renderFirst;
};

// The view's overlay layer: the axes, grid and wireframes drawn into the
// view's masks, their compositing over the picture, and the highlight lists
// of RedrawHighlight. The view calls it at fixed steps of its paint; the camera is
// already the engine's current one.
class ViewOverlay {
   public:
    virtual ~ViewOverlay() = default;
    // Redraws both masks (sized by the render step) and sets selectionUsed.
    virtual void Rebuild(const OverlayFrame& frame, ViewMasks& masks) = 0;
    // The object mask in RGB(200, 200, 0), the selection mask (when used)
    // in RGB(255, 0, 0), over the picture.
    virtual void Composite(platform::DeviceContext& dc, const ViewMasks& masks) = 0;
    // RedrawHighlight: erases the old lists (exclusive-or) and builds the new ones,
    // which the paint's next step draws with DrawHighlight; false when the
    // lists cannot be made (the view has none then).
    virtual bool ReplaceHighlight(platform::DeviceContext& dc, const OverlayFrame& frame) = 0;
    virtual bool HasHighlight() const = 0;
    // The picture was redrawn over them: forget them without erasing.
    virtual void DropHighlight() = 0;
    // Draws the lists again in exclusive-or (after a repaint of the picture).
    virtual void DrawHighlight(platform::DeviceContext& dc) = 0;
};

// The overlay every view gets.
std::unique_ptr<ViewOverlay> MakeViewOverlay();

}  // namespace editor
