/*
 * Passes tool events on to the lights dialog and draws the light markers into a view. Selecting
 * the tool creates the dialog's window and unselecting destroys it; cursor moves, undo and view
 * changes are handed to dialog_. Drawing bypasses the dialog: DrawLights reads the lights from the
 * engine by following their handles, and Project turns each 3D segment into window points. The
 * overrides are noexcept, so Create, Undo and Refresh run in try blocks that swallow exceptions.
 */
#include "lights_tool.h"

#include <geometry/engine.h>
#include <platform/device_context.h>

#include <cmath>
#include <new>

namespace lights {

namespace {

// Window coordinates far off the picture are clamped, so a light near the
// eye cannot overflow the integer conversion.
int Truncate(float value) {
    constexpr float kLimit = 1.0e8f;
    // Written as a negation so that NaN, which fails every ordered comparison, also ends here and
    // yields -100000000 instead of reaching the cast, where it would be undefined.
    if (!(value > -kLimit)) return -static_cast<int>(kLimit);
    if (!(value < kLimit)) return static_cast<int>(kLimit);
    return static_cast<int>(value);
}

struct WindowLine {
    platform::Point from;
    platform::Point to;
};

// The window line of a 3D segment, nullopt when Get3DLine cannot give one.
std::optional<WindowLine> Project(std::uint32_t coorSys, const Vec& from, const Vec& to) {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    if (Get3DLine(coorSys, from, to, &x1, &y1, &x2, &y2) != 0) return std::nullopt;
    return WindowLine{{Truncate(x1), Truncate(y1)}, {Truncate(x2), Truncate(y2)}};
}

}  // namespace

void DrawLights(platform::DeviceContext& dc, std::uint32_t coorSys) noexcept {
    const platform::Pen keptPen = dc.SelectPen(platform::SolidPen(platform::kBlack));
    const platform::Brush keptBrush = dc.SelectBrush(platform::SolidBrush(platform::kBlack));
    // Zeroed, so if the query fills in nothing, firstLight stays 0 and no light is drawn.
    CoorSysInfotag info{};
    QryCoorSys(coorSys, &info);
    std::uint32_t handle = info.firstLight;
    while (handle != 0) {
        LightDeftag light{};
        // The handle of the next light is in the record just queried, so a failed query ends the
        // walk.
        if (QryLight(handle, &light) != 0) break;
        const platform::ColorRef colour = platform::Rgb(light.red, light.green, light.blue);
        dc.SelectPen(platform::SolidPen(colour));
        dc.SelectBrush(platform::SolidBrush(colour));
        const Vec position = light.position;
        const Vec axes[] = {Vec(5, 0, 0), Vec(0, 5, 0), Vec(0, 0, 5)};
        for (const Vec& a : axes) {
            if (const auto line = Project(coorSys, position - a, position + a)) {
                dc.MoveTo(line->from);
                dc.LineTo(line->to);
            }
        }
        if ((light.flags & LIGHT_DIRECTED) != 0) {
            const Vec aim = Vec(light.direction) - position;
            const float length = aim.Len();
            // Zero would divide by zero below, and an overflowed or NaN length gives no usable
            // direction.
            if (length > 0 && std::isfinite(length)) {
                // Scales the aim to 20 units: an offset of (0, 30, 40) has length 50 and becomes
                // (0, 12, 16).
                if (const auto line = Project(coorSys, position, position + aim * 20.0f / length)) {
                    dc.MoveTo(line->from);
                    tool::Tool::DrawArrow(dc, line->to.x, line->to.y, tool::kArrowFilled);
                }
            }
        }
        handle = light.nextLight;
    }
    // The caller's pen and brush go back in, whatever colours the loop selected last.
    dc.SelectPen(keptPen);
    dc.SelectBrush(keptBrush);
}

LightsTool::~LightsTool() noexcept = default;

void LightsTool::Initialise() noexcept {
    active_ = 0;
    dialog_.SetUndoEntry(nullptr);
}

tool::Redraw LightsTool::OnSelect(Vec&) noexcept {
    try {
        dialog_.Create(ownerWindow, this);
    } catch (...) {
        // A window that cannot be made leaves the tool without its editor;
        // the views still show the lights.
    }
    // Set even when the window could not be created; OnUndo passes this state on to the dialog.
    active_ = 1;
    WriteMessage(kStrFollowCursor);
    return tool::RedrawNone;
}

tool::Redraw LightsTool::OnUnSelect(std::uint16_t* answer) noexcept {
    if (answer != nullptr) *answer = 1;
    dialog_.DestroyWindow();
    dialog_.ReleaseEntries();
    active_ = 0;
    return tool::RedrawFull;
}

tool::Redraw LightsTool::OnMouseMove(Vec& cursor) noexcept {
    dialog_.FollowCursor(cursor, true);
    return tool::RedrawRender;
}

tool::Redraw LightsTool::OnButtonUp(Vec& cursor) noexcept { return OnMouseMove(cursor); }

tool::Redraw LightsTool::OnUndo() noexcept {
    try {
        dialog_.Undo(active_ != 0);
    } catch (...) {
        // The list could not be rebuilt; the engine holds the undone lights.
    }
    return tool::RedrawFull;
}

void LightsTool::FreeUndo() noexcept { dialog_.SetUndoEntry(nullptr); }

void LightsTool::OnViewChange(std::uint32_t, Vec& cursor) noexcept {
    try {
        dialog_.Refresh();
    } catch (...) {
        // As above: the list shows what could be loaded.
    }
    dialog_.FollowCursor(cursor, false);
}

void LightsTool::DrawSoFar(platform::DeviceContext& dc, std::uint32_t coorSys, const void*,
                           std::uint16_t) noexcept {
    DrawLights(dc, coorSys);
}

}  // namespace lights

TOOL_PLUGIN_EXPORT tool::Tool* CreateTool() noexcept {
    return new (std::nothrow) lights::LightsTool;
}

// Deletes in the same module that CreateTool allocated in; a null pointer does nothing.
TOOL_PLUGIN_EXPORT void DeleteTool(tool::Tool* tool) noexcept { delete tool; }
