#include "bitmap.h"

namespace platform {

Bitmap Bitmap::Color(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    image.fill(0xFF000000u);
    return Bitmap(std::move(image));
}

Bitmap Bitmap::Monochrome(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_Mono);
    if (image.isNull()) return {};
    image.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    image.fill(0);
    return Bitmap(std::move(image));
}

Bitmap Bitmap::FromImage(const QImage& image) {
    if (image.isNull()) return {};
    if (image.depth() == 1) {
        // Re-map through the colours so that 1 means white whatever the
        // image's own colour table says.
        Bitmap mono = Monochrome(image.width(), image.height());
        if (mono.IsNull()) return {};
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                mono.image_.setPixel(x, y, qGray(image.pixel(x, y)) >= 128 ? 1u : 0u);
            }
        }
        return mono;
    }
    return Bitmap(image.convertToFormat(QImage::Format_RGB32));
}

}  // namespace platform
