/*
 * Starts the editor, joins the frame's commands to scenes, files and dialogs, and takes it all
 * down again. InitInstance() starts the engine first and builds the frame after the profile and
 * chains it refers to. Documents then receive a bundle of services through which they reach the
 * frame, its tools and the dialogs. Commands arrive as action signals, and those for a scene look
 * up the active document or view when triggered, not when connected. ExitInstance() releases
 * things in dependency order and also cleans up after a start that failed halfway.
 */
#include "app/plexa_app.h"

#include "app/command_table.h"
#include "app/commands.h"
#include "app/doc_template.h"
#include "app/document_files.h"
#include "app/editor_strings.h"
#include "app/file_filters.h"
#include "app/main_frame.h"
#include "dialogs/about_box.h"
#include "dialogs/smoothing_dialog.h"
#include "document/clipboard_holder.h"
#include "document/engine_callbacks.h"
#include "document/plexa_doc.h"
#include "document/tool_host.h"
#include "document/user_data.h"
#include "surfaces/surface_editor.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>
#include <platform/message_box.h>
#include <support/mem_alloc.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>

#include <array>

namespace editor {

namespace {

constexpr float kAmbientLight = 0.25f;
constexpr const char* kRunSection = "Run";
constexpr const char* kFirstKey = "First";

// Dialogs and dialog bars are light grey with black text.
void SetDialogColours() {
    // Works on a copy of the application's palette and sets it for the named classes only, so
    // other widgets keep their colours.
    QPalette palette = QApplication::palette();
    const QColor grey(192, 192, 192);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) {
        palette.setColor(role, grey);
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Active, role, Qt::black);
        palette.setColor(QPalette::Inactive, role, Qt::black);
        // Disabled text stays readable on the grey, engraved in white.
        palette.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    }
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::white);
    // Qt matches these names against a widget's class and its base classes, so they must be the
    // full names with namespace. If a class is renamed and its string is not, the colours are lost
    // without any error.
    for (const char* className : {"QDialog", "editor::CControlBar", "editor::CSurfaceBar"}) {
        QApplication::setPalette(palette, className);
    }
}

}  // namespace

CPlexaApp::CPlexaApp(AppPaths paths) : paths_(std::move(paths)) {}

// Also runs after a failed InitInstance(), when some members are still null.
CPlexaApp::~CPlexaApp() { ExitInstance(); }

// Null until the first-run box is made, and again once that box has been deleted, because the
// guarded pointer clears itself.
CAboutBox* CPlexaApp::ModelessAboutBox() const { return modelessAbout_.data(); }

// On false the caller has no frame to work with. What was already started stays as it is until
// ExitInstance() releases it.
bool CPlexaApp::InitInstance() {
    MemReset();

    const geometry::Status started = Initialise();
    if (started != geometry::kOk) {
        platform::ShowMessageBox(nullptr, EngineErrorText(started), EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
        return false;
    }
    // Set only after a successful start, so that ExitInstance() does not terminate an engine that
    // never ran.
    engineRunning_ = true;
    chains_ = std::make_unique<UserDataChains>();
    // The route is set before the callback is installed, and ExitInstance() takes it away before
    // the chains are destroyed, so it never points at dead chains.
    RouteDeletionsTo(chains_.get());
    SetDelCallback(&OnHandleDeleted);
    SetAmbient(kAmbientLight);

    clipboard_ = std::make_unique<ClipboardContents>();
    surfaces_ = std::make_unique<SurfaceEditor>(parameters_);

    SetDialogColours();
    platform::Profile::InstallDefault(paths_.profile, paths_.defaultProfile);
    profile_ = std::make_unique<platform::Profile>(paths_.profile);
    // An unusable profile is reported, but the start goes on.
    if (!profile_->Problem().empty()) {
        platform::ShowMessageBox(
            nullptr, FormatString(EditorString(kStrProfileUnusable), profile_->Problem()),
            EditorString(kStrAppTitle), platform::kMbOk | platform::kMbIconExclamation);
    }
    recentFiles_.Load(*profile_);

    documents_ = std::make_unique<DocTemplate>(EditorString(kStrDocType));

    frame_ = std::make_unique<CMainFrame>(*profile_, paths_.pluginDirectory, *chains_);
    // Only the frame is dropped here; the engine, chains and document template are left for
    // ExitInstance().
    if (!frame_->Create()) {
        frame_.reset();
        return false;
    }
    frame_->SetSurfaceEditor(surfaces_.get());
    documents_->SetMdiArea(frame_->MdiArea());
    chains_->SetMessageOwner(frame_.get());
    // The services hold plain pointers and own nothing. They stay valid because ExitInstance()
    // closes the documents before it destroys the frame and the other objects named here.
    DocumentServices services;
    services.chains = chains_.get();
    services.parameters = &parameters_;
    services.tools = &frame_->Tools();
    services.frameWindow = frame_.get();
    services.lists = &frame_->Lists();
    services.toolPalette = frame_->ToolPalette();
    services.clipboard = clipboard_.get();
    services.showStatus = [frame = frame_.get()](const QString& text) {
        frame->SetStatusText(text);
    };
    services.activeView = [frame = frame_.get()] { return frame->ActiveView(); };
    services.newScene = [frame = frame_.get()](geometry::Handle root) { frame->OnNewScene(root); };
    services.smoothingDialog = [this] { CSmoothingDialog(parameters_, frame_.get()).Run(); };
    services.surfaceDialog = [this](CPlexaDoc& document) {
        surfaces_->RunSurfaceEditor(document, frame_.get());
    };
    // Has to be in place before OnFileNew() below makes the first document.
    documents_->SetServices(std::move(services));
    files_ = std::make_unique<DocumentFiles>(*documents_, *profile_, recentFiles_, frame_.get());
    // The guard uses files_ each time it is asked, so it has to be cleared before files_ goes.
    documents_->SetCloseGuard([this](CPlexaDoc& document) { return files_->CanClose(document); });
    connect(files_.get(), &DocumentFiles::RecentFilesChanged, this,
            [this] { frame_->Commands().SetRecentFiles(recentFiles_.Entries()); });
    // The entries were loaded before the signal was connected, so the menu needs this first
    // filling by hand.
    frame_->Commands().SetRecentFiles(recentFiles_.Entries());
    ConnectCommands();

    // The frame is the only way out: closing it ends the program even while
    // the About or help window is still open.
    qApp->setQuitOnLastWindowClosed(false);
    frame_->resize(1024, 720);
    // Comes after ConnectCommands(), so the new scene already updates the caption and menus, and
    // before show(), so the frame appears with a scene in it.
    OnFileNew();
    frame_->show();
    frame_->repaint();

    // A missing key counts as 1. With no such key in the profile the box is shown and 0 is
    // written; the next start reads 0 and shows nothing.
    if (profile_->GetInt(kRunSection, kFirstKey, 1) != 0) {
        profile_->WriteInt(kRunSection, kFirstKey, 0);
        if (modelessAbout_.isNull()) modelessAbout_ = new CAboutBox(frame_.get());
        modelessAbout_->ShowModeless();
    }
    return true;
}

void CPlexaApp::ExitInstance() {
    // The documents go first because they use the frame, its tools and the clipboard. Clearing the
    // guard keeps any of them from refusing to close.
    if (documents_) {
        documents_->SetCloseGuard({});
        documents_->CloseAllDocuments();
    }
    files_.reset();
    frame_.reset();
    // Must run while the engine is still up. It is called here as well as by way of the frame
    // because a failed start may have left no frame.
    if (surfaces_) surfaces_->ReleaseSurfaceEntries();
    clipboard_.reset();
    if (engineRunning_) {
        Terminate();
        engineRunning_ = false;
    }
    // The chains stay routed until Terminate() has returned, so a deletion reported during it
    // still finds them.
    RouteDeletionsTo(nullptr);
    chains_.reset();
}

void CPlexaApp::ConnectCommands() {
    const auto route = [this](CommandId id, void (CPlexaApp::*handler)()) {
        connect(frame_->Action(id), &QAction::triggered, this, handler);
    };
    route(kIdFileNew, &CPlexaApp::OnFileNew);
    // With a scene open its active tool hears the values afterwards.
    connect(frame_->Action(kIdSceneSmoothing), &QAction::triggered, this, [this] {
        if (CPlexaDoc* active = documents_->ActiveDocument()) {
            active->OnSmoothing();
        } else {
            CSmoothingDialog(parameters_, frame_.get()).Run();
        }
    });
    // The frame starts this command disabled. It is offered even without a scene, since the
    // handler above then runs the dialog itself.
    frame_->Action(kIdSceneSmoothing)->setEnabled(true);
    route(kIdFileOpen, &CPlexaApp::OnFileOpen);
    route(kIdFilePrintSetup, &CPlexaApp::OnFilePrintSetup);
    route(kIdAppAbout, &CPlexaApp::OnAppAbout);
    // The recent file commands have consecutive ids: the third one, i = 2, is kIdFileMru1 + 2 and
    // opens entry 2.
    for (int i = 0; i < kRecentFileCount; ++i) {
        connect(frame_->Action(kIdFileMru1 + static_cast<CommandId>(i)), &QAction::triggered, this,
                [this, i] { OnOpenRecentFile(i); });
    }
    // The platform's document commands: close a scene, another view of it.
    connect(frame_->Action(kIdFileClose), &QAction::triggered, this, [this] {
        CPlexaDoc* active = documents_->ActiveDocument();
        // The order matters: null is ruled out first, and a scene whose tool is busy is turned
        // away before CanClose() is asked about it.
        if (active != nullptr && documents_->ToolsIdle(active) && files_->CanClose(*active)) {
            documents_->CloseDocument(*active);
        }
    });
    connect(frame_->Action(kIdFileSave), &QAction::triggered, this, [this] {
        if (CPlexaDoc* active = documents_->ActiveDocument()) files_->Save(*active);
    });
    connect(frame_->Action(kIdFileSaveAs), &QAction::triggered, this, [this] {
        if (CPlexaDoc* active = documents_->ActiveDocument()) files_->SaveAs(*active);
    });
    // Enabled once, whether or not a scene is open; the handlers above do nothing without one.
    frame_->Action(kIdFileSave)->setEnabled(true);
    frame_->Action(kIdFileSaveAs)->setEnabled(true);
    connect(frame_->Action(kIdWindowNew), &QAction::triggered, this, [this] {
        if (CPlexaDoc* active = documents_->ActiveDocument()) documents_->NewView(*active);
    });
    connect(frame_->MdiArea(), &QMdiArea::subWindowActivated, this, &CPlexaApp::OnDocumentsChanged);
    // A child frame made current without the keyboard focus (the first-run
    // About box holds it) still activates its view.
    connect(frame_->MdiArea(), &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* child) {
        // Qt sends null when no child window is active any more, for example after the last one
        // closes.
        if (child == nullptr) return;
        if (auto* view = qobject_cast<CPlexaView*>(child->widget())) view->Activate();
    });
    ConnectDocumentCommands();
    connect(documents_.get(), &DocTemplate::DocumentsChanged, this, &CPlexaApp::OnDocumentsChanged);
    // A tool in the middle of a call keeps its scene, and so the program, open.
    connect(frame_.get(), &CMainFrame::CloseRequested, this, [this] {
        // CanCloseAll() has settled the question for all scenes by the time the guard is cleared,
        // so CloseAllDocuments() does not ask about each one again.
        if (!documents_->ToolsIdle(nullptr) || !files_->CanCloseAll()) return;
        documents_->SetCloseGuard({});
        documents_->CloseAllDocuments();
        // Needed because quitting on the last closed window is switched off in InitInstance().
        QCoreApplication::quit();
    });
}

void CPlexaApp::ConnectDocumentCommands() {
    // Keeps a copy of the handler and looks up the active document at each trigger. With no scene
    // open the command does nothing.
    const auto route = [this](CommandId id, auto handler) {
        connect(frame_->Action(id), &QAction::triggered, this, [this, handler] {
            if (CPlexaDoc* active = documents_->ActiveDocument()) handler(*active);
        });
    };
    route(kIdEditUndo, [](CPlexaDoc& doc) { doc.Tools().Undo(); });
    route(kIdEditCopy, [](CPlexaDoc& doc) { doc.Tools().Copy(); });
    route(kIdEditCut, [](CPlexaDoc& doc) { doc.Tools().Cut(); });
    route(kIdEditPaste, [](CPlexaDoc& doc) { doc.Tools().Paste(); });
    route(kIdToolConfigure, [](CPlexaDoc& doc) { doc.OnConfigure(); });
    route(kIdRenameObject, [](CPlexaDoc& doc) { doc.OnRenameObject(); });
    route(kIdSceneSurfaces, [](CPlexaDoc& doc) { doc.OnSurfaces(); });
    frame_->Action(kIdToolConfigure)->setEnabled(true);
    for (int i = 0; i < kToolCommandCount; ++i) {
        // Captured by value, so each action passes on its own id and not the loop's last one.
        const auto command = static_cast<std::uint16_t>(kIdToolCommand1 + i);
        route(command, [command](CPlexaDoc& doc) { doc.Tools().OnToolCommand(command); });
    }
    frame_->Action(kIdRenameObject)->setEnabled(true);
    // The views' own commands go to the active view.
    for (const CommandId id :
         {kIdRender, kIdOverlay, kIdCameraSetup, kIdEditMode, kIdViewMode, kIdFlightMode,
          kIdSelectionMode, kIdEditSelect, kIdEditDeselect, kIdGridPoints, kIdGridLines,
          kIdGridDottedLines, kIdImageSaveAs, kIdFilePrint, kIdFilePrintPreview, kIdFrameAll,
          kIdFrameSelection, kIdOrbitSelection}) {
        QAction* action = frame_->Action(id);
        // An id without an action is passed over, so the list may name commands the frame does not
        // offer.
        if (action == nullptr) continue;
        connect(action, &QAction::triggered, this, [this, id] {
            if (CPlexaView* view = frame_->ActiveView()) view->OnCommand(id);
        });
        action->setEnabled(true);
    }
    // The signal names the view itself, so the active view is not looked up again here.
    connect(frame_.get(), &CMainFrame::ViewCommand, this,
            [](CPlexaView& view, CommandId id) { view.OnCommand(id); });
    // Both updates run just before a scene menu opens, so its entries show the state of that
    // moment. The short menus hold none of these commands and are not connected.
    for (QMenu* menu : frame_->Commands().DocumentMenus()) {
        connect(menu, &QMenu::aboutToShow, this, &CPlexaApp::UpdateEditCommands);
        connect(menu, &QMenu::aboutToShow, this, &CPlexaApp::UpdateToolCommands);
    }
}

// Hands each tool command's action to the active document's Tools(), which sets its state. Without
// a scene the actions keep the state they had.
void CPlexaApp::UpdateToolCommands() {
    CPlexaDoc* active = documents_->ActiveDocument();
    if (active == nullptr) return;
    for (int i = 0; i < kToolCommandCount; ++i) {
        const auto command = static_cast<std::uint16_t>(kIdToolCommand1 + i);
        active->Tools().UpdateToolCommand(command, *frame_->Action(command));
    }
}

void CPlexaApp::UpdateEditCommands() {
    // Undo is offered exactly while the active scene has a change to undo,
    // Copy and Cut while it has selected vertices, Paste while the clipboard
    // holds more than an empty snapshot.
    CPlexaDoc* active = documents_->ActiveDocument();
    if (active != nullptr) {
        // This method runs again and again, and a unique connection keeps each document connected
        // just once. It works only with a member function as the slot, not with a lambda. A
        // document that is no longer active stays connected, but its signals only make this look
        // at the active one again.
        connect(active, &CPlexaDoc::UndoStateChanged, this, &CPlexaApp::UpdateEditCommands,
                Qt::UniqueConnection);
        connect(active, &CPlexaDoc::SelectionChanged, this, &CPlexaApp::UpdateEditCommands,
                Qt::UniqueConnection);
    }
    frame_->Action(kIdEditUndo)->setEnabled(active != nullptr && active->Tools().CanUndo());
    const bool selected = active != nullptr && active->SelectedVertexTotal() != 0;
    frame_->Action(kIdEditCopy)->setEnabled(selected);
    frame_->Action(kIdEditCut)->setEnabled(selected);
    frame_->Action(kIdEditPaste)->setEnabled(active != nullptr && clipboard_->CanPaste());
}

void CPlexaApp::OnDocumentsChanged() {
    // unique_ptr::reset() clears the pointer before it deletes the frame, so signals sent while
    // the frame is being destroyed end here.
    if (!frame_) return;
    UpdateEditCommands();
    const CPlexaDoc* active = documents_->ActiveDocument();
    // A modified scene titled Box gives Box*, an unmodified one Box, and no active scene an empty
    // title.
    const QString title = active == nullptr      ? QString{}
                          : active->IsModified() ? active->Title() + QStringLiteral("*")
                                                 : active->Title();
    // The menus depend on whether any scene is open, not on whether one is active.
    frame_->ShowDocumentState(title, documents_->DocumentCount() != 0);
    // The surface type editor works for a scene: its coordinate systems
    // place textures.
    frame_->Action(kIdSceneSurfaces)->setEnabled(active != nullptr);
}

void CPlexaApp::OnFileNew() { documents_->OpenNewDocument(); }

void CPlexaApp::OnFileOpen() {
    QFileDialog dialog(frame_.get());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(NameFilters(EditorString(kStrOpenFilter)));
    QString extension = EditorQString(kStrOpenDefaultExt);
    // Takes off one leading dot, so .vsp becomes vsp. The dialog adds this suffix to a name typed
    // without one.
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    dialog.setDefaultSuffix(extension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    files_->Open(dialog.selectedFiles().front());
}

void CPlexaApp::OnOpenRecentFile(int index) { files_->OpenRecent(index); }

void CPlexaApp::OpenFiles(const QStringList& paths) {
    for (const QString& path : paths) files_->Open(path);
}

void CPlexaApp::OnFilePrintSetup() {
    // Made at the first use and then kept, so the next dialog starts from the settings chosen
    // before.
    if (!printer_) printer_ = std::make_unique<QPrinter>();
    QPrintDialog dialog(printer_.get(), frame_.get());
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    // The result is not needed: accepting stores the choices in printer_, and nothing is printed
    // here.
    dialog.exec();
}

void CPlexaApp::OnAppAbout() {
    // While the first-run box still exists, the command does not open a second one.
    if (!modelessAbout_.isNull()) return;
    CAboutBox box(frame_.get());
    box.exec();
}

}  // namespace editor
