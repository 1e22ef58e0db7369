/*
 * Works out how many whole button cells fit in a palette, where each lies, which cell a point hits
 * and how far the palette can scroll. Compute builds the grid that the other members read; a
 * default grid has no columns, hits no cell and gives a scroll maximum of 1. Scroll positions
 * count rows of cells, not pixels.
 */
#include "palettes/palette_grid.h"

#include <algorithm>

namespace editor {

std::optional<PaletteGrid> PaletteGrid::Compute(int left, int top, int right, int bottom,
                                                int scrollBarWidth, int contentWidth,
                                                int contentHeight) {
    const int usableWidth = right - scrollBarWidth - left;
    const int usableHeight = bottom - top;
    if (usableWidth <= 0 || usableHeight <= 0 || contentWidth < 0 || contentHeight < 0) {
        return std::nullopt;
    }
    PaletteGrid grid;
    grid.contentWidth = static_cast<std::uint16_t>(contentWidth);
    grid.contentHeight = static_cast<std::uint16_t>(contentHeight);
    grid.cellWidth = static_cast<std::uint16_t>(contentWidth + 6);
    grid.cellHeight = static_cast<std::uint16_t>(contentHeight + 5);
    grid.usableWidth = static_cast<std::uint16_t>(usableWidth);
    grid.usableHeight = static_cast<std::uint16_t>(usableHeight);
    // For example, a rectangle 200 wide with a 16 pixel scroll bar and 32 pixel content leaves 184
    // pixels for 38 pixel cells: 4 columns, 32 pixels over and a margin of 16.
    grid.columns = static_cast<std::uint16_t>(grid.usableWidth / grid.cellWidth);
    if (grid.columns == 0) return std::nullopt;
    grid.rows = static_cast<std::uint16_t>(grid.usableHeight / grid.cellHeight);
    if (grid.rows == 0) return std::nullopt;
    grid.marginX = static_cast<std::uint16_t>((grid.usableWidth % grid.cellWidth) / 2);
    grid.marginY = static_cast<std::uint16_t>((grid.usableHeight % grid.cellHeight) / 2);
    return grid;
}

PaletteGrid::Point PaletteGrid::CellOrigin(int row, int column) const {
    return {marginX + column * cellWidth, marginY + row * cellHeight};
}

std::optional<int> PaletteGrid::CellAt(int x, int y) const {
    // The cells end at margin + columns * cell width: with an odd leftover
    // the far margin is one pixel wider than the near one, and that pixel
    // belongs to no cell (it would count as the next row's first).
    if (x < marginX || y < marginY || x >= marginX + columns * cellWidth ||
        y >= marginY + rows * cellHeight) {
        return std::nullopt;
    }
    return ((y - marginY) / cellHeight) * columns + (x - marginX) / cellWidth;
}

std::int32_t PaletteGrid::ScrollMax(int count) const {
    if (columns == 0) return 1;
    // Rounds up so that a part-filled last line counts: 10 buttons in 3 columns make 4 lines, and
    // with 2 rows in view the maximum is 2.
    const int lines = (count + columns - 1) / columns;
    return std::max(lines - rows, 1);
}

std::int32_t ScrolledPosition(ScrollCode code, std::int32_t position, std::int32_t thumb, int rows,
                              std::int32_t max) {
    std::int32_t p = position;
    switch (code) {
        case ScrollCode::kLineUp: p = position - 1; break;
        case ScrollCode::kLineDown: p = position + 1; break;
        case ScrollCode::kPageUp: p = position - rows; break;
        case ScrollCode::kPageDown: p = position + rows; break;
        case ScrollCode::kThumbTrack: p = thumb; break;
        case ScrollCode::kTop: p = 0; break;
        case ScrollCode::kBottom: p = max; break;
        case ScrollCode::kThumbPosition:
        case ScrollCode::kEndScroll: break;
    }
    // The limit applies to every request, so a page step near an end stops there, and a position
    // beyond a reduced maximum is pulled back.
    return std::clamp(p, 0, max);
}

}  // namespace editor
