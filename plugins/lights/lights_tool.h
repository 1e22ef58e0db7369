#pragma once

#include "lights_dlg.h"

#include <tool/tool.h>

#include <cstdint>

namespace lights {

// The lights tool: while active, its "Edit Lights" window lists and edits
// the lights of the current coordinate system and the selected light
// follows the 3D cursor; every view it is asked to draw on shows its
// lights as crosses, a directed one with an arrow towards its aim.
class LightsTool final : public tool::Tool {
   public:
    ~LightsTool() noexcept override;
    void Initialise() noexcept override;
    tool::Redraw OnSelect(Vec& cursor) noexcept override;
    tool::Redraw OnUnSelect(std::uint16_t* answer) noexcept override;
    tool::Redraw OnMouseMove(Vec& cursor) noexcept override;
    tool::Redraw OnButtonUp(Vec& cursor) noexcept override;
    tool::Redraw OnUndo() noexcept override;
    void FreeUndo() noexcept override;
    void OnViewChange(std::uint32_t coorSys, Vec& cursor) noexcept override;
    void DrawSoFar(platform::DeviceContext& dc, std::uint32_t coorSys, const void* viewData,
                   std::uint16_t finalPaint) noexcept override;

    LightsDlg& Dialog() { return dialog_; }

   private:
    LightsDlg dialog_;
    std::uint16_t active_ = 0;
};

// Draws the lights attached to `coorSys` as the view of that system sees
// them: a 10-unit cross along its axes in each light's colour and, for a
// directed light, a 20-unit arrow with a filled head towards the point it
// aims at. A directed light aiming at its own position has no direction to
// show, so it gets the cross alone.
void DrawLights(platform::DeviceContext& dc, std::uint32_t coorSys) noexcept;

}  // namespace lights
