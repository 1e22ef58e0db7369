// The services that work on the engine directly: the selection walk and
// primitive construction, against the real engine.
#include <tool/tool.h>

#include "testing/fake_host.h"

#include <geometry/engine.h>
#include <platform/message_box.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace tool {
namespace {

// One empty object in one coordinate system, and a tool whose host marks
// the items in `selected` (the editor's selection block) and answers
// kMsgHasSelectedVertices with `hasSelectedVertices`.
class OneObject : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_EQ(::Initialise(), geometry::kOk);
        ASSERT_EQ(::AddCoorSys(0, Mat(), Mat(), 0, &coorSys_), geometry::kOk);
        ASSERT_EQ(::AddObject(coorSys_, 0.0f, &object_), geometry::kOk);
        host_.Connect(tool_);
        host_.answer = [this](const FakeHost::Call& call) -> std::uintptr_t {
            if (call.message == kMsgHasSelectedVertices) return hasSelectedVertices_ ? 1 : 0;
            if (call.message != kMsgGetUserData) return 0;
            return reinterpret_cast<std::uintptr_t>(
                selected_.count(call.item.handle) != 0 ? &kMarked : &kUnmarked);
        };
    }
    void TearDown() override { ::Terminate(); }

    ObjectInfotag Object() const {
        ObjectInfotag info{};
        EXPECT_EQ(QryObject(object_, &info), geometry::kOk);
        return info;
    }
    std::uint32_t NewObject() {
        geometry::Handle object = 0;
        EXPECT_EQ(::AddObject(coorSys_, 0.0f, &object), geometry::kOk);
        return object;
    }
    // Vertices at distinct places along x, made by the primitive.
    std::vector<std::uint32_t> AddVertices(int count) {
        std::vector<std::uint32_t> made;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(tool_.AddVertex(Vec(static_cast<float>(i % 2), static_cast<float>(i / 2), 0)),
                      geometry::kOk);
            made.push_back(tool_.lastVertex);
        }
        return made;
    }

    static constexpr std::uint32_t kMarked = 1;
    static constexpr std::uint32_t kUnmarked = 0;
    geometry::Handle coorSys_ = 0;
    geometry::Handle object_ = 0;
    Tool tool_;
    FakeHost host_;
    std::set<std::uint32_t> selected_;
    bool hasSelectedVertices_ = true;
};

TEST_F(OneObject, SelectedObjectsWalkReturnsOnlyTheMarkedOne) {
    const std::uint32_t second = NewObject();
    const std::uint32_t third = NewObject();
    selected_ = {second};
    std::uint32_t iterator = 0;
    EXPECT_EQ(tool_.GetNextSelected(coorSys_, &iterator, HandleObject), second);
    EXPECT_EQ(iterator, third);
    EXPECT_EQ(tool_.GetNextSelected(coorSys_, &iterator, HandleObject), 0u);
    EXPECT_EQ(iterator, 0xFFFFFFFFu);
    host_.calls.clear();
    EXPECT_EQ(tool_.GetNextSelected(coorSys_, &iterator, HandleObject), 0u);
    EXPECT_TRUE(host_.calls.empty());  // a finished walk asks nothing

    selected_ = {third};  // the last one: nothing follows it
    iterator = 0;
    EXPECT_EQ(tool_.GetNextSelected(coorSys_, &iterator, HandleObject), third);
    EXPECT_EQ(iterator, 0xFFFFFFFFu);
}

TEST_F(OneObject, SelectedVerticesWalkStartsOnlyWhenTheEditorHasSome) {
    ASSERT_EQ(tool_.StartPrim(object_, 0, 0, 0, 0, 0), 1);
    const std::vector<std::uint32_t> v = AddVertices(3);
    tool_.EndPrim();
    selected_ = {v[0], v[2]};

    hasSelectedVertices_ = false;
    std::uint32_t iterator = 0;
    host_.calls.clear();
    EXPECT_EQ(tool_.GetNextSelected(object_, &iterator, HandleVertex), 0u);
    EXPECT_EQ(iterator, 0xFFFFFFFFu);
    ASSERT_EQ(host_.calls.size(), 1u);
    EXPECT_EQ(host_.calls[0].message, kMsgHasSelectedVertices);

    hasSelectedVertices_ = true;
    iterator = 0;
    std::vector<std::uint32_t> walked;
    while (const std::uint32_t vertex = tool_.GetNextSelected(object_, &iterator, HandleVertex)) {
        walked.push_back(vertex);
        if (walked.size() > v.size()) break;  // a walk that starts over
    }
    EXPECT_EQ(walked, (std::vector<std::uint32_t>{v[0], v[2]}));
}

TEST_F(OneObject, PrimitiveRecordsUpToItsCapacitiesAndRemovesWhatItRecorded) {
    ASSERT_EQ(tool_.StartPrim(object_, 3, 0, 1, 0, 0), 1);
    const std::vector<std::uint32_t> v = AddVertices(4);  // the fourth is beyond the capacity
    EXPECT_EQ(tool_.vertexCount, 3u);
    // No surface type anywhere yet: a white one is made and kept for later.
    std::uint32_t first = 0;
    ASSERT_EQ(GetFirstSurfType(&first), geometry::kOk);
    ASSERT_EQ(first, 0u);
    EXPECT_EQ(tool_.DefPatch(3, 0, 0.0f, v.data(), nullptr, 0), geometry::kOk);
    ASSERT_EQ(GetFirstSurfType(&first), geometry::kOk);
    ASSERT_NE(first, 0u);
    SurfTypetag white{};
    ASSERT_EQ(QrySurfType(first, &white, nullptr, nullptr), geometry::kOk);
    EXPECT_EQ(white.red + white.green + white.blue, 3 * 255);
    EXPECT_EQ(white.shine, 1.0f);
    // The table is full: the next patch is made but not recorded.
    const std::uint32_t other[] = {v[1], v[2], v[3]};
    EXPECT_EQ(tool_.DefPatch(3, 0, 0.0f, other, nullptr, 0), geometry::kOk);
    EXPECT_EQ(tool_.patchCount, 1u);
    EXPECT_EQ(Object().patchCount, 2u);
    ASSERT_EQ(GetFirstSurfType(&first), geometry::kOk);
    SurfTypetag next{};
    ASSERT_EQ(QrySurfType(first, &next, nullptr, nullptr), geometry::kOk);
    EXPECT_EQ(next.nextSurfType, 0u);  // the second patch found the first white one

    tool_.RemovePrim();
    // The unrecorded patch keeps v[1], v[2] and v[3] in use; v[0] goes.
    EXPECT_EQ(Object().patchCount, 1u);
    EXPECT_EQ(Object().vertexCount, 3u);
    EXPECT_EQ(tool_.vertexTable, nullptr);
    EXPECT_EQ(tool_.patchTable, nullptr);
    tool_.RemovePrim();  // no primitive running: nothing happens
    tool_.EndPrim();
    EXPECT_EQ(Object().vertexCount, 3u);
}

TEST_F(OneObject, PrimitiveWithoutTablesRemovesNothing) {
    ASSERT_EQ(tool_.StartPrim(object_, 0, 0, 0, 0, 0), 1);
    const std::vector<std::uint32_t> v = AddVertices(3);
    EXPECT_EQ(tool_.DefPatch(3, 0, 0.0f, v.data(), nullptr, 0), geometry::kOk);
    tool_.RemovePrim();
    EXPECT_EQ(Object().vertexCount, 3u);
    EXPECT_EQ(Object().patchCount, 1u);
}

TEST_F(OneObject, FailedCallReportsAndRemovesThePrimitiveWhenAsked) {
    platform::RecordingMessageBoxes boxes;
    ASSERT_EQ(tool_.StartPrim(object_, 4, 0, 0, 1, 1), 1);
    AddVertices(2);
    EXPECT_EQ(tool_.AddVertex(Vec(std::nanf(""), 0, 0)), geometry::kErrBadArgument);
    char engineText[512] = {};
    GetErrorText(geometry::kErrBadArgument, engineText, sizeof engineText);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Tool Error");
    EXPECT_EQ(boxes.Shown()[0].text, engineText);
    EXPECT_EQ(boxes.Shown()[0].style, platform::kMbOk | platform::kMbIconExclamation);
    EXPECT_EQ(Object().vertexCount, 0u);  // removed
    // The primitive has ended itself: later vertices are made, not recorded.
    AddVertices(1);
    EXPECT_EQ(tool_.vertexCount, 0u);
    EXPECT_EQ(Object().vertexCount, 1u);
}

TEST_F(OneObject, FailedCallWithoutOptionsOnlyReturnsTheCode) {
    platform::RecordingMessageBoxes boxes;
    ASSERT_EQ(tool_.StartPrim(object_, 4, 0, 0, 0, 0), 1);
    const std::vector<std::uint32_t> v = AddVertices(2);
    EXPECT_EQ(tool_.DefPatch(2, 0, 0.0f, v.data(), nullptr, 0), geometry::kErrTooFewVertices);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(tool_.vertexCount, 2u);
    tool_.EndPrim();
    EXPECT_EQ(Object().vertexCount, 2u);  // ending keeps what was made
}

TEST(Primitive, TablesTooLargeToAllocateFailCleanly) {
    Tool tool;
    EXPECT_EQ(tool.StartPrim(1, 8, 0xFFFFFFFF, 8, 0, 0), 0);  // 4 x capacity overflows 32 bits
    EXPECT_EQ(tool.vertexTable, nullptr);
    EXPECT_EQ(tool.normalTable, nullptr);
    EXPECT_EQ(tool.patchTable, nullptr);
}

}  // namespace
}  // namespace tool
