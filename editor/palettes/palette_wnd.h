#pragma once

#include "palettes/palette_grid.h"

#include <platform/bitmap.h>

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QScrollBar;

namespace platform {
class DeviceContext;
class ModuleResources;
}  // namespace platform

namespace editor {

// The palette's notifications to its owner are window messages of the
// program's own, numbered from the first user message.
inline constexpr QEvent::Type kPaletteClickMessage = QEvent::User;
inline constexpr QEvent::Type kPaletteDrawMessage = static_cast<QEvent::Type>(QEvent::User + 1);

// Posted after a click: which palette (its notification identifier) and the
// clicked button's value.
class PaletteClickEvent : public QEvent {
   public:
    PaletteClickEvent(std::uint32_t identifier, std::uintptr_t value)
        : QEvent(kPaletteClickMessage), identifier_(identifier), value_(value) {}
    std::uint32_t Identifier() const { return identifier_; }
    std::uintptr_t Value() const { return value_; }

   private:
    std::uint32_t identifier_;
    std::uintptr_t value_;
};

// What an owner draws for an owner-drawn button: content width by height
// pixels into the palette's device context at (x, y).
struct PaletteDrawRequest {
    platform::DeviceContext* dc;
    std::uint16_t x, y;
    std::uintptr_t value;
};

// Sent while the palette paints, once for every owner-drawn button in view.
// The request lives only during the send.
class PaletteDrawEvent : public QEvent {
   public:
    explicit PaletteDrawEvent(const PaletteDrawRequest& request)
        : QEvent(kPaletteDrawMessage), request_(request) {}
    const PaletteDrawRequest& Request() const { return request_; }

   private:
    const PaletteDrawRequest& request_;
};

// A scrolling grid of equally sized picture buttons, one of them pressed:
// the tool palette (16 x 15 bitmaps) and the surface palette (80 x 64
// pictures its owner draws). Owns its buttons, kept in a doubly linked list
// of blocks from the editor's allocator, and the bitmaps it loaded for them.
// Clicks and drawing requests go to the owner window as the events above.
// The picture is kept in an image that every change repaints completely.
class CPaletteWnd : public QWidget {
    Q_OBJECT

   public:
    using Value = std::uintptr_t;
    static constexpr std::intptr_t kNoValue = -1;

    explicit CPaletteWnd(QWidget* parent = nullptr);
    ~CPaletteWnd() override;
    CPaletteWnd(const CPaletteWnd&) = delete;
    CPaletteWnd& operator=(const CPaletteWnd&) = delete;

    // Lays the grid out over `rect` (the parent's client coordinates) and
    // shows the palette there as a child of `parent`; clicks and drawing
    // requests go to `owner`. False when not one whole button fits.
    bool Create(const QRect& rect, QWidget* parent, QObject* owner, std::uint32_t identifier,
                int contentWidth, int contentHeight, bool numbered);

    // False, adding nothing, when the module has no such bitmap or the
    // button cannot be allocated.
    bool AddBitmap(const platform::ModuleResources& resources, std::uint32_t bitmapId, Value value);
    // False when the button cannot be allocated.
    bool AddOwnerDrawn(Value value);
    // Removes the first button with that value; false when there is none.
    bool Remove(Value value);
    // With `press` set, presses the first button with that value (false,
    // changing nothing, when there is none); otherwise releases the pressed
    // button.
    bool Select(bool press, Value value);
    // The value at the 1-based position, or kNoValue when there is none.
    std::intptr_t ValueAt(int position) const;
    // The 1-based position of the first button with that value, 0 when none.
    int PositionOf(Value value) const;

    // The vertical scroll bar's requests.
    void OnVScroll(ScrollCode code, std::int32_t thumb);
    // Draws the whole picture again now, the owner drawing its buttons.
    void Repaint();

    int Count() const { return count_; }
    const PaletteGrid& Grid() const { return grid_; }
    int Rows() const { return grid_.rows; }
    int Columns() const { return grid_.columns; }
    // The pressed button's value, or kNoValue when none is pressed.
    std::intptr_t PressedValue() const;
    std::uint32_t Identifier() const { return identifier_; }
    int FirstVisibleIndex() const { return firstVisibleIndex_; }
    std::int32_t ScrollPosition() const { return scrollPos_; }
    std::int32_t ScrollMax() const { return scrollMax_; }
    QScrollBar* ScrollBar() const { return scrollBar_; }
    // What the palette shows, usable width by height pixels.
    const QImage& Image() const { return canvas_; }
    // Top-left corner of the 0-based cell in view, counted row by row.
    QPoint CellOrigin(int cell) const;

   protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

   private:
    struct Button {
        platform::Bitmap bitmap;  // null for an owner-drawn button
        std::uint16_t ownsBitmap = 0;
        Value value = 0;
        Button* next = nullptr;
        Button* previous = nullptr;
    };

    bool Append(platform::Bitmap bitmap, std::uint16_t ownsBitmap, Value value);
    void FreeButton(Button* button);
    Button* Find(Value value, int* index) const;
    Button* At(int index) const;
    void SetScrollRange();
    void PaintCell(platform::DeviceContext& dc, int x, int y, const Button* button, int position);

    std::uint16_t count_ = 0;
    Button* first_ = nullptr;
    Button* last_ = nullptr;
    const Button* pressed_ = nullptr;
    Button* firstVisible_ = nullptr;
    std::uint16_t firstVisibleIndex_ = 0;
    std::int32_t scrollPos_ = 0;
    std::int32_t scrollMax_ = 1;
    std::uint32_t identifier_ = 0;
    QPointer<QObject> owner_;
    std::uint16_t numbered_ = 0;
    PaletteGrid grid_;
    QScrollBar* scrollBar_ = nullptr;  // child widget
    QImage canvas_;
};

}  // namespace editor
