// The union and intersection tools: Do combines the two selected objects of
// one coordinate system into a new object and moves both sources into undo
// archives; Undo deletes the new object and brings the sources back. The
// build picks the keep-outside value: 1 (union) keeps what lies outside the
// other object, 0 (intersection) what lies inside it.
#include <boolean/boolean.h>
#include <geometry/engine.h>
#include <platform/message_box.h>
#include <platform/module_resources.h>
#include <tool/tool.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#ifndef BOOLEAN_TOOL_KEEP_OUTSIDE
#error "BOOLEAN_TOOL_KEEP_OUTSIDE (1 union, 0 intersection) must be defined"
#endif

namespace {

// The plug-in's string table.
constexpr std::uint32_t kStrObjectName = 1;
constexpr std::uint32_t kStrCaption = 2;
constexpr std::uint32_t kStrOutOfMemory = 3;
constexpr std::uint32_t kStrNotEnclosed = 4;
constexpr std::uint32_t kStrFailed = 5;
constexpr std::uint32_t kStrCompleted = 6;
constexpr std::uint32_t kStrSelectTwo = 7;
constexpr std::uint32_t kStrSameCoorSys = 8;

constexpr std::uint32_t kStyleWarning = platform::kMbIconExclamation | platform::kMbOk;   // 0x30
constexpr std::uint32_t kStyleQuestion = platform::kMbIconQuestion | platform::kMbYesNo;  // 0x24

constexpr std::size_t kNameMax = 30;          // characters of string 1 used
constexpr std::uint16_t kNameBufferSize = 35;  // as told to the editor; the buffer has 36
constexpr float kObjectParam = 0.1f;

// The normal capacity: the sources' normals scaled to the new vertex
// capacity, in 32-bit arithmetic with the product first. Without vertices
// there is nothing to scale by, and no normals are asked for.
std::uint32_t NormalCapacity(const ObjectInfotag& a, const ObjectInfotag& b,
                             std::uint32_t vertexCapacity) {
    const std::uint32_t vertices = a.vertexCount + b.vertexCount;
    if (vertices == 0) return 0;
    return (a.normalCount + b.normalCount) * vertexCapacity / vertices;
}

template <std::uint16_t keepOutside>
class BooleanTool final : public tool::Tool {
   public:
    // Archives belong to the editor, which discards what is left with the
    // document.
    ~BooleanTool() noexcept override = default;

    using tool::Tool::Initialise;
    void Initialise() noexcept override {
        archiveA = 0;
        archiveB = 0;
    }

    void OnConfigure() noexcept override { AutosmoothDlg(); }

    tool::Redraw OnUndo() noexcept override {
        DelObject(resultObject);
        for (tool::Archive* archive : {&archiveA, &archiveB}) {
            if (*archive == 0) continue;
            CreateFromArchive(*archive, 0);
            DeleteArchive(*archive);
            *archive = 0;
        }
        return tool::RedrawFull;
    }

    void FreeUndo() noexcept override {
        for (tool::Archive* archive : {&archiveA, &archiveB}) {
            if (*archive != 0) DeleteArchive(*archive);
            *archive = 0;
        }
    }

    tool::Redraw OnDo(Vec&) noexcept override {
        Selection selection;
        CollectSelection(selection);
        if (selection.count != 2) {
            MessageBoxA(kStrCaption, kStrSelectTwo, kStyleWarning);
            return tool::RedrawNone;
        }
        const std::uint32_t objectA = selection.objects[0];
        const std::uint32_t objectB = selection.objects[1];
        const std::uint32_t coorSysA = selection.coorSystems[0];
        const std::uint32_t coorSysB = selection.coorSystems[1];
        if (coorSysA != coorSysB) {
            MessageBoxA(kStrCaption, kStrSameCoorSys, kStyleWarning);
            return tool::RedrawNone;
        }
        if ((FullyEnclosed(objectA) == 0 || FullyEnclosed(objectB) == 0) &&
            MessageBoxA(kStrCaption, kStrNotEnclosed, kStyleQuestion) == platform::kIdNo) {
            return tool::RedrawNone;
        }

        char name[kNameBufferSize + 1] = {};
        if (instance != nullptr) {
            const std::optional<std::string> text = instance->String(kStrObjectName);
            if (text) {
                const std::string cut = platform::TruncateUtf8(*text, kNameMax);
                std::memcpy(name, cut.data(), cut.size());
            }
        }
        resultObject = AddObject(coorSysA, name, kNameBufferSize, kObjectParam, 0);

        ObjectInfotag infoA{};
        ObjectInfotag infoB{};
        QryObject(objectA, &infoA);
        QryObject(objectB, &infoB);
        const std::uint32_t patches = 2 * (infoA.patchCount + infoB.patchCount);
        const std::uint32_t vertices = 4 * patches;
        if (StartPrim(resultObject, vertices, NormalCapacity(infoA, infoB, vertices), patches, 1,
                      0) == 0) {
            MessageBoxA(kStrCaption, kStrOutOfMemory, kStyleWarning);
            return tool::RedrawNone;
        }

        const bool combined =
            Boolean(objectA, objectB, resultObject, keepOutside, 0, this, 0, 50, smoothMode,
                    smoothAngle) != 0 &&
            Boolean(objectB, objectA, resultObject, keepOutside, 0, this, 50, 100, smoothMode,
                    smoothAngle) != 0;
        if (!combined) {
            RemovePrim();
            WriteMessage(kStrFailed);
            return tool::RedrawNone;
        }
        EndPrim();
        WriteMessage(kStrCompleted);
        FreeUndo();
        archiveA = ArchiveObject(coorSysA, objectA, 1);
        archiveB = ArchiveObject(coorSysB, objectB, 1);
        ModifiedScene();
        return tool::RedrawFull;
    }

    tool::Archive archiveA = 0;
    tool::Archive archiveB = 0;
    std::uint32_t resultObject = 0;

   private:
    // At most three (object, coordinate system) pairs: a third already
    // makes the selection wrong, so the walk need not go further.
    struct Selection {
        static constexpr int kMax = 3;
        std::uint32_t objects[kMax] = {};
        std::uint32_t coorSystems[kMax] = {};
        int count = 0;
    };

    void CollectSelection(Selection& selection) noexcept {
        std::uint32_t walk = rootCoorSys;
        do {
            CoorSysInfotag info{};
            const std::uint32_t coorSys = QryNextCoorSys(&walk, &info);
            if (coorSys == 0) return;
            std::uint32_t next = 0;
            while (const std::uint32_t object = GetNextSelected(coorSys, &next, HandleObject)) {
                if (selection.count == Selection::kMax) break;
                selection.objects[selection.count] = object;
                selection.coorSystems[selection.count] = coorSys;
                ++selection.count;
            }
        } while (walk != 0);  // 0 again would restart at the root
    }
};

using UnionTool = BooleanTool<1>;
using ConjoinTool = BooleanTool<0>;
using PluginTool = BooleanTool<BOOLEAN_TOOL_KEEP_OUTSIDE>;

}  // namespace

// The plug-in's allocator was reset when the module was loaded (add_tool_plugin
// links that in), before any tool exists and before anything was allocated.
TOOL_PLUGIN_EXPORT tool::Tool* CreateTool() noexcept { return new (std::nothrow) PluginTool; }

TOOL_PLUGIN_EXPORT void DeleteTool(tool::Tool* tool) noexcept { delete tool; }
