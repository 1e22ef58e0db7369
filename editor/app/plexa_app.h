#pragma once

#include "document/editor_parameters.h"

#include <platform/profile.h>

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <memory>

class QPrinter;

namespace editor {

class CAboutBox;
class CMainFrame;
class SurfaceEditor;
class DocumentFiles;
class DocTemplate;
class UserDataChains;
struct ClipboardContents;

// Where the application finds what it reads: the user's profile, the
// default profile installed with the program, the plug-in directory.
struct AppPaths {
    std::filesystem::path profile;
    std::filesystem::path defaultProfile;
    std::filesystem::path pluginDirectory;
};

// The application object: start-up and shut-down in their fixed order, the
// commands it handles (File New, Open, Save, recent files, Print Setup,
// Help About), and what it owns for the whole run: the profile, the document
// type, the main frame, the clipboard holder, the printer settings and the
// first-run About box. Runs inside a QApplication the caller made.
class CPlexaApp : public QObject {
    Q_OBJECT

   public:
    explicit CPlexaApp(AppPaths paths);
    ~CPlexaApp() override;
    CPlexaApp(const CPlexaApp&) = delete;
    CPlexaApp& operator=(const CPlexaApp&) = delete;

    // False when the program cannot run; what failed has been shown.
    bool InitInstance();
    // Closes the documents and the frame, frees the clipboard holder and
    // shuts the engine down. Safe to call more than once.
    void ExitInstance();

    CMainFrame* MainFrame() const { return frame_.get(); }
    DocTemplate& Documents() const { return *documents_; }
    DocumentFiles& Files() const { return *files_; }
    const platform::RecentFileList& RecentFiles() const { return recentFiles_; }
    platform::Profile& Profile() const { return *profile_; }
    // The surface type editor: its entries and the current surface type.
    SurfaceEditor& Surfaces() const { return *surfaces_; }
    // The first-run About box while it is open, else null.
    CAboutBox* ModelessAboutBox() const;

    void OnFileNew();
    void OnFileOpen();
    void OnOpenRecentFile(int index);
    // Opens the files named on the command line; a scene that cannot be
    // opened has shown why and the others still open.
    void OpenFiles(const QStringList& paths);
    void OnFilePrintSetup();
    void OnAppAbout();

   private:
    void ConnectCommands();
    void OnDocumentsChanged();
    void ConnectDocumentCommands();
    void UpdateEditCommands();
    // The Tools menu's tool commands as the active scene's active tool says.
    void UpdateToolCommands();

    AppPaths paths_;
    std::unique_ptr<platform::Profile> profile_;
    platform::RecentFileList recentFiles_;
    std::unique_ptr<UserDataChains> chains_;  // outlives the engine's items and documents
    EditorParameters parameters_;
    // Its entries' preview scenes and images live in the engine: released
    // before the engine stops.
    std::unique_ptr<SurfaceEditor> surfaces_;
    std::unique_ptr<ClipboardContents> clipboard_;
    std::unique_ptr<DocTemplate> documents_;
    std::unique_ptr<DocumentFiles> files_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<QPrinter> printer_;  // made at the first Print Setup
    QPointer<CAboutBox> modelessAbout_;  // a child of the frame; deletes itself when closed
    bool engineRunning_ = false;
};

}  // namespace editor
