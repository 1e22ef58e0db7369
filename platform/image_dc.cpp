/*
 * Draws lines, figures, text, bitmaps and blits straight into the memory of a QImage. Shapes are
 * first turned into points and spans by the raster helpers, colours into raw values by Pixels, and
 * the two meet in Pixels::Apply, which clips and applies the draw mode. Images are kept in one of
 * four formats, two monochrome and two 32-bit, because the pixel code reads no others. Common
 * bitmap pairs take row-based shortcuts that report whether they handled the job; other pairs fall
 * through to per-pixel loops. MemoryDc reuses all this and only changes which image is the target.
 */
#include "image_dc.h"

#include "dib.h"
#include "raster.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Raw pixel values: 0x00RRGGBB in colour images, 0 or 1 in monochrome ones,
// so every raster operation is plain bitwise arithmetic on them.
class Pixels {
   public:
    // bits() detaches a shared image, so it is called once here and the pointer kept. The wrapper
    // is for short use: the image must outlive it and must not be reassigned or detached
    // meanwhile.
    explicit Pixels(QImage& image)
        : bits_(image.bits()),
          stride_(image.bytesPerLine()),
          width_(image.width()),
          height_(image.height()),
          format_(image.format()) {}

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    bool IsMono() const {
        return format_ == QImage::Format_Mono || format_ == QImage::Format_MonoLSB;
    }

    // Does no bounds check, so callers test Inside first or clip their loops. For x = 10 both
    // monochrome layouts read byte 1, but one takes bit 5 and the other bit 2. In colour images
    // the top byte is dropped, so alpha never enters a comparison or raster operation.
    std::uint32_t Get(int x, int y) const {
        const uchar* line = bits_ + y * stride_;
        if (format_ == QImage::Format_Mono) return (line[x >> 3] >> (7 - (x & 7))) & 1u;
        if (format_ == QImage::Format_MonoLSB) return (line[x >> 3] >> (x & 7)) & 1u;
        return reinterpret_cast<const std::uint32_t*>(line)[x] & 0x00FFFFFFu;
    }

    // Any nonzero value sets a monochrome bit. Colour pixels are written fully opaque, so an
    // exclusive-or of two values cannot leave a transparent pixel.
    void Put(int x, int y, std::uint32_t raw) {
        uchar* line = bits_ + y * stride_;
        if (IsMono()) {
            const int shift = format_ == QImage::Format_Mono ? 7 - (x & 7) : (x & 7);
            const auto mask = static_cast<uchar>(1u << shift);
            line[x >> 3] = static_cast<uchar>(raw ? (line[x >> 3] | mask) : (line[x >> 3] & ~mask));
            return;
        }
        reinterpret_cast<std::uint32_t*>(line)[x] = 0xFF000000u | (raw & 0x00FFFFFFu);
    }

    // Nearest of black and white for monochrome images.
    std::uint32_t Raw(ColorRef c) const {
        // The three channels add up to at most 765, so 383 and above counts as white: grey 127
        // sums to 381 and gives 0, grey 128 sums to 384 and gives 1.
        if (IsMono()) return RedOf(c) + GreenOf(c) + BlueOf(c) > 382 ? 1u : 0u;
        return (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
    }

    static ColorRef ToColor(std::uint32_t raw, bool mono) {
        if (mono) return raw ? kWhite : kBlack;
        return Rgb(static_cast<std::uint8_t>(raw >> 16), static_cast<std::uint8_t>(raw >> 8),
                   static_cast<std::uint8_t>(raw));
    }

    // Points off the image are dropped, so callers may pass unclipped coordinates. In exclusive-or
    // mode, applying the same value twice restores the pixel, which is why figures must not touch
    // a pixel twice in one drawing.
    void Apply(int x, int y, std::uint32_t raw, DrawMode mode) {
        if (!Inside(x, y)) return;
        Put(x, y, mode == DrawMode::kXor ? Get(x, y) ^ raw : raw);
    }

   private:
    uchar* bits_;
    qsizetype stride_;
    int width_;
    int height_;
    QImage::Format format_;
};

// Converts the caller's own image in place when its format is not one that Pixels can address.
void NormaliseFormat(QImage& image) {
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB: return;
        default: image = image.convertToFormat(QImage::Format_RGB32);
    }
}

// TextExtent and TextOut both take their font from here, so measured and drawn sizes agree. Both
// check for an application object before calling.
QFont DrawingFont() {
    QFont font = QGuiApplication::font();
    // Text in masks must be whole pixels: a half-covered pixel has no bit.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Row first, then column. The sorts and the binary searches in FillAndOutline must share this one
// order, or the lookups would miss points.
bool PointLess(const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

}  // namespace

// Keeps a pointer to the image, which must therefore outlive the device context.
ImageDc::ImageDc(QImage& target) : target_(&target) { NormaliseFormat(target); }

Size ImageDc::Extent() const {
    if (target_ == nullptr) return {};
    return {target_->width(), target_->height()};
}

bool ImageDc::IsMonochrome() const { return target_ != nullptr && target_->depth() == 1; }

void ImageDc::DrawLine(Point from, Point to) {
    const Pen& pen = CurrentPen();
    if (pen.style == PenStyle::kNull || target_ == nullptr) return;
    const raster::Stroke stroke =
        raster::StrokeLine(from, to, pen.width, pen.style == PenStyle::kDot, DotPhase());
    Pixels pixels(*target_);
    const std::uint32_t ink = pixels.Raw(pen.color);
    for (const Point& p : stroke.ink) pixels.Apply(p.x, p.y, ink, CurrentDrawMode());
    // In opaque mode the gaps of a dotted line are drawn in the background colour, with the same
    // draw mode as the ink. In transparent mode they are left untouched.
    if (CurrentBackgroundMode() == BackgroundMode::kOpaque) {
        const std::uint32_t gap = pixels.Raw(BackgroundColor());
        for (const Point& p : stroke.gaps) pixels.Apply(p.x, p.y, gap, CurrentDrawMode());
    }
}

namespace {

// Fills `spans` with the brush and draws the closed outline through
// `corners` with the pen; each pixel is touched once, so an exclusive-or
// figure is removed by drawing it again.
void FillAndOutline(QImage& image, const DeviceContext& dc, std::span<const raster::Span> spans,
                    std::span<const Point> corners) {
    Pixels pixels(image);
    const Pen& pen = dc.CurrentPen();
    const DrawMode mode = dc.CurrentDrawMode();
    std::vector<Point> ink;
    std::vector<Point> gaps;
    if (pen.style != PenStyle::kNull && !corners.empty()) {
        // Each figure starts its own dot phase at 0, where DrawLine uses DotPhase().
        int phase = 0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            // The modulo joins the last corner back to the first, so callers need not repeat it. A
            // single corner becomes a line from the point to itself.
            raster::Stroke s = raster::StrokeLine(corners[i], corners[(i + 1) % corners.size()],
                                                  pen.width, pen.style == PenStyle::kDot, phase);
            ink.insert(ink.end(), s.ink.begin(), s.ink.end());
            gaps.insert(gaps.end(), s.gaps.begin(), s.gaps.end());
        }
        // Neighbouring edges share their corner and thick edges can overlap. Without removing the
        // repeats, exclusive-or would cancel those pixels.
        std::sort(ink.begin(), ink.end(), PointLess);
        ink.erase(std::unique(ink.begin(), ink.end()), ink.end());
        // Dropped before the fill, so that onOutline no longer claims these pixels and the brush
        // paints through the gaps of a transparent dotted outline.
        if (dc.CurrentBackgroundMode() == BackgroundMode::kTransparent) gaps.clear();
        std::sort(gaps.begin(), gaps.end(), PointLess);
        gaps.erase(std::unique(gaps.begin(), gaps.end()), gaps.end());
    }
    const auto onOutline = [&](const Point& p) {
        return std::binary_search(ink.begin(), ink.end(), p, PointLess) ||
               std::binary_search(gaps.begin(), gaps.end(), p, PointLess);
    };
    const Brush& brush = dc.CurrentBrush();
    // The fill skips the outline instead of being painted over by it, since in exclusive-or mode a
    // second write would mix the two colours. With a null pen both lists are empty and the spans
    // are filled whole.
    if (brush.style != BrushStyle::kNull) {
        const std::uint32_t fill = pixels.Raw(brush.color);
        for (const raster::Span& s : spans) {
            for (int x = s.left; x < s.right; ++x) {
                if (!onOutline({x, s.y})) pixels.Apply(x, s.y, fill, mode);
            }
        }
    }
    const std::uint32_t inkRaw = pixels.Raw(pen.color);
    for (const Point& p : ink) pixels.Apply(p.x, p.y, inkRaw, mode);
    const std::uint32_t gapRaw = pixels.Raw(dc.BackgroundColor());
    for (const Point& p : gaps) {
        // A pixel can be a gap of one edge and ink of another, as where two edges meet. Ink wins,
        // and the pixel is still written only once.
        if (!std::binary_search(ink.begin(), ink.end(), p, PointLess)) {
            pixels.Apply(p.x, p.y, gapRaw, mode);
        }
    }
}

// One half-open span per row: (0, 0, 3, 2) gives columns 0 to 2 on rows 0 and 1. An empty or
// inverted range gives no spans.
std::vector<raster::Span> RectSpans(int left, int top, int right, int bottom) {
    std::vector<raster::Span> spans;
    if (right <= left) return spans;
    for (int y = top; y < bottom; ++y) spans.push_back({y, left, right});
    return spans;
}

// The part [first, last) of a run of `length` placed at `offset` in a
// range [0, limit), in the run's own coordinates. 64-bit: offsets near the
// int limits do not overflow.
struct Run {
    int first;
    int last;
};
Run ClipRun(int offset, int length, int limit) {
    // A run of 10 placed at -3 in a range of 5 keeps [3, 8), which lands on 0 to 4. Placed at 7 it
    // gives a `last` of -2, raised to `first` below so that the result is empty and not inverted.
    const std::int64_t first = std::max<std::int64_t>(0, -std::int64_t{offset});
    const std::int64_t last =
        std::min<std::int64_t>(length, std::int64_t{limit} - std::int64_t{offset});
    return {static_cast<int>(first), static_cast<int>(std::max(first, last))};
}

// Runs that do not meet come out inverted, {0, 4} and {6, 9} giving {6, 4}, so callers test first
// >= last and not equality.
Run Intersect(Run a, Run b) { return {std::max(a.first, b.first), std::min(a.last, b.last)}; }

bool IsColour(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
}

// The engine's pictures are 24-bit images and window images 32-bit; those
// convert a row at a time, the same pixels as the generic copy. False when
// the pair is another one.
bool CopyDib24(QImage& image, Point at, const DibView& dib) {
    if (dib.BitsPerPixel() != 24 || !IsColour(image)) return false;
    const Run columns = ClipRun(at.x, dib.Width(), image.width());
    const Run rows = ClipRun(at.y, dib.Height(), image.height());
    // Nothing visible still counts as handled. Returning false would send the caller through the
    // slow loop for no pixels.
    if (columns.first >= columns.last || rows.first >= rows.last) return true;
    // Fetched after the early return, because bits() would detach a shared image even when nothing
    // is drawn.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = rows.first; y < rows.last; ++y) {
        // Row takes care of bottom-up storage. With at.x = -3, columns.first is 3: reading starts
        // 9 bytes into the row and writing at column 0.
        const auto* in = reinterpret_cast<const std::uint8_t*>(dib.Row(y).data()) +
                         3 * static_cast<std::size_t>(columns.first);
        auto* out =
            reinterpret_cast<std::uint32_t*>(bits + (at.y + y) * stride) + (at.x + columns.first);
        for (int x = columns.first; x < columns.last; ++x, in += 3) {
            // DIB bytes are blue, green, red.
            *out++ =
                0xFF000000u | (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) | in[0];
        }
    }
    return true;
}

// A monochrome mask laid on a colour image, as the overlay does twice per
// mask and frame: a row at a time, the same pixels as the generic blit
// (1 bits become the background colour, 0 bits the text colour). False
// for other pairs, and when the two images share their pixels.
bool BlitMonoOntoColour(QImage& to, Point at, Size size, const QImage& from, Point sourceAt,
                        RasterOp op, ColorRef background, ColorRef text) {
    const bool msbFirst = from.format() == QImage::Format_Mono;
    if ((!msbFirst && from.format() != QImage::Format_MonoLSB) || !IsColour(to)) return false;
    // constBits() compares the addresses without detaching either image. On a match the caller
    // goes on to the general path, which works from its own copy.
    if (from.constBits() == to.constBits()) return false;
    // Both runs are counted from the start of the blit, so they can be intersected directly. With
    // a width of 10, a target 8 wide at 2 gives {0, 6} and a source 20 wide at -1 gives {1, 10};
    // the result {1, 6} writes from column 3 and reads from column 0.
    const Run columns = Intersect(ClipRun(at.x, size.width, to.width()),
                                  ClipRun(sourceAt.x, size.width, from.width()));
    const Run rows = Intersect(ClipRun(at.y, size.height, to.height()),
                               ClipRun(sourceAt.y, size.height, from.height()));
    if (columns.first >= columns.last || rows.first >= rows.last) return true;
    const auto raw = [](ColorRef c) {
        return (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) | BlueOf(c);
    };
    // Indexed by the mask bit: 0 picks the text colour, 1 the background colour. With white
    // background and black text, kAnd keeps the destination under 1 bits and blackens it under 0
    // bits.
    const std::uint32_t values[2] = {raw(text), raw(background)};
    uchar* const bits = to.bits();
    const qsizetype stride = to.bytesPerLine();
    for (int y = rows.first; y < rows.last; ++y) {
        const uchar* in = from.constScanLine(sourceAt.y + y);
        auto* out =
            reinterpret_cast<std::uint32_t*>(bits + (at.y + y) * stride) + (at.x + columns.first);
        for (int x = columns.first; x < columns.last; ++x, ++out) {
            const int sx = sourceAt.x + x;
            const int bit =
                msbFirst ? (in[sx >> 3] >> (7 - (sx & 7))) & 1 : (in[sx >> 3] >> (sx & 7)) & 1;
            const std::uint32_t s = values[bit];
            // Alpha is taken off before the operation and put back as opaque afterwards, matching
            // what Get and Put do in the general path.
            const std::uint32_t d = *out & 0x00FFFFFFu;
            std::uint32_t result = s;
            switch (op) {
                case RasterOp::kCopy: break;
                case RasterOp::kAnd: result = d & s; break;
                case RasterOp::kOr: result = d | s; break;
                case RasterOp::kXor: result = d ^ s; break;
            }
            *out = 0xFF000000u | result;
        }
    }
    return true;
}

}  // namespace

void ImageDc::Rectangle(const Rect& r) {
    if (target_ == nullptr || r.IsEmpty()) return;
    // Without a pen the last column and row are left out: (0, 0, 4, 4) fills 3 x 3 pixels, while
    // with a pen the figure covers 4 x 4.
    if (CurrentPen().style == PenStyle::kNull) {
        FillAndOutline(*target_, *this, RectSpans(r.left, r.top, r.right - 1, r.bottom - 1), {});
        return;
    }
    // StrokeLine is given the corners as pixels that belong to the figure, hence the - 1 on the
    // exclusive edges. In a rectangle one pixel wide the edges run over each other, and
    // FillAndOutline removes the repeats.
    const Point corners[] = {
        {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    FillAndOutline(*target_, *this, RectSpans(r.left, r.top, r.right, r.bottom), corners);
}

void ImageDc::Polygon(std::span<const Point> corners) {
    if (target_ == nullptr || corners.empty()) return;
    FillAndOutline(*target_, *this, raster::PolygonSpans(corners), corners);
}

// Uses the brush passed in and ignores the selected pen, brush and draw mode. The loop bounds are
// clipped to the image, which is what allows Put without an Inside test; an empty rectangle runs
// no iteration.
void ImageDc::FillRect(const Rect& r, const Brush& brush) {
    if (target_ == nullptr || brush.style == BrushStyle::kNull) return;
    Pixels pixels(*target_);
    const std::uint32_t raw = pixels.Raw(brush.color);
    const Size extent = Extent();
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, extent.height); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, extent.width); ++x) {
            pixels.Put(x, y, raw);
        }
    }
}

void ImageDc::SetPixel(Point at, ColorRef color) {
    if (target_ == nullptr) return;
    Pixels pixels(*target_);
    // Writes in copy mode even when the selected draw mode is exclusive-or.
    pixels.Apply(at.x, at.y, pixels.Raw(color), DrawMode::kCopy);
}

ColorRef ImageDc::GetPixel(Point at) const {
    if (target_ == nullptr) return kBlack;
    // Reads go through constBits(): a shared image is not detached for them.
    const QImage& image = *target_;
    // Outside the image the answer is black, which a caller cannot tell from a black pixel.
    if (at.x < 0 || at.y < 0 || at.x >= image.width() || at.y >= image.height()) return kBlack;
    if (image.depth() == 1) return image.pixelIndex(at.x, at.y) ? kWhite : kBlack;
    const QRgb rgb = reinterpret_cast<const QRgb*>(image.constScanLine(at.y))[at.x];
    return Rgb(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
               static_cast<std::uint8_t>(qBlue(rgb)));
}

// Needs the application object for its font but no target, so text can be measured before an image
// is set. Without the application the size is zero.
Size ImageDc::TextExtent(std::string_view utf8) const {
    if (QGuiApplication::instance() == nullptr) return {};
    const QFontMetrics metrics(DrawingFont());
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

bool ImageDc::TextOut(Point at, std::string_view utf8) {
    if (QGuiApplication::instance() == nullptr || target_ == nullptr) return false;
    const QFont font = DrawingFont();
    const QFontMetrics metrics(font);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    // Empty text counts as drawn: false is kept for a missing application or target.
    if (width <= 0 || height <= 0) return true;
    // Glyphs go to a scratch image first, so they land in monochrome targets
    // too, which QPainter cannot draw on.
    QImage glyphs(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing it to transparent lets alpha alone tell glyph
    // from background below.
    glyphs.fill(0);
    {
        // The inner scope ends the painter before the scratch pixels are read.
        QPainter painter(&glyphs);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText places the baseline, so the ascent is added to make `at` the top left corner of
        // the text cell.
        painter.drawText(0, metrics.ascent(), text);
    }
    Pixels pixels(*target_);
    const std::uint32_t ink = pixels.Raw(TextColor());
    const std::uint32_t back = pixels.Raw(BackgroundColor());
    const bool opaque = CurrentBackgroundMode() == BackgroundMode::kOpaque;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(glyphs.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Alpha decides between ink and background, so each pixel is written whole. Both go
            // out in copy mode, and in transparent mode the pixels around the glyphs stay as they
            // were.
            if (qAlpha(row[x]) >= 128) {
                pixels.Apply(at.x + x, at.y + y, ink, DrawMode::kCopy);
            } else if (opaque) {
                pixels.Apply(at.x + x, at.y + y, back, DrawMode::kCopy);
            }
        }
    }
    return true;
}

void ImageDc::DrawDibView(Point at, const DibView& dib) {
    if (target_ == nullptr) return;
    // Takes 24-bit pictures on colour targets. Palette and 32-bit images, and monochrome targets,
    // go through the loop below, where Raw picks black or white if needed.
    if (CopyDib24(*target_, at, dib)) return;
    Pixels pixels(*target_);
    for (int y = 0; y < dib.Height(); ++y) {
        for (int x = 0; x < dib.Width(); ++x) {
            pixels.Apply(at.x + x, at.y + y, pixels.Raw(dib.Pixel(x, y)), DrawMode::kCopy);
        }
    }
}

bool ImageDc::BitBlt(Point at, Size size, const DeviceContext& source, Point sourceAt,
                     RasterOp op) {
    const QImage* sourceImage = source.Image();
    if (sourceImage == nullptr || target_ == nullptr) return false;
    // The shortcut uses this context's colours, not the source's: background for 1 bits and text
    // for 0 bits, as in the general path.
    if (BlitMonoOntoColour(*target_, at, size, *sourceImage, sourceAt, op, BackgroundColor(),
                           TextColor())) {
        return true;
    }
    // Taken by value: the source may be this very image.
    QImage from = *sourceImage;
    const bool fromMono = from.depth() == 1;
    // Calling bits() on the shared copy gives it pixels of its own. This must come before any
    // write, so that an overlapping blit within one image reads the old pixels.
    Pixels read(from);
    Pixels pixels(*target_);
    const bool toMono = pixels.IsMono();
    const std::uint32_t oneBits = pixels.Raw(BackgroundColor());
    const std::uint32_t zeroBits = pixels.Raw(TextColor());
    // Going from colour to monochrome, a source pixel equal to the source's background colour
    // becomes 1 and any other becomes 0. The match is exact, so a shade one step away gives 0.
    const std::uint32_t sourceBackground = read.Raw(source.BackgroundColor());
    // A negative width is treated as zero; the loops then do nothing and the blit still reports
    // success.
    std::vector<std::uint32_t> values(static_cast<std::size_t>(std::max(size.width, 0)));
    for (int y = 0; y < size.height; ++y) {
        const int sy = sourceAt.y + y;
        for (int x = 0; x < size.width; ++x) {
            const int sx = sourceAt.x + x;
            std::uint32_t s = read.Inside(sx, sy) ? read.Get(sx, sy) : 0;
            // Only mixed pairs are translated. Between two monochrome or two colour images the raw
            // values pass through unchanged.
            if (fromMono && !toMono) {
                s = s ? oneBits : zeroBits;
            } else if (!fromMono && toMono) {
                s = s == sourceBackground ? 1u : 0u;
            }
            values[static_cast<std::size_t>(x)] = s;
        }
        for (int x = 0; x < size.width; ++x) {
            const int dx = at.x + x;
            const int dy = at.y + y;
            // The source is tested again because pixels outside it were stored as 0. Without this,
            // kCopy and kAnd would clear the destination there instead of leaving it alone.
            if (!pixels.Inside(dx, dy) || !read.Inside(sourceAt.x + x, sy)) continue;
            const std::uint32_t s = values[static_cast<std::size_t>(x)];
            const std::uint32_t d = pixels.Get(dx, dy);
            switch (op) {
                case RasterOp::kCopy: pixels.Put(dx, dy, s); break;
                case RasterOp::kAnd: pixels.Put(dx, dy, d & s); break;
                case RasterOp::kOr: pixels.Put(dx, dy, d | s); break;
                case RasterOp::kXor: pixels.Put(dx, dy, d ^ s); break;
            }
        }
    }
    return true;
}

// The base is built before initial_ exists, so it starts with no target and is pointed at the 1 x
// 1 bitmap in the body.
MemoryDc::MemoryDc() : ImageDc(nullptr), initial_(Bitmap::Monochrome(1, 1)) {
    Retarget(&initial_.Image());
}

// Returns the earlier selection, with null standing for the initial bitmap, so passing the result
// back restores it. Only the pointer is kept: the bitmap must live as long as it stays selected.
Bitmap* MemoryDc::SelectBitmap(Bitmap* bitmap) {
    Bitmap* const previous = selected_;
    selected_ = bitmap;
    QImage* const image = bitmap != nullptr ? &bitmap->Image() : &initial_.Image();
    // Converts inside the caller's bitmap, since Pixels cannot read other formats. The QImage
    // object stays at the same address, so the pointer given to Retarget is still good.
    if (image->format() != QImage::Format_Mono && image->format() != QImage::Format_MonoLSB &&
        image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32) {
        *image = image->convertToFormat(QImage::Format_RGB32);
    }
    Retarget(image);
    return previous;
}

}  // namespace platform
