/*
 * Builds the main window and passes user actions from its bars to the document of the active view.
 * Create assembles the MDI area, commands, bars and tools in a fixed order, because later steps
 * use members set by earlier ones. Control bar actions arrive as signals and palette clicks as
 * custom events; those meant for a document are dropped when no view is active. In the other
 * direction, the row, tool and cursor methods forward updates to the control bar and the tool
 * palette. Closing is only requested here, and the application decides.
 */
#include "app/main_frame.h"

#include "app/command_table.h"
#include "app/crisp_icon.h"
#include "app/editor_strings.h"
#include "app/help_window.h"
#include "app/lock_keys.h"
#include "app/window_layout.h"
#include "document/engine_callbacks.h"
#include "document/plexa_doc.h"
#include "document/scene_lists.h"
#include "palettes/control_bar.h"
#include "palettes/palette_wnd.h"
#include "surfaces/surface_editor.h"
#include "surfaces/surface_palette.h"
#include "view/plexa_view.h"

#include <platform/module_resources.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStringList>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace editor {

namespace {

constexpr int kToolContentWidth = 16;
constexpr int kToolContentHeight = 15;
constexpr int kSwatchWidth = 80;
constexpr int kSwatchHeight = 64;
// The order is shared: entry i belongs to `indicators_[i]` and `indicatorTexts_[i]`, and
// UpdateIndicators lists the key states in the same sequence. The ids also serve as string ids for
// the texts.
constexpr CommandId kIndicatorIds[] = {kIdIndicatorCaps, kIdIndicatorNum, kIdIndicatorScrl};

// The dock takes ownership of `content`, which is why the bars are created without a parent. The
// closable feature is left out, so the user can move or float a bar but gets no close button.
QDockWidget* MakeDialogBar(QMainWindow* frame, const QString& title, QWidget* content) {
    auto* dock = new QDockWidget(title, frame);
    dock->setObjectName(title);
    dock->setWidget(content);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    return dock;
}

}  // namespace

CMainFrame::CMainFrame(platform::Profile& profile, std::filesystem::path pluginDirectory,
                       UserDataChains& chains)
    : profile_(profile), chains_(chains), tools_(std::move(pluginDirectory)) {
    setWindowTitle(EditorQString(kStrFrameTitle));
    setWindowIcon(QIcon(QStringLiteral(":/plexa/Plexa/icon2.xpm")));
}

CMainFrame::~CMainFrame() {
    // Every document is closed before the frame goes, so no tool object is
    // left that a module's code would still be needed for.
    if (mdiArea_ != nullptr) {
        // `subWindowList` returns a list of its own, so deleting a child does not disturb the
        // loop.
        for (QMdiSubWindow* child : mdiArea_->subWindowList()) delete child;
    }
    tools_.UnloadAll();
    if (surfaceList_) {
        // The callback lets the surface editor give up its entries at the point Save chooses,
        // while both the palette and the editor still exist.
        surfaceList_->Save(profile_, [this] {
            if (surfaceEditor_ != nullptr) surfaceEditor_->ReleaseSurfaceEntries();
        });
        // `surfaceList_` is destroyed after this body ends. The deletion route set in
        // CreateSurfaceBar and the editor's palette pointer are cleared first, so neither is left
        // pointing at it.
        RouteSurfaceTypeDeletionsTo(nullptr);
        if (surfaceEditor_ != nullptr) surfaceEditor_->SetPalette(nullptr);
    }
}

void CMainFrame::SetSurfaceEditor(SurfaceEditor* surfaceEditor) {
    surfaceEditor_ = surfaceEditor;
    // Before Create has run there is no surface list and the editor receives a null palette.
    // Create does not hand it over later, so call this after Create.
    if (surfaceEditor_ != nullptr) surfaceEditor_->SetPalette(surfaceList_.get());
}

void CMainFrame::OnNewScene(geometry::Handle root) {
    // Needs the surface list that Create makes. The callback checks for the editor when it runs,
    // so a scene can be loaded with no surface editor set.
    surfaceList_->Load(profile_, root, [this] {
        if (surfaceEditor_ != nullptr) surfaceEditor_->RefreshSurfaceImages();
    });
}

// A false result leaves the frame partly built, with later members unset, so the caller must not
// go on using it. It comes from a missing toolbar picture or a palette that could not be created.
bool CMainFrame::Create() {
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdiArea_);
    commands_ = std::make_unique<CommandTable>(this);
    // Actions are added to the frame itself, so their shortcuts do not depend on which set of
    // menus is in the menu bar.
    for (const CommandId id : commands_->Ids()) addAction(commands_->Action(id));
    ShowDocumentState({}, false);

    if (!CreateToolBar()) return false;
    CreateStatusBar();
    if (!CreateControlBar()) return false;
    if (!CreateSurfaceBar()) return false;

    // Runs after CreateControlBar because the callback adds each button picture to `toolPalette_`.
    // The status bar must exist by now too, since the message below replaces its idle prompt.
    tools_.Discover(profile_, this, [this](const platform::Module& module, std::size_t index) {
        toolPalette_->AddBitmap(module.Resources(), kBmpToolButton, index);
    });
    // A tool the profile promises but that is missing leaves its palette
    // button out; say which and why, once per start.
    if (!tools_.NotLoaded().empty()) {
        QStringList lines;
        for (const std::string& line : tools_.NotLoaded()) {
            std::fprintf(stderr, "Plexa: %s\n", line.c_str());
            lines.append(QString::fromStdString(line));
        }
        messagePane_->setText(lines.join(QStringLiteral("; ")));
    }

    // Without tabbed docks, dragging one bar onto the other cannot hide it behind a tab.
    setDockOptions(dockOptions() & ~QMainWindow::AllowTabbedDocks);
    addDockWidget(Qt::RightDockWidgetArea, controlDock_, Qt::Vertical);
    addDockWidget(Qt::RightDockWidgetArea, surfaceDock_, Qt::Vertical);
    ConnectFrameCommands();
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &CMainFrame::UpdateControlBarCommands);
    // The signal only reports later activations, so the starting state is set by hand.
    UpdateControlBarCommands();
    // Installed on the application rather than the frame, so key events are seen whichever widget
    // has the focus. It comes last because the filter updates the indicator panes, which must
    // exist.
    qApp->installEventFilter(this);
    return true;
}

bool CMainFrame::CreateToolBar() {
    const QImage strip = platform::ModuleResources(kModuleName).LoadBitmap(kBmpToolbar).Image();
    if (strip.isNull()) return false;
    toolBar_ = addToolBar(QStringLiteral("Toolbar"));
    toolBar_->setObjectName(QStringLiteral("toolbar"));
    toolBar_->setIconSize(QSize(kToolContentWidth, kToolContentHeight));
    // Counts buttons, not entries, since separators have no picture in the strip. For button,
    // separator, button, the second button takes picture 1, starting at x = 16.
    int picture = 0;
    for (const CommandId id : ToolbarEntries()) {
        if (id == kIdSeparator) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = commands_->Action(id);
        action->setIcon(CrispIcon(
            strip.copy(picture * kToolContentWidth, 0, kToolContentWidth, kToolContentHeight)));
        toolBar_->addAction(action);
        ++picture;
    }
    return true;
}

void CMainFrame::CreateStatusBar() {
    messagePane_ = new QLabel(EditorQString(kStrIdlePrompt));
    messagePane_->setFrameShape(QFrame::NoFrame);
    statusBar()->addWidget(messagePane_, 1);
    for (int i = 0; i < 3; ++i) {
        indicatorTexts_[i] = EditorQString(kIndicatorIds[i]);
        auto* pane = new QLabel;
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // Measured from the full text, because the label is emptied while its key is off. The
        // fixed minimum keeps the pane from shrinking then.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(indicatorTexts_[i]) + 12);
        statusBar()->addPermanentWidget(pane);
        indicators_[i] = pane;
    }
    UpdateIndicators();
}

bool CMainFrame::CreateControlBar() {
    controlBar_ = new CControlBar(nullptr);
    controlDock_ = MakeDialogBar(this, EditorQString(kStrControlBarTitle), controlBar_);
    connect(controlBar_, &CControlBar::Command, this, &CMainFrame::OnControlBarCommand);
    connect(controlBar_, &CControlBar::CoorSysRowChosen, this, &CMainFrame::OnCoorSysRowChosen);
    connect(controlBar_, &CControlBar::ObjectRowChanged, this, &CMainFrame::OnObjectRowChanged);
    toolPalette_ = new CPaletteWnd(controlBar_);
    // The frame is passed along with an id, and customEvent uses that id to tell tool clicks from
    // surface clicks.
    return toolPalette_->Create(controlBar_->PaletteRect(), controlBar_, this, kToolPaletteId,
                                kToolContentWidth, kToolContentHeight, false);
}

bool CMainFrame::CreateSurfaceBar() {
    surfaceBar_ = new CSurfaceBar(nullptr);
    surfaceDock_ = MakeDialogBar(this, EditorQString(kStrSurfaceBarTitle), surfaceBar_);
    surfacePalette_ = new CPaletteWnd(surfaceBar_);
    surfaceList_ = std::make_unique<editor::SurfacePalette>(surfacePalette_, chains_);
    RouteSurfaceTypeDeletionsTo(surfaceList_.get());
    return surfacePalette_->Create(surfaceBar_->PaletteRect(), surfaceBar_, this, kSurfacePaletteId,
                                   kSwatchWidth, kSwatchHeight, false);
}

void CMainFrame::ConnectFrameCommands() {
    connect(Action(kIdHelpContents), &QAction::triggered, this, &CMainFrame::OnHelpContents);
    connect(Action(kIdViewToolbar), &QAction::toggled, toolBar_, &QToolBar::setVisible);
    connect(Action(kIdViewStatusBar), &QAction::toggled, statusBar(), &QStatusBar::setVisible);
    // Together with the connection for the toolbar command above, this keeps action and toolbar in
    // step both ways. It does not loop, because setting a checked state that already holds emits
    // no signal.
    connect(toolBar_, &QToolBar::visibilityChanged, Action(kIdViewToolbar), &QAction::setChecked);
    connect(Action(kIdWindowCascade), &QAction::triggered, this, &CMainFrame::Cascade);
    connect(Action(kIdWindowTile), &QAction::triggered, mdiArea_, &QMdiArea::tileSubWindows);
    connect(Action(kIdWindowArrange), &QAction::triggered, this, &CMainFrame::ArrangeIcons);
    connect(Action(kIdAppExit), &QAction::triggered, this, &QWidget::close);
}

QAction* CMainFrame::Action(CommandId id) const { return commands_->Action(id); }

void CMainFrame::SetStatusText(const QString& text) { messagePane_->setText(text); }

QString CMainFrame::StatusText() const { return messagePane_->text(); }

QString CMainFrame::IndicatorText(CommandId indicator) const {
    for (int i = 0; i < 3; ++i) {
        // Empty while the key is off; an id that is not an indicator gives an empty text as well.
        if (kIndicatorIds[i] == indicator) return indicators_[i]->text();
    }
    return {};
}

SceneLists& CMainFrame::Lists() const { return controlBar_->Lists(); }

CPlexaView* CMainFrame::ActiveView() const {
    // The current child stays current while the focus is in a bar. While a
    // child window is being destroyed the area may still name it; the cast
    // through its meta-object then fails instead of calling into a half-
    // destroyed window.
    const QMdiSubWindow* child =
        mdiArea_ == nullptr ? nullptr : qobject_cast<QMdiSubWindow*>(mdiArea_->currentSubWindow());
    // Also null when the current child holds some other kind of widget, so callers have to check
    // the result.
    return child == nullptr ? nullptr : qobject_cast<CPlexaView*>(child->widget());
}

void CMainFrame::ShowCursorCoordinates(const Vec& cursor, const std::array<bool, 3>& locked) {
    controlBar_->ShowCursor({cursor.X(), cursor.Y(), cursor.Z()}, locked);
}

void CMainFrame::CheckGridButton(int plane) { controlBar_->CheckGridButton(plane); }

int CMainFrame::InsertRow(int list, std::string_view name, int indentation, int position) {
    // The copy supplies the terminating null that `c_str()` needs and a string_view does not
    // promise.
    const std::string text(name);
    return Lists().Insert(static_cast<SceneLists::Which>(list), position,
                          IndentedName(text.c_str(), static_cast<std::uint16_t>(indentation)));
}

int CMainFrame::FindRow(int list, std::string_view name, int indentation) const {
    const std::string text(name);
    // The name is indented exactly as in InsertRow. Both must build the text the same way, or an
    // inserted row would not be found again.
    return Lists().Find(static_cast<SceneLists::Which>(list),
                        IndentedName(text.c_str(), static_cast<std::uint16_t>(indentation)));
}

void CMainFrame::DeleteRow(int list, int index) {
    const auto which = static_cast<SceneLists::Which>(list);
    // This index stands for the whole list: every row goes, not a single one.
    if (index == 0xFFFF) {
        Lists().Clear(which);
    } else {
        Lists().Remove(which, index);
    }
}

void CMainFrame::SelectRow(int list, int index, bool selected) {
    // The coordinate system list has one current row, so `selected` has no effect there. Any other
    // list number is treated as the object list.
    if (list == SceneLists::kCoorSysList) {
        Lists().SetCurrent(SceneLists::kCoorSysList, index);
    } else {
        Lists().SetSelected(SceneLists::kObjectList, index, selected);
    }
}

void CMainFrame::MarkTool(int press, int toolIndex) {
    toolPalette_->Select(press != 0, static_cast<CPaletteWnd::Value>(toolIndex));
}

void CMainFrame::customEvent(QEvent* event) {
    if (event->type() == kPaletteClickMessage) {
        const auto* click = static_cast<const PaletteClickEvent*>(event);
        CPlexaView* view = ActiveView();
        if (click->Identifier() == kToolPaletteId) {
            // A tool belongs to a document, so a click without an active view is dropped. A
            // surface click below still has an effect in that case.
            if (view != nullptr) {
                view->Document().SelectTool(static_cast<std::uint16_t>(click->Value()));
            }
            return;
        }
        // Without a scene the surface only becomes the editor's current one.
        SurfaceEntry* entry = surfaceList_->Listed(click->Value());
        if (entry == nullptr || surfaceEditor_ == nullptr) return;
        // The surface becomes current before the document is notified, so the notification already
        // finds the new choice in place.
        surfaceEditor_->SetCurrentSurface(entry);
        if (view != nullptr) view->Document().NotifyParameterChange();
        return;
    }
    if (event->type() == kPaletteDrawMessage) {
        // Only the surface palette has owner-drawn buttons.
        surfaceList_->Draw(static_cast<const PaletteDrawEvent*>(event)->Request());
        return;
    }
    QMainWindow::customEvent(event);
}

void CMainFrame::OnControlBarCommand(CommandId id) {
    CPlexaView* view = ActiveView();
    if (view == nullptr) return;
    if (id == kIdcSet) {
        view->Document().OnSet();
    } else if (id == kIdcDo) {
        view->Document().OnDo();
    } else {
        // Set and Do are handled by the document directly. Everything else is announced together
        // with the view it is meant for, so receivers can tell whether it concerns them.
        emit ViewCommand(*view, id);
    }
}

void CMainFrame::OnCoorSysRowChosen(int row) {
    if (CPlexaView* view = ActiveView()) view->Document().ActivateCoorSysWindows(row);
}

void CMainFrame::OnObjectRowChanged(int row, bool selected) {
    // The flag is inverted on the way: a row that has just become selected is passed on as false.
    if (CPlexaView* view = ActiveView()) view->Document().SelectListedObject(row, !selected);
}

void CMainFrame::UpdateControlBarCommands() {
    // Set and Do go to the active view's document; the view's own commands
    // (grid, locks, camera, Select) are enabled by the views that answer them.
    const bool active = ActiveView() != nullptr;
    controlBar_->EnableCommand(kIdcSet, active);
    controlBar_->EnableCommand(kIdcDo, active);
}

void CMainFrame::ShowDocumentState(const QString& activeTitle, bool anyDocument) {
    const QString title = EditorQString(kStrFrameTitle);
    // Set before the early return below, so the title follows the active document even when the
    // menus stay. An empty `activeTitle` leaves the plain program title.
    setWindowTitle(activeTitle.isEmpty() ? title : title + QStringLiteral(" - ") + activeTitle);
    // The menu bar is rebuilt only when the first document opens or the last one closes. The empty
    // check lets the first call from Create through, when the flag may already match but no menu
    // has been added.
    if (documentMenus_ == anyDocument && !menuBar()->actions().isEmpty()) return;
    documentMenus_ = anyDocument;
    menuBar()->clear();
    for (QMenu* menu : anyDocument ? commands_->DocumentMenus() : commands_->NoDocumentMenus()) {
        menuBar()->addMenu(menu);
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Placement waits for the first resize that gives the frame a real size and then happens once,
    // so later resizes do not undo how the user has arranged the bars.
    if (surfaceBarPlaced_ == 0 && width() > 0 && height() > 0) PlaceSurfaceBar();
}

void CMainFrame::PlaceSurfaceBar() {
    // Under the control bar, at the right edge, 190 pixels high with its
    // title; the control bar's lists take the rest of the edge.
    const int chrome = surfaceDock_->minimumSizeHint().height() - surfaceBar_->minimumHeight();
    surfaceBar_->setFixedHeight(kSurfaceBarHeight - chrome);
    splitDockWidget(controlDock_, surfaceDock_, Qt::Vertical);
    resizeDocks({surfaceDock_}, {kSurfaceBarHeight}, Qt::Vertical);
    surfaceBarPlaced_ = 1;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The frame stays until the application has asked about unsaved scenes
    // and ends the program itself.
    event->ignore();
    emit CloseRequested();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ApplicationActivate) {
        // Activation is included because a lock key may have been pressed while another program
        // had the focus, and no key event reached this one.
        UpdateIndicators();
    }
    // The event is only observed; the base class result lets it continue to its receiver.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateIndicators() {
    const LockKeys keys = QueryLockKeys();
    const bool on[] = {keys.caps, keys.num, keys.scroll};
    for (int i = 0; i < 3; ++i) {
        indicators_[i]->setText(on[i] ? indicatorTexts_[i] : QString{});
    }
}

void CMainFrame::OnHelpContents() {
    // Created on first use and kept afterwards, so reopening help finds the same window. The frame
    // is its parent and deletes it.
    if (helpWindow_ == nullptr) helpWindow_ = new CHelpWindow(this);
    helpWindow_->ShowContents();
}

void CMainFrame::Cascade() {
    // The area's own cascade sizes each window to its size hint, a thumbnail.
    std::vector<QMdiSubWindow*> children;
    for (QMdiSubWindow* child : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (child->isVisible() && !child->isMinimized()) children.push_back(child);
    }
    const auto active = std::find(children.begin(), children.end(), mdiArea_->activeSubWindow());
    // Moves the active window to the end and keeps the others in order: A, B, C, D with B active
    // becomes A, C, D, B. As the last one raised, it ends up on top of the cascade.
    if (active != children.end()) std::rotate(active, active + 1, children.end());
    // The layout call below reads `children.front()`, so an empty list has to leave here.
    if (children.empty()) return;
    const std::vector<QRect> places =
        CascadeGeometry(static_cast<int>(children.size()), mdiArea_->viewport()->size(),
                        children.front()->minimumSizeHint(), CascadeStep(*children.front()));
    for (std::size_t i = 0; i < children.size(); ++i) {
        // A maximised child is restored first, so that the geometry applies to a normal window.
        if (children[i]->isMaximized()) children[i]->showNormal();
        children[i]->setGeometry(places[i]);
        children[i]->raise();
    }
}

void CMainFrame::ArrangeIcons() {
    // Minimised child frames line up along the bottom of the MDI area.
    int x = 0;
    for (QMdiSubWindow* child : mdiArea_->subWindowList()) {
        if (!child->isMinimized()) continue;
        const QSize size = child->size();
        // Each icon starts where the previous one ended. Two frames 160 wide and 30 high in an
        // area 600 high go to (0, 570) and (160, 570).
        child->move(x, mdiArea_->viewport()->height() - size.height());
        x += size.width();
    }
}

}  // namespace editor
