/*
 * Checks the base class from the outside: a probe tool records which virtual methods run and what
 * they find, and recorded message boxes show the captions, texts and styles requested. The event
 * tests care about order, that values are stored before an override sees them, and about which
 * members each event leaves alone. The message box test runs without a host callback, since boxes
 * need only the string table and the owner window.
 */
#include <tool/tool.h>

#include "testing/fake_host.h"

#include <geometry/engine.h>
#include <platform/message_box.h>
#include <platform/module_resources.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace tool {
namespace {

// Counts the virtual calls the base class's non-virtual members make.
class ProbeTool : public Tool {
   public:
    using Tool::Initialise;
    // This override hides the five-argument Initialise of the base class, so the using declaration
    // above has to bring it back.
    void Initialise() noexcept override {
        ++initialised;
        // Copied during the call, because reading the member afterwards could not tell whether it
        // was stored before or after.
        rootSeen = rootCoorSys;
    }
    Redraw OnSelect(Vec& cursor) noexcept override {
        ++selected;
        cursor = Vec(cursor.X() + 1, cursor.Y(), cursor.Z());  // the view's own cursor
        return RedrawFeedback;
    }
    void OnViewChange(std::uint32_t coorSys, Vec& cursor) noexcept override {
        viewChangeCoorSys = coorSys;
        // Only the address is kept, to be compared with the caller's cursor.
        viewChangeCursor = &cursor;
    }
    int initialised = 0;
    std::uint32_t rootSeen = 0;
    int selected = 0;
    std::uint32_t viewChangeCoorSys = 0;
    const Vec* viewChangeCursor = nullptr;
};

TEST(ToolEvents, InitialiseStoresTheHostThenCallsTheVirtualInitialise) {
    ProbeTool probe;
    const platform::ModuleResources strings("tool");
    FakeHost host;
    QWidget owner;
    probe.Initialise(&strings, &host, &owner, &FakeHost::Callback, 77);
    EXPECT_EQ(probe.initialised, 1);
    EXPECT_EQ(probe.rootSeen, 77u);  // already stored when the virtual one runs
    EXPECT_EQ(probe.instance, &strings);
    EXPECT_EQ(probe.hostContext, &host);
    EXPECT_EQ(probe.ownerWindow, &owner);
    EXPECT_EQ(probe.hostCallback, &FakeHost::Callback);
}

TEST(ToolEvents, BaseEventsStoreTheEditorsValuesBeforeForwarding) {
    ProbeTool probe;
    Vec cursor(1, 2, 3);
    // The base class's OnSelect answers RedrawNone, so this result proves that the override's
    // answer is passed back.
    EXPECT_EQ(probe.OnBaseSelect(5, 6, 7, 0.5f, 1, ModeSelect, cursor), RedrawFeedback);
    EXPECT_EQ(probe.selected, 1);
    EXPECT_EQ(cursor.X(), 2.0f);  // the same cursor, by reference
    EXPECT_EQ(probe.currentCoorSys, 5u);
    EXPECT_EQ(probe.surfaceType, 6u);
    EXPECT_EQ(probe.smoothMode, 7);
    EXPECT_EQ(probe.smoothAngle, 0.5f);
    EXPECT_EQ(probe.overlay, 1);
    EXPECT_EQ(probe.viewMode, ModeSelect);

    // The values differ from those of the select above, so a member that is not stored again shows
    // up.
    probe.OnBaseViewChange(9, 0, ModeView, cursor);
    EXPECT_EQ(probe.viewChangeCoorSys, 9u);
    EXPECT_EQ(probe.viewChangeCursor, &cursor);
    EXPECT_EQ(probe.currentCoorSys, 9u);
    EXPECT_EQ(probe.overlay, 0);
    EXPECT_EQ(probe.viewMode, ModeView);
    EXPECT_EQ(probe.surfaceType, 6u);  // not a view's to change

    probe.OnBaseParmChange(11, 3, 0.25f, 1, ModeEdit);
    EXPECT_EQ(probe.surfaceType, 11u);
    EXPECT_EQ(probe.smoothMode, 3);
    EXPECT_EQ(probe.smoothAngle, 0.25f);
    EXPECT_EQ(probe.overlay, 1);
    EXPECT_EQ(probe.viewMode, ModeEdit);
    EXPECT_EQ(probe.currentCoorSys, 9u);
    EXPECT_EQ(probe.selected, 1);  // parameter changes call nothing
    EXPECT_EQ(probe.viewChangeCoorSys, 9u);
}

TEST(ToolMessageBoxes, ThreeFormsTakeTheirTextsFromThePluginsTable) {
    const platform::ModuleResources strings("tool");  // 1 "Tool Error", 3 the configure text
    QWidget owner;
    Tool tool;
    tool.Initialise(&strings, nullptr, &owner, nullptr, 1);
    char engineText[512] = {};
    // The expected text is asked of the engine, so the test does not depend on its wording. The
    // buffer has the size ErrorText uses, which gives both the same cut.
    ASSERT_EQ(GetErrorText(geometry::kErrBadHandle, engineText, sizeof engineText), geometry::kOk);

    platform::RecordingMessageBoxes boxes;
    // Only the first box gets this answer; the later ones fall back to OK.
    boxes.QueueAnswer(platform::kIdNo);
    const std::uint32_t question = platform::kMbYesNo | platform::kMbIconQuestion;
    // The explicit type picks the form that takes a string id.
    EXPECT_EQ(tool.MessageBoxA(1, std::uint32_t{3}, question), platform::kIdNo);
    EXPECT_EQ(tool.MessageBoxA(1, "given text", platform::kMbOkCancel), platform::kIdOk);
    EXPECT_EQ(tool.MessageBoxA(1, geometry::kErrBadHandle), platform::kIdOk);
    EXPECT_EQ(tool.MessageBoxA(2, std::uint32_t{99}, platform::kMbOk), platform::kIdOk);

    struct Want {
        std::string caption, text;
        std::uint32_t style;
    };
    // One row per call above, in the same order.
    const Want want[] = {
        {"Tool Error", "The selected tool has no configuration dialog", question},
        {"Tool Error", "given text", platform::kMbOkCancel},
        {"Tool Error", engineText, platform::kMbOk | platform::kMbIconExclamation},
        {"", "", platform::kMbOk},  // missing strings show empty
    };
    // Stops the test on a wrong count, as the loop would otherwise index past the recorded boxes.
    ASSERT_EQ(boxes.Shown().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const platform::MessageBoxRequest& shown = boxes.Shown()[i];
        EXPECT_EQ(shown.owner, &owner);
        EXPECT_EQ(shown.caption, want[i].caption);
        EXPECT_EQ(shown.text, want[i].text);
        EXPECT_EQ(shown.style, want[i].style);
    }
}

}  // namespace
}  // namespace tool
