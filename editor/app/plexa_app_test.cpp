/*
 * Runs the application in process and checks what a user would meet: the first-run About box, the
 * profile, scene windows and menus, edit commands, tool plug-ins and modal dialogs. Each test has
 * a temporary directory and a message box recorder of its own, so no test sees another's profile.
 * A test writes the profile it needs first, then builds CPlexaApp on the fixture's paths and calls
 * InitInstance, because the profile decides whether the About box opens and which tools load. From
 * there it triggers the frame's actions as the menus would, and reads the outcome from the
 * documents, the MDI area or the profile file.
 */
#include "app/plexa_app.h"

#include "app/command_table.h"
#include "app/commands.h"
#include "app/doc_template.h"
#include "app/main_frame.h"
#include "dialogs/about_box.h"
#include "dialogs/smoothing_dialog.h"
#include "document/plexa_doc.h"
#include "document/tool_host.h"
#include "palettes/palette_wnd.h"
#include "surfaces/surface_dialog.h"
#include "testing/temp_dir.h"

#include <platform/message_box.h>
#include <platform/profile.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <geometry/engine.h>

#include <fstream>

#include <sys/stat.h>

namespace editor {
namespace {

const std::filesystem::path kTestPlugins = EDITOR_TEST_PLUGINS;

// One run of the program in process, on a profile of its own.
class AppRun : public ::testing::Test {
   protected:
    // Names the two ini files without creating them, so a test that writes nothing starts as a
    // first run with neither a user profile nor a default one.
    AppPaths Paths() const {
        return {dir_.Path() / "Plexa.ini", dir_.Path() / "default.ini", kTestPlugins};
    }
    // A second run whose only tool is the recorder sample.
    AppPaths RecorderPaths() const {
        AppPaths paths = Paths();
        paths.pluginDirectory = EDITOR_TOOL_PLUGINS;
        // Writes the same file the application will open, so this has to run before InitInstance.
        // First=0 keeps the first-run About box away, and key "0" makes the recorder tool index 0,
        // which the tests pass to SelectTool.
        platform::Profile profile(paths.profile);
        profile.WriteInt("Run", "First", 0);
        profile.WriteString("Tools", "0", "recorder");
        return paths;
    }
    // Reads through a fresh Profile, so it reports what reached the file and not what the running
    // application holds. The result is -1 when the key is missing.
    int FirstInProfile() const {
        return platform::Profile(Paths().profile).GetInt("Run", "First", -1);
    }
    // Looks through every live widget, shown or hidden, so a box that was closed but not destroyed
    // is still counted.
    static int AboutBoxCount() {
        int count = 0;
        for (QWidget* w : QApplication::allWidgets())
            count += qobject_cast<CAboutBox*>(w) != nullptr;
        return count;
    }
    static void ProcessEvents() {
        QApplication::processEvents();
        // processEvents alone does not deliver a deleteLater posted outside a running event loop,
        // so deferred deletes are sent by hand. Without this a closed box could still be alive
        // when the test counts.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs `trigger`; if it opens a modal window, `inside` sees it (else
    // null) and the window is closed again.
    static void WithModal(const std::function<void()>& trigger,
                          const std::function<void(QWidget*)>& inside) {
        bool seen = false;
        // A modal dialog keeps trigger() from returning, so the only chance to look at it is from
        // inside its own event loop, where this zero timer fires.
        QTimer::singleShot(0, [&] {
            seen = true;
            QWidget* modal = QApplication::activeModalWidget();
            inside(modal);
            // Closing the window ends the dialog's loop and lets trigger() return; otherwise the
            // test would hang.
            if (modal != nullptr) modal->close();
        });
        trigger();
        // No modal loop ran, so the timer is still pending. It must fire here, while the locals
        // its lambda captures by reference are alive.
        if (!seen) QApplication::processEvents();
        EXPECT_TRUE(seen);
    }

    // The directory and the recorder belong to the fixture and so outlive an application built on
    // the test's stack, including whatever it writes or shows while it is destroyed.
    TempDir dir_;
    platform::RecordingMessageBoxes boxes_;
};

TEST_F(AppRun, FirstRunShowsTheAboutBoxModelessAndRecordsTheRun) {
    CPlexaApp app(Paths());
    ASSERT_TRUE(app.InitInstance());
    CAboutBox* about = app.ModelessAboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_TRUE(about->IsModeless());
    EXPECT_EQ(about->parentWidget(), app.MainFrame());
    EXPECT_EQ(about->windowTitle(), "About PLEXA");
    // The run is already recorded while the box is still open, so it does not matter how or when
    // the user closes it.
    EXPECT_EQ(FirstInProfile(), 0);

    // The first empty scene is open in its own child window.
    EXPECT_EQ(app.Documents().DocumentCount(), 1u);
    ASSERT_NE(app.MainFrame()->MdiArea()->activeSubWindow(), nullptr);
    EXPECT_EQ(app.MainFrame()->MdiArea()->activeSubWindow()->windowTitle(), "Plexa1");
    EXPECT_EQ(app.MainFrame()->windowTitle(), "Plexa - Plexa1");
    app.ExitInstance();
    // Nobody pressed OK: the box is a child of the frame and goes with it.
    EXPECT_EQ(AboutBoxCount(), 0);
}

TEST_F(AppRun, AProfileThatIsAFifoIsNamedAndTheProgramStartsWithDefaults) {
    // A FIFO exists as a path, yet opening one to read can block until a writer comes, so start-up
    // has to find out the file's type before it reads.
    ASSERT_EQ(::mkfifo(Paths().profile.c_str(), 0600), 0);
    CPlexaApp app(Paths());
    ASSERT_TRUE(app.InitInstance());
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_EQ(boxes_.Shown()[0].text,
              "The profile " + Paths().profile.string() +
                  " is not a regular file: the program starts with its default settings and "
                  "keeps no changes");
    EXPECT_EQ(boxes_.Shown()[0].style, platform::kMbOk | platform::kMbIconExclamation);
    app.ExitInstance();
    // Neither start-up nor shut-down may replace the FIFO with an ordinary file.
    EXPECT_TRUE(std::filesystem::is_fifo(Paths().profile));
}

TEST_F(AppRun, SecondRunShowsNoAboutBox) {
    {
        // The inner scope destroys the first application before the second starts on the same
        // profile, here without an explicit ExitInstance.
        CPlexaApp first(Paths());
        ASSERT_TRUE(first.InitInstance());
    }
    ProcessEvents();
    CPlexaApp second(Paths());
    ASSERT_TRUE(second.InitInstance());
    EXPECT_EQ(second.ModelessAboutBox(), nullptr);
    EXPECT_EQ(AboutBoxCount(), 0);
    EXPECT_EQ(FirstInProfile(), 0);
}

TEST_F(AppRun, HelpAboutDoesNothingWhileTheFirstRunBoxIsOpenAndIsModalAfterwards) {
    CPlexaApp app(Paths());
    ASSERT_TRUE(app.InitInstance());
    QAction* about = app.MainFrame()->Action(kIdAppAbout);
    ASSERT_NE(app.ModelessAboutBox(), nullptr);

    // The open modeless box is not an active modal widget, so null means that no second box came
    // up.
    WithModal([about] { about->trigger(); }, [](QWidget* modal) { EXPECT_EQ(modal, nullptr); });
    EXPECT_EQ(AboutBoxCount(), 1);
    EXPECT_NE(app.ModelessAboutBox(), nullptr);

    // OK destroys the modeless box; then Help About shows one modally.
    auto* ok = app.ModelessAboutBox()->findChild<QPushButton*>("ok");
    ASSERT_NE(ok, nullptr);
    ok->click();
    // The box deletes itself when closed; events run here so that a deferred delete is done before
    // the pointer and the count are checked.
    ProcessEvents();
    EXPECT_EQ(app.ModelessAboutBox(), nullptr);
    EXPECT_EQ(AboutBoxCount(), 0);

    WithModal([about] { about->trigger(); },
              [](QWidget* modal) {
                  auto* box = qobject_cast<CAboutBox*>(modal);
                  // A failed assertion leaves only this lambda, so WithModal still closes the
                  // window.
                  ASSERT_NE(box, nullptr);
                  EXPECT_TRUE(box->isModal());
                  EXPECT_FALSE(box->IsModeless());
              });
    ProcessEvents();
    EXPECT_EQ(AboutBoxCount(), 0);
}

TEST_F(AppRun, InstallsTheDefaultProfileWhenTheUserHasNone) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // start-up reads it. First=0 and the two tools are what the checks below recognise as coming
    // from the default profile.
    std::ofstream(Paths().defaultProfile) << "[Run]\nFirst=0\n[Tools]\n0=probe_a\n1=probe_b\n";
    CPlexaApp app(Paths());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(std::filesystem::exists(Paths().profile));
    EXPECT_EQ(app.MainFrame()->Tools().Count(), 2u);
    EXPECT_EQ(app.MainFrame()->ToolPalette()->Count(), 2);
    EXPECT_EQ(app.ModelessAboutBox(), nullptr);
}

TEST_F(AppRun, NewScenesAreNumberedAndTheMenusFollowWhetherAnyIsOpen) {
    platform::Profile(Paths().profile).WriteInt("Run", "First", 0);
    CPlexaApp app(Paths());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.MainFrame();
    const auto menuTitles = [&frame] {
        QStringList titles;
        for (QAction* a : frame.menuBar()->actions()) titles << a->text();
        return titles.join(' ');
    };
    EXPECT_EQ(menuTitles(), "&File &Edit &View &Window &Scene &Tools &Help");

    frame.Action(kIdFileNew)->trigger();
    frame.Action(kIdFileNew)->trigger();
    // Start-up already opened Plexa1, so the two new scenes are 2 and 3.
    EXPECT_EQ(frame.MdiArea()->activeSubWindow()->windowTitle(), "Plexa3");
    EXPECT_EQ(frame.windowTitle(), "Plexa - Plexa3");

    // A second window on one scene numbers the windows of that scene.
    frame.Action(kIdWindowNew)->trigger();
    EXPECT_EQ(frame.MdiArea()->activeSubWindow()->windowTitle(), "Plexa3:2");
    // The second window adds a view and no document: four windows now show three scenes.
    EXPECT_EQ(app.Documents().DocumentCount(), 3u);

    // Three closes are enough for four windows because File Close ends the active scene together
    // with both of its windows.
    for (int i = 0; i < 3; ++i) frame.Action(kIdFileClose)->trigger();
    EXPECT_EQ(app.Documents().DocumentCount(), 0u);
    EXPECT_EQ(menuTitles(), "&File &View &Scene &Help");
    EXPECT_EQ(frame.windowTitle(), "Plexa");

    frame.Action(kIdFileNew)->trigger();
    // Numbers are not reused within a run: the next scene is 4 although none is open.
    EXPECT_EQ(frame.MdiArea()->activeSubWindow()->windowTitle(), "Plexa4");
    EXPECT_EQ(menuTitles(), "&File &Edit &View &Window &Scene &Tools &Help");
}

// Copy and Cut follow the active scene's selection, Paste the one clipboard
// every scene shares; the snapshot outlives the scene it came from.
TEST_F(AppRun, EditCommandsFollowTheSelectionAndTheClipboard) {
    platform::Profile(Paths().profile).WriteInt("Run", "First", 0);
    CPlexaApp app(Paths());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.MainFrame();
    // One digit per command in the order Copy, Cut, Paste, Undo; "0010" means that only Paste is
    // enabled.
    const auto enabled = [&frame] {
        std::string state;
        for (CommandId id : {kIdEditCopy, kIdEditCut, kIdEditPaste, kIdEditUndo})
            state += frame.Action(id)->isEnabled() ? '1' : '0';
        return state;
    };
    EXPECT_EQ(enabled(), "0000");
    CPlexaDoc* first = app.Documents().ActiveDocument();
    ASSERT_NE(first, nullptr);
    const geometry::Handle start = first->ObjectHandle("start");
    geometry::Handle vertex = 0;
    ASSERT_EQ(AddVertex(start, {1, 2, 3}, &vertex), geometry::kOk);
    first->SelectItems(QRect(), start, false);
    // No events are processed after SelectItems, so the commands have to be up to date by the time
    // it returns. Undo stays off, as the vertex was added straight through the object's handle.
    EXPECT_EQ(enabled(), "1100") << "copy and cut with a vertex selected";
    frame.Action(kIdEditCopy)->trigger();
    EXPECT_EQ(enabled(), "1110") << "paste with more than an empty snapshot";

    frame.Action(kIdFileNew)->trigger();
    CPlexaDoc* second = app.Documents().ActiveDocument();
    ASSERT_NE(second, first);
    EXPECT_EQ(enabled(), "0010") << "nothing selected here, the same clipboard";
    app.Documents().CloseDocument(*first);
    ASSERT_EQ(app.Documents().ActiveDocument(), second);
    frame.Action(kIdEditPaste)->trigger();
    EXPECT_EQ(enabled(), "0011");
    // The copy of "start" arrives under the name "start2". ObjectHandle gives 0 for a name the
    // scene does not hold, which the check after Undo uses.
    const geometry::Handle pasted = second->ObjectHandle("start2");
    ASSERT_NE(pasted, 0u);
    ObjectInfotag info{};
    ASSERT_EQ(QryObject(pasted, &info), geometry::kOk);
    // The single vertex is the one added in the first scene, which is closed by now, so the data
    // came from the clipboard.
    EXPECT_EQ(info.vertexCount, 1u);
    frame.Action(kIdEditUndo)->trigger();
    EXPECT_EQ(second->ObjectHandle("start2"), 0u);
    EXPECT_EQ(enabled(), "0010");
}

TEST_F(AppRun, ToolsMenuOffersTheActiveToolsCommandsAsItSays) {
    CPlexaApp app(RecorderPaths());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.MainFrame();
    QMenu* tools = nullptr;
    for (QMenu* menu : frame.Commands().DocumentMenus()) {
        if (menu->title() == "&Tools") tools = menu;
    }
    ASSERT_NE(tools, nullptr);
    QList<QAction*> commands;
    for (QAction* action : tools->actions()) {
        // An action without data reads as id 0 and falls outside the range, so only the tool
        // commands are collected, in menu order.
        const uint id = action->data().toUInt();
        if (id >= kIdToolCommand1 && id < kIdToolCommand1 + kToolCommandCount) {
            commands.append(action);
        }
    }
    ASSERT_EQ(commands.size(), kToolCommandCount);

    CPlexaDoc* doc = app.Documents().ActiveDocument();
    ASSERT_NE(doc, nullptr);
    emit tools->aboutToShow();  // no active tool: the items keep their state
    EXPECT_EQ(commands[4]->text(), "Tool Command 5");
    // Index 0 is the recorder, the only module in this profile. Emitting aboutToShow by hand then
    // refreshes the items without opening a popup, which would need a user to close it.
    doc->SelectTool(0);
    emit tools->aboutToShow();
    EXPECT_TRUE(commands[0]->isEnabled());
    EXPECT_FALSE(commands[2]->isEnabled());
    EXPECT_TRUE(commands[3]->isChecked());
    EXPECT_EQ(commands[4]->text(), "Recorded command");

    // The second command makes the recorder archive the selection.
    const geometry::Handle start = doc->ObjectHandle("start");
    geometry::Handle vertex = 0;
    ASSERT_EQ(AddVertex(start, {1, 2, 3}, &vertex), geometry::kOk);
    doc->SelectItems(QRect(), start, false);
    commands[1]->trigger();
    EXPECT_EQ(doc->Tools().ArchiveCount(), 1u);
}

TEST_F(AppRun, ClosingWhileAToolYieldsIsRefusedAndTheToolReturns) {
    CPlexaApp app(RecorderPaths());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.MainFrame();
    // Shown first, so that isVisible later tells a refused close from an accepted one.
    frame.show();
    CPlexaDoc* doc = app.Documents().ActiveDocument();
    ASSERT_NE(doc, nullptr);
    doc->SelectTool(0);
    QMdiSubWindow* child = frame.MdiArea()->activeSubWindow();
    ASSERT_NE(child, nullptr);
    // Each way of closing, while the recorder lets messages run in its call.
    QTimer::singleShot(0, &frame, [&frame, child] {
        // These run inside the tool's call, when the yield command below lets events through.
        // Closing the scene, its window and the whole frame must each be refused, hence the three
        // message boxes expected later.
        frame.Action(kIdFileClose)->trigger();
        child->close();
        frame.close();
    });
    constexpr CommandId kYield = kIdToolCommand1 + 5;
    frame.Action(kYield)->trigger();
    ASSERT_EQ(app.Documents().ActiveDocument(), doc);
    // The tool's data still points at the scene's root after the refused closes, so the scene was
    // not torn down beneath it.
    EXPECT_EQ(doc->Tools().ToolAt(0)->rootCoorSys, doc->Root());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.MdiArea()->subWindowList().size(), 1);
    ASSERT_EQ(boxes_.Shown().size(), 3u);
    for (const platform::MessageBoxRequest& box : boxes_.Shown()) {
        EXPECT_EQ(box.text,
                  "A tool is still working on this scene. Close it when the tool has finished.");
    }
    // Once the tool has returned the scene closes.
    frame.Action(kIdFileClose)->trigger();
    ProcessEvents();
    EXPECT_EQ(app.Documents().DocumentCount(), 0u);
    // Still three: the last close went through without another refusal.
    EXPECT_EQ(boxes_.Shown().size(), 3u);
}

TEST_F(AppRun, SceneSmoothingOpensTheSmoothingDialogWithOrWithoutAScene) {
    platform::Profile(Paths().profile).WriteInt("Run", "First", 0);
    CPlexaApp app(Paths());
    ASSERT_TRUE(app.InitInstance());
    QAction* smoothing = app.MainFrame()->Action(kIdSceneSmoothing);
    ASSERT_TRUE(smoothing->isEnabled());
    // The order matters: start-up provides the scene for the first pass, and the second pass
    // closes it.
    for (const bool withScene : {true, false}) {
        SCOPED_TRACE(withScene ? "a scene open" : "no scene");
        if (!withScene) app.MainFrame()->Action(kIdFileClose)->trigger();
        ProcessEvents();
        EXPECT_EQ(app.Documents().ActiveDocument() != nullptr, withScene);
        WithModal([smoothing] { smoothing->trigger(); },
                  [](QWidget* modal) { EXPECT_NE(qobject_cast<CSmoothingDialog*>(modal), nullptr); });
    }
}

TEST_F(AppRun, SceneSurfacesOpensTheSurfaceEditorWhileASceneIsOpen) {
    platform::Profile(Paths().profile).WriteInt("Run", "First", 0);
    CPlexaApp app(Paths());
    ASSERT_TRUE(app.InitInstance());
    QAction* surfaces = app.MainFrame()->Action(kIdSceneSurfaces);
    EXPECT_TRUE(surfaces->isEnabled());
    WithModal([surfaces] { surfaces->trigger(); },
              [](QWidget* modal) { EXPECT_NE(qobject_cast<CSurfaceDialog*>(modal), nullptr); });
    // Closing the form's window cancels the visit like Escape.
    EXPECT_EQ(app.Surfaces().CurrentEntry(), nullptr);
    app.MainFrame()->Action(kIdFileClose)->trigger();
    ProcessEvents();
    // Unlike smoothing, this command needs a scene and goes off with the last one.
    EXPECT_FALSE(surfaces->isEnabled());
}

}  // namespace
}  // namespace editor
