/*
 * Checks message boxes first through a recording hook, where nothing appears on screen, and then
 * with real boxes driven by a timer. Hooks live on the application object, so one must exist
 * before these tests run, and the last test needs a QApplication to show its boxes. Each recorder
 * is a local whose destructor removes it, which leaves the next test without a hook.
 */
#include <platform/message_box.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace platform {
namespace {

TEST(MessageBoxHook, RecordsBoxesAndAnswersFromItsQueueThenWithTheDefault) {
    RecordingMessageBoxes boxes;
    // One answer for three boxes: the first takes No from the queue, the second falls back to Yes,
    // the first button of its set, and the third to OK.
    boxes.QueueAnswer(kIdNo);
    EXPECT_EQ(ShowMessageBox(nullptr, "Sure?", "Union", kMbYesNo | kMbIconQuestion), kIdNo);
    EXPECT_EQ(ShowMessageBox(nullptr, "Again?", "Union", kMbYesNo | kMbIconQuestion), kIdYes);
    EXPECT_EQ(ShowMessageBox(nullptr, "Tool Error", "", kMbOk | kMbIconExclamation), kIdOk);
    MessageBeep();
    ASSERT_EQ(boxes.Shown().size(), 3u);
    EXPECT_EQ(boxes.Shown()[0].text, "Sure?");
    EXPECT_EQ(boxes.Shown()[0].caption, "Union");
    // 0x4 for the Yes and No buttons plus 0x20 for the question icon.
    EXPECT_EQ(boxes.Shown()[0].style, 0x24u);
    EXPECT_EQ(boxes.Shown()[2].style, 0x30u);
    EXPECT_EQ(boxes.Beeps(), (std::vector<std::uint32_t>{kMbIconExclamation}));
}

TEST(MessageBoxHook, NestedHooksPutThePreviousOneBack) {
    RecordingMessageBoxes outer;
    {
        RecordingMessageBoxes inner;
        EXPECT_EQ(CurrentMessageBoxHook(), &inner);
        ShowMessageBox(nullptr, "inner", "", kMbOk);
        EXPECT_EQ(inner.Shown().size(), 1u);
    }
    EXPECT_EQ(CurrentMessageBoxHook(), &outer);
    // The inner recorder took the box alone; a hook does not pass requests on to the one it
    // replaced.
    EXPECT_TRUE(outer.Shown().empty());
}

TEST(DefaultAnswer, IsTheFirstOrNamedButtonOfTheSet) {
    struct Case {
        std::uint32_t style;
        int want;
    };
    const Case cases[] = {
        {kMbOk, kIdOk},
        {kMbOkCancel | kMbDefaultButton2, kIdCancel},
        {kMbYesNo | kMbIconQuestion, kIdYes},
        {kMbYesNoCancel | kMbDefaultButton3, kIdCancel},
        {kMbAbortRetryIgnore | kMbDefaultButton2, kIdRetry},
        {kMbRetryCancel, kIdRetry},
        {kMbOk | kMbDefaultButton3, kIdOk},  // no third button: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(DefaultAnswer(c.style), c.want);
    }
}

// Without a hook a real box appears; a timer plays the user.
TEST(ShowMessageBox, ShowsTheIconAndButtonsOfTheStyle) {
    // A hook still installed would answer in place of the real box.
    ASSERT_EQ(CurrentMessageBoxHook(), nullptr);
    struct Case {
        std::uint32_t style;
        QMessageBox::Icon icon;
        int buttons;
        QMessageBox::StandardButton press;
        int want;
    };
    const Case cases[] = {
        {kMbYesNo | kMbIconQuestion, QMessageBox::Question, 2, QMessageBox::No, kIdNo},
        {kMbOk | kMbIconExclamation, QMessageBox::Warning, 1, QMessageBox::Ok, kIdOk},
        {kMbYesNoCancel | kMbIconStop, QMessageBox::Critical, 3, QMessageBox::Cancel, kIdCancel},
        {kMbOkCancel, QMessageBox::NoIcon, 2, QMessageBox::Ok, kIdOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        QString text;
        QString caption;
        // Queued before the blocking call, the timer fires inside the box's own event loop. The
        // captured locals are still alive then, since ShowMessageBox returns only after the box
        // closes.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            text = box->text();
            caption = box->windowTitle();
            if (QAbstractButton* b = box->button(c.press)) b->click();
        });
        EXPECT_EQ(ShowMessageBox(nullptr, "Text", "Caption", c.style), c.want);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(text, "Text");
        EXPECT_EQ(caption, "Caption");
    }
}

}  // namespace
}  // namespace platform
