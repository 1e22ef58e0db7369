#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

namespace editor {

// Where a view's picture goes on a printed page: as large as fits the page
// rectangle (device pixels), its shape kept, centred across and at the top.
// Empty when the picture or the page is empty.
QRect PictureOnPage(const QSize& picture, const QRect& page);

// Draws the picture over PictureOnPage(picture size, page), each picture
// pixel a block of page pixels, stored without loss (the overlay's
// one-pixel lines stay solid).
void DrawPictureOnPage(QPainter& painter, const QImage& picture, const QRect& page);

}  // namespace editor
