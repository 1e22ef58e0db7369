/*
 * Builds an icon from the picture itself plus nearest-neighbour enlargements, whose device pixel
 * ratio keeps their logical size equal to the original's.
 */
#include "app/crisp_icon.h"

#include <QPixmap>

namespace editor {

QIcon CrispIcon(const QImage& picture) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(picture));
    for (const int ratio : {2, 3}) {
        QImage scaled =
            picture.scaled(picture.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        scaled.setDevicePixelRatio(ratio);
        icon.addPixmap(QPixmap::fromImage(scaled));
    }
    return icon;
}

}  // namespace editor
