/*
 * Tests the palette's grid arithmetic and its window through pixels, events and reported state.
 * The first group calls PaletteGrid and ScrolledPosition directly with tables of numbers and needs
 * no window. The rest build a palette under a parent widget, add buttons, then drive it with
 * scroll requests, selections and synthetic mouse presses. An owner object stands at the other
 * end: it fills the pictures it is asked to draw with one colour, which the tests then look for in
 * the palette's image, and records the clicks, which arrive only once the event queue has run.
 */
#include "palettes/palette_wnd.h"

#include <platform/device_context.h>
#include <platform/message_box.h>
#include <platform/module_resources.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

#include <vector>

namespace editor {
namespace {

using platform::ColorRef;
using platform::Rgb;

// The first two are the dark and light edges of frame and buttons, the third the dots around empty
// cells. The picture colour differs from all three, so a single pixel tells the owner's drawing
// from the palette's own lines.
constexpr ColorRef kDark = Rgb(85, 85, 85);
constexpr ColorRef kWhite = Rgb(255, 255, 255);
constexpr ColorRef kEmptyGrey = Rgb(170, 170, 170);
constexpr ColorRef kPicture = Rgb(10, 200, 30);

// Delivers a left press straight to the widget, with `at` in the widget's own coordinates.
// sendEvent returns after the handler has run, so the pressed state can be checked at once. No
// release follows, because the palette acts on the press.
void ClickAt(QWidget& widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget.mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// Converts a pixel to the platform's colour type, dropping alpha, so that it compares directly
// with the constants above.
ColorRef PixelAt(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return Rgb(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
               static_cast<std::uint8_t>(qBlue(c)));
}

// The palette's owner: records the clicks it is told about and paints every
// owner-drawn picture in one colour.
class Owner : public QObject {
   public:
    struct Click {
        std::uint32_t identifier;
        std::uintptr_t value;
    };
    // Both lists only grow. The palette asks again at each painting, so a test either clears
    // `draws` first or looks at its last entry.
    std::vector<Click> clicks;
    std::vector<PaletteDrawRequest> draws;
    // Size of the picture the owner fills. It must match the content size given to Create, because
    // the request carries only a position and a value; a test with another size sets these before
    // it adds buttons.
    int cw = 16, ch = 15;

   protected:
    // Qt passes event types from QEvent::User upwards to customEvent, whether sent or posted. The
    // type number decides which class the event is cast to.
    void customEvent(QEvent* event) override {
        if (event->type() == kPaletteClickMessage) {
            const auto* click = static_cast<PaletteClickEvent*>(event);
            clicks.push_back({click->Identifier(), click->Value()});
        } else if (event->type() == kPaletteDrawMessage) {
            const PaletteDrawRequest& request = static_cast<PaletteDrawEvent*>(event)->Request();
            // Keeps a copy, since the request itself ends with the send. Later checks may read the
            // copied position and value, but must not use its device context.
            draws.push_back(request);
            // The rectangle's right and bottom are exclusive: a 16-wide picture at x = 2 fills
            // columns 2 to 17, and the frame test expects column 18 to be bare.
            request.dc->FillRect({request.x, request.y, request.x + cw, request.y + ch},
                                 platform::SolidBrush(kPicture));
        }
    }
};

// A cell is the picture plus 6 pixels across and 5 down. In the first case the width is 93 once
// the 15-pixel bar is taken off, so 93 / 22 gives 4 columns with 5 pixels over, and half of that,
// rounded down, is the margin of 2. The height 63 / 20 gives 3 rows with 3 over, hence 1. The last
// two cases give a negative width and height, which must be refused like a size that is merely too
// small.
TEST(PaletteGrid, LaysOutWholeCellsCentredBesideTheScrollBar) {
    struct Case {
        const char* name;
        int left, top, right, bottom, scroll, cw, ch;
        bool fits;
        int columns, rows, marginX, marginY;
    };
    const Case cases[] = {
        {"odd leftovers", 10, 20, 10 + 93 + 15, 20 + 63, 15, 16, 15, true, 4, 3, 2, 1},
        {"exact fit", 0, 0, 66 + 16, 40, 16, 16, 15, true, 3, 2, 0, 0},
        {"swatches", 4, 4, 196, 146, 16, 80, 64, true, 2, 2, 2, 2},
        {"one pixel short of a column", 0, 0, 21 + 16, 40, 16, 16, 15, false, 0, 0, 0, 0},
        {"one pixel short of a row", 0, 0, 100, 19, 16, 16, 15, false, 0, 0, 0, 0},
        {"narrower than the scroll bar", 0, 0, 10, 100, 16, 16, 15, false, 0, 0, 0, 0},
        {"no height", 0, 50, 200, 40, 16, 16, 15, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PaletteGrid> grid =
            PaletteGrid::Compute(c.left, c.top, c.right, c.bottom, c.scroll, c.cw, c.ch);
        EXPECT_EQ(grid.has_value(), c.fits);
        // The expectation above does not stop the test, so an empty result must be skipped before
        // it is dereferenced.
        if (!grid || !c.fits) continue;
        EXPECT_EQ(grid->columns, c.columns);
        EXPECT_EQ(grid->rows, c.rows);
        EXPECT_EQ(grid->marginX, c.marginX);
        EXPECT_EQ(grid->marginY, c.marginY);
        EXPECT_EQ(grid->cellWidth, c.cw + 6);
        EXPECT_EQ(grid->cellHeight, c.ch + 5);
    }
}

// Cells are numbered row by row from 0. The point (46, 21) lies in row 1, column 2 of a
// four-column grid, so its cell is 1 * 4 + 2 = 6. The last cell ends at x = 2 + 4 * 22 - 1 = 89
// and y = 1 + 3 * 20 - 1 = 60; one pixel further is already outside.
TEST(PaletteGrid, ClicksCountOnlyInsideTheCells) {
    // 93 x 63 usable: four 22-pixel columns from x = 2, three 20-pixel rows
    // from y = 1, with 3 and 2 pixels left over at the right and bottom.
    const PaletteGrid grid = *PaletteGrid::Compute(0, 0, 93 + 15, 63, 15, 16, 15);
    struct Case {
        const char* name;
        int x, y;
        std::optional<int> cell;
    };
    const Case cases[] = {
        {"left margin", 1, 5, std::nullopt},
        {"top margin", 5, 0, std::nullopt},
        {"first pixel of the first cell", 2, 1, 0},
        {"last pixel of the first cell", 23, 20, 0},
        {"second row, third column", 2 + 44, 21, 6},
        {"last pixel of the last cell", 89, 60, 11},
        {"odd pixel right of the last column", 90, 5, std::nullopt},
        {"odd pixel below the last row", 5, 61, std::nullopt},
        {"right margin", 91, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid.CellAt(c.x, c.y), c.cell);
    }
    // The arguments are row, then column: x = 2 + 2 * 22 = 46 and y = 1 + 1 * 20 = 21.
    const PaletteGrid::Point origin = grid.CellOrigin(1, 2);
    EXPECT_EQ(origin.x, 46);
    EXPECT_EQ(origin.y, 21);
}

// A page is the number of visible rows, here 2, and results are held between 0 and the maximum:
// page down from 4 would reach 6 and stops at 5. Only tracking reads the thumb value; the thumb
// position and end scroll codes return the position unchanged.
TEST(PaletteGrid, ScrollRequestsMoveWithinTheRange) {
    struct Case {
        const char* name;
        ScrollCode code;
        int position, thumb, want;
    };
    // Two rows, maximum 5.
    const Case cases[] = {
        {"line up", ScrollCode::kLineUp, 3, 0, 2},
        {"line up at the top", ScrollCode::kLineUp, 0, 0, 0},
        {"line down", ScrollCode::kLineDown, 3, 0, 4},
        {"line down at the bottom", ScrollCode::kLineDown, 5, 0, 5},
        {"page up", ScrollCode::kPageUp, 3, 0, 1},
        {"page up past the top", ScrollCode::kPageUp, 1, 0, 0},
        {"page down past the bottom", ScrollCode::kPageDown, 4, 0, 5},
        {"thumb track", ScrollCode::kThumbTrack, 1, 4, 4},
        {"thumb track past the bottom", ScrollCode::kThumbTrack, 1, 9, 5},
        {"thumb position leaves it", ScrollCode::kThumbPosition, 1, 4, 1},
        {"end scroll leaves it", ScrollCode::kEndScroll, 2, 4, 2},
        {"top", ScrollCode::kTop, 3, 0, 0},
        {"bottom", ScrollCode::kBottom, 0, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrolledPosition(c.code, c.position, c.thumb, 2, 5), c.want);
    }
}

// A palette of 16 x 15 buttons three columns wide and two rows high, with
// one spare pixel at the right and two below, so the cells sit 0 and 1
// pixels in from the edges.
class Palette : public ::testing::Test {
   protected:
    // The scroll bar's width depends on the style, so it is added to the rectangle to leave 67
    // usable pixels on any platform. 67 - 3 * 22 leaves 1 and a left margin of 0; 42 - 2 * 20
    // leaves 2 and a top margin of 1. A failed assertion here keeps the test body from running.
    void SetUp() override {
        const int scroll = parent_.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        ASSERT_TRUE(palette_->Create(QRect(0, 0, 3 * 22 + 1 + scroll, 2 * 20 + 2), &parent_,
                                     &owner_, 7, 16, 15, false));
    }
    // The assertion leaves only this helper, so a failed addition marks the test as failed but the
    // test goes on.
    void Add(std::initializer_list<CPaletteWnd::Value> values) {
        for (const CPaletteWnd::Value v : values) ASSERT_TRUE(palette_->AddOwnerDrawn(v));
    }
    // The button face comes from the widget's own colour palette, because it varies with the style
    // and cannot be a constant.
    ColorRef Face() const {
        const QColor c = palette_->palette().color(QPalette::Button);
        return Rgb(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                   static_cast<std::uint8_t>(c.blue()));
    }
    ColorRef At(int x, int y) const { return PixelAt(palette_->Image(), x, y); }

    QWidget parent_;
    Owner owner_;
    // Belongs to parent_, which deletes it as a child widget. Members are destroyed in reverse
    // order, so owner_ is gone before the palette; the palette holds its owner through a QPointer,
    // which is cleared then.
    CPaletteWnd* palette_ = new CPaletteWnd(&parent_);
};

// The maximum is 1 even without buttons, the lowest value the range takes. The parent is never
// shown, so visibility is asked relative to it; isVisible would be false.
TEST_F(Palette, StartsEmptyWithAScrollRangeOfOne) {
    EXPECT_EQ(palette_->Columns(), 3);
    EXPECT_EQ(palette_->Rows(), 2);
    EXPECT_EQ(palette_->Grid().marginY, 1);
    EXPECT_EQ(palette_->Count(), 0);
    EXPECT_EQ(palette_->PressedValue(), CPaletteWnd::kNoValue);
    EXPECT_EQ(palette_->ScrollPosition(), 0);
    EXPECT_EQ(palette_->ScrollMax(), 1);
    EXPECT_TRUE(palette_->isVisibleTo(&parent_));
    EXPECT_EQ(palette_->parentWidget(), &parent_);
}

// A 16 x 15 picture needs a cell of 22 x 20. The first rectangle is 20 wide even before the scroll
// bar is taken off, and the second is 19 high.
TEST_F(Palette, RefusesARectangleWithoutRoomForOneButton) {
    CPaletteWnd narrow;
    EXPECT_FALSE(narrow.Create(QRect(0, 0, 20, 60), &parent_, &owner_, 0, 16, 15, false));
    CPaletteWnd flat;
    EXPECT_FALSE(flat.Create(QRect(0, 0, 200, 19), &parent_, &owner_, 0, 16, 15, false));
}

// The maximum is the number of lines less the visible rows, but at least 1. Ten buttons in three
// columns make 4 lines, and 4 - 2 = 2; seven make 3 lines and give 1; three and six would give 0
// and are raised to 1.
TEST_F(Palette, ScrollRangeFollowsTheLinesOfButtons) {
    struct Case {
        const char* name;
        int buttons, max;
    };
    const Case cases[] = {
        {"three buttons fill less than the grid", 3, 1},
        {"six fill it exactly", 6, 1},
        {"seven need one more line", 7, 1},
        {"ten need two more", 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPaletteWnd palette;
        // Taking the fixture palette's geometry gives the same grid of three columns and two rows.
        // The local palette becomes a child of parent_ and takes itself off that parent when it
        // goes out of scope at the end of the round.
        ASSERT_TRUE(palette.Create(palette_->geometry(), &parent_, &owner_, 0, 16, 15, false));
        for (int i = 0; i < c.buttons; ++i) ASSERT_TRUE(palette.AddOwnerDrawn(100u + i));
        EXPECT_EQ(palette.ScrollMax(), c.max);
        EXPECT_EQ(palette.ScrollBar()->minimum(), 0);
        EXPECT_EQ(palette.ScrollBar()->maximum(), c.max);
    }
}

// The range of at least 1 lets even three buttons scroll by a line. The first visible index is
// then 3, one past the last button, so nothing is left to draw or click, and the palette must cope
// with having no first visible button.
TEST_F(Palette, ScrollingDownPastAFewButtonsShowsAnEmptyGrid) {
    Add({1, 2, 3});
    palette_->OnVScroll(ScrollCode::kLineDown, 0);
    EXPECT_EQ(palette_->ScrollPosition(), 1);
    EXPECT_EQ(palette_->ScrollBar()->value(), 1);
    EXPECT_EQ(palette_->FirstVisibleIndex(), 3);
    // Every cell is empty: the dotted right edge starts at the cell's top.
    for (int cell = 0; cell < 6; ++cell) {
        SCOPED_TRACE(cell);
        const QPoint o = palette_->CellOrigin(cell);
        EXPECT_EQ(At(o.x() + 21, o.y()), kEmptyGrey);
        EXPECT_EQ(At(o.x() + 4, o.y() + 19), kEmptyGrey);
        EXPECT_EQ(At(o.x() + 5, o.y() + 5), Face());
    }
    // The first cell starts at y = 1, where the loop found a dot; the pixel below it keeps the
    // face colour, so the edge is dotted and not solid.
    EXPECT_EQ(At(21, 2), Face());  // the gap between two dots
    const platform::RecordingMessageBoxes boxes;
    ClickAt(*palette_, palette_->CellOrigin(0) + QPoint(5, 5));
    EXPECT_EQ(boxes.Beeps().size(), 1u);
    palette_->OnVScroll(ScrollCode::kTop, 0);
    EXPECT_EQ(palette_->FirstVisibleIndex(), 0);
    EXPECT_EQ(palette_->ScrollBar()->value(), 0);
}

// Drives the child scroll bar itself, which proves that its actions reach the palette. At the
// maximum of 2 the first visible index is 2 * 3 = 6, which is the button with value 7.
TEST_F(Palette, TheScrollBarsOwnActionsScrollTheButtons) {
    Add({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    palette_->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(palette_->ScrollPosition(), 1);
    EXPECT_EQ(palette_->FirstVisibleIndex(), 3);
    palette_->ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(palette_->ScrollPosition(), 2);
    EXPECT_EQ(palette_->ScrollBar()->value(), 2);
    EXPECT_EQ(palette_->FirstVisibleIndex(), 6);
    // Drops the requests of earlier paintings. The two calls that follow must together bring
    // exactly one round, for values 7 to 10; two rounds would give eight requests.
    owner_.draws.clear();
    palette_->repaint();
    palette_->OnVScroll(ScrollCode::kEndScroll, 0);
    // Only the four buttons in view are drawn, the first of them top left.
    ASSERT_EQ(owner_.draws.size(), 4u);
    EXPECT_EQ(owner_.draws[0].value, 7u);
}

// Removing a button at or before the first visible one shifts what the top-left cell holds, so the
// view goes back to the start. Nine buttons then make 3 lines and a maximum of 3 - 2 = 1. In the
// third case the expected scroll state is the one from before the removal. Value 19 moves from
// position 10 to 9 each time.
TEST_F(Palette, RemovingAButtonAtOrBeforeTheFirstVisibleOneScrollsToTheTop) {
    struct Case {
        const char* name;
        CPaletteWnd::Value removed;
        int firstVisible, position, max;
    };
    // Ten buttons scrolled down one line: buttons 4 to 9 (values 13 to 18)
    // are in view.
    const Case cases[] = {
        {"before the first visible", 11, 0, 0, 1},
        {"the first visible", 13, 0, 0, 1},
        {"after the first visible", 14, 3, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPaletteWnd palette;
        ASSERT_TRUE(palette.Create(palette_->geometry(), &parent_, &owner_, 0, 16, 15, false));
        for (CPaletteWnd::Value v = 10; v < 20; ++v) ASSERT_TRUE(palette.AddOwnerDrawn(v));
        palette.OnVScroll(ScrollCode::kLineDown, 0);
        ASSERT_EQ(palette.FirstVisibleIndex(), 3);
        EXPECT_TRUE(palette.Remove(c.removed));
        EXPECT_EQ(palette.Count(), 9);
        EXPECT_EQ(palette.FirstVisibleIndex(), c.firstVisible);
        EXPECT_EQ(palette.ScrollPosition(), c.position);
        EXPECT_EQ(palette.ScrollBar()->value(), c.position);
        EXPECT_EQ(palette.ScrollMax(), c.max);
        EXPECT_EQ(palette.PositionOf(c.removed), 0);
        EXPECT_EQ(palette.PositionOf(19), 9);
    }
}

// Takes buttons from the middle, the front and the end, so each way of unlinking is used. Removing
// the pressed button must also clear the pressed state, which would otherwise point to a freed
// button.
TEST_F(Palette, RemovingButtonsKeepsTheListAndThePressedButtonRight) {
    Add({10, 11, 12, 13});
    ASSERT_TRUE(palette_->Select(true, 12));
    EXPECT_TRUE(palette_->Remove(12));
    EXPECT_EQ(palette_->PressedValue(), CPaletteWnd::kNoValue);
    EXPECT_FALSE(palette_->Remove(12));
    EXPECT_TRUE(palette_->Remove(10));  // the first
    EXPECT_TRUE(palette_->Remove(13));  // the last
    EXPECT_EQ(palette_->ValueAt(1), 11);
    EXPECT_EQ(palette_->ValueAt(2), CPaletteWnd::kNoValue);
    // Appending right after the last button was removed shows that the list's end moved back to
    // 11. The later addition of 15 does the same for a list that has been emptied completely.
    ASSERT_TRUE(palette_->AddOwnerDrawn(14));
    EXPECT_EQ(palette_->ValueAt(2), 14);
    EXPECT_TRUE(palette_->Remove(11));
    EXPECT_TRUE(palette_->Remove(14));
    EXPECT_EQ(palette_->Count(), 0);
    ASSERT_TRUE(palette_->AddOwnerDrawn(15));
    EXPECT_EQ(palette_->PositionOf(15), 1);
}

TEST_F(Palette, FindsValuesAndPositionsFromOne) {
    Add({10, 11, 10});
    EXPECT_EQ(palette_->ValueAt(0), CPaletteWnd::kNoValue);
    EXPECT_EQ(palette_->ValueAt(1), 10);
    EXPECT_EQ(palette_->ValueAt(3), 10);
    EXPECT_EQ(palette_->ValueAt(4), CPaletteWnd::kNoValue);
    EXPECT_EQ(palette_->PositionOf(10), 1);  // the first of two
    EXPECT_EQ(palette_->PositionOf(11), 2);
    EXPECT_EQ(palette_->PositionOf(12), 0);
    EXPECT_FALSE(palette_->Select(true, 12));
    EXPECT_TRUE(palette_->Select(true, 11));
    // Releasing ignores the value: 99 belongs to no button, yet the call succeeds and lets go of
    // 11.
    EXPECT_TRUE(palette_->Select(false, 99));
    EXPECT_EQ(palette_->PressedValue(), CPaletteWnd::kNoValue);
}

// The first cell covers columns 0 to 21 and rows 1 to 20, with the picture 2 pixels in from its
// top-left corner. The outer dark edges therefore lie at x + 16 + 5 = 21 and y + 15 + 4 = 20, and
// the white ones at x and y. Row 0 is the margin, where only the frame is drawn.
TEST_F(Palette, PaintsTheSunkenFrameAndARaisedButton) {
    Add({5});
    const int w = palette_->Grid().usableWidth, h = palette_->Grid().usableHeight;
    const QPoint o = palette_->CellOrigin(0);
    const int x = o.x(), y = o.y(), cw = 16, ch = 15;
    ASSERT_EQ(x, 0);
    ASSERT_EQ(y, 1);
    struct Pixel {
        const char* name;
        int x, y;
        ColorRef want;
    };
    const Pixel pixels[] = {
        // The cells are drawn after the frame; these pixels are outside them.
        {"frame: left edge", 0, h - 12, kDark},
        {"frame: below the left edge", 0, h - 1, Face()},
        {"frame: top-left corner", 0, 0, kDark},
        {"frame: top edge ends short of the right", w - 3, 0, kDark},
        {"frame: right edge starts at the top", w - 2, 0, kWhite},
        {"frame: bottom edge", 10, h - 3, kWhite},
        {"frame: bottom edge's last point left out", 0, h - 3, kDark},
        {"frame: bottom row untouched", w - 2, h - 2, Face()},
        {"button: picture's top-left", x + 2, y + 2, kPicture},
        {"button: picture's bottom-right", x + 2 + cw - 1, y + 2 + ch - 1, kPicture},
        {"button: gap right of the picture", x + 2 + cw, y + 2, Face()},
        {"button: top-left corner", x, y, kWhite},
        {"button: white top edge's far end", x + cw + 4, y, kWhite},
        {"button: outer right edge's top", x + cw + 5, y, kDark},
        {"button: outer right edge leaves out y - 1", x + cw + 5, y - 1, kDark},
        {"button: white left edge", x, y + ch + 3, kWhite},
        {"button: outer bottom edge", x, y + ch + 4, kDark},
        {"button: outer bottom-right", x + cw + 5, y + ch + 4, kDark},
        {"button: inner right edge", x + cw + 4, y + 1, kDark},
        {"button: inner bottom edge", x + 1, y + ch + 3, kDark},
        {"button: inner bottom edge leaves out its end", x, y + ch + 3, kWhite},
        {"button: inside the bevel", x + 1, y + 1, Face()},
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(At(p.x, p.y), p.want);
    }
    ASSERT_FALSE(owner_.draws.empty());
    // The last request belongs to the latest painting, and with a single button it can only be
    // that button's.
    EXPECT_EQ(owner_.draws.back().x, x + 2);
    EXPECT_EQ(owner_.draws.back().y, y + 2);
    EXPECT_EQ(owner_.draws.back().value, 5u);
}

// A pressed picture sits 4 pixels in from the cell's corner where a raised one sits 2 in, so the
// pixel at (x + 2, y + 2) shows the face again. The dark edges move to the top and left, and no
// white is drawn. Cell 1 starts at x = 22, so x + cw + 6 = 44 is already the first column of the
// next cell, which is empty.
TEST_F(Palette, PaintsThePressedButtonSunkenWithItsPictureMoved) {
    Add({4, 5});
    ASSERT_TRUE(palette_->Select(true, 5));
    const QPoint o = palette_->CellOrigin(1);
    const int x = o.x(), y = o.y(), cw = 16, ch = 15;
    struct Pixel {
        const char* name;
        int x, y;
        ColorRef want;
    };
    const Pixel pixels[] = {
        {"picture's top-left", x + 4, y + 4, kPicture},
        {"picture's bottom-right", x + 4 + cw - 1, y + 4 + ch - 1, kPicture},
        {"no picture where a raised one sits", x + 2, y + 2, Face()},
        {"top edge", x + cw + 5, y, kDark},
        {"top edge's end left out", x + cw + 6, y, Face()},
        {"top-left corner", x, y, kDark},
        {"left edge", x, y + ch + 3, kDark},
        {"bottom-left step", x, y + ch + 4, kDark},
        {"inner left edge", x + 1, y + ch + 4, kDark},
        {"inner top edge", x + cw + 5, y + 1, kDark},
        {"inner top edge's end left out", x + cw + 6, y + 1, Face()},
        {"no white bevel", x + 2, y + ch + 4, Face()},
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(At(p.x, p.y), p.want);
    }
    // The raised neighbour is unchanged.
    EXPECT_EQ(At(palette_->CellOrigin(0).x(), palette_->CellOrigin(0).y()), kWhite);
}

TEST_F(Palette, ABitmapButtonShowsTheTopLeftOfItsBitmap) {
    const platform::ModuleResources editor("Plexa");
    // Loads the same bitmap separately as the reference. Converting it to 32-bit RGB makes its
    // pixels opaque, so they compare directly with those of the palette's image.
    const QImage strip = editor.LoadBitmap(2).Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(strip.isNull());
    // An unknown module and an unknown bitmap number must both fail without leaving a button
    // behind, which the count of 0 confirms.
    EXPECT_FALSE(palette_->AddBitmap(platform::ModuleResources("no_such_module"), 1, 3));
    EXPECT_FALSE(palette_->AddBitmap(editor, 9999, 3));
    EXPECT_EQ(palette_->Count(), 0);
    ASSERT_TRUE(palette_->AddBitmap(editor, 2, 3));
    const QPoint picture = palette_->CellOrigin(0) + QPoint(2, 2);
    // The first pixel, the last one of a 16 x 15 picture and one in the middle, each compared at
    // the same place in the bitmap, so a shifted or scaled copy would show.
    for (const QPoint p : {QPoint(0, 0), QPoint(15, 14), QPoint(7, 8)}) {
        SCOPED_TRACE(p.x() * 100 + p.y());
        EXPECT_EQ(palette_->Image().pixel(picture + p), strip.pixel(p));
    }
    EXPECT_TRUE(owner_.draws.empty());  // a bitmap button asks nobody
}

// The press takes effect inside the event handler, but the owner hears of it only when the queue
// runs, so an owner that reacts does so after the palette has finished. Cell 3 starts the second
// row and holds the fourth button, value 13.
TEST_F(Palette, AClickPressesTheButtonAndTellsTheOwnerAfterwards) {
    Add({10, 11, 12, 13});
    const platform::RecordingMessageBoxes boxes;
    ClickAt(*palette_, palette_->CellOrigin(3) + QPoint(3, 3));
    EXPECT_EQ(palette_->PressedValue(), 13);
    EXPECT_TRUE(owner_.clicks.empty());  // posted, not sent
    QApplication::processEvents();
    ASSERT_EQ(owner_.clicks.size(), 1u);
    EXPECT_EQ(owner_.clicks[0].identifier, 7u);
    EXPECT_EQ(owner_.clicks[0].value, 13u);
    EXPECT_TRUE(boxes.Beeps().empty());
    // Scrolled down a line, the top-left cell holds the fourth button.
    palette_->OnVScroll(ScrollCode::kLineDown, 0);
    // The offset (20, 18) lies beyond the picture but still inside the 22 x 20 cell, so the whole
    // cell counts as the button. Button 13 is already pressed, and clicking it again still
    // notifies the owner.
    ClickAt(*palette_, palette_->CellOrigin(0) + QPoint(20, 18));
    QApplication::processEvents();
    ASSERT_EQ(owner_.clicks.size(), 2u);
    EXPECT_EQ(owner_.clicks[1].value, 13u);
}

// The cells cover columns 0 to 65 and start at row 1, so x = 66 and y = 0 both miss them. Each
// miss beeps once, posts nothing and leaves the earlier selection in place.
TEST_F(Palette, AClickOutsideTheButtonsBeepsAndChangesNothing) {
    Add({1});
    ASSERT_TRUE(palette_->Select(true, 1));
    const platform::RecordingMessageBoxes boxes;
    const QPoint outside[] = {
        palette_->CellOrigin(1) + QPoint(3, 3),  // an empty cell
        QPoint(5, 0),                            // the top margin
        QPoint(3 * 22, 5),                       // the spare pixel at the right
    };
    for (const QPoint at : outside) ClickAt(*palette_, at);
    QApplication::processEvents();
    EXPECT_TRUE(owner_.clicks.empty());
    EXPECT_EQ(boxes.Beeps().size(), std::size(outside));
    EXPECT_EQ(palette_->PressedValue(), 1);
}

TEST_F(Palette, NumbersTheButtonsWhenAsked) {
    CPaletteWnd numbered;
    ASSERT_TRUE(numbered.Create(QRect(0, 0, 200, 100), &parent_, &owner_, 0, 40, 30, true));
    // Set before the button is added, because adding it already paints the picture and the test
    // reads the image straight afterwards.
    owner_.cw = 40;
    owner_.ch = 30;
    ASSERT_TRUE(numbered.AddOwnerDrawn(1));
    // The number is written in its own colour over the picture's lower part.
    const QPoint picture = numbered.CellOrigin(0) + QPoint(2, 2);
    // Counts matching pixels in the left 20 columns of the picture's lower half, rows 15 to 29.
    // One is enough, so the test does not depend on the font's exact shapes; the picture's corner
    // must keep the owner's colour, so the number does not cover it.
    int numberPixels = 0;
    for (int y = picture.y() + 15; y < picture.y() + 30; ++y) {
        for (int x = picture.x(); x < picture.x() + 20; ++x) {
            numberPixels += PixelAt(numbered.Image(), x, y) == Rgb(200, 200, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(numberPixels, 0);
    EXPECT_EQ(PixelAt(numbered.Image(), picture.x(), picture.y()), kPicture);
}

}  // namespace
}  // namespace editor
