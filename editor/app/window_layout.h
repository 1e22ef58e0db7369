#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace editor {

// The cascade's step for child frames like `child`: its title bar's height,
// so each window's title stays visible under the next.
int CascadeStep(const QWidget& child);

// Child frame places inside an MDI area of the given size, area coordinates.
// Each window is offset by `step` down and right from the one before; a
// run that would leave the area starts again at the top-left, so every
// window lies wholly inside an area large enough to hold it.

// Slot `index` of a cascade of windows of `window` size.
QRect CascadeSlot(int index, const QSize& window, const QSize& area, int step);

// Window > Cascade of `count` windows: all one size, as large as leaves room
// for the offsets but at least two thirds of the area (and `minimum`).
std::vector<QRect> CascadeGeometry(int count, const QSize& area, const QSize& minimum, int step);

// A new window beside `open` others: three quarters of the area (at least
// `minimum`), in the next cascade slot.
QRect NewWindowGeometry(int open, const QSize& area, const QSize& minimum, int step);

}  // namespace editor
