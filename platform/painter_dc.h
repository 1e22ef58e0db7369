#pragma once

#include <platform/device_context.h>

#include <memory>

class QPaintDevice;
class QPainter;

namespace platform {

// Draws through QPainter onto any paint device, chiefly a printer, whose
// pixels cannot be read back. Lines are drawn with cosmetic pens and keep
// their last point; exclusive-or and the AND and OR raster operations use
// QPainter's raster operations, which only raster devices honour, so on a
// printer they draw as plain copies.
class PainterDc : public DeviceContext {
   public:
    // The device outlives the context; painting on it ends with the context.
    explicit PainterDc(QPaintDevice& device);
    ~PainterDc() override;

    bool IsActive() const;  // false when the device refused to be painted on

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
    bool IsMonochrome() const override { return false; }
    const QImage* Image() const override { return nullptr; }

   protected:
    void DrawLine(Point from, Point to) override;

   private:
    void UsePen();
    void UseBrush();
    void UseMode(DrawMode mode);

    QPaintDevice& device_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace platform
