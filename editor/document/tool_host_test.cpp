/*
 * Exercises the tool host through a document with two tools: a recorder, whose calls come back as
 * text lines, and an inert one. The fixture adds a palette and a view, and Click imitates the
 * user's choice of a tool. The tests then compare the recorder's lines, the message boxes, the
 * pressed button and the host's undo state.
 */
#include "document/tool_host.h"
#include "palettes/palette_wnd.h"
#include "testing/scene_fixture.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>

#include <QWidget>

#include <algorithm>
#include <cstring>

namespace editor {
namespace {

// Each number is both the tool's index in the host and its button's value in the palette, so the
// two must agree.
constexpr std::uint16_t kRecorder = 0;
constexpr std::uint16_t kInert = 1;

// A document with the recorder and the inert tool, one view, and a tool
// palette with a button per tool.
class ToolScene : public SceneFixture {
   protected:
    // The document has to be open before the view, which is built on it.
    void SetUp() override {
        Open(true);
        ASSERT_TRUE(palette_.Create(QRect(0, 0, 100, 60), &bar_, nullptr, 0, 16, 15, false));
        ASSERT_TRUE(palette_.AddOwnerDrawn(kRecorder));
        ASSERT_TRUE(palette_.AddOwnerDrawn(kInert));
        view_ = std::make_unique<CPlexaView>(*doc_, nullptr);
    }
    void ExtraServices(DocumentServices& services) override { services.toolPalette = &palette_; }
    void TearDown() override {
        // The view refers to the document, so it goes before the fixture is torn down. A test that
        // has already reset it loses nothing here.
        view_.reset();
        SceneFixture::TearDown();
    }
    // Dereferenced without a test, so both tools must have been made.
    tool::Tool& Recorder() const { return *doc_->Tools().ToolAt(kRecorder); }
    tool::Tool& Inert() const { return *doc_->Tools().ToolAt(kInert); }
    // The palette click, then the main frame's call.
    void Click(std::uint16_t index) {
        // Pressing the button first lets a test see the host put it back when the selection fails.
        palette_.Select(true, index);
        doc_->SelectTool(index);
    }
    std::size_t Count(const std::string& event) const { return Reports(event).size(); }

    QWidget bar_;
    CPaletteWnd palette_;
    std::unique_ptr<CPlexaView> view_;
};

TEST_F(ToolScene, ToolsAreInitialisedWithTheRoot) {
    ASSERT_EQ(doc_->Tools().Entries().size(), 2u);
    // The inert tool writes no line, so there is one report for two tools; its own fields are
    // checked instead.
    EXPECT_EQ(Reports("Initialise"),
              std::vector<std::string>{"Initialise root=" + std::to_string(root_)});
    EXPECT_EQ(Inert().rootCoorSys, root_);
    EXPECT_EQ(Inert().hostContext, doc_.get());
}

TEST_F(ToolScene, RecorderSeesEveryEventTheHostSends) {
    parameters_.surfaceType = 5;
    view_->PlaceCursor({1, 2, 3});
    Click(kRecorder);
    doc_->OnSet();
    doc_->OnDo();
    doc_->OnConfigure();
    // The last command of the range, to show that the upper end is forwarded.
    doc_->Tools().OnToolCommand(tool::kLastToolCommand);
    QAction action(nullptr);
    doc_->Tools().UpdateToolCommand(tool::kLastToolCommand, action);
    doc_->NotifyParameterChange();
    const std::vector<std::string> want = {
        "OnSelect cursor=1,2,3 coorSys=" + std::to_string(root_) +
            " surface=5 smooth=7 angle=0.785398 overlay=1 mode=0",
        "OnSet cursor=1,2,3",
        "OnDo cursor=1,2,3",
        "OnConfigure",
        "OnCommand 36873",
        "OnCommandUpdate 36873 size=256",
    };
    std::vector<std::string> got;
    // Initialise was reported when the document was opened, before the events under test.
    for (const std::string& line : status_) {
        if (line.rfind("Initialise", 0) != 0) got.push_back(line);
    }
    EXPECT_EQ(got, want);
    EXPECT_TRUE(action.isEnabled());
    // Choosing it again sends nothing; leaving it asks OnUnSelect.
    Click(kRecorder);
    // The recorder was already active at the click before, so it has one OnSelect in total and is
    // asked to leave once, here.
    Click(kInert);
    EXPECT_EQ(Count("OnSelect"), 1u);
    EXPECT_EQ(Count("OnUnSelect refuse=0"), 1u);
    EXPECT_EQ(doc_->Tools().GetActiveTool(), &Inert());
}

TEST_F(ToolScene, DoEmptiesTheWireframesEvenWithoutATool) {
    AddObject(root_, "wire");
    // Makes sure there is something to clear, or the final check would pass without proving
    // anything.
    ASSERT_FALSE(doc_->WireframeObjects().empty());
    doc_->OnDo();
    EXPECT_TRUE(doc_->WireframeObjects().empty());
}

TEST_F(ToolScene, BusyToolRefusesToBeLeft) {
    Click(kRecorder);
    // From here the recorder answers 0 to OnUnSelect.
    doc_->Tools().OnToolCommand(tool::kFirstToolCommand);  // the recorder now refuses
    Click(kInert);
    EXPECT_EQ(doc_->Tools().GetActiveTool(), &Recorder());
    // Click had pressed the inert button, so this value comes from the host's correction.
    EXPECT_EQ(palette_.PressedValue(), kRecorder);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "The currently selected tool is in the middle of constructing. Either 'Undo' or "
              "finish using the tool before selecting another");
    EXPECT_EQ(boxes_.Shown()[0].style & platform::kMbIconMask, platform::kMbIconExclamation);
    // The same refusal by the other route, which shows its own message.
    EXPECT_FALSE(doc_->Tools().AskActiveToolToFinish());
    EXPECT_EQ(boxes_.Shown().back().text,
              "You must finish using the selected tool before you can paste into view");
}

TEST_F(ToolScene, ButtonOfAToolNeverMadeDoesNotStayPressed) {
    constexpr std::uint16_t kNeverMade = 2;  // a button with no tool behind it
    ASSERT_TRUE(palette_.AddOwnerDrawn(kNeverMade));
    Click(kNeverMade);
    // No tool is active yet, so no button is left pressed; further down the inert tool is active
    // and its button comes back.
    EXPECT_EQ(palette_.PressedValue(), CPaletteWnd::kNoValue);
    Click(kInert);
    Click(kNeverMade);
    EXPECT_EQ(doc_->Tools().GetActiveTool(), &Inert());
    EXPECT_EQ(palette_.PressedValue(), kInert);
}

TEST_F(ToolScene, ChangeByAnotherToolFreesTheInactiveOwnersUndoOnce) {
    Click(kRecorder);
    // Both changes come from the active tool, so RecordChange does not send it FreeUndo.
    Recorder().ModifiedScene();
    Recorder().ModifiedScene();  // the active owner keeps its own undo data
    EXPECT_EQ(Count("FreeUndo"), 0u);
    EXPECT_TRUE(doc_->Tools().CanUndo());
    EXPECT_TRUE(doc_->IsModified());
    Click(kInert);
    // The recorder is now an inactive owner with an undoable change, so it is told once. The
    // second change finds the inert tool as owner and leaves the recorder alone.
    Inert().ModifiedScene();
    EXPECT_EQ(Count("FreeUndo"), 1u);
    Inert().ModifiedScene();
    EXPECT_EQ(Count("FreeUndo"), 1u);
    EXPECT_EQ(doc_->Tools().UndoOwner(), &Inert());
    doc_->Tools().Undo();
    EXPECT_FALSE(doc_->Tools().CanUndo());
}

TEST_F(ToolScene, UndoGoesToTheOwnerAndClosingFreesItsUndo) {
    Click(kRecorder);
    Recorder().ModifiedScene();
    doc_->Tools().Undo();
    EXPECT_EQ(Count("OnUndo"), 1u);
    doc_->Tools().Undo();  // nothing left to undo
    EXPECT_EQ(Count("OnUndo"), 1u);
    // Makes the recorder owner of an undoable change again, so closing the document has something
    // to free.
    Recorder().ModifiedScene();
    // The view goes before the document it shows.
    view_.reset();
    doc_.reset();
    EXPECT_EQ(Count("FreeUndo"), 1u);
}

TEST_F(ToolScene, ForeignToolCannotBecomeOwnerOrPasteReceiver) {
    tool::Tool stranger;
    // Has the real document as context but stands in no entry of its table, so IndexOf does not
    // find it.
    stranger.Initialise(nullptr, doc_.get(), nullptr, &ToolHost::HostCallback, root_);
    stranger.ModifiedScene();
    stranger.PasteReceiver();
    EXPECT_FALSE(doc_->Tools().CanUndo());
    EXPECT_EQ(doc_->Tools().PasteReceiverIndex(), kNoTool);
    // The same call from a tool of the document is accepted, so the refusal above depends on who
    // calls.
    Inert().PasteReceiver();
    EXPECT_EQ(doc_->Tools().PasteReceiverIndex(), kInert);
}

}  // namespace
}  // namespace editor
