#pragma once

#include <platform/bitmap.h>
#include <platform/device_context.h>

#include <QImage>

namespace platform {

// Draws pixel-exactly into an image the caller owns: 32-bit colour images
// and monochrome ones (1 bit = white). Exclusive-or drawing of the same
// figure twice restores every pixel. Images of other formats are converted
// to 32-bit colour when the context is made.
class ImageDc : public DeviceContext {
   public:
    explicit ImageDc(QImage& target);  // the image outlives the context

    void Rectangle(const Rect& r) override;
    void Polygon(std::span<const Point> corners) override;
    void FillRect(const Rect& r, const Brush& brush) override;
    void SetPixel(Point at, ColorRef color) override;
    ColorRef GetPixel(Point at) const override;
    bool TextOut(Point at, std::string_view utf8) override;
    Size TextExtent(std::string_view utf8) const override;
    void DrawDibView(Point at, const DibView& dib) override;
    bool BitBlt(Point at, Size size, const DeviceContext& source, Point sourceAt,
                RasterOp op) override;
    Size Extent() const override;
    bool IsMonochrome() const override;
    const QImage* Image() const override { return target_; }

   protected:
    explicit ImageDc(QImage* target) : target_(target) {}
    void Retarget(QImage* target) { target_ = target; }
    void DrawLine(Point from, Point to) override;

   private:
    QImage* target_;  // owned by the caller, or by MemoryDc's bitmap
};

// A memory drawing surface: holds a Bitmap selected into it, at first its own
// one-pixel monochrome one, as a window's masks and button pictures need.
class MemoryDc : public ImageDc {
   public:
    MemoryDc();
    // Returns the bitmap selected before, null for the initial one. Null
    // selects the initial bitmap again. `bitmap` stays in place while held.
    Bitmap* SelectBitmap(Bitmap* bitmap);

   private:
    Bitmap initial_;
    Bitmap* selected_ = nullptr;
};

}  // namespace platform
