/*
 * Checks the built main frame from the outside: menus, prompts, shortcut keys, toolbar, tool
 * palette, docked bars, status bar, help window and initial enabled states. Each test gets a new
 * frame from the fixture, made over a temporary profile and the probe modules. No CPlexaApp is
 * connected to it, so the tests see the states the frame sets up by itself. Create() runs with the
 * frame hidden; tests that read geometry or pixels call Show() first.
 */
#include "app/main_frame.h"

#include "app/command_table.h"
#include "app/help_window.h"
#include "document/user_data.h"
#include "palettes/palette_wnd.h"
#include "testing/temp_dir.h"

#include <platform/message_box.h>
#include <platform/module_resources.h>
#include <platform/profile.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <vector>

namespace editor {
namespace {

const std::filesystem::path kTestPlugins = EDITOR_TEST_PLUGINS;

// A frame made the way start-up makes it, over a profile listing two probe
// modules around one that is not a tool.
class Frame : public ::testing::Test {
   protected:
    // The profile must be filled before Create(), which discovers the tools. The rejected module
    // sits between the good ones to show that it leaves no gap: probe_b is entry 2 in the profile
    // but becomes tool index 1.
    void SetUp() override {
        profile_.WriteString("Tools", "0", "probe_a");
        profile_.WriteString("Tools", "1", "not_a_tool");
        profile_.WriteString("Tools", "2", "probe_b");
        frame_ = std::make_unique<CMainFrame>(profile_, kTestPlugins, chains_);
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs on a
        // half-built frame.
        ASSERT_TRUE(frame_->Create());
    }
    void Show() {
        frame_->resize(1000, 800);
        frame_->show();
        // Delivers the pending show, resize and layout events, so that positions and sizes can be
        // read as soon as this returns.
        QApplication::processEvents();
    }
    // Reads back the command id kept in each action's data, in menu order. Separators are left
    // out, so the expected lists do not show where they stand.
    std::vector<CommandId> IdsOf(const QMenu* menu) const {
        std::vector<CommandId> ids;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) ids.push_back(action->data().toUInt());
        }
        return ids;
    }

    // Members are destroyed in reverse order, so the frame goes before the chains and the profile
    // it refers to, and the directory goes last. The message box recorder exists before SetUp()
    // runs, so it catches the box shown while the tools are discovered.
    TempDir dir_;
    platform::Profile profile_{dir_.Path() / "Plexa.ini"};
    platform::RecordingMessageBoxes boxes_;
    UserDataChains chains_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(Frame, MenusCarryEveryCommandWithItsId) {
    const CommandTable& commands = frame_->Commands();
    // One inner list for each menu. The order of the menus and of the ids within them is checked
    // too, not just their presence.
    const std::vector<std::vector<CommandId>> withDocument = {
        {57600, 57601, 57602, 57603, 57604, 32790, 57607, 57608, 57606, 57616, 57617, 57618, 57619,
         57665},
        {57643, 57635, 57634, 57637, 32781, 32782},
        {59392, 59393, 32773, 32774, 32775, 32778, 32779, 32792, 32780, 32787, 32785, 32788, 32800,
         32801, 32802},
        {57648, 57650, 57651, 57649},
        {32777, 32783, 32791},
        {32769, 36864, 36865, 36866, 36867, 36868, 36869, 36870, 36871, 36872, 36873},
        {32789, 57664},
    };
    const std::vector<std::vector<CommandId>> withoutDocument = {
        {57600, 57601, 57606, 57616, 57617, 57618, 57619, 57665},
        {59392, 59393},
        {32777, 32783},
        {32789, 57664},
    };
    // The sizes are asserted first because the loop uses the positions of the expected lists to
    // index the menus.
    ASSERT_EQ(commands.DocumentMenus().size(), withDocument.size());
    for (std::size_t i = 0; i < withDocument.size(); ++i) {
        SCOPED_TRACE(commands.DocumentMenus()[i]->title().toStdString());
        EXPECT_EQ(IdsOf(commands.DocumentMenus()[i]), withDocument[i]);
    }
    ASSERT_EQ(commands.NoDocumentMenus().size(), withoutDocument.size());
    for (std::size_t i = 0; i < withoutDocument.size(); ++i) {
        SCOPED_TRACE(commands.NoDocumentMenus()[i]->title().toStdString());
        EXPECT_EQ(IdsOf(commands.NoDocumentMenus()[i]), withoutDocument[i]);
    }
    // Without a scene the frame shows the short menus.
    EXPECT_EQ(frame_->menuBar()->actions().size(), 4);
}

TEST_F(Frame, CommandsShowTheirPromptsInTheStatusBarAndKeepTheStandardKeys) {
    const struct {
        CommandId id;
        const char* prompt;
    } prompts[] = {
        {32778, "Moving the mouse in the view moves the 3D cursor"},
        {32787, "Switches on/off the view's overlay"},
        {32789, "Provides help and a tutorial for learning to using Plexa"},
        {32792, "Moving the mouse in the view moves the camera"},
        {57600, "Create a new scene"},
    };
    Show();
    EXPECT_EQ(frame_->StatusText(), "Ready");
    for (const auto& p : prompts) {
        SCOPED_TRACE(p.id);
        // Sends the frame the same status tip event as hovering over the action. The prompt
        // appears as the status bar's temporary message, which is read here instead of the message
        // pane's text.
        frame_->Action(p.id)->showStatusText(frame_.get());
        EXPECT_EQ(frame_->statusBar()->currentMessage(), p.prompt);
    }

    const struct {
        CommandId id;
        const char* keys;
    } accelerators[] = {{57600, "Ctrl+N"},
                        {57601, "Ctrl+O"},
                        {57603, "Ctrl+S"},
                        {57607, "Ctrl+P"},
                        {57643, "Ctrl+Z, Alt+Backspace"},
                        {57635, "Ctrl+X, Shift+Del"},
                        {57634, "Ctrl+C, Ctrl+Ins"},
                        {57637, "Ctrl+V, Shift+Ins"},
                        {57680, "F6"},
                        {57681, "Shift+F6"},
                        {32800, "Home"},
                        {32801, "F"}};
    for (const auto& a : accelerators) {
        SCOPED_TRACE(a.id);
        QStringList keys;
        // The order of the keys counts: Undo must give Ctrl+Z first and Alt+Backspace second to
        // match the joined text.
        for (const QKeySequence& k : frame_->Action(a.id)->shortcuts()) keys << k.toString();
        EXPECT_EQ(keys.join(", ").toStdString(), a.keys);
    }
}

TEST_F(Frame, ToolbarHasTwentyOneEntriesWithPicturesAndTips) {
    // A 0 stands for a separator: 16 buttons and 5 separators make the 21 entries.
    const std::vector<CommandId> expected = {57600, 57601, 57603, 0,     57643, 57635, 57634,
                                             57637, 0,     32778, 32779, 32792, 32780, 0,
                                             32787, 32785, 0,     32769, 0,     57607, 57664};
    std::vector<CommandId> got;
    for (QAction* action : frame_->ToolBar()->actions()) {
        got.push_back(action->isSeparator() ? 0 : action->data().toUInt());
        if (action->isSeparator()) continue;
        SCOPED_TRACE(action->data().toUInt());
        EXPECT_FALSE(action->icon().isNull());
        EXPECT_FALSE(action->toolTip().isEmpty());
        // QIcon does not scale a pixmap up, so a picture smaller than 16 by 15 would come back
        // smaller and fail here.
        EXPECT_EQ(action->icon().pixmap(QSize(16, 15)).size(), QSize(16, 15));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(frame_->Action(57601)->toolTip(), "Open");
    EXPECT_EQ(frame_->Action(32785)->toolTip(), "Render");
}

TEST_F(Frame, ToolPaletteHasOneButtonPerKeptModuleWithItsPicture) {
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, "not_a_tool.so is an invalid tool DLL");
    EXPECT_EQ(boxes_.Shown()[0].owner, frame_.get());

    const CPaletteWnd& palette = *frame_->ToolPalette();
    ASSERT_EQ(frame_->Tools().Count(), 2u);
    ASSERT_EQ(palette.Count(), 2);
    // The values are tool indices counted from 0, while the positions asked for here start at 1.
    // CellOrigin() below is asked from 0 for the same buttons.
    EXPECT_EQ(palette.ValueAt(1), 0);
    EXPECT_EQ(palette.ValueAt(2), 1);
    EXPECT_EQ(palette.PressedValue(), -1);

    Show();
    const QImage shown = frame_->ToolPalette()->grab().toImage();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QImage picture =
            platform::ModuleResources(i == 0 ? "probe_a" : "probe_b").LoadBitmap(1).Image();
        ASSERT_FALSE(picture.isNull());
        // The picture starts 2 pixels in from the cell's corner, both across and down.
        const QPoint at = palette.CellOrigin(i) + QPoint(2, 2);
        // Counting gives one failure with the number of wrong pixels, instead of up to 240
        // separate failures for a 16 by 15 picture.
        int differing = 0;
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 16; ++x) {
                differing += shown.pixelColor(at.x() + x, at.y() + y).rgb() !=
                             picture.pixelColor(x, y).rgb();
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(Frame, DialogBarsDockOnlyLeftOrRightWithTheSurfaceBarUnderTheControlBar) {
    for (QDockWidget* dock : {frame_->ControlBarDock(), frame_->SurfaceBarDock()}) {
        SCOPED_TRACE(dock->windowTitle().toStdString());
        EXPECT_EQ(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    }
    EXPECT_FALSE(frame_->SurfaceBarPlaced());
    Show();
    EXPECT_TRUE(frame_->SurfaceBarPlaced());
    const QDockWidget& control = *frame_->ControlBarDock();
    const QDockWidget& surface = *frame_->SurfaceBarDock();
    EXPECT_EQ(frame_->dockWidgetArea(const_cast<QDockWidget*>(&control)), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame_->dockWidgetArea(const_cast<QDockWidget*>(&surface)), Qt::RightDockWidgetArea);
    // QRect::bottom() is the last row inside the rectangle. A control bar with top 0 and height
    // 400 has bottom 399, and a bar directly under it starts at 400.
    EXPECT_GE(surface.geometry().top(), control.geometry().bottom());
    EXPECT_EQ(surface.geometry().height(), CMainFrame::kSurfaceBarHeight);
    EXPECT_EQ(frame_->toolBarArea(frame_->ToolBar()), Qt::TopToolBarArea);
}

TEST_F(Frame, StatusBarHasTheMessagePaneAndThreeLockIndicators) {
    Show();
    EXPECT_EQ(frame_->StatusText(), "Ready");
    frame_->SetStatusText("Boolean operation 50% done");
    EXPECT_EQ(frame_->StatusText(), "Boolean operation 50% done");
    // Offscreen there are no keyboard lights to read: every indicator is off.
    for (CommandId id : {kIdIndicatorCaps, kIdIndicatorNum, kIdIndicatorScrl}) {
        EXPECT_EQ(frame_->IndicatorText(id), "");
    }
}

TEST_F(Frame, HelpContentsOpensOurHelpInAWindowOfItsOwn) {
    Show();
    // The window is made on the first request, so there must be none before the command is
    // triggered.
    EXPECT_EQ(frame_->HelpWindow(), nullptr);
    ASSERT_TRUE(frame_->Action(kIdHelpContents)->isEnabled());
    frame_->Action(kIdHelpContents)->trigger();
    ASSERT_NE(frame_->HelpWindow(), nullptr);
    EXPECT_TRUE(frame_->HelpWindow()->isVisible());
    // True for a top-level window even when it has a parent, which tells it apart from a child
    // inside the MDI area.
    EXPECT_TRUE(frame_->HelpWindow()->isWindow());
    const QString page = frame_->HelpWindow()->CurrentPage();
    for (const char* topic : {"Modes", "Tools", "Files", "Edit Mode", ".vsp"}) {
        EXPECT_TRUE(page.contains(QLatin1String(topic))) << topic;
    }
}

TEST_F(Frame, CommandsThatNothingAnswersAreDisabled) {
    // CPlexaApp enables these later: the edit commands in UpdateEditCommands(), Surfaces in
    // OnDocumentsChanged(), the others while it connects the commands.
    for (CommandId id : {kIdFileSave, kIdFileSaveAs, kIdImageSaveAs, kIdFilePrint, kIdEditUndo,
                         kIdEditCut, kIdEditCopy, kIdEditPaste, kIdEditMode, kIdRender,
                         kIdToolConfigure, kIdSceneSurfaces, kIdSceneSmoothing}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(frame_->Action(id)->isEnabled());
    }
    // CPlexaApp connects New, Open, Print Setup and About without enabling them, so they have to
    // start out enabled.
    for (CommandId id : {kIdFileNew, kIdFileOpen, kIdFilePrintSetup, kIdAppExit, kIdAppAbout,
                         kIdHelpContents, kIdViewToolbar, kIdViewStatusBar, kIdWindowCascade}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(frame_->Action(id)->isEnabled());
    }
}

}  // namespace
}  // namespace editor
