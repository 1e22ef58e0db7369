/*
 * Supplies the neutral answers a tool gives when it overrides nothing, the entry points through
 * which the editor's values reach a tool, and the message boxes. The entry points store their
 * arguments in members first and then, except for parameter changes, call the matching virtual
 * method, so an override finds current values. The boxes use the owner window and string table
 * stored by the five-argument Initialise, which therefore has to run before them. Texts from the
 * library's own table do not depend on the tool's.
 */
#include <tool/tool.h>

#include "tool_library.h"

#include <geometry/engine.h>
#include <platform/message_box.h>

#include <string>

namespace tool {

namespace {

// Longest texts of the message services, in bytes.
constexpr std::size_t kCaptionMax = 49;
// ErrorText adds one byte to this for the terminator, which makes its buffer 512 bytes.
constexpr std::size_t kTextMax = 511;
constexpr std::size_t kConfigureCaptionMax = 127;
constexpr std::size_t kConfigureTextMax = 255;

// The engine's text for a status, cut to kTextMax.
std::string ErrorText(geometry::Status code) {
    char buffer[kTextMax + 1] = {};
    // A failed lookup may leave part of a text behind, so the buffer is emptied and the box shows
    // no text.
    if (GetErrorText(code, buffer, sizeof buffer) != geometry::kOk) buffer[0] = '\0';
    // The string is built up to the first zero byte; this one bounds it whatever the engine wrote.
    buffer[kTextMax] = '\0';
    return buffer;
}

// Message boxes build strings; running out of memory shows no box.
template <typename Body>
int GuardedBox(Body&& body) noexcept {
    // The callers are noexcept, so an exception that got past here would end the program. A result
    // of 0 means that no button was pressed.
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

}  // namespace

Tool::~Tool() noexcept = default;

void Tool::Initialise() noexcept {}
Redraw Tool::OnSelect(Vec&) noexcept { return RedrawNone; }

Redraw Tool::OnUnSelect(std::uint16_t* answer) noexcept {
    // 1 lets the editor leave the tool and 0 refuses; a caller that passes null does not ask.
    if (answer != nullptr) *answer = 1;
    return RedrawNone;
}

void Tool::OnConfigure() noexcept {
    GuardedBox([&] {
        // The text comes from the library's table, so a tool without strings of its own still gets
        // a readable box.
        const platform::ModuleResources& library = LibraryResources();
        return platform::ShowMessageBox(ownerWindow,
                                        LoadString(&library, kStrNoConfigure, kConfigureTextMax),
                                        LoadString(&library, kStrToolError, kConfigureCaptionMax),
                                        platform::kMbOk | platform::kMbIconExclamation);
    });
}

Redraw Tool::OnButtonDown(Vec&) noexcept { return RedrawNone; }
Redraw Tool::OnMouseMove(Vec&) noexcept { return RedrawNone; }
Redraw Tool::OnButtonUp(Vec&) noexcept { return RedrawNone; }
Redraw Tool::OnSet(Vec&) noexcept { return RedrawNone; }
Redraw Tool::OnUndo() noexcept { return RedrawNone; }
void Tool::FreeUndo() noexcept {}
Redraw Tool::OnDo(Vec&) noexcept { return RedrawNone; }
void Tool::OnViewChange(std::uint32_t, Vec&) noexcept {}
Redraw Tool::OnPaste(Vec&, std::uint32_t*, std::uint32_t) noexcept { return RedrawNone; }
void Tool::OnCommand(std::uint16_t) noexcept {}
CmdUpdate Tool::OnCommandUpdate(std::uint16_t, char*, std::uint16_t) noexcept { return CmdEnable; }
void Tool::DrawSoFar(platform::DeviceContext&, std::uint32_t, const void*, std::uint16_t) noexcept {
}

void Tool::Initialise(ModuleInstance instanceIn, void* hostContextIn, QWidget* ownerWindowIn,
                      HostCallback hostCallbackIn, std::uint32_t rootCoorSysIn) noexcept {
    instance = instanceIn;
    hostContext = hostContextIn;
    ownerWindow = ownerWindowIn;
    hostCallback = hostCallbackIn;
    rootCoorSys = rootCoorSysIn;
    // Comes last so that an override can already use the host, for example to write a message.
    Initialise();
}

Redraw Tool::OnBaseSelect(std::uint32_t coorSys, std::uint32_t surfaceTypeIn,
                          std::uint16_t smoothModeIn, float smoothAngleIn, std::uint16_t overlayIn,
                          Mode viewModeIn, Vec& cursor) noexcept {
    currentCoorSys = coorSys;
    surfaceType = surfaceTypeIn;
    smoothMode = smoothModeIn;
    smoothAngle = smoothAngleIn;
    overlay = overlayIn;
    viewMode = viewModeIn;
    // The cursor goes on by reference, so an override can move the caller's cursor.
    return OnSelect(cursor);
}

// Surface type and smoothing keep their values, since a view change does not carry them.
void Tool::OnBaseViewChange(std::uint32_t coorSys, std::uint16_t overlayIn, Mode viewModeIn,
                            Vec& cursor) noexcept {
    currentCoorSys = coorSys;
    overlay = overlayIn;
    viewMode = viewModeIn;
    OnViewChange(coorSys, cursor);
}

// No virtual method is called: a tool sees the new values when it next reads its members.
void Tool::OnBaseParmChange(std::uint32_t surfaceTypeIn, std::uint16_t smoothModeIn,
                            float smoothAngleIn, std::uint16_t overlayIn,
                            Mode viewModeIn) noexcept {
    surfaceType = surfaceTypeIn;
    smoothMode = smoothModeIn;
    smoothAngle = smoothAngleIn;
    overlay = overlayIn;
    viewMode = viewModeIn;
}

int Tool::MessageBoxA(std::uint32_t captionId, std::uint32_t textId, std::uint32_t style) noexcept {
    return GuardedBox([&] {
        return platform::ShowMessageBox(ownerWindow, LoadString(instance, textId, kTextMax),
                                        LoadString(instance, captionId, kCaptionMax), style);
    });
}

int Tool::MessageBoxA(std::uint32_t captionId, const char* text, std::uint32_t style) noexcept {
    return GuardedBox([&] {
        return platform::ShowMessageBox(ownerWindow, text != nullptr ? text : "",
                                        LoadString(instance, captionId, kCaptionMax), style);
    });
}

int Tool::MessageBoxA(std::uint32_t captionId, geometry::Status code) noexcept {
    return GuardedBox([&] {
        return platform::ShowMessageBox(ownerWindow, ErrorText(code),
                                        LoadString(instance, captionId, kCaptionMax),
                                        platform::kMbOk | platform::kMbIconExclamation);
    });
}

// Differs from the MessageBoxA form for a status only in its caption, which comes from the
// library's table. PrimFailed can thus report errors for any tool.
int Tool::ToolMessageBox(geometry::Status code) noexcept {
    return GuardedBox([&] {
        return platform::ShowMessageBox(ownerWindow, ErrorText(code),
                                        LoadString(&LibraryResources(), kStrToolError, kCaptionMax),
                                        platform::kMbOk | platform::kMbIconExclamation);
    });
}

}  // namespace tool
