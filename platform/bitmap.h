#pragma once

#include <QImage>

// An image a memory surface can hold: colour (32 bits per pixel) or
// monochrome (1 bit, 0 = black, 1 = white). It owns its pixels; while a
// MemoryDc holds it, it must stay where it is.
namespace platform {

class Bitmap {
   public:
    Bitmap() = default;  // null: no pixels
    // Colour images start black, monochrome ones all 0. Both are null when
    // the size is not positive or the memory is not there.
    static Bitmap Color(int width, int height);
    static Bitmap Monochrome(int width, int height);
    // Monochrome images stay monochrome; everything else becomes colour.
    static Bitmap FromImage(const QImage& image);

    bool IsNull() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool IsMonochrome() const { return image_.depth() == 1; }
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }

   private:
    explicit Bitmap(QImage image) : image_(std::move(image)) {}
    QImage image_;
};

}  // namespace platform
