/*
 * Checks the tool's services against a fake host that stands in for the editor. A service call
 * becomes a message with a number and up to three arguments, a, b and c; FakeHost logs it in
 * calls, and its answer function supplies the value that the service converts and returns. Some
 * services send a packed request record, or an item that names parent, handle and kind. The log
 * grows with each message, so the table test clears it before each service.
 */
#include <tool/tool.h>

#include "testing/fake_host.h"

#include <platform/module_resources.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

namespace tool {
namespace {

// Message arguments are integers, so pointers are compared by address: the service has to pass on
// the caller's own buffer, not a copy.
std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

class HostServices : public ::testing::Test {
   protected:
    void SetUp() override { host_.Connect(tool_, &toolStrings_); }
    // The one message a service sent.
    const FakeHost::Call& Only() {
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is noted
        // and the test goes on. With an empty log the caller gets a blank static call, because
        // front() would be undefined.
        EXPECT_EQ(host_.calls.size(), 1u);
        static const FakeHost::Call none{};
        return host_.calls.empty() ? none : host_.calls.front();
    }
    // Declared before tool_ and host_ and so destroyed after them; Connect is given its address.
    const platform::ModuleResources toolStrings_{"tool"};  // the tool library's own table
    Tool tool_;
    FakeHost host_;
};

TEST_F(HostServices, EachServiceSendsItsMessageWithItsArguments) {
    char name[36] = "box";
    std::uint32_t iterator = 0;
    CoorSysInfotag info{};
    const unsigned char viewData[80] = {};
    const std::uintptr_t self = Address(&tool_);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::uint16_t message;
        std::uintptr_t a, b, c;
    };
    // Argument places that a service doesn't use have to be 0. MakeObjWireframe and NoneWireframe
    // share message 15, with handle 0 for none. SetCursor sends the bits of its floats,
    // zero-extended: -2.0f travels as 0xC0000000. The archive value 0x123456789 needs more than 32
    // bits, so a cut to a handle's width would show.
    const Case cases[] = {
        {"WriteMessage text", [&] { tool_.WriteMessage(name); }, 0, Address(name), 0, 0},
        {"SetViewData", [&] { tool_.SetViewData(viewData, 80); }, 1, Address(viewData), 80, 0},
        {"GetObjectHandle", [&] { tool_.GetObjectHandle(name); }, 4, Address(name), 0, 0},
        {"GetCoorSysHandle", [&] { tool_.GetCoorSysHandle(name); }, 5, Address(name), 0, 0},
        {"GetObjectName", [&] { tool_.GetObjectName(3, name, 36); }, 6, 3, Address(name), 36},
        {"GetCoorSysName", [&] { tool_.GetCoorSysName(4, name, 36); }, 7, 4, Address(name), 36},
        {"ForceRedraw", [&] { tool_.ForceRedraw(RedrawRender, 7); }, 8, 6, 7, 0},
        {"ActivateCSysWin", [&] { tool_.ActivateCSysWin(9); }, 9, 9, 0, 0},
        {"QryNextCoorSys", [&] { tool_.QryNextCoorSys(&iterator, &info); }, 13, Address(&iterator),
         Address(&info), 0},
        {"EditInThisView", [&] { tool_.EditInThisView(5); }, 14, 5, 0, 0},
        {"MakeObjWireframe", [&] { tool_.MakeObjWireframe(11); }, 15, 11, 0, 0},
        {"NoneWireframe", [&] { tool_.NoneWireframe(); }, 15, 0, 0, 0},
        {"PasteReceiver", [&] { tool_.PasteReceiver(); }, 17, self, 0, 0},
        {"ModifiedScene", [&] { tool_.ModifiedScene(); }, 18, self, 0, 0},
        {"AutosmoothDlg", [&] { tool_.AutosmoothDlg(); }, 19, 0, 0, 0},
        {"SurfaceDlg", [&] { tool_.SurfaceDlg(); }, 20, 0, 0, 0},
        {"ChangeMode", [&] { tool_.ChangeMode(ModeSelect); }, 21, 2, 0, 0},
        {"SetCursor", [&] { tool_.SetCursor(Vec(1.5f, -2.0f, 0.25f)); }, 22,
         std::bit_cast<std::uint32_t>(1.5f), std::bit_cast<std::uint32_t>(-2.0f),
         std::bit_cast<std::uint32_t>(0.25f)},
        {"ArchiveObject", [&] { tool_.ArchiveObject(2, 3, 1); }, 23, 2, 3, 1},
        {"CreateFromArchive", [&] { tool_.CreateFromArchive(0x123456789, 4); }, 24, 0x123456789, 4,
         0},
        {"DeleteArchive", [&] { tool_.DeleteArchive(0x123456789); }, 25, 0x123456789, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.calls.clear();
        c.call();
        const FakeHost::Call& call = Only();
        EXPECT_EQ(call.message, c.message);
        EXPECT_EQ(call.a, c.a);
        EXPECT_EQ(call.b, c.b);
        EXPECT_EQ(call.c, c.c);
    }
}

TEST_F(HostServices, ResultsComeBackWholeOrInTheirLowBits) {
    // One answer serves all widths: its low 16 bits give 2, its low 32 bits 0x10002, and the 7
    // above them survives only in full-width results.
    host_.answer = [](const FakeHost::Call&) -> std::uintptr_t { return 0x7'0001'0002; };
    EXPECT_EQ(tool_.ActivateCSysWin(1), 2);  // 16-bit answers
    EXPECT_EQ(tool_.RemoveUserData(1, 2, HandlePatch), 2);
    EXPECT_EQ(tool_.GetObjectHandle("a"), 0x10002u);  // handles are 32 bits
    EXPECT_EQ(tool_.CreateFromArchive(5, 0), 0x10002u);
    EXPECT_EQ(tool_.ArchiveObject(1, 2, 0), Archive{0x7'0001'0002});  // archives travel whole
    EXPECT_EQ(tool_.AddUserData(1, 2, HandlePatch, 8), reinterpret_cast<void*>(0x7'0001'0002));
}

TEST_F(HostServices, WriteMessageByNumberSendsThePluginsString) {
    // The cast selects the overload that takes a string number.
    tool_.WriteMessage(std::uint32_t{kStrNoConfigure});
    tool_.WriteMessage(std::uint32_t{999});  // no such string: an empty text
    EXPECT_EQ(host_.Texts(),
              (std::vector<std::string>{"The selected tool has no configuration dialog", ""}));
}

TEST_F(HostServices, RequestRecordsCarryTheirFieldsAtFixedOffsets) {
    char name[36] = "part";
    host_.answer = [](const FakeHost::Call& call) -> std::uintptr_t {
        return call.message == kMsgAddObject ? 41 : 42;
    };
    EXPECT_EQ(tool_.AddObject(7, name, 36, 2.5f, 9), 41u);
    // Opposite signs tell the two matrices apart, so swapping them in the record would show.
    Mat toParent, fromParent;
    toParent.m[0][3] = 4.0f;
    fromParent.m[0][3] = -4.0f;
    EXPECT_EQ(tool_.AddCoorSys(7, name, 36, 8, toParent, fromParent, 0x8000, 1), 42u);
    ASSERT_EQ(host_.calls.size(), 2u);

    const FakeHost::Call& object = host_.calls[0];
    EXPECT_EQ(object.message, kMsgAddObject);
    EXPECT_EQ(object.a, Address(name));
    EXPECT_EQ(object.b, 36u);
    const ObjectRequest request = UnpackObjectRequest(object.object);
    EXPECT_EQ(request.parent, 7u);
    EXPECT_EQ(request.param, 2.5f);
    EXPECT_EQ(request.existing, 9u);
    const std::uint32_t recordCoorSys = object.object.coorSys;  // a packed field: copied out
    EXPECT_EQ(recordCoorSys, 7u);  // the engine record's own field at offset 26

    const FakeHost::Call& coorSys = host_.calls[1];
    EXPECT_EQ(coorSys.message, kMsgAddCoorSys);
    const CoorSysRequest cs = UnpackCoorSysRequest(coorSys.coorSys);
    EXPECT_EQ(cs.flags, 0x8000);
    EXPECT_EQ(cs.parent, 7u);
    EXPECT_EQ(cs.existing, 8u);
    EXPECT_EQ(cs.openWindow, 1);
    EXPECT_EQ(cs.toParent.m[0][3], 4.0f);
    EXPECT_EQ(cs.fromParent.m[0][3], -4.0f);
    std::uint32_t openWindow = 0;  // a 16-bit value with the upper 16 bits 0
    // Offset 146 is not a multiple of 4, so the bytes are copied out and not read through an
    // integer pointer. Four bytes take in the upper half as well, which has to be 0 for the value
    // to be 1.
    std::memcpy(&openWindow, reinterpret_cast<const unsigned char*>(&coorSys.coorSys) + 146, 4);
    EXPECT_EQ(openWindow, 1u);
}

TEST_F(HostServices, UserDataNamesTheItemAndThisToolAsOwner) {
    tool_.AddUserData(7, 8, HandleVertex, 24);
    tool_.GetUserData(7, 8, HandleVertex);
    tool_.RemoveUserData(7, 8, HandleVertex);
    tool_.IsSelected(7, 8, HandleVertex);
    ASSERT_EQ(host_.calls.size(), 4u);
    const std::uintptr_t self = Address(&tool_);
    // IsSelected sends the same message 11 as GetUserData and differs only in the owner, 0 in
    // place of the tool's address. AddUserData needs b for the size 24, so its owner goes in c.
    const std::uint16_t messages[] = {10, 11, 12, 11};
    const std::uintptr_t b[] = {24, self, self, 0};  // IsSelected asks for the editor's block
    const std::uintptr_t c[] = {self, 0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const FakeHost::Call& call = host_.calls[i];
        EXPECT_EQ(call.message, messages[i]);
        EXPECT_EQ(call.item.parent, 7u);
        EXPECT_EQ(call.item.handle, 8u);
        EXPECT_EQ(call.item.kind, std::uint32_t{HandleVertex});
        EXPECT_EQ(call.b, b[i]);
        EXPECT_EQ(call.c, c[i]);
    }
}

TEST_F(HostServices, IsSelectedReadsTheSelectionMark) {
    std::uint32_t area[2] = {};
    struct Case {
        const char* name;
        bool hasBlock;
        std::uint32_t mark;
        std::uint16_t want;
    };
    const Case cases[] = {
        {"no block", false, 0, 0},
        {"block, not marked", true, 0, 0},
        {"block, marked", true, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark is the first word of the block. A mark of 5 has to come back as 1, because the
        // result is yes or no and not the mark itself.
        area[0] = c.mark;
        host_.answer = [&](const FakeHost::Call&) { return c.hasBlock ? Address(area) : 0; };
        EXPECT_EQ(tool_.IsSelected(1, 2, HandleObject), c.want);
    }
}

TEST_F(HostServices, BackgroundYieldShowsItsTextAndRunsPendingEvents) {
    bool ran = false;
    // A queued call waits until events are processed, so ran turns true only if BackgroundYield
    // does that, even when it has no text to show.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    tool_.BackgroundYield(nullptr);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(host_.calls.empty());  // no text, no message

    tool_.BackgroundYield("Boolean operation 50% done");
    EXPECT_EQ(host_.Texts(), std::vector<std::string>{"Boolean operation 50% done"});
}

}  // namespace
}  // namespace tool
