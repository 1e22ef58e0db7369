#pragma once

#include <cstdint>
#include <optional>

namespace editor {

// The scroll bar requests a palette answers, in the platform's order.
enum class ScrollCode : int {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
    kEndScroll = 8,
};

// The layout of a palette's buttons: whole cells of content + 6 by
// content + 5 pixels, centred in the room beside the vertical scroll bar.
// Sizes are 16-bit as the window keeps them; all coordinates are in the
// palette's client area.
struct PaletteGrid {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::uint16_t contentWidth = 0, contentHeight = 0;
    std::uint16_t cellWidth = 0, cellHeight = 0;
    std::uint16_t marginX = 0, marginY = 0;
    std::uint16_t usableWidth = 0, usableHeight = 0;

    // The grid over a rectangle (left, top, right, bottom exclusive) with a
    // scroll bar of the given width at its right; nothing when not one whole
    // cell fits. A rectangle narrower than the scroll bar holds no cell
    // rather than wrapping round to a huge width.
    static std::optional<PaletteGrid> Compute(int left, int top, int right, int bottom,
                                              int scrollBarWidth, int contentWidth,
                                              int contentHeight);

    struct Point {
        int x, y;
    };
    // Top-left corner of the cell in row r, column c.
    Point CellOrigin(int row, int column) const;
    // The 0-based cell under (x, y), counted row by row from the top-left
    // cell, or nothing when the point is in a margin.
    std::optional<int> CellAt(int x, int y) const;
    // Lines to scroll before the last row of `count` buttons is in view, at
    // least 1 so the scroll bar always has a range.
    std::int32_t ScrollMax(int count) const;
};

// The scroll position after a request: one line or one page of rows, the
// thumb's position while it is dragged, the top or the bottom; limited to
// 0 .. max. Other requests leave the position.
std::int32_t ScrolledPosition(ScrollCode code, std::int32_t position, std::int32_t thumb, int rows,
                              std::int32_t max);

}  // namespace editor
