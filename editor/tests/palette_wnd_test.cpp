/*
 * Drives a palette of owner-drawn buttons with Qt mouse events and checks which button ends up
 * pressed and what the owner hears of it. The fixture creates the palette with id 7 and gathers
 * its Clicked signals in clicks_. The signal arrives only once the event loop runs, so the tests
 * process events before they judge it.
 */
#include "palette_wnd.h"

#include <platform/message_box.h>
#include <platform/module_resources.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

#include <gtest/gtest.h>

#include <vector>

namespace editor {
namespace {

void ClickAt(QWidget& widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget.mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// A palette of 16 x 15 buttons three columns wide and two rows high.
class Palette : public ::testing::Test {
   protected:
    void SetUp() override {
        // The scroll bar's width depends on the style in use, so it is added here to leave room
        // for three columns under any style.
        const int scroll = parent_.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        ASSERT_TRUE(
            palette_->Create(QRect(0, 0, 3 * 22 + 4 + scroll, 2 * 20 + 2), 7, 16, 15, false));
        QObject::connect(palette_, &CPaletteWnd::Clicked,
                         [this](std::uint32_t id, CPaletteWnd::Value value) {
                             clicks_.emplace_back(id, value);
                         });
    }
    // Declared before palette_, which needs it as parent; it also deletes the palette.
    QWidget parent_;
    CPaletteWnd* palette_ = new CPaletteWnd(&parent_);
    std::vector<std::pair<std::uint32_t, CPaletteWnd::Value>> clicks_;
};

TEST_F(Palette, RefusesARectangleWithoutRoomForOneButton) {
    CPaletteWnd small(&parent_);
    // One pixel step of a column is 22 and of a row 20: this rectangle is too narrow, the next one
    // too low.
    EXPECT_FALSE(small.Create(QRect(0, 0, 20, 60), 0, 16, 15, false));
    CPaletteWnd flat(&parent_);
    EXPECT_FALSE(flat.Create(QRect(0, 0, 200, 19), 0, 16, 15, false));
}

TEST_F(Palette, AClickPressesTheButtonAndTellsTheOwnerAfterwards) {
    EXPECT_EQ(palette_->Columns(), 3);
    EXPECT_EQ(palette_->Rows(), 2);
    for (CPaletteWnd::Value v : {10u, 11u, 12u, 13u}) palette_->AddOwnerDrawn(v);

    // PictureOrigin counts from 0 and PositionOf from 1, so the fourth button, 13, is cell 3 here
    // and position 4 below.
    ClickAt(*palette_, palette_->PictureOrigin(3) + QPoint(3, 3));
    EXPECT_EQ(palette_->PressedValue(), 13);
    EXPECT_TRUE(clicks_.empty());  // posted, not sent
    QApplication::processEvents();
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].first, 7u);
    EXPECT_EQ(clicks_[0].second, 13u);
    EXPECT_EQ(palette_->PositionOf(13), 4);
    EXPECT_EQ(palette_->ValueAt(5), -1);
}

TEST_F(Palette, AClickOnAnEmptyCellBeepsAndChangesNothing) {
    palette_->AddOwnerDrawn(1);
    ASSERT_TRUE(palette_->Select(true, 1));
    // Has to exist before the click, so that the beep is recorded.
    const platform::RecordingMessageBoxes boxes;
    ClickAt(*palette_, palette_->PictureOrigin(1) + QPoint(3, 3));
    // Without this a wrongly posted click would still be waiting and go unnoticed.
    QApplication::processEvents();
    EXPECT_TRUE(clicks_.empty());
    EXPECT_EQ(boxes.Beeps().size(), 1u);
    EXPECT_EQ(palette_->PressedValue(), 1);
    EXPECT_FALSE(palette_->Select(true, 99));
}

}  // namespace
}  // namespace editor
