/*
 * Shows a scrolling grid of picture buttons, drawn into an off-screen image that paintEvent merely
 * copies to the screen. Create works out the grid and makes that image; until then buttons can be
 * added, but nothing is drawn. Changes to the buttons, the pressed one or the scroll position end
 * in Redraw, which paints the visible cells afresh. The pressed button is remembered by its
 * address in the list, so it has to be forgotten before that element is erased.
 */
#include "palette_wnd.h"

#include <platform/image_dc.h>
#include <platform/message_box.h>
#include <platform/module_resources.h>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <string>

namespace editor {

namespace {

using platform::Rgb;

constexpr platform::ColorRef kDarkGrey = Rgb(85, 85, 85);
constexpr platform::ColorRef kDottedGrey = Rgb(170, 170, 170);
constexpr platform::ColorRef kNumberColour = Rgb(200, 200, 0);

platform::ColorRef ButtonFace(const QWidget& widget) {
    const QColor c = widget.palette().color(QPalette::Button);
    return Rgb(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()));
}

// Draws one connected line through the points; the list must hold at least one, since the first is
// read unchecked.
void Line(platform::DeviceContext& dc, std::initializer_list<platform::Point> points) {
    auto it = points.begin();
    dc.MoveTo(*it);
    for (++it; it != points.end(); ++it) dc.LineTo(*it);
}

}  // namespace

CPaletteWnd::CPaletteWnd(QWidget* parent) : QWidget(parent) {
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setRange(0, 1);
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) { ScrollTo(value); });
    // The palette stays hidden until Create has found room for at least one cell.
    hide();
}

bool CPaletteWnd::Create(const QRect& rect, std::uint32_t identifier, int contentWidth,
                         int contentHeight, bool numbered) {
    identifier_ = identifier;
    contentWidth_ = contentWidth;
    contentHeight_ = contentHeight;
    numbered_ = numbered;
    // A cell is the content plus room for the borders and for the shift of a pressed picture.
    // Content of 16 by 15 gives cells of 22 by 20.
    cellWidth_ = contentWidth + 6;
    cellHeight_ = contentHeight + 5;
    const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    usableWidth_ = rect.width() - scrollWidth;
    usableHeight_ = rect.height();
    if (usableWidth_ <= 0 || usableHeight_ <= 0) return false;
    columns_ = usableWidth_ / cellWidth_;
    rows_ = usableHeight_ / cellHeight_;
    if (columns_ == 0 || rows_ == 0) return false;
    // The pixels left over are split between both sides. A usable area of 176 by 46 with cells of
    // 22 by 20 holds 8 columns and 2 rows; 6 pixels of height remain, so the top margin is 3.
    marginX_ = (usableWidth_ % cellWidth_) / 2;
    marginY_ = (usableHeight_ % cellHeight_) / 2;

    setGeometry(rect);
    scrollBar_->setGeometry(usableWidth_, 0, scrollWidth, usableHeight_);
    canvas_ = QImage(usableWidth_, usableHeight_, QImage::Format_RGB32);
    // Buttons added before Create could not be counted into rows then, so the range is worked out
    // now.
    UpdateScrollRange();
    show();
    Redraw();
    return true;
}

bool CPaletteWnd::AddBitmap(const platform::ModuleResources& resources, std::uint32_t bitmapId,
                            Value value) {
    platform::Bitmap bitmap = resources.LoadBitmap(bitmapId);
    if (bitmap.IsNull()) return false;
    buttons_.push_back(Button{std::move(bitmap), value});
    UpdateScrollRange();
    Redraw();
    return true;
}

void CPaletteWnd::AddOwnerDrawn(Value value) {
    // A null bitmap is what marks the button as owner-drawn; DrawCell then asks the draw request
    // for the picture.
    buttons_.push_back(Button{platform::Bitmap{}, value});
    UpdateScrollRange();
    Redraw();
}

bool CPaletteWnd::Remove(Value value) {
    const auto found = Find(value);
    if (found == buttons_.end()) return false;
    const int index = static_cast<int>(std::distance(buttons_.begin(), found));
    // Erasing frees the element, so a pointer to it must be cleared first. Other elements of a
    // std::list keep their address, and a press on one of them survives.
    if (pressed_ == &*found) pressed_ = nullptr;
    buttons_.erase(found);
    if (firstVisible_ >= index) {
        // Set by hand because setValue sends no signal when the bar already stands at 0, and
        // ScrollTo would then not run.
        firstVisible_ = 0;
        UpdateScrollRange();
        scrollBar_->setValue(0);
    } else {
        UpdateScrollRange();
    }
    Redraw();
    return true;
}

// Releasing ignores the value. A press that finds no button leaves the earlier one pressed, and
// neither case scrolls the grid or emits Clicked.
bool CPaletteWnd::Select(bool press, Value value) {
    if (press) {
        const auto found = Find(value);
        if (found == buttons_.end()) return false;
        pressed_ = &*found;
    } else {
        pressed_ = nullptr;
    }
    Redraw();
    return true;
}

std::intptr_t CPaletteWnd::ValueAt(int position) const {
    if (position <= 0 || position > Count()) return -1;
    return static_cast<std::intptr_t>(std::next(buttons_.begin(), position - 1)->value);
}

int CPaletteWnd::PositionOf(Value value) const {
    const auto found = Find(value);
    return found == buttons_.end() ? 0
                                   : static_cast<int>(std::distance(buttons_.begin(), found)) + 1;
}

std::intptr_t CPaletteWnd::PressedValue() const {
    return pressed_ == nullptr ? -1 : static_cast<std::intptr_t>(pressed_->value);
}

QPoint CPaletteWnd::PictureOrigin(int position) const {
    // The position is 0-based here, unlike in ValueAt. With 8 columns, cells of 22 by 20, margins
    // 0 and 3 and no scrolling, position 9 is column 1 of row 1, so its picture starts at (24,
    // 25). The lower bound of 1 avoids dividing by zero before Create.
    const int cell = position - firstVisible_;
    return {marginX_ + (cell % std::max(columns_, 1)) * cellWidth_ + 2,
            marginY_ + (cell / std::max(columns_, 1)) * cellHeight_ + 2};
}

void CPaletteWnd::UpdateScrollRange() {
    if (columns_ == 0) return;
    // Rounds up to whole rows: 36 buttons in 8 columns take 5 lines, and with 2 rows in view the
    // bar runs from 0 to 3. The maximum never falls below 1, even when all buttons fit.
    const int lines = (Count() + columns_ - 1) / columns_;
    scrollMax_ = std::max(lines - rows_, 1);
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setRange(0, scrollMax_);
    scrollBar_->setPageStep(rows_);
}

void CPaletteWnd::ScrollTo(int position) {
    position = std::clamp(position, 0, scrollMax_);
    // Scrolling goes by whole rows, so the first visible index is a multiple of the column count:
    // position 2 with 8 columns starts at button 16.
    firstVisible_ = columns_ * position;
    Redraw();
}

CPaletteWnd::ButtonList::iterator CPaletteWnd::Find(Value value) {
    return std::find_if(buttons_.begin(), buttons_.end(),
                        [value](const Button& b) { return b.value == value; });
}

CPaletteWnd::ButtonList::const_iterator CPaletteWnd::Find(Value value) const {
    return std::find_if(buttons_.begin(), buttons_.end(),
                        [value](const Button& b) { return b.value == value; });
}

void CPaletteWnd::Redraw() {
    if (canvas_.isNull()) return;
    platform::ImageDc dc(canvas_);
    dc.FillRect({0, 0, usableWidth_, usableHeight_}, platform::SolidBrush(ButtonFace(*this)));
    const int w = usableWidth_, h = usableHeight_;
    {
        const platform::ScopedPen pen(dc, platform::SolidPen(kDarkGrey));
        Line(dc, {{0, h - 2}, {0, 0}, {w - 2, 0}});
    }
    {
        const platform::ScopedPen pen(dc, platform::SolidPen(platform::kWhite));
        Line(dc, {{w - 2, 0}, {w - 2, h - 3}, {0, h - 3}});
    }
    // The numbers are written over the pictures, so their background must not be filled.
    dc.SetBackgroundMode(platform::BackgroundMode::kTransparent);
    dc.SetTextColor(kNumberColour);

    // Scrolling can pass the last button: 5 buttons in 8 columns at scroll position 1 start at
    // index 8. The check keeps std::next from running off the list, and the cells are then drawn
    // empty.
    auto button =
        firstVisible_ < Count() ? std::next(buttons_.begin(), firstVisible_) : buttons_.end();
    int position = firstVisible_;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            const int x = marginX_ + c * cellWidth_, y = marginY_ + r * cellHeight_;
            DrawCell(dc, x, y, button == buttons_.end() ? nullptr : &*button, position + 1);
            // Past the last button the iterator stays at the end, and the remaining cells get a
            // null button.
            if (button != buttons_.end()) {
                ++button;
                ++position;
            }
        }
    }
    update();
}

void CPaletteWnd::DrawCell(platform::DeviceContext& dc, int x, int y, const Button* button,
                           int position) {
    const int cw = contentWidth_, ch = contentHeight_;
    if (button == nullptr) {
        const platform::ScopedPen pen(dc, platform::DottedPen(kDottedGrey));
        Line(dc, {{x + cw + 5, y}, {x + cw + 5, y + ch + 4}, {x - 1, y + ch + 4}});
        return;
    }
    // Compared by address, so of two buttons with the same value only one looks pressed.
    const bool pressed = button == pressed_;
    const int px = pressed ? x + 4 : x + 2, py = pressed ? y + 4 : y + 2;
    if (!button->bitmap.IsNull()) {
        platform::MemoryDc source;
        platform::Bitmap picture = button->bitmap;
        source.SelectBitmap(&picture);
        dc.BitBlt({px, py}, {cw, ch}, source, {0, 0}, platform::RasterOp::kCopy);
        // The picture is destroyed before the source context, so it is deselected first.
        source.SelectBitmap(nullptr);
    } else if (drawRequest_) {
        // The origin already includes the pressed shift of 2 pixels, so the owner need not know
        // the button's state.
        drawRequest_(dc, px, py, button->value);
    }
    // The borders are drawn after the picture, so they stay visible where the two overlap.
    if (pressed) {
        const platform::ScopedPen pen(dc, platform::SolidPen(kDarkGrey));
        Line(dc, {{x + cw + 5, y},
                  {x, y},
                  {x, y + ch + 4},
                  {x + 1, y + ch + 4},
                  {x + 1, y + 1},
                  {x + cw + 6, y + 1}});
    } else {
        {
            const platform::ScopedPen pen(dc, platform::SolidPen(platform::kWhite));
            Line(dc, {{x + cw + 4, y}, {x, y}, {x, y + ch + 4}});
        }
        const platform::ScopedPen pen(dc, platform::SolidPen(kDarkGrey));
        Line(dc, {{x, y + ch + 4}, {x + cw + 5, y + ch + 4}, {x + cw + 5, y - 1}});
        Line(dc, {{x + cw + 4, y + 1}, {x + cw + 4, y + ch + 3}, {x, y + ch + 3}});
    }
    if (numbered_) dc.TextOut({px, py + ch - 15}, std::to_string(position));
}

void CPaletteWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
}

void CPaletteWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    if (x >= marginX_ && y >= marginY_ && x < usableWidth_ - marginX_ &&
        y < usableHeight_ - marginY_) {
        const int i = ((y - marginY_) / cellHeight_) * columns_ + (x - marginX_) / cellWidth_;
        // When the grid is scrolled past its last button the difference is zero or negative, so no
        // cell can be hit and the click only beeps.
        if (i < Count() - firstVisible_) {
            const Button& clicked = *std::next(buttons_.begin(), firstVisible_ + i);
            pressed_ = &clicked;
            Redraw();
            // The value is copied because the button may be removed before the queued call runs.
            // Having this object as its context, the call is dropped if the palette is destroyed
            // first.
            const Value value = clicked.value;
            QMetaObject::invokeMethod(
                this, [this, value] { emit Clicked(identifier_, value); }, Qt::QueuedConnection);
            return;
        }
    }
    platform::MessageBeep();
}

}  // namespace editor
