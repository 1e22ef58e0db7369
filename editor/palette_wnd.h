#pragma once

#include <platform/bitmap.h>

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>

class QScrollBar;

namespace platform {
class DeviceContext;
class ModuleResources;
}  // namespace platform

namespace editor {

// A scrolling grid of equally sized picture buttons, one of them pressed:
// the tool palette (16 x 15 bitmaps) and the surface palette (80 x 64
// pictures its owner draws). Owns its buttons and their bitmaps. A click
// presses the button and then tells the owner through Clicked, queued, so
// the owner acts after the palette has finished with the click.
class CPaletteWnd : public QWidget {
    Q_OBJECT

   public:
    using Value = std::uintptr_t;
    // Draws an owner-drawn button's picture, content width by height, at (x, y).
    using DrawRequest = std::function<void(platform::DeviceContext& dc, int x, int y, Value value)>;

    explicit CPaletteWnd(QWidget* parent);

    // Lays the grid out over `rect` (the parent's coordinates) and shows the
    // palette there. False when not one whole cell fits.
    bool Create(const QRect& rect, std::uint32_t identifier, int contentWidth, int contentHeight,
                bool numbered);
    void SetDrawRequest(DrawRequest drawRequest) { drawRequest_ = std::move(drawRequest); }

    // False, adding nothing, when the module has no such bitmap.
    bool AddBitmap(const platform::ModuleResources& resources, std::uint32_t bitmapId, Value value);
    void AddOwnerDrawn(Value value);
    bool Remove(Value value);
    // With `press` set, presses the first button with that value (false when
    // there is none); otherwise releases the pressed button.
    bool Select(bool press, Value value);
    // The value at the 1-based position, or -1 when there is none.
    std::intptr_t ValueAt(int position) const;
    // The 1-based position of the first button with that value, 0 when none.
    int PositionOf(Value value) const;

    int Count() const { return static_cast<int>(buttons_.size()); }
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    // The pressed button's value, or -1 when none is pressed.
    std::intptr_t PressedValue() const;
    std::uint32_t Identifier() const { return identifier_; }
    // Where the button at the 0-based position draws its picture while it
    // is in view and not pressed, in the palette's coordinates.
    QPoint PictureOrigin(int position) const;

   signals:
    void Clicked(std::uint32_t identifier, editor::CPaletteWnd::Value value);

   protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

   private:
    struct Button {
        platform::Bitmap bitmap;  // null for an owner-drawn button
        Value value = 0;
    };
    using ButtonList = std::list<Button>;

    void UpdateScrollRange();
    void ScrollTo(int position);
    void Redraw();
    void DrawCell(platform::DeviceContext& dc, int x, int y, const Button* button, int position);
    ButtonList::iterator Find(Value value);
    ButtonList::const_iterator Find(Value value) const;

    ButtonList buttons_;
    const Button* pressed_ = nullptr;
    int firstVisible_ = 0;  // index of the button in the top-left cell
    int scrollMax_ = 1;
    std::uint32_t identifier_ = 0;
    int contentWidth_ = 0, contentHeight_ = 0;
    bool numbered_ = false;
    int rows_ = 0, columns_ = 0;
    int marginX_ = 0, marginY_ = 0;
    int cellWidth_ = 0, cellHeight_ = 0;
    int usableWidth_ = 0, usableHeight_ = 0;
    QScrollBar* scrollBar_ = nullptr;  // child widget
    QImage canvas_;                    // what paintEvent shows
    DrawRequest drawRequest_;
};

}  // namespace editor
