#pragma once

#include "app/commands.h"
#include "app/tool_modules.h"

#include <geometry/records.h>
#include <maths/maths.h>

#include <QMainWindow>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

class QDockWidget;
class QLabel;
class QMdiArea;
class QToolBar;

namespace platform {
class Profile;
}

namespace editor {

class CControlBar;
class CHelpWindow;
class CPaletteWnd;
class CPlexaView;
class CSurfaceBar;
class SceneLists;
class CommandTable;
class SurfaceEditor;
class SurfacePalette;
class UserDataChains;

// The main frame: MDI area, menus, toolbar, status bar, the control bar with
// the tool palette and the surface palette bar, and the tool module list.
// It routes commands: the frame's own (Help Contents, bars, windows, Exit)
// are handled here; the application connects to the rest through Action().
// Owns its windows and the tool modules, which it unloads, last first, when
// it is destroyed.
class CMainFrame : public QMainWindow {
    Q_OBJECT

   public:
    static constexpr int kSurfaceBarHeight = 190;
    static constexpr std::uint32_t kToolPaletteId = 0;
    static constexpr std::uint32_t kSurfacePaletteId = 1;

    // `chains` holds the surface palette's user-data blocks; the profile and
    // the chains outlive the frame.
    CMainFrame(platform::Profile& profile, std::filesystem::path pluginDirectory,
               UserDataChains& chains);
    ~CMainFrame() override;

    // Builds the bars and discovers the tools; false when a required part
    // could not be made.
    bool Create();

    QAction* Action(CommandId id) const;
    CommandTable& Commands() const { return *commands_; }
    QMdiArea* MdiArea() const { return mdiArea_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QDockWidget* ControlBarDock() const { return controlDock_; }
    QDockWidget* SurfaceBarDock() const { return surfaceDock_; }
    CPaletteWnd* ToolPalette() const { return toolPalette_; }
    CPaletteWnd* SurfacePalette() const { return surfacePalette_; }
    // The surface palette's entries, made with the surface palette bar.
    editor::SurfacePalette& SurfaceList() const { return *surfaceList_; }
    // The surface type editor whose entries the surface palette shows, whose
    // current surface a swatch click sets and whose entries the frame
    // releases when it goes (null: none). It outlives the frame.
    void SetSurfaceEditor(SurfaceEditor* surfaceEditor);
    // A new scene's root: the saved surface palette is defined in the engine
    // with its textures placed there, the first time only.
    void OnNewScene(geometry::Handle root);
    CControlBar* ControlBar() const { return controlBar_; }
    // The control bar's scene lists, for the documents.
    SceneLists& Lists() const;
    // The view of the active child frame, or null when no scene is open.
    CPlexaView* ActiveView() const;
    const ToolModules& Tools() const { return tools_; }
    CHelpWindow* HelpWindow() const { return helpWindow_; }
    bool SurfaceBarPlaced() const { return surfaceBarPlaced_ != 0; }

    // The message pane's text.
    void SetStatusText(const QString& text);
    QString StatusText() const;
    // The indicator panes' texts, "" for a key that is off.
    QString IndicatorText(CommandId indicator) const;

    // The control bar as the documents, views and tool host use it. List 0
    // is the coordinate-system list, list 1 the object list; a row's text is
    // min(indentation, 10) spaces and the name.
    void ShowCursorCoordinates(const Vec& cursor, const std::array<bool, 3>& locked);
    void CheckGridButton(int plane);
    // At `position`, -1 for the end; returns the row's index (-1 when the
    // position is past the end).
    int InsertRow(int list, std::string_view name, int indentation, int position);
    // The first row whose whole text is that row's text, or -1.
    int FindRow(int list, std::string_view name, int indentation) const;
    // Index 0xFFFF empties the list.
    void DeleteRow(int list, int index);
    // List 0: makes the row the current one (`selected` is not used); list 1:
    // sets the row's selection.
    void SelectRow(int list, int index, bool selected);
    // Presses the tool palette button of that tool, or with `press` 0
    // releases the pressed one.
    void MarkTool(int press, int toolIndex);

    // Shows the menus for "no scene open" or "a scene open" and updates the
    // caption with the active scene's title.
    void ShowDocumentState(const QString& activeTitle, bool anyDocument);

   signals:
    // The user closed the frame: the application asks about unsaved scenes,
    // then closes the documents and ends.
    void CloseRequested();
    // A control bar button whose command goes to the active view (grid,
    // locks, camera, Select); sent only while a view is active.
    void ViewCommand(editor::CPlexaView& view, editor::CommandId id);

   protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The palettes' click notifications and drawing requests.
    void customEvent(QEvent* event) override;

   private:
    bool CreateToolBar();
    void CreateStatusBar();
    bool CreateControlBar();
    bool CreateSurfaceBar();
    void ConnectFrameCommands();
    void PlaceSurfaceBar();
    void UpdateIndicators();
    void OnHelpContents();
    void Cascade();
    void ArrangeIcons();
    void OnControlBarCommand(CommandId id);
    void OnCoorSysRowChosen(int row);
    void OnObjectRowChanged(int row, bool selected);
    void UpdateControlBarCommands();

    platform::Profile& profile_;  // the application's; outlives the frame
    UserDataChains& chains_;      // the same
    ToolModules tools_;
    std::unique_ptr<CommandTable> commands_;
    QMdiArea* mdiArea_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QLabel* indicators_[3] = {nullptr, nullptr, nullptr};  // CAP, NUM, SCRL
    QString indicatorTexts_[3];
    QDockWidget* controlDock_ = nullptr;
    QDockWidget* surfaceDock_ = nullptr;
    CControlBar* controlBar_ = nullptr;
    CSurfaceBar* surfaceBar_ = nullptr;
    CPaletteWnd* toolPalette_ = nullptr;
    CPaletteWnd* surfacePalette_ = nullptr;
    std::unique_ptr<editor::SurfacePalette> surfaceList_;
    SurfaceEditor* surfaceEditor_ = nullptr;
    CHelpWindow* helpWindow_ = nullptr;  // made at the first Help Contents
    std::uint16_t surfaceBarPlaced_ = 0;
    bool documentMenus_ = false;
};

}  // namespace editor
