#pragma once

#include "document/item_record.h"

#include <geometry/records.h>
#include <maths/maths.h>

#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QWidget;

namespace tool {
class Tool;
}

namespace editor {

struct ClipboardContents;
class CPaletteWnd;
class CPlexaView;
class MemorySceneLists;
class SceneLists;
class ToolHost;
class ToolModules;
class UserDataChains;
struct EditorParameters;
struct SceneNames;

// What a document uses of the program around it. Only `chains` and
// `parameters` are required; the rest may be left empty (tests, a document
// without a frame), and the document then does without.
struct DocumentServices {
    UserDataChains* chains = nullptr;        // the application's; outlives every document
    EditorParameters* parameters = nullptr;  // the same
    const ToolModules* tools = nullptr;      // the main frame's tool modules
    QWidget* frameWindow = nullptr;          // owner of message boxes and of the tools' boxes
    SceneLists* lists = nullptr;             // the control bar's lists
    CPaletteWnd* toolPalette = nullptr;      // to show the active tool's button pressed
    ClipboardContents* clipboard = nullptr;  // the application's; outlives every document
    std::function<void(const QString&)> showStatus;  // the status bar's message pane
    // Shows the smoothing parameters dialog modally over the editor's
    // parameters; without it the values stand.
    std::function<void()> smoothingDialog;
    // Shows the surface type editor modally for the document; without it
    // the current surface type stands.
    std::function<void(CPlexaDoc&)> surfaceDialog;
    std::function<CPlexaView*()> activeView;  // the frame's active view, or null
    // Opens a new child frame with a view of the document; the view attaches
    // itself to the current coordinate system.
    std::function<void(CPlexaDoc&)> openView;
    // Told of every new scene's root as soon as it exists (the main frame
    // loads the saved surface palette at the first).
    std::function<void(geometry::Handle root)> newScene;
};

// A scene document: one coordinate-system tree in the engine and what the
// editor adds to it: unique names of its coordinate systems and objects
// (their item records sit in user-data blocks on the handles), their lines in
// the control bar's lists, the windows showing each coordinate system, the
// wireframe objects, the selection counters and the tool host. The views
// are not owned: each is a child of its frame window and tells the document
// when it goes; the document goes with its last view.
class CPlexaDoc : public QObject {
    Q_OBJECT

   public:
    static constexpr std::uint32_t kFirstStamp = 1;

    CPlexaDoc(QString title, DocumentServices services);
    // Frees the undo state and the tools, last first, then deletes the root:
    // the engine's notifications clean names, lists and windows.
    ~CPlexaDoc() override;

    // File New: the root "top level", the tools initialised with it, the
    // object "start" and two white lights. False when the scene cannot be made.
    bool OnNewDocument();

    // File Open (scene_file.cpp): a ".vsp" file is read as a scene, any
    // other file imported as a LightWave object. False when the opening
    // fails; the reason has been shown and the document is to be discarded.
    bool OnOpenDocument(const std::string& path);
    // Save and Save As: false when the file was not written (the reason has
    // been shown); the file on disk is then as it was.
    bool OnSaveDocument(const std::string& path);
    // The file the document was read from or last saved to; empty when none.
    const std::string& PathName() const { return pathName_; }
    // Names the document after the file.
    void SetPathName(const std::string& path);

    const QString& Title() const { return title_; }
    const DocumentServices& Services() const { return services_; }
    const std::vector<CPlexaView*>& Views() const { return views_; }
    void AddView(CPlexaView* view);
    void RemoveView(CPlexaView* view);
    // "Plexa1" for a single view, "Plexa1:2" for the second of several; a
    // "*" follows while the document has unsaved changes.
    QString ViewTitle(const CPlexaView* view) const;
    // The frame's active view when it shows this document, else this
    // document's first view, else null.
    CPlexaView* ActiveView() const;

    // Names and records.
    // `name` holds the proposed name (null or empty: the default one) and
    // has room for nameBufferSize bytes; it receives the name settled on
    // when that fits with room to spare.
    geometry::Handle AddNamedObject(geometry::Handle parent, char* name,
                                    std::uint32_t nameBufferSize, float param,
                                    geometry::Handle existing);
    geometry::Handle AddNamedCoorSys(geometry::Handle parent, char* name,
                                     std::uint32_t nameBufferSize, geometry::Handle existing,
                                     const Mat& toParent, const Mat& fromParent,
                                     std::uint16_t flags, std::uint16_t openWindow);
    std::string ObjectName(geometry::Handle object) const;
    std::string CoorSysName(geometry::Handle coorSys) const;
    bool IsOwnCoorSys(geometry::Handle coorSys) const;
    geometry::Handle ObjectHandle(const std::string& name) const;   // 0 when none
    geometry::Handle CoorSysHandle(const std::string& name) const;  // 0 when none
    // The owner-0 record of a coordinate system or object, or null.
    ItemRecord* FindRecord(geometry::Handle handle, HandleType kind) const;
    // The object's record, made when it has none (null when that fails).
    ItemRecord* ObjectRecord(geometry::Handle object);
    // Called by the deletion notification with the record being destroyed.
    void RemoveObjectRecord(ItemRecord& record);
    void RemoveCoorSysRecord(ItemRecord& record);

    // Views and the control bar's lists.
    geometry::Handle AttachView(CPlexaView& view);
    void UpdateCaption(CPlexaView& view, geometry::Handle coorSys);
    void SetCurrentCoorSys(geometry::Handle coorSys);
    void FillCoorSysList();
    // Map-order enumeration; position 0 starts. The buffer (at least
    // kNameSize bytes) gets an empty text at the end.
    void FirstCoorSysName(char* buffer, std::size_t& position) const;
    void NextCoorSysName(char* buffer, std::size_t& position) const;
    void ActivateCoorSysWindows(int listIndex);
    // Tells every view about a change: (Redraw value, coordinate system or
    // 0 for the active view's).
    void UpdateViews(std::uint32_t value, std::uint32_t extra);
    // Rename Object after the dialog: false (message 1056 or 1057 shown) when
    // refused.
    bool RenameObject(const std::string& oldName, const std::string& newName);
    // The Rename Object command (32791).
    void OnRenameObject();

    // Selection marking.
    void SelectItems(const QRect& rect, geometry::Handle onlyObject, bool deselect);
    void SelectListedObject(int listIndex, bool deselect);
    std::uint32_t SelectionStamp() const { return selectionStamp_; }
    std::uint32_t SelectedVertexTotal() const { return selectedVertexTotal_; }
    // After a Cut: nothing is left to copy.
    void ClearSelectedVertexTotal();

    // Tool host operations (tool_host.h).
    ToolHost& Tools() const { return *toolHost_; }
    void SelectTool(std::uint16_t index);
    void NotifyParameterChange();
    void OnSet();
    void OnDo();
    void OnConfigure();
    // Scene Smoothing (32783) and host message 19: the dialog, then the
    // active tool hears the values, confirmed or not.
    void OnSmoothing();
    // Scene Surfaces (32777) and host message 20: the surface type editor,
    // then the active tool hears the current surface type, and the active
    // view takes its camera back from the editor's previews.
    void OnSurfaces();

    // Document state.
    geometry::Handle Root() const { return root_; }
    geometry::Handle CurrentCoorSys() const;
    ItemRecord* CurrentCoorSysRecord() const { return current_; }
    const std::vector<geometry::Handle>& WireframeObjects() const { return wireframe_; }
    void AddWireframe(geometry::Handle object);
    void ClearWireframes() { wireframe_.clear(); }
    CPlexaView* OperationView() const { return operationView_; }
    void SetOperationView(CPlexaView* view) { operationView_ = view; }
    bool IsModified() const { return modified_; }
    void SetModified(bool modified);
    SceneLists& Lists() const { return *lists_; }
    UserDataChains& Chains() const { return *services_.chains; }
    EditorParameters& Parameters() const { return *services_.parameters; }
    void ShowStatus(const QString& text) const;

   signals:
    void ViewsChanged();
    // The title or the modified state changed.
    void TitleChanged();
    // Undo became available or unavailable.
    void UndoStateChanged();
    // The selected-vertex total may have changed.
    void SelectionChanged();

   private:
    friend class SelectionMarker;

    using NameMap = std::map<std::string, ItemRecord*>;

    ItemRecord* NewRecord(geometry::Handle handle, HandleType kind);
    void RegisterUniqueName(NameMap& names, ItemRecord& record, const std::string& proposed,
                            int list);
    void RefreshListIndices(NameMap& names, int list);
    void ShowExclamation(std::uint32_t stringId) const;
    void ShowExclamationText(const std::string& text) const;
    bool ImportLightWave(std::FILE* file, const std::string& texturePath);
    bool ReadSceneFile(std::FILE* file, const std::string& texturePath);
    // Registers the loaded entries under their saved names.
    void RegisterLoadedNames(std::span<const geometry::Handle> coorSystems,
                             std::span<const geometry::Handle> objects, const SceneNames& names);

    QString title_;
    DocumentServices services_;
    std::unique_ptr<MemorySceneLists> ownLists_;  // when no control bar is given
    SceneLists* lists_ = nullptr;
    std::vector<CPlexaView*> views_;
    ItemRecord* current_ = nullptr;
    NameMap objectNames_;
    NameMap coorSysNames_;
    std::unique_ptr<ToolHost> toolHost_;
    std::uint32_t selectionStamp_ = kFirstStamp;
    std::uint32_t selectedVertexTotal_ = 0;
    geometry::Handle root_ = 0;
    CPlexaView* operationView_ = nullptr;
    std::vector<geometry::Handle> wireframe_;  // the head is the front
    bool modified_ = false;
    std::string pathName_;
};

// The proposed name made unique against `taken` (the rule of the
// coordinate-system and object maps); cut to 35 characters first.
std::string UniqueName(std::string proposed, const std::function<bool(const std::string&)>& taken);

}  // namespace editor
