// File Open, Save, Save As, the recent-file list and the question before a
// modified scene closes, driven through the application's commands.
#include "app/document_files.h"

#include "app/command_table.h"
#include "app/commands.h"
#include "app/doc_template.h"
#include "app/editor_strings.h"
#include "app/main_frame.h"
#include "app/plexa_app.h"
#include "document/plexa_doc.h"
#include "testing/temp_dir.h"

#include <platform/message_box.h>
#include <platform/profile.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace editor {
namespace {

// A file that cannot be opened reads as an empty string, so a comparison of contents is only
// meaningful for files known to exist. Binary mode keeps every byte as stored.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program in process on a profile of its own, past its first run, with
// Save As answered by `savePath_`.
class FileCommands : public ::testing::Test {
   protected:
    void SetUp() override {
        // Written before the application is built on the same path, so the setting is already in
        // place when InitInstance runs.
        platform::Profile(dir_.Path() / "Plexa.ini").WriteInt("Run", "First", 0);
        app_ = std::make_unique<CPlexaApp>(
            AppPaths{dir_.Path() / "Plexa.ini", dir_.Path() / "default.ini", EDITOR_TEST_PLUGINS});
        ASSERT_TRUE(app_->InitInstance());
        // The chooser reads `savePath_` when it is called, not when it is set, so a test assigns
        // the path before it triggers a command. Each call also records the proposed path, which
        // lets a test count how often Save As was asked.
        app_->Files().SetSavePathChooser([this](const QString& proposed) {
            proposals_.push_back(proposed.toStdString());
            return QString::fromStdString(savePath_.string());
        });
    }
    // Members are destroyed in reverse order, which would take `proposals_` and `savePath_` away
    // before the application whose chooser uses them. Resetting here ends the application while
    // the whole fixture is still alive.
    void TearDown() override { app_.reset(); }

    CPlexaDoc* Active() const { return app_->Documents().ActiveDocument(); }
    void Trigger(CommandId id) const { app_->MainFrame()->Action(id)->trigger(); }
    // The active scene saved under `name` in the test's directory.
    std::filesystem::path SaveActiveAs(const std::string& name) {
        // Must come before the trigger, since the chooser answers with this value during it.
        savePath_ = dir_.Path() / name;
        Trigger(kIdFileSaveAs);
        return savePath_;
    }
    // Loads a separate list from the profile, so a test can compare what was stored with the list
    // the application holds in memory.
    std::vector<std::string> ProfileList() const {
        platform::RecentFileList list;
        list.Load(platform::Profile(dir_.Path() / "Plexa.ini"));
        return list.Entries();
    }

    TempDir dir_;
    platform::RecordingMessageBoxes boxes_;
    std::unique_ptr<CPlexaApp> app_;
    std::filesystem::path savePath_;
    std::vector<std::string> proposals_;
};

TEST_F(FileCommands, RecentListHoldsTheLastFourInTheProfile) {
    std::vector<std::string> paths;
    for (const char* name : {"a.vsp", "b.vsp", "c.vsp", "d.vsp", "e.vsp"}) {
        paths.push_back(SaveActiveAs(name).string());
    }
    // Opening a to e in turn leaves e, d, c, b, because the fifth entry pushes a out. Reopening c
    // then gives c, e, d, b, which is the order of indices 2, 4, 3, 1 expected below.
    for (const std::string& path : paths) {
        ASSERT_NE(app_->Files().Open(QString::fromStdString(path)), nullptr) << path;
    }
    // Reopening one moves it to the front without a second entry.
    ASSERT_NE(app_->Files().Open(QString::fromStdString(paths[2])), nullptr);
    const std::vector<std::string> want = {paths[2], paths[4], paths[3], paths[1]};
    EXPECT_EQ(app_->RecentFiles().Entries(), want);
    EXPECT_EQ(ProfileList(), want);
    // The command offset counts from zero and the label from one, so offset 1 is the second entry
    // and reads "&2". The label carries the file name without its directory.
    EXPECT_EQ(app_->MainFrame()->Action(kIdFileMru1 + 1)->text(), "&2 e.vsp");

    // An entry opens the same way as File Open.
    const std::size_t before = app_->Documents().DocumentCount();
    // Offset 3 is the last of the four entries, b.vsp. The count is expected to rise although the
    // loop above has already opened that file once.
    Trigger(kIdFileMru1 + 3);
    EXPECT_EQ(app_->Documents().DocumentCount(), before + 1);
    EXPECT_EQ(Active()->Title(), "b.vsp");
    EXPECT_EQ(app_->RecentFiles().Entries().front(), paths[1]);
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(FileCommands, MissingRecentFileIsShownAndLeavesTheOtherEntries) {
    const std::string a = SaveActiveAs("a.vsp").string();
    const std::string b = SaveActiveAs("b.vsp").string();
    const std::string c = SaveActiveAs("c.vsp").string();
    // The list is c, b, a at this point, so removing b.vsp makes the middle entry, offset 1, the
    // one that fails. What remains must keep its order.
    std::filesystem::remove(b);
    const std::size_t documents = app_->Documents().DocumentCount();
    Trigger(kIdFileMru1 + 1);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(boxes_.Shown().front().text.find(b), std::string::npos);
    EXPECT_EQ(app_->Documents().DocumentCount(), documents);
    const std::vector<std::string> want = {c, a};
    EXPECT_EQ(app_->RecentFiles().Entries(), want);
    EXPECT_EQ(ProfileList(), want);
}

TEST_F(FileCommands, CommandLineFilesOpenAndOneThatCannotDoesNotStopTheRest) {
    const std::string scene = SaveActiveAs("a.vsp").string();
    const std::filesystem::path object = dir_.Path() / "box.lwo";
    std::filesystem::copy_file(std::filesystem::path(PLEXA_TESTDATA) / "lwo/LWOB/box0.5.lwo",
                               object);
    const std::size_t documents = app_->Documents().DocumentCount();
    // The missing file stands between two good ones, so the last document opens only if the
    // failure does not end the loop. Two of three succeed, hence `documents + 2`, and the recent
    // list names them newest first with no entry for the missing one.
    app_->OpenFiles({QString::fromStdString(scene),
                     QString::fromStdString((dir_.Path() / "missing.lwo").string()),
                     QString::fromStdString(object.string())});
    EXPECT_EQ(app_->Documents().DocumentCount(), documents + 2);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(boxes_.Shown().front().text.find("missing.lwo"), std::string::npos);
    EXPECT_EQ(Active()->Title(), "box.lwo");
    EXPECT_EQ(app_->RecentFiles().Entries(), (std::vector<std::string>{object.string(), scene}));
}

TEST_F(FileCommands, ModifiedSceneAsksBeforeItCloses) {
    struct Case {
        const char* name;
        int answer;
        bool closes;
        bool written;
    };
    const Case cases[] = {
        {"Save", platform::kIdYes, true, true},
        {"Discard", platform::kIdNo, true, false},
        {"Cancel", platform::kIdCancel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trigger(kIdFileNew);
        CPlexaDoc* document = Active();
        document->SetModified(true);
        // Each case has its own file name, so a file written by an earlier case cannot satisfy the
        // check for this one.
        savePath_ = dir_.Path() / (std::string(c.name) + ".vsp");
        // The answer is queued first because the question is asked while the close command is
        // still running.
        boxes_.QueueAnswer(c.answer);
        const std::size_t shown = boxes_.Shown().size();
        const std::size_t documents = app_->Documents().DocumentCount();
        Trigger(kIdFileClose);
        ASSERT_EQ(boxes_.Shown().size(), shown + 1);
        // Only the button bits are compared, so other flags in the style play no part.
        EXPECT_EQ(boxes_.Shown().back().style & platform::kMbButtonMask, platform::kMbYesNoCancel);
        EXPECT_EQ(app_->Documents().DocumentCount(), c.closes ? documents - 1 : documents);
        EXPECT_EQ(std::filesystem::exists(savePath_), c.written);
        // After Cancel the document is still open. Closing it here keeps it out of the check that
        // follows the loop.
        if (!c.closes) app_->Documents().CloseDocument(*document);
    }
    // An unmodified scene closes without a question.
    Trigger(kIdFileNew);
    const std::size_t shown = boxes_.Shown().size();
    Trigger(kIdFileClose);
    EXPECT_EQ(boxes_.Shown().size(), shown);
}

TEST_F(FileCommands, ExitIsCancelledWhileAModifiedSceneIsKept) {
    Active()->SetModified(true);
    boxes_.QueueAnswer(platform::kIdCancel);
    // The frame ignores its close event and emits CloseRequested instead, so the question comes
    // from the application. With Cancel as the answer, both the scene and the visible frame must
    // remain.
    app_->MainFrame()->close();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(app_->Documents().DocumentCount(), 1u);
    EXPECT_TRUE(app_->MainFrame()->isVisible());
}

TEST_F(FileCommands, TitleMarksUnsavedChanges) {
    CPlexaDoc* document = Active();
    // The child window is fetched once and checked again after the save, so the new title has to
    // appear on the same window.
    QMdiSubWindow* child = app_->MainFrame()->MdiArea()->activeSubWindow();
    document->SetModified(true);
    EXPECT_EQ(child->windowTitle(), "Plexa1*");
    EXPECT_EQ(app_->MainFrame()->windowTitle(), "Plexa - Plexa1*");
    SaveActiveAs("kept.vsp");
    EXPECT_EQ(child->windowTitle(), "kept.vsp");
    EXPECT_EQ(app_->MainFrame()->windowTitle(), "Plexa - kept.vsp");
    EXPECT_FALSE(document->IsModified());
}

TEST_F(FileCommands, SaveOfAnImportedObjectWritesASceneBesideIt) {
    const std::filesystem::path object = dir_.Path() / "box.lwo";
    std::filesystem::copy_file(std::filesystem::path(PLEXA_TESTDATA) / "lwo/LWOB/box0.5.lwo",
                               object);
    // Read before the import, so the later comparison shows that Save left the object file's bytes
    // alone.
    const std::string original = Contents(object);
    ASSERT_NE(app_->Files().Open(QString::fromStdString(object.string())), nullptr);
    savePath_ = dir_.Path() / "box";  // the default extension is added
    Trigger(kIdFileSave);
    ASSERT_EQ(proposals_.size(), 1u) << "Save goes through Save As";
    EXPECT_EQ(proposals_.front(), (dir_.Path() / "box.vsp").string());
    EXPECT_EQ(Contents(object), original);
    EXPECT_EQ(Active()->PathName(), (dir_.Path() / "box.vsp").string());
    // Now a scene file, Save writes it without asking.
    Active()->SetModified(true);
    // `proposals_` still holds one entry afterwards, which shows that the chooser was not called a
    // second time.
    Trigger(kIdFileSave);
    EXPECT_EQ(proposals_.size(), 1u);
    EXPECT_FALSE(Active()->IsModified());
    EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
}  // namespace editor
