/*
 * Carries out the DeviceContext drawing calls with a QPainter that is opened on the device in the
 * constructor and closed in the destructor. The base class holds the selected pen, brush, colours
 * and modes; the drawing methods copy what they need into the painter just before they draw,
 * because the painter's own state still holds whatever the previous call set. When the painter
 * could not be opened, drawing calls do nothing and those with a result report failure.
 */
#include "painter_dc.h"

#include "dib.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <vector>

namespace platform {

namespace {

QColor ToQColor(ColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

PainterDc::PainterDc(QPaintDevice& device)
    : device_(device), painter_(std::make_unique<QPainter>()) {
    // begin can fail, for example on a printer that cannot be opened; the painter then stays
    // inactive, which the other methods test through IsActive.
    painter_->begin(&device_);
}

PainterDc::~PainterDc() {
    // Ends painting while the device still exists, which is when a printer completes its output.
    if (painter_->isActive()) painter_->end();
}

bool PainterDc::IsActive() const { return painter_->isActive(); }

Size PainterDc::Extent() const { return {device_.width(), device_.height()}; }

// Has to run before each drawing step, since BitBlt sets composition modes of its own and leaves
// them in place.
void PainterDc::UseMode(DrawMode mode) {
    painter_->setCompositionMode(mode == DrawMode::kXor ? QPainter::RasterOp_SourceXorDestination
                                                        : QPainter::CompositionMode_SourceOver);
}

void PainterDc::UsePen() {
    const Pen& pen = CurrentPen();
    if (pen.style == PenStyle::kNull) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen qpen(ToQColor(pen.color));
    // Width 0 is Qt's cosmetic pen: one device pixel wide under any transformation.
    qpen.setWidth(pen.width <= 1 ? 0 : pen.width);
    qpen.setStyle(pen.style == PenStyle::kDot ? Qt::DotLine : Qt::SolidLine);
    painter_->setPen(qpen);
    // Decides what shows in the gaps of a dotted line: the background colour when opaque, what was
    // there before when transparent.
    painter_->setBackgroundMode(
        CurrentBackgroundMode() == BackgroundMode::kOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_->setBackground(ToQColor(BackgroundColor()));
}

void PainterDc::UseBrush() {
    const Brush& brush = CurrentBrush();
    painter_->setBrush(brush.style == BrushStyle::kNull ? QBrush(Qt::NoBrush)
                                                        : QBrush(ToQColor(brush.color)));
}

void PainterDc::DrawLine(Point from, Point to) {
    if (!IsActive() || CurrentPen().style == PenStyle::kNull) return;
    UsePen();
    UseMode(CurrentDrawMode());
    painter_->drawLine(from.x, from.y, to.x, to.y);
}

void PainterDc::Rectangle(const Rect& r) {
    if (!IsActive() || r.IsEmpty()) return;
    UsePen();
    UseBrush();
    UseMode(CurrentDrawMode());
    // With a thin pen Qt draws the outline one pixel beyond the given width and height, hence the
    // -1. The rectangle {5, 10, 15, 20} becomes drawRect(5, 10, 9, 9), whose outline ends at
    // column 14 and row 19, so right and bottom stay outside.
    painter_->drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

void PainterDc::Polygon(std::span<const Point> corners) {
    if (!IsActive() || corners.empty()) return;
    QPolygon polygon;
    for (const Point& c : corners) polygon << QPoint(c.x, c.y);
    UsePen();
    UseBrush();
    UseMode(CurrentDrawMode());
    // With the odd-even rule, parts that a self-crossing outline encloses twice stay unfilled. Qt
    // joins the last corner to the first.
    painter_->drawPolygon(polygon, Qt::OddEvenFill);
}

void PainterDc::FillRect(const Rect& r, const Brush& brush) {
    if (!IsActive() || brush.style == BrushStyle::kNull || r.IsEmpty()) return;
    UseMode(DrawMode::kCopy);
    // fillRect draws no outline, so the full width and height are passed, unlike in Rectangle. The
    // brush is the argument, and the selected pen, brush and draw mode play no part.
    painter_->fillRect(r.left, r.top, r.Width(), r.Height(), ToQColor(brush.color));
}

void PainterDc::SetPixel(Point at, ColorRef color) {
    if (!IsActive()) return;
    UseMode(DrawMode::kCopy);
    painter_->fillRect(at.x, at.y, 1, 1, ToQColor(color));
}

// The device's pixels cannot be read back, so the answer is black whatever was drawn.
ColorRef PainterDc::GetPixel(Point) const { return kBlack; }

Size PainterDc::TextExtent(std::string_view utf8) const {
    // Qt's fonts need a running QGuiApplication; without one the extent is empty and TextOut draws
    // nothing.
    if (QGuiApplication::instance() == nullptr || !IsActive()) return {};
    // Measured for this device, so that the sizes match its resolution rather than the screen's.
    const QFontMetrics metrics(painter_->font(), &device_);
    return {metrics.horizontalAdvance(ToQString(utf8)), metrics.height()};
}

bool PainterDc::TextOut(Point at, std::string_view utf8) {
    if (QGuiApplication::instance() == nullptr || !IsActive()) return false;
    const QString text = ToQString(utf8);
    const QFontMetrics metrics(painter_->font(), &device_);
    UseMode(DrawMode::kCopy);
    if (CurrentBackgroundMode() == BackgroundMode::kOpaque) {
        painter_->fillRect(at.x, at.y, metrics.horizontalAdvance(text), metrics.height(),
                           ToQColor(BackgroundColor()));
    }
    painter_->setPen(ToQColor(TextColor()));
    // drawText places the baseline, whereas `at` is the top left corner of the text, so the ascent
    // is added.
    painter_->drawText(at.x, at.y + metrics.ascent(), text);
    return true;
}

void PainterDc::DrawDibView(Point at, const DibView& dib) {
    if (!IsActive()) return;
    QImage image(dib.Width(), dib.Height(), QImage::Format_RGB32);
    // A size of zero, or one too large to allocate, gives a null image, and nothing is drawn.
    if (image.isNull()) return;
    for (int y = 0; y < dib.Height(); ++y) {
        for (int x = 0; x < dib.Width(); ++x) {
            const ColorRef c = dib.Pixel(x, y);
            image.setPixel(x, y, qRgb(RedOf(c), GreenOf(c), BlueOf(c)));
        }
    }
    UseMode(DrawMode::kCopy);
    painter_->drawImage(at.x, at.y, image);
}

bool PainterDc::BitBlt(Point at, Size size, const DeviceContext& source, Point sourceAt,
                       RasterOp op) {
    // Only a source that exposes its pixels as an image can be copied; another PainterDc returns
    // null here.
    const QImage* from = source.Image();
    if (from == nullptr || !IsActive()) return false;
    // A separate copy, so the new colour table below leaves the source alone. Any part beyond the
    // source's edges is filled with 0, which in a 1-bit image then counts as text colour.
    QImage part = from->copy(sourceAt.x, sourceAt.y, size.width, size.height);
    if (part.depth() == 1) {
        // 1 bits take this context's background colour, 0 bits its text colour.
        part.setColorTable({ToQColor(TextColor()).rgb(), ToQColor(BackgroundColor()).rgb()});
    }
    part = part.convertToFormat(QImage::Format_RGB32);
    // With kAnd, white source pixels leave the target as it is and black ones turn it black; with
    // kOr, black leaves it and white turns it white.
    switch (op) {
        case RasterOp::kCopy: painter_->setCompositionMode(QPainter::CompositionMode_Source); break;
        case RasterOp::kAnd:
            painter_->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            break;
        case RasterOp::kOr:
            painter_->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
            break;
        case RasterOp::kXor:
            painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
    }
    painter_->drawImage(at.x, at.y, part);
    return true;
}

}  // namespace platform
