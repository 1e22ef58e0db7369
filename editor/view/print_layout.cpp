#include "view/print_layout.h"

#include <QPainter>

namespace editor {

QRect PictureOnPage(const QSize& picture, const QRect& page) {
    if (picture.isEmpty() || page.isEmpty()) return {};
    const QSize fitted = picture.scaled(page.size(), Qt::KeepAspectRatio);
    return {page.left() + (page.width() - fitted.width()) / 2, page.top(), fitted.width(),
            fitted.height()};
}

void DrawPictureOnPage(QPainter& painter, const QImage& picture, const QRect& page) {
    const QRect target = PictureOnPage(picture.size(), page);
    if (target.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A PDF page would otherwise store the picture as JPEG, which smears the
    // one-pixel lines.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(target, picture);
    painter.restore();
}

}  // namespace editor
