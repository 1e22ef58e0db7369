// The base class of every tool plug-in, the events the editor sends it and
// the services it offers, and the contract a plug-in module keeps.
#pragma once

#include <geometry/records.h>
#include <geometry/status.h>
#include <maths/maths.h>
#include <tool/host_messages.h>

#include <cstdint>
#include <memory>

class QWidget;

namespace platform {
class DeviceContext;
class ModuleResources;
}  // namespace platform

#define TOOL_EXPORT __attribute__((visibility("default")))
// Marks a plug-in's two exports: C linkage, visible although plug-ins are
// built with hidden visibility.
#define TOOL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace tool {

// What the editor repaints after an event.
enum Redraw : std::uint32_t {
    RedrawFull = 0,
    RedrawNone = 1,
    RedrawFeedback = 2,
    RedrawPicture = 3,
    RedrawPictureFeedback = 4,
    RedrawHighlight = 5,
    RedrawRender = 6,
    RedrawOverlay = 7,
    RedrawOverlayAll = 8,
};

// The user-interface state of a tool command; other values leave it alone.
enum CmdUpdate : std::uint32_t {
    CmdEnable = 0,
    CmdDisable = 1,
    CmdCheck = 2,
    CmdUncheck = 3,
    CmdIndeterminate = 4,
    CmdRadioOn = 5,
    CmdRadioOff = 6,
    CmdText = 7,
};

// The active view's mouse mode.
enum Mode : std::uint32_t {
    ModeEdit = 0,
    ModeView = 1,
    ModeSelect = 2,
    ModeFlight = 3,
};

// A module's own string table and bitmaps: the editor passes the plug-in's
// (platform::Module::Resources()); it outlives the tool.
using ModuleInstance = const platform::ModuleResources*;

// DrawArrow options.
inline constexpr std::uint16_t kArrowFilled = 0x1;     // fill the head with the current brush
inline constexpr std::uint16_t kArrowShortHead = 0x2;  // 7-pixel head whatever the length

// DrawMarker kinds; any other kind draws nothing.
inline constexpr std::uint16_t kMarkerSquare = 0;
inline constexpr std::uint16_t kMarkerPlus = 1;
inline constexpr std::uint16_t kMarkerCross = 2;
inline constexpr std::uint16_t kMarkerDiamond = 3;

// The tool library's own strings.
inline constexpr std::uint32_t kStrToolError = 1;  // "Tool Error"
inline constexpr std::uint32_t kStrNoConfigure =
    3;  // "The selected tool has no configuration dialog"

// One tool of one scene document. A plug-in derives from it and overrides
// the events it handles; the editor makes it through the module's CreateTool,
// hands it the host callback in Initialise and drives it through the virtual
// events, which answer what to repaint. The tool owns only its current
// primitive's tables (see StartPrim); the scene items belong to the engine,
// archives to the editor until DeleteArchive.
//
// Members start null and 0, so that a tool without a running primitive has
// no tables to release; each takes its real value from the call that sets it
// (the five-argument Initialise for the host members). Copies copy every
// member, primitive tables included: only one of them may end the primitive.
class TOOL_EXPORT Tool {
   public:
    Tool() = default;
    Tool(const Tool&) = default;
    Tool& operator=(const Tool&) = default;

    // The slots in this order; every one noexcept, so nothing unwinds into
    // the editor.
    virtual ~Tool() noexcept;
    virtual void Initialise() noexcept;
    virtual Redraw OnSelect(Vec& cursor) noexcept;
    // Writes 0 to *answer to stay active.
    virtual Redraw OnUnSelect(std::uint16_t* answer) noexcept;
    virtual void OnConfigure() noexcept;
    virtual Redraw OnButtonDown(Vec& cursor) noexcept;
    virtual Redraw OnMouseMove(Vec& cursor) noexcept;
    virtual Redraw OnButtonUp(Vec& cursor) noexcept;
    virtual Redraw OnSet(Vec& cursor) noexcept;
    virtual Redraw OnUndo() noexcept;
    virtual void FreeUndo() noexcept;
    virtual Redraw OnDo(Vec& cursor) noexcept;
    virtual void OnViewChange(std::uint32_t coorSys, Vec& cursor) noexcept;
    virtual Redraw OnPaste(Vec& cursor, std::uint32_t* objects, std::uint32_t count) noexcept;
    virtual void OnCommand(std::uint16_t command) noexcept;
    // `text` holds `size` bytes (kCommandTextSize); read for CmdText.
    virtual CmdUpdate OnCommandUpdate(std::uint16_t command, char* text,
                                      std::uint16_t size) noexcept;
    // viewData is the view's copy of the kToolViewDataSize-byte block;
    // finalPaint is 1 when the whole current picture is repainted.
    virtual void DrawSoFar(platform::DeviceContext& dc, std::uint32_t coorSys, const void* viewData,
                           std::uint16_t finalPaint) noexcept;

    // Called by the editor.
    void Initialise(ModuleInstance instance, void* hostContext, QWidget* ownerWindow,
                    HostCallback hostCallback, std::uint32_t rootCoorSys) noexcept;
    Redraw OnBaseSelect(std::uint32_t coorSys, std::uint32_t surfaceType, std::uint16_t smoothMode,
                        float smoothAngle, std::uint16_t overlay, Mode viewMode,
                        Vec& cursor) noexcept;
    void OnBaseViewChange(std::uint32_t coorSys, std::uint16_t overlay, Mode viewMode,
                          Vec& cursor) noexcept;
    void OnBaseParmChange(std::uint32_t surfaceType, std::uint16_t smoothMode, float smoothAngle,
                          std::uint16_t overlay, Mode viewMode) noexcept;

    // Message boxes owned by ownerWindow, with strings of the plug-in's own
    // table; each returns the button pressed (platform::kId*), 0 when none
    // could be shown.
    int MessageBoxA(std::uint32_t captionId, std::uint32_t textId, std::uint32_t style) noexcept;
    int MessageBoxA(std::uint32_t captionId, const char* text, std::uint32_t style) noexcept;
    // The engine's text for the code, with an exclamation icon and OK.
    int MessageBoxA(std::uint32_t captionId, geometry::Status code) noexcept;

    // A line from the current position to the tip (x, y) with a head there
    // (kArrow* options).
    static void DrawArrow(platform::DeviceContext& dc, int x, int y,
                          std::uint16_t options) noexcept;
    // A 5-pixel marker centred on (x, y) with the current pen (kMarker*).
    static void DrawMarker(platform::DeviceContext& dc, int x, int y, std::uint16_t kind) noexcept;

    // Host services: each sends one message to the editor (host_messages.h).
    void WriteMessage(const char* text) noexcept;
    void WriteMessage(std::uint32_t stringId) noexcept;
    // Shows the text (unless null), then lets the program handle every
    // pending window message: paints and commands may run inside.
    void BackgroundYield(const char* text) noexcept;
    void ForceRedraw(Redraw value, std::uint32_t coorSys) noexcept;
    void ChangeMode(Mode mode) noexcept;
    void SetCursor(const Vec& position) noexcept;
    void SetViewData(const void* data, std::uint16_t size) noexcept;
    void ModifiedScene() noexcept;
    void PasteReceiver() noexcept;
    void EditInThisView(std::uint32_t coorSys) noexcept;
    std::uint16_t ActivateCSysWin(std::uint32_t coorSys) noexcept;
    void MakeObjWireframe(std::uint32_t object) noexcept;
    void NoneWireframe() noexcept;
    void SurfaceDlg() noexcept;
    void AutosmoothDlg() noexcept;
    // The name buffer may receive the name the editor settled on.
    std::uint32_t AddObject(std::uint32_t parent, char* name, std::uint16_t nameSize, float param,
                            std::uint32_t existing) noexcept;
    std::uint32_t AddCoorSys(std::uint32_t parent, char* name, std::uint16_t nameSize,
                             std::uint32_t existing, const Mat& toParent, const Mat& fromParent,
                             std::uint16_t flags, std::uint16_t openWindow) noexcept;
    std::uint32_t GetObjectHandle(const char* name) noexcept;
    void GetObjectName(std::uint32_t object, char* buffer, std::uint16_t size) noexcept;
    std::uint32_t GetCoorSysHandle(const char* name) noexcept;
    void GetCoorSysName(std::uint32_t coorSys, char* buffer, std::uint16_t size) noexcept;
    // Depth-first over the document's coordinate systems: start with
    // *iterator 0; the result is 0 once the walk is done.
    std::uint32_t QryNextCoorSys(std::uint32_t* iterator, CoorSysInfotag* info) noexcept;
    // The next selected child of one kind (objects and lights of a coordinate
    // system, patches and vertices of an object): start with *iterator 0,
    // call until the result is 0.
    std::uint32_t GetNextSelected(std::uint32_t parent, std::uint32_t* iterator,
                                  HandleType kind) noexcept;
    std::uint16_t IsSelected(std::uint32_t parent, std::uint32_t handle, HandleType kind) noexcept;

    // Primitive construction: one batch of vertices, normals and patches
    // added to one object, remembered so that it can be removed again.
    std::uint16_t StartPrim(std::uint32_t object, std::uint32_t vertexCapacity,
                            std::uint32_t normalCapacity, std::uint32_t patchCapacity,
                            std::uint16_t showErrors, std::uint16_t removeOnError) noexcept;
    geometry::Status AddVertex(const Vec& position) noexcept;
    geometry::Status AddNormal(const Vec& direction) noexcept;
    geometry::Status DefPatch(std::uint16_t vertexCount, std::uint16_t patchFlags, float angle,
                              const std::uint32_t* vertices, const std::uint32_t* normals,
                              std::uint32_t surfType) noexcept;
    void EndPrim() noexcept;
    void RemovePrim() noexcept;

    // Archives (object snapshots the editor holds) for undo.
    Archive ArchiveObject(std::uint32_t coorSys, std::uint32_t object, std::uint16_t cut) noexcept;
    std::uint32_t CreateFromArchive(Archive archive, std::uint32_t coorSys) noexcept;
    void DeleteArchive(Archive archive) noexcept;

    // This tool's own data on an engine item; the parent is the object for
    // patches, vertices and normals. The area is freed without notice when
    // the engine deletes the item.
    void* AddUserData(std::uint32_t parent, std::uint32_t handle, HandleType kind,
                      std::uint32_t size) noexcept;
    void* GetUserData(std::uint32_t parent, std::uint32_t handle, HandleType kind) noexcept;
    std::uint16_t RemoveUserData(std::uint32_t parent, std::uint32_t handle,
                                 HandleType kind) noexcept;

    void* hostContext = nullptr;
    HostCallback hostCallback = nullptr;
    std::uint32_t maxVertices = 0;
    std::uint32_t maxNormals = 0;
    std::uint32_t maxPatches = 0;
    std::uint32_t primObject = 0;
    std::uint16_t primShowErrors = 0;
    std::uint16_t primRemoveOnError = 0;
    ModuleInstance instance = nullptr;
    QWidget* ownerWindow = nullptr;
    std::uint32_t* vertexTable = nullptr;
    std::uint32_t lastVertex = 0;
    std::uint32_t* normalTable = nullptr;
    std::uint32_t lastNormal = 0;
    std::uint32_t* patchTable = nullptr;
    std::uint32_t vertexCount = 0;
    std::uint32_t normalCount = 0;
    std::uint32_t patchCount = 0;
    std::uint32_t rootCoorSys = 0;
    std::uint32_t currentCoorSys = 0;
    std::uint32_t surfaceType = 0;
    std::uint16_t smoothMode = 0;
    float smoothAngle = 0;
    std::uint16_t overlay = 0;
    Mode viewMode = ModeEdit;

   private:
    int ToolMessageBox(geometry::Status code) noexcept;
    std::uintptr_t Send(std::uint16_t message, std::uintptr_t a = 0, std::uintptr_t b = 0,
                        std::uintptr_t c = 0) noexcept;
    geometry::Status PrimFailed(geometry::Status code) noexcept;
};

// A plug-in module's two exports, found by these names.
inline constexpr const char* kCreateToolExport = "CreateTool";
inline constexpr const char* kDeleteToolExport = "DeleteTool";
// A new tool, not yet initialised, or null.
using CreateToolFn = Tool* (*)() noexcept;
// Destroys a tool CreateTool made; null is ignored.
using DeleteToolFn = void (*)(Tool* tool) noexcept;
// The palette button picture every plug-in carries: bitmap 1, 16 x 15.
inline constexpr std::uint32_t kToolBitmapId = 1;
inline constexpr int kToolBitmapWidth = 16;
inline constexpr int kToolBitmapHeight = 15;

// Hands a tool back to the module that made it; the holder keeps that
// module loaded while the tool lives.
struct ToolDeleter {
    DeleteToolFn deleteTool = nullptr;
    void operator()(Tool* tool) const noexcept {
        if (deleteTool != nullptr) deleteTool(tool);
    }
};
using ToolPtr = std::unique_ptr<Tool, ToolDeleter>;

}  // namespace tool
