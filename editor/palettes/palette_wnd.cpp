/*
 * Shows a scrolling grid of picture or owner-drawn buttons and tells an owner object which one was
 * clicked. The buttons form a doubly linked list in the order they were added; firstVisible_ and
 * firstVisibleIndex_ mark where drawing and hit testing start in it. Changes to the list, the
 * scroll position or the pressed button end in Repaint, which redraws the whole off-screen
 * canvas_, and paintEvent only copies that to the screen. Create lays out the grid and makes the
 * canvas, so until it has succeeded the palette stays hidden and Repaint does nothing.
 */
#include "palettes/palette_wnd.h"

#include <platform/image_dc.h>
#include <platform/message_box.h>
#include <platform/module_resources.h>
#include <support/mem_alloc.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <initializer_list>
#include <new>
#include <string>

namespace editor {

namespace {

using platform::Rgb;

constexpr platform::ColorRef kDarkGrey = Rgb(85, 85, 85);
constexpr platform::ColorRef kEmptyCellGrey = Rgb(170, 170, 170);
constexpr platform::ColorRef kNumberColour = Rgb(200, 200, 0);
constexpr int kNumberRise = 15;  // the number's top above the picture's bottom

platform::ColorRef ButtonFace(const QWidget& widget) {
    const QColor c = widget.palette().color(QPalette::Button);
    return Rgb(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()));
}

// Needs at least one point, since the first is read unconditionally as the starting place.
void Polyline(platform::DeviceContext& dc, std::initializer_list<platform::Point> points) {
    auto it = points.begin();
    dc.MoveTo(*it);
    for (++it; it != points.end(); ++it) dc.LineTo(*it);
}

// Actions without a scroll code give nothing, and the caller then leaves the palette as it is.
std::optional<ScrollCode> ScrollCodeOf(int sliderAction) {
    switch (sliderAction) {
        case QAbstractSlider::SliderSingleStepSub: return ScrollCode::kLineUp;
        case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::kLineDown;
        case QAbstractSlider::SliderPageStepSub: return ScrollCode::kPageUp;
        case QAbstractSlider::SliderPageStepAdd: return ScrollCode::kPageDown;
        case QAbstractSlider::SliderMove: return ScrollCode::kThumbTrack;
        case QAbstractSlider::SliderToMinimum: return ScrollCode::kTop;
        case QAbstractSlider::SliderToMaximum: return ScrollCode::kBottom;
        default: return std::nullopt;
    }
}

}  // namespace

CPaletteWnd::CPaletteWnd(QWidget* parent) : QWidget(parent) {
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setRange(0, 1);
    // Qt emits actionTriggered after it has moved the slider position but before it updates the
    // value, so during a drag only sliderPosition holds the new place.
    connect(scrollBar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (const std::optional<ScrollCode> code = ScrollCodeOf(action)) {
            OnVScroll(*code, scrollBar_->sliderPosition());
        }
    });
    hide();
}

CPaletteWnd::~CPaletteWnd() {
    while (first_ != nullptr) {
        // The link is read before the button is freed, because it lies in the freed block.
        Button* next = first_->next;
        FreeButton(first_);
        first_ = next;
    }
}

bool CPaletteWnd::Create(const QRect& rect, QWidget* parent, QObject* owner,
                         std::uint32_t identifier, int contentWidth, int contentHeight,
                         bool numbered) {
    // The grid is computed before any member is changed, so a rectangle too small for one cell
    // returns false and leaves the palette as it was.
    const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const std::optional<PaletteGrid> grid =
        PaletteGrid::Compute(rect.left(), rect.top(), rect.left() + rect.width(),
                             rect.top() + rect.height(), scrollWidth, contentWidth, contentHeight);
    if (!grid) return false;
    grid_ = *grid;
    identifier_ = identifier;
    owner_ = owner;
    numbered_ = numbered ? 1 : 0;
    // Qt hides a widget when its parent changes, so this comes before the geometry is set and
    // show() is called.
    if (parent != parentWidget()) setParent(parent);

    setGeometry(rect);
    // The bar starts where the usable width ends: in a rectangle 200 wide with a 16 pixel bar, at
    // x = 184.
    scrollBar_->setGeometry(grid_.usableWidth, 0, scrollWidth, rect.height());
    canvas_ = QImage(grid_.usableWidth, grid_.usableHeight, QImage::Format_RGB32);
    scrollPos_ = 0;
    scrollMax_ = 1;
    SetScrollRange();
    show();
    Repaint();
    return true;
}

bool CPaletteWnd::AddBitmap(const platform::ModuleResources& resources, std::uint32_t bitmapId,
                            Value value) {
    platform::Bitmap bitmap = resources.LoadBitmap(bitmapId);
    // A picture that cannot be loaded adds no button, so a null bitmap in the list always means an
    // owner-drawn one.
    if (bitmap.IsNull()) return false;
    return Append(std::move(bitmap), 1, value);
}

bool CPaletteWnd::AddOwnerDrawn(Value value) { return Append(platform::Bitmap{}, 0, value); }

bool CPaletteWnd::Append(platform::Bitmap bitmap, std::uint16_t ownsBitmap, Value value) {
    // The 16-bit count and first-visible index cannot go further.
    if (count_ == UINT16_MAX) return false;
    // The block comes from MemAlloc and the button is built in place, so it must be released
    // through FreeButton and never with delete.
    void* block = MemAlloc(sizeof(Button), MemGetChunk);
    if (block == nullptr) return false;
    auto* button = new (block) Button{std::move(bitmap), ownsBitmap, value, nullptr, last_};
    if (last_ != nullptr) {
        last_->next = button;
    } else {
        first_ = button;
    }
    last_ = button;
    // Scrolled past the end, the grid shows the new button only when it
    // lands in the top-left cell; one further up stays out of view.
    if (firstVisible_ == nullptr && firstVisibleIndex_ == count_) firstVisible_ = button;
    // Counted only now because the test above needs the new button's 0-based index, which is the
    // old count. In an empty palette both are 0, so the first button becomes the first visible
    // one.
    ++count_;
    scrollMax_ = grid_.ScrollMax(count_);
    SetScrollRange();
    Repaint();
    return true;
}

void CPaletteWnd::FreeButton(Button* button) {
    if (button->ownsBitmap != 0) button->bitmap = platform::Bitmap{};
    // Placement new has no matching delete: the destructor is called by hand, then the block goes
    // back to the allocator.
    button->~Button();
    MemFree(button, MemFreeChunk);
}

// Removes the first button with this value and returns false if there is none. The button is
// unlinked from both neighbours, or from the list's ends, before it is freed.
bool CPaletteWnd::Remove(Value value) {
    int index = 0;
    Button* button = Find(value, &index);
    if (button == nullptr) return false;
    if (button->previous != nullptr) {
        button->previous->next = button->next;
    } else {
        first_ = button->next;
    }
    if (button->next != nullptr) {
        button->next->previous = button->previous;
    } else {
        last_ = button->previous;
    }
    // Cleared before the button is freed, since pressed_ would otherwise point into released
    // memory.
    if (pressed_ == button) pressed_ = nullptr;
    --count_;
    FreeButton(button);
    // Removing a button at or before the first visible one would shift the visible cells or leave
    // firstVisible_ dangling, so the view returns to the top. With index 6 first in view, removing
    // index 2 or 6 does this, but removing index 7 does not.
    if (firstVisibleIndex_ >= index) {
        firstVisible_ = first_;
        firstVisibleIndex_ = 0;
        scrollMax_ = grid_.ScrollMax(count_);
        SetScrollRange();
        scrollPos_ = 0;
        const QSignalBlocker block(scrollBar_);
        scrollBar_->setValue(0);
    }
    // Otherwise the first visible button lies before the removed one and
    // stays where it is.
    Repaint();
    return true;
}

// At most one button is pressed at a time. An unknown value returns false and keeps the present
// one; when releasing, the value is ignored. The owner is not told.
bool CPaletteWnd::Select(bool press, Value value) {
    if (press) {
        const Button* button = Find(value, nullptr);
        if (button == nullptr) return false;
        pressed_ = button;
    } else {
        pressed_ = nullptr;
    }
    Repaint();
    return true;
}

std::intptr_t CPaletteWnd::ValueAt(int position) const {
    // Positions count from 1, so 0 and anything above the count give kNoValue. PositionOf is the
    // reverse and uses 0 for "not found".
    if (position <= 0 || position > count_) return kNoValue;
    return static_cast<std::intptr_t>(At(position - 1)->value);
}

int CPaletteWnd::PositionOf(Value value) const {
    int index = 0;
    return Find(value, &index) == nullptr ? 0 : index + 1;
}

std::intptr_t CPaletteWnd::PressedValue() const {
    return pressed_ == nullptr ? kNoValue : static_cast<std::intptr_t>(pressed_->value);
}

QPoint CPaletteWnd::CellOrigin(int cell) const {
    // With 3 columns, cell 7 is row 2, column 1. The division needs a grid from a successful
    // Create.
    const PaletteGrid::Point at = grid_.CellOrigin(cell / grid_.columns, cell % grid_.columns);
    return {at.x, at.y};
}

// Values need not be unique: the first match in list order wins. Without a match, *index keeps
// what it held.
CPaletteWnd::Button* CPaletteWnd::Find(Value value, int* index) const {
    int i = 0;
    for (Button* b = first_; b != nullptr; b = b->next, ++i) {
        if (b->value == value) {
            if (index != nullptr) *index = i;
            return b;
        }
    }
    return nullptr;
}

// Walks from the first button, and gives null when the list ends before the index is reached.
CPaletteWnd::Button* CPaletteWnd::At(int index) const {
    Button* b = first_;
    for (int i = 0; b != nullptr && i < index; ++i) b = b->next;
    return b;
}

void CPaletteWnd::SetScrollRange() {
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setRange(0, scrollMax_);
    // The page step equals the rows in view, the same distance that ScrolledPosition moves for a
    // page request.
    scrollBar_->setPageStep(grid_.rows);
}

void CPaletteWnd::OnVScroll(ScrollCode code, std::int32_t thumb) {
    const std::int32_t p = ScrolledPosition(code, scrollPos_, thumb, grid_.rows, scrollMax_);
    scrollPos_ = p;
    // A position is a number of lines: with 3 columns, position 2 starts at index 6. The maximum
    // is at least 1, so a short list can be scrolled past its end; firstVisible_ is then null and
    // only empty cells are drawn.
    const int index = grid_.columns * p;
    firstVisibleIndex_ = static_cast<std::uint16_t>(index);
    firstVisible_ = index < count_ ? At(index) : nullptr;
    {
        // Inside the bar's own action the slider position is what it
        // settles on; from anywhere else the value has to follow too.
        const QSignalBlocker block(scrollBar_);
        scrollBar_->setSliderPosition(p);
        scrollBar_->setValue(p);
    }
    Repaint();
}

void CPaletteWnd::Repaint() {
    // Buttons may be added before Create, when there is no canvas to draw on yet.
    if (canvas_.isNull()) return;
    platform::ImageDc dc(canvas_);
    const int w = grid_.usableWidth, h = grid_.usableHeight;
    dc.FillRect({0, 0, w, h}, platform::SolidBrush(ButtonFace(*this)));
    {
        const platform::ScopedPen pen(dc, platform::SolidPen(kDarkGrey));
        Polyline(dc, {{0, h - 2}, {0, 0}, {w - 2, 0}});
    }
    {
        const platform::ScopedPen pen(dc, platform::SolidPen(platform::kWhite));
        Polyline(dc, {{w - 2, 0}, {w - 2, h - 3}, {0, h - 3}});
    }
    // With a transparent background the numbers do not blot out the picture behind them.
    const platform::BackgroundMode oldMode =
        dc.SetBackgroundMode(platform::BackgroundMode::kTransparent);
    const platform::ColorRef oldText = dc.SetTextColor(kNumberColour);

    const Button* button = firstVisible_;
    // Numbers shown to the user count from 1 over the whole list, so they stay with their buttons
    // while scrolling.
    int position = firstVisibleIndex_ + 1;
    for (int r = 0; r < grid_.rows; ++r) {
        for (int c = 0; c < grid_.columns; ++c) {
            const PaletteGrid::Point at = grid_.CellOrigin(r, c);
            // Once the list has run out, button stays null and the remaining cells are drawn as
            // empty ones.
            PaintCell(dc, at.x, at.y, button, position);
            if (button != nullptr) {
                button = button->next;
                ++position;
            }
        }
    }
    dc.SetTextColor(oldText);
    dc.SetBackgroundMode(oldMode);
    update();
}

void CPaletteWnd::PaintCell(platform::DeviceContext& dc, int x, int y, const Button* button,
                            int position) {
    const int cw = grid_.contentWidth, ch = grid_.contentHeight;
    if (button == nullptr) {
        const platform::ScopedPen pen(dc, platform::DottedPen(kEmptyCellGrey));
        Polyline(dc, {{x + cw + 5, y}, {x + cw + 5, y + ch + 4}, {x - 1, y + ch + 4}});
        return;
    }
    const bool pressed = button == pressed_;
    // A pressed button's content moves two pixels right and down, so it seems to sink.
    const int px = pressed ? x + 4 : x + 2, py = pressed ? y + 4 : y + 2;
    if (!button->bitmap.IsNull()) {
        platform::MemoryDc source;
        platform::Bitmap picture = button->bitmap;  // shares the pixels
        source.SelectBitmap(&picture);
        dc.BitBlt({px, py}, {cw, ch}, source, {0, 0}, platform::RasterOp::kCopy);
        // The local bitmap is destroyed before the memory context, so it is deselected first.
        source.SelectBitmap(nullptr);
    } else if (owner_ != nullptr) {
        const PaletteDrawRequest request{&dc, static_cast<std::uint16_t>(px),
                                         static_cast<std::uint16_t>(py), button->value};
        PaletteDrawEvent event(request);
        // sendEvent returns only after the owner has handled the event, so the request may point
        // at this function's device context. The owner must draw during the event and not keep the
        // pointer.
        QCoreApplication::sendEvent(owner_.data(), &event);
    }
    if (pressed) {
        const platform::ScopedPen pen(dc, platform::SolidPen(kDarkGrey));
        Polyline(dc, {{x + cw + 5, y},
                      {x, y},
                      {x, y + ch + 4},
                      {x + 1, y + ch + 4},
                      {x + 1, y + 1},
                      {x + cw + 6, y + 1}});
    } else {
        {
            const platform::ScopedPen pen(dc, platform::SolidPen(platform::kWhite));
            Polyline(dc, {{x + cw + 4, y}, {x, y}, {x, y + ch + 4}});
        }
        const platform::ScopedPen pen(dc, platform::SolidPen(kDarkGrey));
        Polyline(dc, {{x, y + ch + 4}, {x + cw + 5, y + ch + 4}, {x + cw + 5, y - 1}});
        // A second dark line one pixel further in makes the raised edge two pixels thick at the
        // right and bottom.
        Polyline(dc, {{x + cw + 4, y + 1}, {x + cw + 4, y + ch + 3}, {x, y + ch + 3}});
    }
    // Drawn last, so the number lies on top of the content. For a raised button at y = 0 with
    // content 32 high, its top is 2 + 32 - 15 = 19.
    if (numbered_ != 0) dc.TextOut({px, py + ch - kNumberRise}, std::to_string(position));
}

void CPaletteWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
}

void CPaletteWnd::mousePressEvent(QMouseEvent* event) {
    // Accepted before the button is looked at, so presses of other mouse buttons do not travel on
    // to the parent either.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const std::optional<int> cell = grid_.CellAt(at.x(), at.y());
    // The difference is the number of buttons from the first visible one to the end: 10 buttons
    // with index 6 first leave cells 0 to 3. Scrolled past the end it is zero or negative, so a
    // null firstVisible_ is never followed.
    if (cell && *cell < count_ - firstVisibleIndex_) {
        const Button* clicked = firstVisible_;
        for (int i = 0; i < *cell; ++i) clicked = clicked->next;
        pressed_ = clicked;
        Repaint();
        if (owner_ != nullptr) {
            // The event is queued, so the owner acts after this handler has finished and may then
            // change the palette. It must be on the heap, because Qt deletes it after delivery.
            QCoreApplication::postEvent(owner_.data(),
                                        new PaletteClickEvent(identifier_, clicked->value));
        }
        return;
    }
    // Reached by a left click on a margin or an empty cell; the pressed button stays as it was.
    platform::MessageBeep();
}

}  // namespace editor
