#include "document/tool_host.h"

#include "app/commands.h"
#include "app/editor_strings.h"
#include "app/tool_modules.h"
#include "document/editor_parameters.h"
#include "document/plexa_doc.h"
#include "document/user_data.h"
#include "palettes/palette_wnd.h"
#include "view/plexa_view.h"

#include <platform/message_box.h>

#include <QAction>

#include <new>

namespace editor {

namespace {

constexpr std::uint32_t kStrToolBusy = 1038;
constexpr std::uint32_t kStrFinishTool = 1048;

tool::Mode ModeOf(const CPlexaView* view) {
    return view == nullptr ? tool::ModeEdit : static_cast<tool::Mode>(view->MouseMode());
}

}  // namespace

ToolHost::ToolHost(CPlexaDoc& document) : document_(document) {}

ToolHost::~ToolHost() { DestroyTools(); }

void ToolHost::CreateTools(const ToolModules& modules) {
    try {
        entries_.resize(modules.Count());
    } catch (const std::bad_alloc&) {
        entries_.clear();
        ShowOutOfMemory(document_.Services().frameWindow);
        return;
    }
    for (std::size_t i = modules.Count(); i-- > 0;) {
        const platform::Module& module = modules.At(i);
        Entry& entry = entries_[i];
        entry.module = &module;
        const auto create = module.ExportAs<tool::Tool*() noexcept>(tool::kCreateToolExport);
        const auto destroy = module.ExportAs<void(tool::Tool*) noexcept>(tool::kDeleteToolExport);
        // A tool its module cannot take back is never made.
        if (create == nullptr || destroy == nullptr) continue;
        entry.tool = tool::ToolPtr(create(), tool::ToolDeleter{destroy});
    }
}

void ToolHost::InitialiseTools(std::uint32_t root) {
    for (std::size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = entries_[i];
        if (!entry.tool) continue;
        entry.tool->Initialise(&entry.module->Resources(), &document_,
                               document_.Services().frameWindow, &ToolHost::HostCallback, root);
    }
}

void ToolHost::DestroyTools() {
    if (undoOwner_ != nullptr) undoOwner_->FreeUndo();
    undoOwner_ = nullptr;
    activeTool_ = nullptr;
    activeIndex_ = kNoTool;
    while (!entries_.empty()) entries_.pop_back();
}

tool::Tool* ToolHost::ToolAt(std::uint16_t index) const {
    return index < entries_.size() ? entries_[index].tool.get() : nullptr;
}

std::uint16_t ToolHost::IndexOf(const tool::Tool* tool) const {
    if (tool == nullptr) return kNoTool;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].tool.get() == tool) return static_cast<std::uint16_t>(i);
    }
    return kNoTool;
}

void ToolHost::SendRedraw(tool::Redraw value) {
    if (value != tool::RedrawNone) document_.UpdateViews(value, 0);
}

void ToolHost::SelectTool(std::uint16_t index) {
    tool::Tool* const chosen = ToolAt(index);
    if (chosen == nullptr) {
        // A module whose CreateTool gave no tool: its button must not stay
        // pressed over the tool that is still active.
        if (CPaletteWnd* palette = document_.Services().toolPalette) {
            palette->Select(activeTool_ != nullptr, activeIndex_);
        }
        return;
    }
    if (chosen == activeTool_) return;
    if (activeTool_ != nullptr) {
        std::uint16_t answer = 1;
        const tool::Redraw result = activeTool_->OnUnSelect(&answer);
        if (answer == 0) {
            if (CPaletteWnd* palette = document_.Services().toolPalette) {
                palette->Select(true, activeIndex_);
            }
            platform::ShowMessageBox(document_.Services().frameWindow, EditorString(kStrToolBusy),
                                     EditorString(kStrAppTitle),
                                     platform::kMbOk | platform::kMbIconExclamation);
            return;
        }
        SendRedraw(result);
    }
    document_.ClearWireframes();
    activeTool_ = chosen;
    activeIndex_ = index;
    document_.SetOperationView(nullptr);
    CPlexaView* const view = document_.ActiveView();
    if (view != nullptr) view->EnsureCamera(false);
    const EditorParameters& parameters = document_.Parameters();
    Vec cursor = view != nullptr ? view->Cursor() : Vec();
    SendRedraw(chosen->OnBaseSelect(document_.CurrentCoorSys(), parameters.surfaceType,
                                    parameters.smoothMode, parameters.smoothAngle,
                                    view != nullptr ? view->Overlay() : 0, ModeOf(view), cursor));
}

void ToolHost::NotifyParameterChange() {
    if (activeTool_ == nullptr) return;
    const EditorParameters& parameters = document_.Parameters();
    const CPlexaView* view = document_.ActiveView();
    activeTool_->OnBaseParmChange(parameters.surfaceType, parameters.smoothMode,
                                  parameters.smoothAngle, view != nullptr ? view->Overlay() : 0,
                                  ModeOf(view));
}

CPlexaView* ToolHost::ButtonView() const {
    return document_.OperationView() != nullptr ? document_.OperationView()
                                                : document_.ActiveView();
}

void ToolHost::OnSet() {
    if (activeTool_ == nullptr) return;
    CPlexaView* const view = ButtonView();
    if (view != nullptr) view->EnsureCamera(false);
    Vec cursor = view != nullptr ? view->Cursor() : Vec();
    SendRedraw(activeTool_->OnSet(cursor));
}

void ToolHost::OnDo() {
    if (activeTool_ != nullptr) {
        CPlexaView* const view = ButtonView();
        if (view != nullptr) view->EnsureCamera(false);
        Vec cursor = view != nullptr ? view->Cursor() : Vec();
        SendRedraw(activeTool_->OnDo(cursor));
    }
    document_.ClearWireframes();
}

void ToolHost::OnConfigure() {
    if (activeTool_ != nullptr) activeTool_->OnConfigure();
}

void ToolHost::OnToolCommand(std::uint16_t command) {
    if (activeTool_ == nullptr || command < tool::kFirstToolCommand ||
        command > tool::kLastToolCommand) {
        return;
    }
    activeTool_->OnCommand(command);
}

void ToolHost::UpdateToolCommand(std::uint16_t command, QAction& action) {
    if (activeTool_ == nullptr) return;
    char text[tool::kCommandTextSize] = {};
    const tool::CmdUpdate update = activeTool_->OnCommandUpdate(command, text, sizeof text);
    switch (update) {
        case tool::CmdEnable: action.setEnabled(true); break;
        case tool::CmdDisable: action.setEnabled(false); break;
        case tool::CmdCheck:
        case tool::CmdRadioOn:
            action.setCheckable(true);
            action.setChecked(true);
            break;
        case tool::CmdUncheck:
        case tool::CmdRadioOff:
        case tool::CmdIndeterminate:  // a menu item has no third state
            action.setCheckable(true);
            action.setChecked(false);
            break;
        case tool::CmdText:
            text[sizeof text - 1] = '\0';
            action.setText(QString::fromUtf8(text));
            break;
    }
}

bool ToolHost::AskActiveToolToFinish() {
    if (activeTool_ == nullptr || activeIndex_ == pasteReceiver_) return true;
    std::uint16_t answer = 1;
    const tool::Redraw result = activeTool_->OnUnSelect(&answer);
    if (answer == 0) {
        platform::ShowMessageBox(document_.Services().frameWindow, EditorString(kStrFinishTool),
                                 EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
        return false;
    }
    SendRedraw(result);
    return true;
}

void ToolHost::RecordChange(tool::Tool* owner) {
    // The active tool keeps its own undo data; any other holder lets go.
    if (undoOwner_ != nullptr && undoOwner_ != activeTool_ && nothingToUndo_ == 0) {
        undoOwner_->FreeUndo();
    }
    document_.SetModified(true);
    nothingToUndo_ = 0;
    undoOwner_ = owner;
    emit document_.UndoStateChanged();
}

void ToolHost::SetPasteReceiver(const tool::Tool* tool) {
    const std::uint16_t index = IndexOf(tool);
    if (index != kNoTool) pasteReceiver_ = index;
}

void ToolHost::Undo() {
    if (nothingToUndo_ != 0) return;
    tool::Redraw result = tool::RedrawFull;
    if (undoOwner_ != nullptr) result = undoOwner_->OnUndo();
    // TODO: a Paste or a Cut is not undone: the clipboard records no change.
    nothingToUndo_ = 1;
    emit document_.UndoStateChanged();
    SendRedraw(result);
}

}  // namespace editor
