#pragma once

#include <platform/module.h>
#include <tool/tool.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;

namespace editor {

class CPlexaDoc;
class CPlexaView;
class Snapshot;
class ToolModules;

inline constexpr std::uint16_t kNoTool = 0xFFFF;
inline constexpr std::size_t kMaxPastedObjects = 500;

// A document's tools: one per tool module, at the module's index, made last
// index first when the document is made and handed back to their modules,
// last first, when it goes. Chooses the active tool, forwards the buttons
// and tool commands to it, turns its answers into redraw requests and keeps
// the undo model (the undo owner and the nothing-to-undo flag) that the
// tools and the clipboard share. Runs the Edit commands against the
// application's clipboard and holds the tools' archives until they are
// deleted or the document goes.
class ToolHost {
   public:
    struct Entry {
        const platform::Module* module = nullptr;  // the main frame's; outlives the document
        tool::ToolPtr tool;                        // null when CreateTool gave none
    };

    // Held around every call into one of the document's tools. A tool may
    // let pending window messages run inside its call (BackgroundYield,
    // ActivateCSysWin), so while one is held the document and its views
    // refuse to close: the tool is never destroyed under its own call.
    class ToolCall {
       public:
        explicit ToolCall(ToolHost& host) : host_(host) { ++host_.toolCalls_; }
        ~ToolCall() { --host_.toolCalls_; }
        ToolCall(const ToolCall&) = delete;
        ToolCall& operator=(const ToolCall&) = delete;

       private:
        ToolHost& host_;
    };

    explicit ToolHost(CPlexaDoc& document);
    ~ToolHost();
    bool InToolCall() const { return toolCalls_ != 0; }
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    void CreateTools(const ToolModules& modules);
    // The five-argument Initialise on every tool, last first.
    void InitialiseTools(std::uint32_t root);
    // FreeUndo to the undo owner, then every tool back to its module.
    void DestroyTools();

    const std::vector<Entry>& Entries() const { return entries_; }
    tool::Tool* ToolAt(std::uint16_t index) const;
    // The index of `tool` among the document's tools, kNoTool when none.
    std::uint16_t IndexOf(const tool::Tool* tool) const;

    void SelectTool(std::uint16_t index);
    tool::Tool* GetActiveTool() const { return activeTool_; }
    std::uint16_t ActiveToolIndex() const { return activeIndex_; }
    void NotifyParameterChange();

    void OnSet();
    // Afterwards the wireframe objects list is empty, with or without a tool.
    void OnDo();
    void OnConfigure();
    // Tool commands 36864 to 36873.
    void OnToolCommand(std::uint16_t command);
    // The command's menu state from the active tool's OnCommandUpdate;
    // without an active tool the action is left alone.
    void UpdateToolCommand(std::uint16_t command, QAction& action);

    // Asked before Copy, Cut and Paste: false (message 1048 shown) when the
    // active tool will not finish.
    bool AskActiveToolToFinish();
    // Recording a change for undo: `owner` is the tool that made it, or
    // null for the clipboard's Cut and Paste.
    void RecordChange(tool::Tool* owner);
    void SetPasteReceiver(const tool::Tool* tool);
    // Edit Undo; only while undo is available.
    void Undo();
    bool CanUndo() const { return nothingToUndo_ == 0; }
    // Copy makes the last change permanent.
    void ForgetUndo() { nothingToUndo_ = 1; }
    tool::Tool* UndoOwner() const { return undoOwner_; }
    std::uint16_t PasteReceiverIndex() const { return pasteReceiver_; }

    // Edit Copy, Cut and Paste with the application's clipboard (nothing
    // happens without one).
    void Copy();
    void Cut();
    void Paste();
    // The objects the last Paste made (at most kMaxPastedObjects).
    const std::vector<geometry::Handle>& PastedObjects() const { return pasted_; }
    bool LastActionWasPaste() const { return lastWasPaste_; }

    // Host messages 23 to 25. An archive is a key into this host's table, so
    // a stale or foreign value misses instead of naming freed memory.
    tool::Archive ArchiveObject(geometry::Handle object, bool cut);
    geometry::Handle CreateFromArchive(tool::Archive archive, geometry::Handle coorSys);
    void DeleteArchive(tool::Archive archive);
    std::size_t ArchiveCount() const { return archives_.size(); }

    // Sends a handler's answer to the views unless it is RedrawNone.
    void SendRedraw(tool::Redraw value);

    // The host callback handed to every tool (host_dispatch.cpp).
    static std::uintptr_t HostCallback(void* context, std::uint16_t message, std::uintptr_t a,
                                       std::uintptr_t b, std::uintptr_t c) noexcept;

   private:
    CPlexaView* ButtonView() const;
    void UndoClipboardChange();
    // Replaces the clipboard's snapshot with one of the selection; false
    // when there is no clipboard or the active tool will not finish.
    bool TakeSelection(bool cut);

    CPlexaDoc& document_;  // owns this host
    std::vector<Entry> entries_;
    tool::Tool* activeTool_ = nullptr;
    std::uint16_t activeIndex_ = kNoTool;
    tool::Tool* undoOwner_ = nullptr;
    std::uint16_t nothingToUndo_ = 1;
    std::uint16_t pasteReceiver_ = kNoTool;
    std::vector<geometry::Handle> pasted_;
    bool lastWasPaste_ = false;
    // The clipboard generation this document's last Cut made.
    std::optional<std::uint64_t> cutGeneration_;
    std::map<tool::Archive, std::unique_ptr<Snapshot>> archives_;
    tool::Archive lastArchive_ = 0;
    int toolCalls_ = 0;  // ToolCall objects alive
};

}  // namespace editor
