/*
 * Loads the sample plug-ins as real modules and drives their tools through the tool interface.
 * LoadedPlugin opens a module and looks up its create and delete exports, and Create ties the two
 * together in a ToolPtr. Initialise then gives the tool its resources, host, owner window and
 * callback before events are sent. The inert tool shows the default reaction to events, while the
 * recorder reports what reaches it as texts to the host, which are compared in order.
 */
#include <tool/tool.h>

#include "testing/fake_host.h"

#include <platform/bitmap.h>
#include <platform/image_dc.h>
#include <platform/message_box.h>
#include <platform/module.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tool {
namespace {

// One sample plug-in loaded as a real module from the plug-in directory,
// with its two exports.
class LoadedPlugin {
   public:
    explicit LoadedPlugin(const char* fileName)
        : module_(platform::Module::Load(fileName, TOOL_TEST_PLUGINS, &error_)) {
        // After a failed load both exports stay null and Ok() is false. Create() calls create_
        // unchecked, so callers test Ok() first.
        if (!module_) return;
        create_ = module_->ExportAs<Tool*() noexcept>(kCreateToolExport);
        delete_ = module_->ExportAs<void(Tool*) noexcept>(kDeleteToolExport);
    }
    bool Ok() const { return module_ && create_ != nullptr && delete_ != nullptr; }
    const std::string& Error() const { return error_; }
    // The plug-in has an allocator of its own, so the tool is freed through the plug-in's delete
    // export and not by the test's own delete.
    ToolPtr Create() const { return ToolPtr(create_(), ToolDeleter{delete_}); }
    DeleteToolFn Delete() const { return delete_; }
    const platform::ModuleResources& Resources() const { return module_->Resources(); }

   private:
    // Has to stay ahead of module_: members are built in declaration order, and Load is given this
    // string's address while module_ is being initialised.
    std::string error_;
    std::unique_ptr<platform::Module> module_;
    CreateToolFn create_ = nullptr;
    DeleteToolFn delete_ = nullptr;
};

TEST(SamplePlugins, CarryTheContractsExportsAndA16By15Button) {
    for (const char* fileName : {"inert.so", "recorder.so"}) {
        SCOPED_TRACE(fileName);
        const LoadedPlugin plugin(fileName);
        ASSERT_TRUE(plugin.Ok()) << plugin.Error();
        const platform::Bitmap button = plugin.Resources().LoadBitmap(kToolBitmapId);
        ASSERT_FALSE(button.IsNull());
        EXPECT_EQ(button.Width(), kToolBitmapWidth);
        EXPECT_EQ(button.Height(), kToolBitmapHeight);
        // Declared after plugin, so the tool is deleted while the module with its code is still
        // held.
        ToolPtr made = plugin.Create();
        EXPECT_NE(made, nullptr);
        plugin.Delete()(nullptr);  // accepted and ignored
    }
}

class InertTool : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_TRUE(plugin_.Ok()) << plugin_.Error();
        tool_ = plugin_.Create();
        ASSERT_NE(tool_, nullptr);
        tool_->Initialise(&plugin_.Resources(), &host_, &owner_, &FakeHost::Callback, 1);
    }
    // The order matters at destruction: tool_ comes last and so goes first, while the plug-in with
    // its deleter and the host and owner it was given still exist.
    LoadedPlugin plugin_{"inert.so"};
    FakeHost host_;
    QWidget owner_;
    ToolPtr tool_;
};

TEST_F(InertTool, EveryEventTakesTheDefaultAndChangesNothing) {
    Vec cursor(1, 2, 3);
    EXPECT_EQ(tool_->OnBaseSelect(2, 0, 7, 0.785f, 1, ModeEdit, cursor), RedrawNone);
    // Starts at 7 so that a tool leaving the answer alone would be noticed. The default 1 lets the
    // tool be left; the recorder's 0 refuses.
    std::uint16_t answer = 7;
    EXPECT_EQ(tool_->OnUnSelect(&answer), RedrawNone);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(tool_->OnButtonDown(cursor), RedrawNone);
    EXPECT_EQ(tool_->OnMouseMove(cursor), RedrawNone);
    EXPECT_EQ(tool_->OnButtonUp(cursor), RedrawNone);
    EXPECT_EQ(tool_->OnSet(cursor), RedrawNone);
    EXPECT_EQ(tool_->OnUndo(), RedrawNone);
    EXPECT_EQ(tool_->OnDo(cursor), RedrawNone);
    std::uint32_t pasted[] = {4, 5};
    EXPECT_EQ(tool_->OnPaste(cursor, pasted, 2), RedrawNone);
    tool_->OnBaseViewChange(3, 0, ModeView, cursor);
    tool_->FreeUndo();
    EXPECT_EQ(cursor.X(), 1.0f);
    EXPECT_EQ(cursor.Y(), 2.0f);
    EXPECT_EQ(cursor.Z(), 3.0f);

    // Both ends are included: the recorder's reports show them as 36864 and 36873, which makes ten
    // commands.
    for (std::uint16_t command = kFirstToolCommand; command <= kLastToolCommand; ++command) {
        SCOPED_TRACE(command);
        char text[kCommandTextSize] = "untouched";
        tool_->OnCommand(command);
        EXPECT_EQ(tool_->OnCommandUpdate(command, text, kCommandTextSize), CmdEnable);
        EXPECT_STREQ(text, "untouched");
    }

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage before = image;
    platform::ImageDc dc(image);
    const unsigned char viewData[kToolViewDataSize] = {};
    tool_->DrawSoFar(dc, 3, viewData, 1);
    EXPECT_EQ(image, before);
    EXPECT_TRUE(host_.calls.empty());  // nothing reached the editor
}

TEST_F(InertTool, ConfigureShowsTheNoConfigurationBox) {
    // Has to be in place before OnConfigure, so that the box is recorded.
    platform::RecordingMessageBoxes boxes;
    tool_->OnConfigure();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const platform::MessageBoxRequest& box = boxes.Shown()[0];
    EXPECT_EQ(box.owner, &owner_);
    EXPECT_EQ(box.text, "The selected tool has no configuration dialog");
    EXPECT_EQ(box.caption, "Tool Error");
    EXPECT_EQ(box.style, platform::kMbOk | platform::kMbIconExclamation);
}

TEST(RecorderTool, ReportsEveryCallFromCreationToDeletion) {
    const LoadedPlugin plugin("recorder.so");
    ASSERT_TRUE(plugin.Ok()) << plugin.Error();
    // Declared before the tool so that it outlives it, since the tool keeps reporting to this
    // host.
    FakeHost host;
    ToolPtr tool = plugin.Create();
    ASSERT_NE(tool, nullptr);

    tool->Initialise(&plugin.Resources(), &host, nullptr, &FakeHost::Callback, 5);
    Vec cursor(1, 2, 3);
    EXPECT_EQ(tool->OnBaseSelect(7, 3, 5, 0.5f, 1, ModeSelect, cursor), RedrawNone);
    tool->OnBaseParmChange(9, 7, 0.25f, 0, ModeView);  // reaches no virtual event
    EXPECT_EQ(tool->OnButtonDown(cursor), RedrawNone);
    tool->OnBaseViewChange(11, 1, ModeEdit, cursor);
    std::uint32_t pasted[] = {21, 22};
    tool->OnPaste(cursor, pasted, 2);
    std::uint16_t answer = 1;
    tool->OnCommand(kFirstToolCommand);  // from now on it refuses to be left
    tool->OnUnSelect(&answer);
    EXPECT_EQ(answer, 0);
    char text[kCommandTextSize] = {};
    EXPECT_EQ(tool->OnCommandUpdate(kLastToolCommand, text, kCommandTextSize), CmdEnable);

    // The values sent differ enough for mixed-up arguments to show: 7, 3 and 5 have to come back
    // as coorSys, surface and smooth. OnBaseParmChange leaves no entry between OnSelect and
    // OnButtonDown.
    const std::vector<std::string> want = {
        "Initialise root=5",
        "OnSelect cursor=1,2,3 coorSys=7 surface=3 smooth=5 angle=0.5 overlay=1 mode=2",
        "OnButtonDown cursor=1,2,3",
        "OnViewChange coorSys=11 cursor=1,2,3 overlay=1 mode=0",
        "OnPaste cursor=1,2,3 count=2 first=21",
        "OnCommand 36864",
        "OnUnSelect refuse=1",
        "OnCommandUpdate 36873 size=256",
    };
    EXPECT_EQ(host.Texts(), want);
    EXPECT_EQ(host.calls.size(), want.size());  // nothing but the reports
    tool.reset();  // DeleteTool; the sanitizer build sees a leak or a bad free
}

}  // namespace
}  // namespace tool
