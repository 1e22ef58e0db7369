/*
 * Works out cascade places for MDI child windows. CascadeGeometry and NewWindowGeometry each
 * choose a window size and leave the position to CascadeSlot.
 */
#include "app/window_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace editor {

int CascadeStep(const QWidget& child) {
    return std::max(child.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &child), 8);
}

QRect CascadeSlot(int index, const QSize& window, const QSize& area, int step) {
    const int room = std::min(area.width() - window.width(), area.height() - window.height());
    // Slots before the run restarts. A 666 by 400 window in a 1000 by 600 area has room min(334,
    // 200) = 200; with step 25 that is 200 / 25 + 1 = 9 slots, so index 9 is back at offset 0.
    // Without room or step the result is 1, which keeps the modulo below valid.
    const int perRun = step > 0 && room > 0 ? room / step + 1 : 1;
    const int offset = (std::max(index, 0) % perRun) * std::max(step, 0);
    return {QPoint(offset, offset), window};
}

std::vector<QRect> CascadeGeometry(int count, const QSize& area, const QSize& minimum, int step) {
    std::vector<QRect> places;
    if (count <= 0) return places;
    const int spread = (count - 1) * std::max(step, 0);
    const QSize window(std::max({area.width() - spread, area.width() * 2 / 3, minimum.width()}),
                       std::max({area.height() - spread, area.height() * 2 / 3, minimum.height()}));
    places.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) places.push_back(CascadeSlot(i, window, area, step));
    return places;
}

QRect NewWindowGeometry(int open, const QSize& area, const QSize& minimum, int step) {
    const QSize window(std::max(area.width() * 3 / 4, minimum.width()),
                       std::max(area.height() * 3 / 4, minimum.height()));
    return CascadeSlot(open, window, area, step);
}

}  // namespace editor
