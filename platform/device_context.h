#pragma once

#include <platform/draw_types.h>

#include <cstddef>
#include <span>
#include <string_view>

class QImage;

namespace platform {

class DibView;

// A drawing target with the settings a paint selects: pen, brush, drawing
// mode, background mode, text and background colours, and the current
// position. Lines leave out their last point; selecting a setting returns the
// one it replaces so the caller can put it back. ImageDc draws pixel-exactly
// into an image (windows, memory surfaces); PainterDc draws through QPainter
// onto any paint device (printers).
class DeviceContext {
   public:
    virtual ~DeviceContext() = default;
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    DrawMode SetDrawMode(DrawMode mode);
    BackgroundMode SetBackgroundMode(BackgroundMode mode);
    ColorRef SetTextColor(ColorRef color);
    ColorRef SetBackgroundColor(ColorRef color);
    const Pen& CurrentPen() const { return pen_; }
    const Brush& CurrentBrush() const { return brush_; }
    DrawMode CurrentDrawMode() const { return drawMode_; }
    BackgroundMode CurrentBackgroundMode() const { return backgroundMode_; }
    ColorRef TextColor() const { return textColor_; }
    ColorRef BackgroundColor() const { return backgroundColor_; }

    // Returns the previous position. Moving restarts the dot pattern; lines
    // joined by LineTo carry it on.
    Point MoveTo(Point to);
    Point CurrentPosition() const { return position_; }
    // A line from the current position to `to`, leaving `to` out, with the
    // current pen and drawing mode; `to` becomes the current position.
    void LineTo(Point to);

    // Outline with the pen, inside with the brush, both in the drawing mode.
    // The outline runs through left..right-1 and top..bottom-1; with the null
    // pen the filled inside ends one pixel short at the right and bottom.
    virtual void Rectangle(const Rect& r) = 0;
    // Inside (alternating rule) with the brush, closed outline with the pen.
    virtual void Polygon(std::span<const Point> corners) = 0;
    // Fills left..right-1, top..bottom-1 with the brush, ignoring the drawing
    // mode and the pen.
    virtual void FillRect(const Rect& r, const Brush& brush) = 0;
    // Ignores the drawing mode.
    virtual void SetPixel(Point at, ColorRef color) = 0;
    // Black where the target cannot be read back (printers) or outside it.
    virtual ColorRef GetPixel(Point at) const = 0;

    // Text in the text colour with its top-left corner at `at`, on the
    // background colour when the background mode is opaque; the drawing mode
    // does not apply. False when there is no font to draw with (no
    // QGuiApplication).
    virtual bool TextOut(Point at, std::string_view utf8) = 0;
    virtual Size TextExtent(std::string_view utf8) const = 0;

    // A packed device-independent bitmap with its top-left corner at `at`,
    // copied as it is. False when the bytes are not a bitmap DibView reads.
    bool DrawDib(Point at, std::span<const std::byte> packed);
    virtual void DrawDibView(Point at, const DibView& dib) = 0;

    // Combines `size` pixels of `source` from `sourceAt` into this target at
    // `at`. A monochrome source gives its 1 bits this target's background
    // colour and its 0 bits its text colour; into a monochrome target, source
    // pixels of the source's background colour give 1 and the rest 0. False
    // when the source cannot be read (a printer).
    virtual bool BitBlt(Point at, Size size, const DeviceContext& source, Point sourceAt,
                        RasterOp op) = 0;

    virtual Size Extent() const = 0;
    virtual bool IsMonochrome() const = 0;
    // The pixels behind the target when they can be read, else null.
    virtual const QImage* Image() const = 0;

   protected:
    DeviceContext() = default;
    // The line of LineTo, already with its end point known; DotPhase()
    // holds the dot pattern to carry on.
    virtual void DrawLine(Point from, Point to) = 0;
    int& DotPhase() { return dotPhase_; }

   private:
    Pen pen_{};
    Brush brush_{};
    DrawMode drawMode_ = DrawMode::kCopy;
    BackgroundMode backgroundMode_ = BackgroundMode::kOpaque;
    ColorRef textColor_ = kBlack;
    ColorRef backgroundColor_ = kWhite;
    Point position_{};
    int dotPhase_ = 0;
};

// Selects a pen for one scope and puts the previous one back.
class ScopedPen {
   public:
    ScopedPen(DeviceContext& dc, const Pen& pen) : dc_(dc), previous_(dc.SelectPen(pen)) {}
    ~ScopedPen() { dc_.SelectPen(previous_); }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

   private:
    DeviceContext& dc_;
    Pen previous_;
};

}  // namespace platform
