// A tool that reports every call it receives to its host as a status-bar
// text (kMsgWriteMessage), one line per call naming the event and what it
// was given or found in its members, so that tests can follow the editor's
// side of the conversation. Command kFirstToolCommand toggles refusing
// OnUnSelect, for tests of a tool that will not be left. The next command
// replaces the selected objects of the current coordinate system by
// archives taken with the cut option, as a tool that rebuilds objects
// does: its Undo makes them again where they were, and FreeUndo lets the
// archives go.
#include <tool/tool.h>

#include <cstdarg>
#include <cstdio>
#include <new>

namespace {

class RecorderTool final : public tool::Tool {
   public:
    void Initialise() noexcept override { Record("Initialise root=%u", rootCoorSys); }

    tool::Redraw OnSelect(Vec& cursor) noexcept override {
        Record(
            "OnSelect cursor=%g,%g,%g coorSys=%u surface=%u smooth=%u angle=%g overlay=%u "
            "mode=%u",
            cursor.X(), cursor.Y(), cursor.Z(), currentCoorSys, surfaceType, unsigned{smoothMode},
            smoothAngle, unsigned{overlay}, unsigned{viewMode});
        return tool::RedrawNone;
    }

    tool::Redraw OnUnSelect(std::uint16_t* answer) noexcept override {
        Record("OnUnSelect refuse=%u", refuseUnSelect_ ? 1u : 0u);
        if (answer != nullptr) *answer = refuseUnSelect_ ? 0 : 1;
        return tool::RedrawNone;
    }

    void OnConfigure() noexcept override { Record("OnConfigure"); }

    tool::Redraw OnButtonDown(Vec& cursor) noexcept override {
        return RecordCursor("OnButtonDown", cursor);
    }
    tool::Redraw OnMouseMove(Vec& cursor) noexcept override {
        return RecordCursor("OnMouseMove", cursor);
    }
    tool::Redraw OnButtonUp(Vec& cursor) noexcept override {
        return RecordCursor("OnButtonUp", cursor);
    }
    tool::Redraw OnSet(Vec& cursor) noexcept override { return RecordCursor("OnSet", cursor); }
    tool::Redraw OnDo(Vec& cursor) noexcept override { return RecordCursor("OnDo", cursor); }

    tool::Redraw OnUndo() noexcept override {
        unsigned remade = 0;
        for (std::size_t i = 0; i < archiveCount_; ++i) {
            if (CreateFromArchive(archives_[i], 0) != 0) ++remade;
        }
        DropArchives();
        Record("OnUndo remade=%u", remade);
        return tool::RedrawNone;
    }

    void FreeUndo() noexcept override {
        DropArchives();
        Record("FreeUndo");
    }

    void OnViewChange(std::uint32_t coorSys, Vec& cursor) noexcept override {
        Record("OnViewChange coorSys=%u cursor=%g,%g,%g overlay=%u mode=%u", coorSys, cursor.X(),
               cursor.Y(), cursor.Z(), unsigned{overlay}, unsigned{viewMode});
    }

    tool::Redraw OnPaste(Vec& cursor, std::uint32_t* objects,
                         std::uint32_t count) noexcept override {
        Record("OnPaste cursor=%g,%g,%g count=%u first=%u", cursor.X(), cursor.Y(), cursor.Z(),
               count, count != 0 && objects != nullptr ? objects[0] : 0u);
        return tool::RedrawNone;
    }

    void OnCommand(std::uint16_t command) noexcept override {
        Record("OnCommand %u", unsigned{command});
        if (command == tool::kFirstToolCommand) refuseUnSelect_ = !refuseUnSelect_;
        if (command == kArchiveCommand) ArchiveSelected();
        if (command == kYieldCommand) {
            BackgroundYield(nullptr);
            Record("yielded");
        }
    }

    // The third to fifth commands answer a state of their own, so a host
    // can show that it applies each; the others are enabled.
    tool::CmdUpdate OnCommandUpdate(std::uint16_t command, char* text,
                                    std::uint16_t size) noexcept override {
        Record("OnCommandUpdate %u size=%u", unsigned{command}, unsigned{size});
        switch (command - tool::kFirstToolCommand) {
            case 2: return tool::CmdDisable;
            case 3: return tool::CmdCheck;
            case 4:
                if (text != nullptr) std::snprintf(text, size, "Recorded command");
                return tool::CmdText;
            default: return tool::CmdEnable;
        }
    }

    void DrawSoFar(platform::DeviceContext&, std::uint32_t coorSys, const void*,
                   std::uint16_t finalPaint) noexcept override {
        Record("DrawSoFar coorSys=%u final=%u", coorSys, unsigned{finalPaint});
    }

   private:
    static constexpr std::uint16_t kArchiveCommand = tool::kFirstToolCommand + 1;
    // Lets pending window messages run inside the call, as a long operation does.
    static constexpr std::uint16_t kYieldCommand = tool::kFirstToolCommand + 5;
    static constexpr std::size_t kMaxArchives = 16;

    void ArchiveSelected() noexcept {
        DropArchives();
        // All found first: archiving with the cut option deletes objects.
        std::uint32_t objects[kMaxArchives] = {};
        std::size_t found = 0;
        std::uint32_t iterator = 0;
        while (found < kMaxArchives) {
            const std::uint32_t object = GetNextSelected(currentCoorSys, &iterator, HandleObject);
            if (object == 0) break;
            objects[found++] = object;
        }
        for (std::size_t i = 0; i < found; ++i) {
            const tool::Archive archive = ArchiveObject(currentCoorSys, objects[i], 1);
            if (archive != 0) archives_[archiveCount_++] = archive;
        }
        Record("Archived %u", static_cast<unsigned>(archiveCount_));
        ModifiedScene();
    }

    void DropArchives() noexcept {
        for (std::size_t i = 0; i < archiveCount_; ++i) DeleteArchive(archives_[i]);
        archiveCount_ = 0;
    }

    tool::Redraw RecordCursor(const char* event, const Vec& cursor) noexcept {
        Record("%s cursor=%g,%g,%g", event, cursor.X(), cursor.Y(), cursor.Z());
        return tool::RedrawNone;
    }

    // Before Initialise there is no host to tell.
    __attribute__((format(printf, 2, 3))) void Record(const char* format, ...) noexcept {
        if (hostCallback == nullptr) return;
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        WriteMessage(line);
    }

    bool refuseUnSelect_ = false;
    tool::Archive archives_[kMaxArchives] = {};
    std::size_t archiveCount_ = 0;
};

}  // namespace

TOOL_PLUGIN_EXPORT tool::Tool* CreateTool() noexcept { return new (std::nothrow) RecorderTool; }

TOOL_PLUGIN_EXPORT void DeleteTool(tool::Tool* tool) noexcept { delete tool; }
