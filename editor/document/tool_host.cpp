/*
 * Drives one document's tools and its use of the shared clipboard. CreateTools fills the table and
 * InitialiseTools must follow it; after that SelectTool swaps the active tool, and the button and
 * command handlers forward to it. Redraw answers pass through SendRedraw to the document's views.
 * Undo has a single level: undoOwner_ names who made the last change, null standing for the
 * clipboard, and nothingToUndo_ tells whether it can still be undone. Copy and Cut share
 * TakeSelection, while Paste recreates the objects and hands them to the paste receiver when that
 * tool is active.
 */
#include "document/tool_host.h"

#include "app/commands.h"
#include "app/editor_strings.h"
#include "app/tool_modules.h"
#include "document/clipboard_holder.h"
#include "document/editor_parameters.h"
#include "document/plexa_doc.h"
#include "document/user_data.h"
#include "palettes/palette_wnd.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>
#include <platform/message_box.h>

#include <QAction>

#include <algorithm>
#include <array>
#include <new>

namespace editor {

namespace {

// Shown when the active tool refuses to give way to another tool; the next string is for a refusal
// before Copy, Cut or Paste.
constexpr std::uint32_t kStrToolBusy = 1038;
constexpr std::uint32_t kStrFinishTool = 1048;

// The cast carries the view's mouse mode over by number, so the two sets of values must stay in
// step. Without a view a tool is told ModeEdit.
tool::Mode ModeOf(const CPlexaView* view) {
    return view == nullptr ? tool::ModeEdit : static_cast<tool::Mode>(view->MouseMode());
}

}  // namespace

ToolHost::ToolHost(CPlexaDoc& document) : document_(document) {}

ToolHost::~ToolHost() {
    // Done in the body, before the members are destroyed, so the undo owner still exists when it
    // is told to free its data.
    DestroyTools();
    // The clipboard may outlive this document: its snapshot can no longer
    // go back where it came from.
    ClipboardContents* clipboard = document_.Services().clipboard;
    // A snapshot taken from another document keeps its link.
    if (clipboard != nullptr && clipboard->snapshot &&
        clipboard->snapshot->Document() == &document_) {
        clipboard->snapshot->ForgetDocument();
    }
}

void ToolHost::CreateTools(const ToolModules& modules) {
    try {
        // Sized up front so that a tool's index equals its module's index, gaps included. If the
        // memory is not there the table stays empty and ToolAt answers null for all indexes.
        entries_.resize(modules.Count());
    } catch (const std::bad_alloc&) {
        entries_.clear();
        ShowOutOfMemory(document_.Services().frameWindow);
        return;
    }
    // Counts down safely with an unsigned index: three modules give 2, 1, 0, and with no modules
    // the body is not entered.
    for (std::size_t i = modules.Count(); i-- > 0;) {
        const platform::Module& module = modules.At(i);
        Entry& entry = entries_[i];
        entry.module = &module;
        const auto create = module.ExportAs<tool::Tool*() noexcept>(tool::kCreateToolExport);
        const auto destroy = module.ExportAs<void(tool::Tool*) noexcept>(tool::kDeleteToolExport);
        // A tool its module cannot take back is never made.
        if (create == nullptr || destroy == nullptr) continue;
        // The deleter carries the module's own delete function, so the tool is released by the
        // module that made it.
        entry.tool = tool::ToolPtr(create(), tool::ToolDeleter{destroy});
    }
}

void ToolHost::InitialiseTools(std::uint32_t root) {
    for (std::size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = entries_[i];
        if (!entry.tool) continue;
        // The document's address is the context a tool hands back to HostCallback, so it has to
        // stay valid as long as the tools do.
        entry.tool->Initialise(&entry.module->Resources(), &document_,
                               document_.Services().frameWindow, &ToolHost::HostCallback, root);
    }
}

// Order matters: FreeUndo needs a living owner, and the borrowed pointers are cleared before their
// tools go. Popping from the back fixes the last-first order, which clearing a vector would not
// promise. A second call finds everything empty and does nothing.
void ToolHost::DestroyTools() {
    if (undoOwner_ != nullptr) undoOwner_->FreeUndo();
    undoOwner_ = nullptr;
    activeTool_ = nullptr;
    activeIndex_ = kNoTool;
    while (!entries_.empty()) entries_.pop_back();
    archives_.clear();
}

// An index past the end gives null. That covers kNoTool (65535) too, as long as the table has no
// more than 65535 entries.
tool::Tool* ToolHost::ToolAt(std::uint16_t index) const {
    return index < entries_.size() ? entries_[index].tool.get() : nullptr;
}

std::uint16_t ToolHost::IndexOf(const tool::Tool* tool) const {
    // Entries without a tool hold null, so a null argument would otherwise match the first of
    // them.
    if (tool == nullptr) return kNoTool;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].tool.get() == tool) return static_cast<std::uint16_t>(i);
    }
    return kNoTool;
}

void ToolHost::SendRedraw(tool::Redraw value) {
    if (value != tool::RedrawNone) document_.UpdateViews(value, 0);
}

// Asks the old tool to leave, then swaps, then tells the new one. Until the old tool agrees
// nothing is changed, so a refusal keeps the selection as it was.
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
    const ToolCall call(*this);
    if (activeTool_ != nullptr) {
        // Starts at 1, so a tool that does not write an answer counts as agreeing; 0 is the
        // refusal.
        std::uint16_t answer = 1;
        const tool::Redraw result = activeTool_->OnUnSelect(&answer);
        if (answer == 0) {
            if (CPaletteWnd* palette = document_.Services().toolPalette) {
                // The palette may already show the new button as pressed, so the active tool's
                // button is pressed again.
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
    // Pointer and index change together, and before OnBaseSelect, so whoever asks for the active
    // tool during that call gets the new one.
    activeTool_ = chosen;
    activeIndex_ = index;
    // With no operation view set, ButtonView falls back to the active view.
    document_.SetOperationView(nullptr);
    CPlexaView* const view = document_.ActiveView();
    if (view != nullptr) view->EnsureCamera(false);
    const EditorParameters& parameters = document_.Parameters();
    // A local copy: what the tool does to it does not move the view's cursor. Without a view the
    // tool is still selected, with a default position, overlay 0 and ModeEdit.
    Vec cursor = view != nullptr ? view->Cursor() : Vec();
    SendRedraw(chosen->OnBaseSelect(document_.CurrentCoorSys(), parameters.surfaceType,
                                    parameters.smoothMode, parameters.smoothAngle,
                                    view != nullptr ? view->Overlay() : 0, ModeOf(view), cursor));
}

// Inactive tools are not told; they get the current values from SelectTool when they are chosen.
void ToolHost::NotifyParameterChange() {
    if (activeTool_ == nullptr) return;
    const ToolCall call(*this);
    const EditorParameters& parameters = document_.Parameters();
    const CPlexaView* view = document_.ActiveView();
    activeTool_->OnBaseParmChange(parameters.surfaceType, parameters.smoothMode,
                                  parameters.smoothAngle, view != nullptr ? view->Overlay() : 0,
                                  ModeOf(view));
}

// Can be null when the document has neither view, so callers test the result.
CPlexaView* ToolHost::ButtonView() const {
    return document_.OperationView() != nullptr ? document_.OperationView()
                                                : document_.ActiveView();
}

void ToolHost::OnSet() {
    if (activeTool_ == nullptr) return;
    const ToolCall call(*this);
    CPlexaView* const view = ButtonView();
    if (view != nullptr) view->EnsureCamera(false);
    Vec cursor = view != nullptr ? view->Cursor() : Vec();
    SendRedraw(activeTool_->OnSet(cursor));
}

void ToolHost::OnDo() {
    if (activeTool_ != nullptr) {
        const ToolCall call(*this);
        CPlexaView* const view = ButtonView();
        if (view != nullptr) view->EnsureCamera(false);
        Vec cursor = view != nullptr ? view->Cursor() : Vec();
        SendRedraw(activeTool_->OnDo(cursor));
    }
    // Cleared after OnDo has returned, so the list is still intact when the tool is called.
    document_.ClearWireframes();
}

void ToolHost::OnConfigure() {
    if (activeTool_ == nullptr) return;
    const ToolCall call(*this);
    activeTool_->OnConfigure();
}

void ToolHost::OnToolCommand(std::uint16_t command) {
    // Both ends belong to the range: 36873 is forwarded, 36874 is dropped.
    if (activeTool_ == nullptr || command < tool::kFirstToolCommand ||
        command > tool::kLastToolCommand) {
        return;
    }
    const ToolCall call(*this);
    activeTool_->OnCommand(command);
}

void ToolHost::UpdateToolCommand(std::uint16_t command, QAction& action) {
    if (activeTool_ == nullptr) return;
    const ToolCall call(*this);
    // Zero-filled, so a tool that answers CmdText without writing anything yields an empty text.
    char text[tool::kCommandTextSize] = {};
    const tool::CmdUpdate update = activeTool_->OnCommandUpdate(command, text, sizeof text);
    // One answer changes one aspect of the action: enabled state, check mark or text. An answer
    // not listed here leaves the action as it was.
    switch (update) {
        case tool::CmdEnable: action.setEnabled(true); break;
        case tool::CmdDisable: action.setEnabled(false); break;
        case tool::CmdCheck:
        case tool::CmdRadioOn:
            // Qt lets only checkable actions be checked, so this comes first.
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
            // A tool may fill the whole buffer without a terminator. With 256 bytes, byte 255 is
            // overwritten and fromUtf8 stops inside the buffer.
            text[sizeof text - 1] = '\0';
            action.setText(QString::fromUtf8(text));
            break;
    }
}

bool ToolHost::AskActiveToolToFinish() {
    // The paste receiver is not asked, since a paste goes to it. The null test comes first, so
    // kNoTool on both sides is not taken for a match.
    if (activeTool_ == nullptr || activeIndex_ == pasteReceiver_) return true;
    const ToolCall call(*this);
    std::uint16_t answer = 1;
    const tool::Redraw result = activeTool_->OnUnSelect(&answer);
    if (answer == 0) {
        platform::ShowMessageBox(document_.Services().frameWindow, EditorString(kStrFinishTool),
                                 EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
        return false;
    }
    SendRedraw(result);
    // The tool has had OnUnSelect but is still the active one; the swap itself belongs to
    // SelectTool.
    return true;
}

// The old owner and flag are read before they are overwritten. If an inactive tool owns an
// undoable change and another tool records one, the first gets FreeUndo and the second becomes
// owner. An owner whose change was already undone is not called.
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
    // A tool outside this document's table leaves the earlier receiver in place.
    if (index != kNoTool) pasteReceiver_ = index;
}

void ToolHost::Undo() {
    if (nothingToUndo_ != 0) return;
    const ToolCall call(*this);
    // Stands for a clipboard change; a tool that owns the change replaces it with its own answer.
    tool::Redraw result = tool::RedrawFull;
    if (undoOwner_ != nullptr) {
        result = undoOwner_->OnUndo();
    } else {
        UndoClipboardChange();
    }
    // Single level: a further Undo returns at once until RecordChange clears the flag.
    nothingToUndo_ = 1;
    emit document_.UndoStateChanged();
    SendRedraw(result);
}

void ToolHost::UndoClipboardChange() {
    if (lastWasPaste_) {
        // Newest first, the reverse of the order in which Paste made them. Clearing the list
        // afterwards keeps the deleted handles from being used again.
        for (auto it = pasted_.rbegin(); it != pasted_.rend(); ++it) DelObject(*it);
        pasted_.clear();
        return;
    }
    // The cut snapshot goes back only while the clipboard still holds it: a
    // later Copy or Cut elsewhere has replaced it with other objects.
    ClipboardContents* clipboard = document_.Services().clipboard;
    // An empty cutGeneration_ equals no generation, so without a Cut to take back nothing is
    // recreated.
    if (clipboard == nullptr || !clipboard->snapshot || cutGeneration_ != clipboard->generation) {
        return;
    }
    const Snapshot& snapshot = *clipboard->snapshot;
    // The smaller of the two numbers bounds the allocation: an object count of 1000000 with a
    // Size() of 400 makes room for 400 handles.
    try {
        // Room for every object a buffer of that size can hold.
        std::vector<geometry::Handle> made(
            std::min<std::size_t>(snapshot.ObjectCount(), snapshot.Size()));
        std::uint32_t count = 0;
        snapshot.Recreate(0, nullptr, made, count);
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory(document_.Services().frameWindow);
    }
    // Once tried, the cut is not put back a second time, even if memory ran out.
    cutGeneration_.reset();
}

bool ToolHost::TakeSelection(bool cut) {
    ClipboardContents* clipboard = document_.Services().clipboard;
    if (clipboard == nullptr || !AskActiveToolToFinish()) return false;
    // Emptied before the new snapshot is made, so an empty selection or a failed allocation leaves
    // nothing to paste instead of the earlier contents. The result is still true then.
    clipboard->Replace(nullptr);
    try {
        std::unique_ptr<Snapshot> snapshot =
            Snapshot::OfSelection(document_, document_.CurrentCoorSys(), cut);
        if (snapshot->Size() != 0) clipboard->Replace(std::move(snapshot));
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory(document_.Services().frameWindow);  // Paste stays off
    }
    return true;
}

void ToolHost::Copy() {
    // When the tool refuses, the last change stays undoable.
    if (!TakeSelection(false)) return;
    nothingToUndo_ = 1;
    emit document_.UndoStateChanged();
}

void ToolHost::Cut() {
    if (!TakeSelection(true)) return;
    // Read after TakeSelection has replaced the contents, so it names this cut. Its true result
    // also guarantees that the clipboard pointer is not null.
    cutGeneration_ = document_.Services().clipboard->generation;
    lastWasPaste_ = false;
    document_.ClearSelectedVertexTotal();
    SendRedraw(tool::RedrawFull);
    RecordChange(nullptr);
}

void ToolHost::Paste() {
    ClipboardContents* clipboard = document_.Services().clipboard;
    // The clipboard is checked first, so a Paste with nothing to paste does not disturb the active
    // tool.
    if (clipboard == nullptr || !clipboard->CanPaste() || !AskActiveToolToFinish()) return;
    if (ToolAt(pasteReceiver_) != nullptr) {
        if (CPaletteWnd* palette = document_.Services().toolPalette) {
            // Pressed before SelectTool, which presses the old button again if the active tool
            // refuses.
            palette->Select(true, pasteReceiver_);
        }
        SelectTool(pasteReceiver_);
    }
    std::array<geometry::Handle, kMaxPastedObjects> made{};
    std::uint32_t count = 0;
    try {
        clipboard->snapshot->Recreate(document_.CurrentCoorSys(), &document_, made, count);
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory(document_.Services().frameWindow);  // what was made stays, as on failure
    }
    // Takes just the first count handles; the rest of the array is zero. Undo deletes exactly
    // these.
    pasted_.assign(made.begin(), made.begin() + count);
    lastWasPaste_ = true;
    tool::Redraw result = tool::RedrawFull;
    // SelectTool may have been refused, so the receiver is compared with the tool that is really
    // active. The null test keeps a missing receiver from matching a missing active tool.
    if (ToolAt(pasteReceiver_) != nullptr && activeTool_ == ToolAt(pasteReceiver_)) {
        CPlexaView* const view = document_.ActiveView();
        Vec cursor = view != nullptr ? view->Cursor() : Vec();
        const ToolCall call(*this);
        result = activeTool_->OnPaste(cursor, made.data(), count);
    }
    SendRedraw(result);
    // Recorded after OnPaste, so the clipboard ends up as undo owner even if the tool recorded a
    // change during that call.
    RecordChange(nullptr);
}

tool::Archive ToolHost::ArchiveObject(geometry::Handle object, bool cut) {
    std::unique_ptr<Snapshot> snapshot = Snapshot::OfObject(document_, object, cut);
    if (snapshot->Size() == 0) return 0;
    // Incremented before use: the first key is 1, which leaves 0 to mean that nothing was
    // archived.
    const tool::Archive key = ++lastArchive_;
    archives_.emplace(key, std::move(snapshot));
    return key;
}

geometry::Handle ToolHost::CreateFromArchive(tool::Archive archive, geometry::Handle coorSys) {
    const auto found = archives_.find(archive);
    if (found == archives_.end()) return 0;
    // Room for one object, as the caller gets one handle. The archive stays in the table and can
    // be used again until DeleteArchive.
    geometry::Handle made[1] = {};
    std::uint32_t count = 0;
    const bool complete = found->second->Recreate(coorSys, &document_, made, count);
    return complete && count == 1 ? made[0] : 0;
}

// An unknown key erases nothing.
void ToolHost::DeleteArchive(tool::Archive archive) { archives_.erase(archive); }

}  // namespace editor
