/*
 * Drives the host protocol from the tool's end: the tests call a tool's service methods and check
 * what reaches the document, its view and the shared parameters. The fixture opens a document and
 * puts one view on it. Most calls go through the tool at index 1, while the tool at index 0 serves
 * as a second owner. An unhandled message number is sent straight to the callback.
 */
#include "document/item_record.h"
#include "document/tool_host.h"
#include "testing/scene_fixture.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>

#include <cstring>

namespace editor {
namespace {

// The host messages as a tool sends them: through the inert tool's
// services, with the document as its host context.
class HostMessages : public SceneFixture {
   protected:
    void SetUp() override {
        Open(true);
        view_ = std::make_unique<CPlexaView>(*doc_, nullptr);
    }
    // The view goes first because it was built on the document that the base fixture then takes
    // down.
    void TearDown() override {
        view_.reset();
        SceneFixture::TearDown();
    }
    tool::Tool& Sender() const { return *doc_->Tools().ToolAt(1); }

    std::unique_ptr<CPlexaView> view_;
};

// After a hit the iterator already names the next candidate. The first call returns the second
// object and leaves the third in the iterator; the next call finds the third unselected and ends
// with 0 and an all-ones iterator.
TEST_F(HostMessages, NextSelectedObjectWithTheMiddleOneSelected) {
    const geometry::Handle cs = AddCoorSys(root_, "three");
    AddObject(cs, "first");
    const geometry::Handle second = AddObject(cs, "second");
    const geometry::Handle third = AddObject(cs, "third");
    doc_->SelectItems(QRect(), second, false);
    std::uint32_t iterator = 0;
    EXPECT_EQ(Sender().GetNextSelected(cs, &iterator, HandleObject), second);
    EXPECT_EQ(iterator, third);
    EXPECT_EQ(Sender().GetNextSelected(cs, &iterator, HandleObject), 0u);
    EXPECT_EQ(iterator, 0xFFFFFFFFu);
    // No selected vertex: the vertex walk ends at once.
    iterator = 0;
    EXPECT_EQ(Sender().GetNextSelected(second, &iterator, HandleVertex), 0u);
    EXPECT_EQ(iterator, 0xFFFFFFFFu);
    EXPECT_EQ(Sender().IsSelected(0, second, HandleObject), 1);
    EXPECT_EQ(Sender().IsSelected(0, third, HandleObject), 0);
}

TEST_F(HostMessages, NextCoorSysWalksDepthFirstAndEndsAtZero) {
    const geometry::Handle a = AddCoorSys(root_, "A");
    const geometry::Handle a1 = AddCoorSys(a, "A1");
    const geometry::Handle b = AddCoorSys(root_, "B");
    std::uint32_t iterator = 0;
    std::vector<geometry::Handle> visited;
    CoorSysInfotag info{};
    // Four systems are expected, so ten rounds are ample, and a walk that failed to end would fail
    // the comparison instead of hanging the test.
    for (int guard = 0; guard < 10; ++guard) {
        const geometry::Handle h = Sender().QryNextCoorSys(&iterator, &info);
        visited.push_back(h);
        const std::uint32_t parent = info.parent;
        if (h == a1) {
            EXPECT_EQ(parent, a);
        }
        if (iterator == 0) break;
    }
    EXPECT_EQ(visited, (std::vector<geometry::Handle>{root_, a, a1, b}));
    EXPECT_EQ(iterator, 0u);
}

// The 80-byte source fills the whole block with 0xAA. The 10-byte one then replaces bytes 0 to 9,
// so byte 10 is the first that must keep its old value, in the view as in the shared copy.
TEST_F(HostMessages, ViewDataCopiesAtMostTheBlockAndKeepsTheRest) {
    unsigned char big[80];
    std::memset(big, 0xAA, sizeof big);
    Sender().SetViewData(big, sizeof big);
    for (unsigned char byte : parameters_.toolViewData) ASSERT_EQ(byte, 0xAA);
    unsigned char small[10];
    std::memset(small, 0x11, sizeof small);
    Sender().SetViewData(small, sizeof small);
    EXPECT_EQ(view_->toolViewData[9], 0x11);
    EXPECT_EQ(view_->toolViewData[10], 0xAA);
    EXPECT_EQ(view_->toolViewData[49], 0xAA);
    EXPECT_EQ(view_->toolViewData, parameters_.toolViewData);
}

TEST_F(HostMessages, ModeCursorAndRedrawReachTheActiveView) {
    Sender().ChangeMode(tool::ModeSelect);
    EXPECT_EQ(view_->MouseMode(), 2u);
    Sender().ChangeMode(tool::ModeFlight);  // 3 is not for tools to choose
    EXPECT_EQ(view_->MouseMode(), 2u);
    Sender().SetCursor({1.5f, -2, 1e-3f});
    EXPECT_EQ(view_->Cursor().X(), 1.5f);
    EXPECT_EQ(view_->Cursor().Z(), 1e-3f);
    // Both values must arrive unchanged at the view: the redraw kind as 3 and the extra as 77.
    Sender().ForceRedraw(tool::RedrawPicture, 77);
    EXPECT_EQ(view_->LastUpdateValue(), 3u);
    EXPECT_EQ(view_->LastUpdateExtra(), 77u);
}

TEST_F(HostMessages, NamesAndHandles) {
    char name[40] = "made";
    const geometry::Handle made = Sender().AddObject(root_, name, sizeof name, 2.0f, 0);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(Sender().GetObjectHandle("made"), made);
    // The buffer is input and output. The second "made" is taken and has no number at its end, so
    // it becomes "made2", which is written back over the proposal.
    std::strcpy(name, "made");
    const geometry::Handle second = Sender().AddObject(root_, name, sizeof name, 2.0f, 0);
    EXPECT_EQ(second, doc_->ObjectHandle("made2"));
    EXPECT_STREQ(name, "made2");
    char out[8];
    std::memset(out, 'x', sizeof out);
    Sender().GetObjectName(made, out, sizeof out);
    EXPECT_EQ(std::string(out, sizeof out), std::string("made\0\0\0\0", 8));
    // An object's handle has no record of the coordinate system kind, so the name is empty and the
    // whole buffer is zeroed.
    Sender().GetCoorSysName(made, out, sizeof out);  // not a coordinate system
    EXPECT_EQ(std::string(out, sizeof out), std::string(8, '\0'));
    Mat toParent;
    // An empty proposal selects the default name, which comes back in the buffer.
    char child[36] = "";
    const geometry::Handle cs =
        Sender().AddCoorSys(root_, child, sizeof child, 0, toParent, -toParent, 0, 0);
    EXPECT_STREQ(child, "coor sys");
    EXPECT_EQ(Sender().GetCoorSysHandle("coor sys"), cs);
    EXPECT_EQ(Sender().ActivateCSysWin(cs), 1);
    EXPECT_EQ(Sender().ActivateCSysWin(made), 0);
    // The system was added with openWindow 0, so no view was attached to it, whereas the fixture's
    // view is attached to the root.
    Sender().EditInThisView(cs);
    EXPECT_EQ(doc_->OperationView(), nullptr) << "no view shows it";
    Sender().EditInThisView(root_);
    EXPECT_EQ(doc_->OperationView(), view_.get());
}

// Blocks are filed by owner: the tool at index 0 doesn't see this one, and the editor's own
// record, which holds the name, stays beside it. Removing twice reports 1, then 0.
TEST_F(HostMessages, ToolBlocksAreTheToolsAndGoWithTheItem) {
    const geometry::Handle start = doc_->ObjectHandle("start");
    void* area = Sender().AddUserData(0, start, HandleObject, 16);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(Sender().GetUserData(0, start, HandleObject), area);
    EXPECT_EQ(doc_->Tools().ToolAt(0)->GetUserData(0, start, HandleObject), nullptr);
    EXPECT_EQ(doc_->ObjectName(start), "start");
    EXPECT_EQ(Sender().RemoveUserData(0, start, HandleObject), 1);
    EXPECT_EQ(Sender().RemoveUserData(0, start, HandleObject), 0);
    ASSERT_NE(Sender().AddUserData(0, start, HandleObject, 16), nullptr);
    ASSERT_EQ(DelObject(start), geometry::kOk);  // frees the tool's block too (checked at teardown)
    EXPECT_EQ(Sender().AddUserData(0, start, static_cast<HandleType>(9), 4), nullptr);
}

TEST_F(HostMessages, WireframesAndUnknownMessages) {
    const geometry::Handle start = doc_->ObjectHandle("start");
    Sender().MakeObjWireframe(start);
    EXPECT_EQ(doc_->WireframeObjects(), std::vector<geometry::Handle>{start});
    Sender().NoneWireframe();
    EXPECT_TRUE(doc_->WireframeObjects().empty());
    // No case handles this number, so the arguments are not looked at and the answer is 0.
    EXPECT_EQ(ToolHost::HostCallback(doc_.get(), tool::kMsgCount, 1, 2, 3), 0u);
    EXPECT_EQ(Sender().CreateFromArchive(0x5EED, root_), 0u);
    Sender().WriteMessage("hello");
    EXPECT_EQ(status_.back(), "hello");
}

}  // namespace
}  // namespace editor
