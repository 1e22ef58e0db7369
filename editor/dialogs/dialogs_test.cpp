/*
 * Exercises the smoothing and rename dialogs without a user. Widgets are set through the dialogs'
 * accessors, then the OK handling is either called directly or triggered from a zero-delay timer
 * while Run blocks in its modal loop. The smoothing tests look at the EditorParameters the dialog
 * was given, since these are its only output besides the result code. Message boxes are recorded
 * so that their number and text can be checked.
 */
#include "dialogs/rename_dialog.h"
#include "dialogs/smoothing_dialog.h"
#include "document/editor_parameters.h"

#include <platform/message_box.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace editor {
namespace {

// Covers the four combinations of the two boxes and both ends of the angle range. By angle gives
// 5, by surface type 3, and both together 5 | 3 = 7; the angle is stored in radians even when
// neither box is ticked.
TEST(SmoothingDialog, OkMakesTheModeAndAngleFromTheChoice) {
    struct Case {
        const char* name;
        bool byAngle;
        bool bySurfaceType;
        const char* degrees;
        std::uint16_t mode;
        float angle;
    };
    const Case cases[] = {
        {"neither", false, false, "45", 0, 0.785398185f},
        {"by angle only", true, false, "45", 5, 0.785398185f},
        {"by surface type only", false, true, "45", 3, 0.785398185f},
        {"both", true, true, "45", 7, 0.785398185f},
        {"a right angle", true, true, "90", 7, 1.5707963705062866f},
        {"the bounds are allowed", true, true, "180", 7, 3.14159274f},
        {"zero", true, true, "0", 7, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the dialog is used, so that a box raised by OnOk is found in Shown().
        const platform::RecordingMessageBoxes boxes;
        EditorParameters parameters;
        CSmoothingDialog dialog(parameters, nullptr);
        dialog.ByAngle()->setChecked(c.byAngle);
        dialog.BySurfaceType()->setChecked(c.bySurfaceType);
        dialog.Angle()->setText(QString::fromLatin1(c.degrees));
        dialog.OnOk();
        EXPECT_TRUE(boxes.Shown().empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(parameters.smoothMode, c.mode);
        // Compared exactly, not within a tolerance: the conversion has to give the same float bit
        // for bit, such as 1.5707964 for 90 degrees.
        EXPECT_EQ(parameters.smoothAngle, c.angle);
        // The next opening shows what was confirmed.
        CSmoothingDialog again(parameters, nullptr);
        EXPECT_EQ(again.ByAngle()->isChecked(), c.byAngle);
        EXPECT_EQ(again.BySurfaceType()->isChecked(), c.bySurfaceType);
        EXPECT_EQ(again.Angle()->text(), QString::fromLatin1(c.degrees));
    }
}

TEST(SmoothingDialog, StartsAtBothAndFortyFiveDegrees) {
    EditorParameters parameters;
    const CSmoothingDialog dialog(parameters, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Smoothing Parameters");
    EXPECT_TRUE(dialog.ByAngle()->isChecked());
    EXPECT_TRUE(dialog.BySurfaceType()->isChecked());
    EXPECT_EQ(dialog.Angle()->text(), "45");
    EXPECT_EQ(parameters.smoothMode, 7);
    EXPECT_EQ(parameters.smoothAngle, 0.7853982f);
}

// The texts fail in different ways: 180.5 and -1 lie outside the range, the empty text and "abc"
// do not parse, and "nan" parses but fails the range comparison.
TEST(SmoothingDialog, AngleOutOfRangeKeepsTheDialogOpenAndChangesNothing) {
    for (const char* text : {"180.5", "-1", "", "abc", "nan"}) {
        SCOPED_TRACE(text);
        const platform::RecordingMessageBoxes boxes;
        EditorParameters parameters;
        CSmoothingDialog dialog(parameters, nullptr);
        // Unticked so that the test also notices a rejected OK that stores the check boxes before
        // it has checked the angle.
        dialog.ByAngle()->setChecked(false);
        dialog.Angle()->setText(QString::fromLatin1(text));
        dialog.OnOk();
        // Has to stop the test on failure, since the next line indexes the first box.
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Please enter a number between 0 and 180.");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(parameters.smoothByAngle);
        EXPECT_EQ(parameters.smoothMode, 7);
        EXPECT_EQ(parameters.smoothDegrees, 45.0f);
    }
}

TEST(SmoothingDialog, CancelKeepsTheLastConfirmedValues) {
    EditorParameters parameters;
    CSmoothingDialog dialog(parameters, nullptr);
    // Run blocks in exec, so the edits are queued beforehand; the timer fires once the dialog's
    // event loop runs, after Run has refreshed the widgets.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.ByAngle()->setChecked(false);
        dialog.Angle()->setText(QStringLiteral("10"));
        dialog.reject();
    });
    EXPECT_FALSE(dialog.Run());
    EXPECT_EQ(parameters.smoothMode, 7);
    EXPECT_EQ(parameters.smoothDegrees, 45.0f);
    // Run shows the stored choice again, not what Cancel left in the edits.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.OnOk(); });
    // If Run did not refresh the widgets, the box would still be unticked from the cancelled round
    // and OK would store mode 3 instead of 7.
    EXPECT_TRUE(dialog.Run());
    EXPECT_EQ(parameters.smoothMode, 7);
}

TEST(RenameDialog, ShowsItsStringsAndAnswersOneForRename) {
    // The three identifiers are those of the title and the two labels, and the texts expected
    // below are the strings they stand for.
    CRenameDialog dialog(1053, 1054, 1055, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Rename object");
    EXPECT_EQ(dialog.FirstLabel()->text(), "Old name:");
    EXPECT_EQ(dialog.SecondLabel()->text(), "New name:");
    EXPECT_EQ(dialog.RenameButton()->text(), "Rename");
    EXPECT_TRUE(dialog.RenameButton()->isDefault());
    for (QLineEdit* edit : {dialog.FirstEdit(), dialog.SecondEdit()}) {
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_EQ(edit->maxLength(), 256);
    }
    // Longer than the limit of 256, to show that the edit cuts a text set by code as well;
    // Second() then returns the first 256 characters.
    const QString longName(300, QLatin1Char('x'));
    QTimer::singleShot(0, &dialog, [&] {
        dialog.FirstEdit()->setText(QStringLiteral("start"));
        dialog.SecondEdit()->setText(longName);
        dialog.RenameButton()->click();
    });
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_EQ(dialog.First(), "start");
    EXPECT_EQ(dialog.Second(), longName.left(256));
    // The same dialog is run again, so an earlier "Rename" must not influence the answer to
    // Cancel.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.CancelButton()->click(); });
    EXPECT_EQ(dialog.Run(), 0);
}

}  // namespace
}  // namespace editor
