#include <platform/dib.h>
#include <platform/image_dc.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr int kSide = 40;

// A picture in which every pixel differs from its neighbours, so a drawing
// fault cannot hide behind a plain background.
QImage Pattern() {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) image.setPixel(x, y, qRgb(x * 6, y * 6, (x ^ y) * 5));
    }
    return image;
}

ColorRef At(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return Rgb(static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
               static_cast<std::uint8_t>(qBlue(p)));
}

int CountDifferent(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return n;
}

TEST(ImageDc, ExclusiveOrDrawnTwiceRestoresEveryPixel) {
    struct Case {
        const char* name;
        Pen pen;
        BackgroundMode background;
        std::function<void(DeviceContext&)> draw;
    };
    const auto lines = [](DeviceContext& dc) {
        dc.MoveTo({2, 3});
        dc.LineTo({35, 17});
        dc.LineTo({8, 38});
        dc.LineTo({2, 3});
        dc.MoveTo({-5, 20});
        dc.LineTo({50, 21});  // clipped at both sides
    };
    const auto rectangle = [](DeviceContext& dc) { dc.Rectangle({5, 6, 30, 20}); };
    const auto polygon = [](DeviceContext& dc) {
        const Point corners[] = {{20, 2}, {37, 30}, {3, 33}};
        dc.Polygon(corners);
    };
    const Case cases[] = {
        {"solid lines", SolidPen(Rgb(200, 0, 200)), BackgroundMode::kOpaque, lines},
        {"dotted lines, transparent", DottedPen(kWhite), BackgroundMode::kTransparent, lines},
        {"dotted lines, opaque", DottedPen(kWhite), BackgroundMode::kOpaque, lines},
        {"wide lines", SolidPen(Rgb(255, 0, 0), 4), BackgroundMode::kOpaque, lines},
        {"wide dotted lines", DottedPen(Rgb(0, 255, 0), 3), BackgroundMode::kOpaque, lines},
        {"rectangle", SolidPen(Rgb(200, 200, 0)), BackgroundMode::kOpaque, rectangle},
        {"wide rectangle", SolidPen(Rgb(200, 200, 0), 3), BackgroundMode::kOpaque, rectangle},
        {"filled polygon", SolidPen(kWhite, 2), BackgroundMode::kOpaque, polygon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage original = Pattern();
        QImage image = original;
        ImageDc dc(image);
        dc.SelectPen(c.pen);
        dc.SelectBrush(SolidBrush(Rgb(17, 34, 51)));
        dc.SetBackgroundMode(c.background);
        dc.SetBackgroundColor(Rgb(90, 0, 9));
        dc.SetDrawMode(DrawMode::kXor);
        c.draw(dc);
        EXPECT_GT(CountDifferent(image, original), 0);
        c.draw(dc);
        EXPECT_EQ(CountDifferent(image, original), 0);
    }
}

// On black, exclusive-or shows the same as copying only if no pixel of a
// figure is drawn twice (a second hit would turn it black again).
TEST(ImageDc, ExclusiveOrFiguresTouchEachPixelOnce) {
    struct Case {
        const char* name;
        Pen pen;
        std::function<void(DeviceContext&)> draw;
    };
    const Case cases[] = {
        {"closed outline of lines", SolidPen(kWhite),
         [](DeviceContext& dc) {
             dc.MoveTo({3, 3});
             dc.LineTo({30, 3});
             dc.LineTo({30, 30});
             dc.LineTo({3, 30});
             dc.LineTo({3, 3});
         }},
        {"wide rectangle", SolidPen(kWhite, 3),
         [](DeviceContext& dc) {
             dc.Rectangle({5, 6, 30, 20});
         }},
        {"wide dotted rectangle", DottedPen(kWhite, 2),
         [](DeviceContext& dc) {
             dc.Rectangle({5, 6, 30, 20});
         }},
        {"polygon", SolidPen(kWhite, 2),
         [](DeviceContext& dc) {
             const Point corners[] = {{20, 2}, {37, 30}, {3, 33}};
             dc.Polygon(corners);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage copied(kSide, kSide, QImage::Format_RGB32);
        copied.fill(Qt::black);
        QImage xored = copied;
        for (QImage* image : {&copied, &xored}) {
            ImageDc dc(*image);
            dc.SelectPen(c.pen);
            dc.SelectBrush(SolidBrush(Rgb(0, 0, 200)));
            dc.SetBackgroundColor(Rgb(0, 120, 0));
            dc.SetDrawMode(image == &xored ? DrawMode::kXor : DrawMode::kCopy);
            c.draw(dc);
        }
        EXPECT_EQ(CountDifferent(copied, xored), 0);
    }
}

TEST(ImageDc, ExclusiveOrInvertsTheColourBits) {
    QImage image = Pattern();
    const ColorRef before = At(image, 10, 5);
    ImageDc dc(image);
    dc.SelectPen(SolidPen(Rgb(200, 0, 200)));
    dc.SetDrawMode(DrawMode::kXor);
    dc.MoveTo({10, 5});
    dc.LineTo({11, 5});
    EXPECT_EQ(At(image, 10, 5), before ^ Rgb(200, 0, 200));
}

TEST(ImageDc, LineToLeavesOutTheLastPointAndMovesThere) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    ImageDc dc(image);
    dc.SelectPen(SolidPen(kBlack));
    EXPECT_EQ(dc.MoveTo({1, 1}), (Point{0, 0}));
    dc.LineTo({5, 1});
    EXPECT_EQ(dc.CurrentPosition(), (Point{5, 1}));
    for (int x = 1; x < 5; ++x) EXPECT_EQ(At(image, x, 1), kBlack) << x;
    EXPECT_EQ(At(image, 5, 1), kWhite);
    EXPECT_EQ(At(image, 0, 1), kWhite);
}

TEST(ImageDc, SelectingHandsBackWhatItReplaces) {
    QImage image(4, 4, QImage::Format_RGB32);
    ImageDc dc(image);
    // The toolkit's defaults: black pen, white brush, copy, opaque, black on white.
    EXPECT_EQ(dc.SelectPen(DottedPen(kWhite, 2)), SolidPen(kBlack));
    EXPECT_EQ(dc.SelectPen(SolidPen(kBlack)), DottedPen(kWhite, 2));
    EXPECT_EQ(dc.SelectBrush(kNullBrush), SolidBrush(kWhite));
    EXPECT_EQ(dc.SelectBrush(SolidBrush(kBlack)), kNullBrush);
    EXPECT_EQ(dc.SetDrawMode(DrawMode::kXor), DrawMode::kCopy);
    EXPECT_EQ(dc.SetDrawMode(DrawMode::kCopy), DrawMode::kXor);
    EXPECT_EQ(dc.SetBackgroundMode(BackgroundMode::kTransparent), BackgroundMode::kOpaque);
    EXPECT_EQ(dc.SetTextColor(Rgb(1, 2, 3)), kBlack);
    EXPECT_EQ(dc.SetBackgroundColor(Rgb(4, 5, 6)), kWhite);
    {
        ScopedPen scoped(dc, SolidPen(Rgb(9, 9, 9)));
        EXPECT_EQ(dc.CurrentPen(), SolidPen(Rgb(9, 9, 9)));
    }
    EXPECT_EQ(dc.CurrentPen(), SolidPen(kBlack));
}

TEST(ImageDc, DottedGapsTakeTheBackgroundOnlyWhenOpaque) {
    for (const BackgroundMode mode : {BackgroundMode::kOpaque, BackgroundMode::kTransparent}) {
        SCOPED_TRACE(mode == BackgroundMode::kOpaque ? "opaque" : "transparent");
        QImage image(8, 3, QImage::Format_RGB32);
        image.fill(Qt::black);
        ImageDc dc(image);
        dc.SelectPen(DottedPen(kWhite));
        dc.SetBackgroundMode(mode);
        dc.SetBackgroundColor(Rgb(0, 0, 255));
        dc.MoveTo({0, 1});
        dc.LineTo({6, 1});
        const ColorRef gap = mode == BackgroundMode::kOpaque ? Rgb(0, 0, 255) : kBlack;
        for (int x = 0; x < 6; ++x) EXPECT_EQ(At(image, x, 1), x % 2 == 0 ? kWhite : gap) << x;
        EXPECT_EQ(At(image, 6, 1), kBlack);
    }
}

TEST(ImageDc, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(Qt::black);
    ImageDc dc(image);
    dc.SelectPen(SolidPen(Rgb(255, 0, 0)));
    dc.SelectBrush(SolidBrush(Rgb(0, 255, 0)));
    dc.Rectangle({2, 3, 7, 9});
    EXPECT_EQ(At(image, 2, 3), Rgb(255, 0, 0));
    EXPECT_EQ(At(image, 6, 8), Rgb(255, 0, 0));  // right and bottom edges at right-1, bottom-1
    EXPECT_EQ(At(image, 4, 5), Rgb(0, 255, 0));
    EXPECT_EQ(At(image, 7, 5), kBlack);
    EXPECT_EQ(At(image, 4, 9), kBlack);

    // Without a pen the filled inside ends one short.
    dc.SelectPen(kNullPen);
    dc.SelectBrush(SolidBrush(kWhite));
    dc.Rectangle({8, 0, 11, 3});
    EXPECT_EQ(At(image, 9, 1), kWhite);
    EXPECT_EQ(At(image, 10, 1), kBlack);
    EXPECT_EQ(At(image, 9, 2), kBlack);
}

TEST(ImageDc, FillRectAndSetPixelIgnoreExclusiveOr) {
    QImage image = Pattern();
    ImageDc dc(image);
    dc.SetDrawMode(DrawMode::kXor);
    dc.FillRect({0, 0, 3, 3}, SolidBrush(Rgb(10, 20, 30)));
    dc.SetPixel({5, 5}, Rgb(1, 1, 1));
    EXPECT_EQ(At(image, 2, 2), Rgb(10, 20, 30));
    EXPECT_EQ(At(image, 3, 3), At(Pattern(), 3, 3));
    EXPECT_EQ(dc.GetPixel({5, 5}), Rgb(1, 1, 1));
    EXPECT_EQ(dc.GetPixel({-1, 5}), kBlack);
}

TEST(ImageDc, WidePensCoverTheirWidth) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    ImageDc dc(image);
    dc.SelectPen(SolidPen(kWhite, 3));
    dc.MoveTo({5, 10});
    dc.LineTo({15, 10});
    EXPECT_EQ(At(image, 10, 9), kWhite);
    EXPECT_EQ(At(image, 10, 11), kWhite);
    EXPECT_EQ(At(image, 10, 12), kBlack);
    EXPECT_EQ(At(image, 10, 8), kBlack);
}

TEST(ImageDc, DrawsAPackedBitmapAtItsPositionClipped) {
    const ColorRef pixels[] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255),
                               Rgb(9, 9, 9),   Rgb(8, 8, 8),   Rgb(7, 7, 7)};
    const std::vector<std::byte> dib = MakePackedDib24(3, 2, pixels);
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::black);
    ImageDc dc(image);
    ASSERT_TRUE(dc.DrawDib({1, 2}, dib));
    EXPECT_EQ(At(image, 1, 2), Rgb(255, 0, 0));  // top-left pixel at (x, y)
    EXPECT_EQ(At(image, 3, 2), Rgb(0, 0, 255));
    EXPECT_EQ(At(image, 3, 3), Rgb(7, 7, 7));
    EXPECT_EQ(At(image, 0, 2), kBlack);
    EXPECT_TRUE(dc.DrawDib({3, 4}, dib));  // runs off two edges
    EXPECT_EQ(At(image, 4, 4), Rgb(0, 255, 0));
    const std::vector<std::byte> garbage(10);
    EXPECT_FALSE(dc.DrawDib({0, 0}, garbage));
}

// The same pixels as a packed 32-bit image, bottom row first, which the
// context copies pixel by pixel: the reference for the 24-bit row copy.
std::vector<std::byte> PackedDib32(int width, int height, std::span<const ColorRef> pixels) {
    std::vector<std::byte> out(40 + 4 * static_cast<std::size_t>(width * height));
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) out[at + i] = std::byte((v >> (8 * i)) & 0xFF);
    };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(width));
    put32(8, static_cast<std::uint32_t>(height));
    out[12] = std::byte{1};
    out[14] = std::byte{32};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const ColorRef c = pixels[static_cast<std::size_t>(y * width + x)];
            const std::size_t at = 40 + 4 * static_cast<std::size_t>((height - 1 - y) * width + x);
            out[at] = std::byte{BlueOf(c)};
            out[at + 1] = std::byte{GreenOf(c)};
            out[at + 2] = std::byte{RedOf(c)};
        }
    }
    return out;
}

// Placements of a 13 x 7 picture or mask on the 40 x 40 pattern, and of the
// source window inside it, that clip on every side.
struct Placement {
    const char* name;
    Point at;
    Point sourceAt;
};
const Placement kPlacements[] = {
    {"inside", {5, 9}, {0, 0}},
    {"off the left and top", {-4, -3}, {0, 0}},
    {"off the right and bottom", {34, 36}, {0, 0}},
    {"source window off its left", {10, 10}, {-5, 0}},
    {"source window off its bottom right", {10, 10}, {6, 3}},
    {"wholly outside", {-20, 50}, {0, 0}},
    {"far outside", {-1000000, 1000000}, {0, 0}},
};

// Odd sizes leave padding at each row's end and, for masks, part of a byte.
constexpr int kOddWidth = 13;
constexpr int kOddHeight = 7;

std::vector<ColorRef> OddPicture() {
    std::vector<ColorRef> pixels;
    for (int y = 0; y < kOddHeight; ++y) {
        for (int x = 0; x < kOddWidth; ++x) {
            pixels.push_back(Rgb(static_cast<std::uint8_t>(x * 19 + 1),
                                 static_cast<std::uint8_t>(y * 37 + 2),
                                 static_cast<std::uint8_t>((x * y) ^ 0xA5)));
        }
    }
    return pixels;
}

TEST(ImageDc, TwentyFourBitRowCopyMatchesThePixelCopy) {
    const std::vector<ColorRef> picture = OddPicture();
    const std::vector<std::byte> packed24 = MakePackedDib24(kOddWidth, kOddHeight, picture);
    const std::vector<std::byte> packed32 = PackedDib32(kOddWidth, kOddHeight, picture);
    const std::optional<DibView> fast = DibView::Parse(packed24);
    const std::optional<DibView> generic = DibView::Parse(packed32);
    ASSERT_TRUE(fast && generic);
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        for (const Placement& p : kPlacements) {
            SCOPED_TRACE(std::string(p.name) +
                         (format == QImage::Format_RGB32 ? " RGB32" : " ARGB32"));
            QImage want = Pattern().convertToFormat(format);
            QImage got = want;
            ImageDc(want).DrawDibView(p.at, *generic);
            ImageDc(got).DrawDibView(p.at, *fast);
            EXPECT_EQ(got.format(), format);
            EXPECT_EQ(CountDifferent(got, want), 0);
            if (p.at.x >= 0 && p.at.y >= 0 && p.at.x < kSide && p.at.y < kSide) {
                EXPECT_EQ(At(got, p.at.x, p.at.y), picture[0]);
            }
        }
    }
}

TEST(ImageDc, MonochromeRowBlitMatchesThePixelBlit) {
    // The mask, and the same values as a colour picture: 1 bits as the
    // background colour, 0 bits as the text colour, as a mask blit reads them.
    const ColorRef background = Rgb(200, 200, 0);
    const ColorRef text = Rgb(9, 80, 255);
    for (const QImage::Format maskFormat : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
        QImage mask(kOddWidth, kOddHeight, maskFormat);
        mask.setColorTable({0xFF000000u, 0xFFFFFFFFu});
        QImage expanded(kOddWidth, kOddHeight, QImage::Format_RGB32);
        for (int y = 0; y < kOddHeight; ++y) {
            for (int x = 0; x < kOddWidth; ++x) {
                const bool one = (x * 7 + y * 3) % 5 < 2;
                mask.setPixel(x, y, one ? 1u : 0u);
                expanded.setPixel(x, y, one ? qRgb(200, 200, 0) : qRgb(9, 80, 255));
            }
        }
        const ImageDc maskDc(mask);
        ASSERT_EQ(mask.format(), maskFormat);
        const ImageDc expandedDc(expanded);
        for (const RasterOp op : {RasterOp::kCopy, RasterOp::kAnd, RasterOp::kOr, RasterOp::kXor}) {
            for (const Placement& p : kPlacements) {
                SCOPED_TRACE(std::string(p.name) + " op " + std::to_string(static_cast<int>(op)) +
                             (maskFormat == QImage::Format_Mono ? " msb" : " lsb"));
                QImage want = Pattern();
                QImage got = want;
                ImageDc wantDc(want);
                ImageDc gotDc(got);
                for (ImageDc* dc : {&wantDc, &gotDc}) {
                    dc->SetBackgroundColor(background);
                    dc->SetTextColor(text);
                }
                ASSERT_TRUE(
                    wantDc.BitBlt(p.at, {kOddWidth, kOddHeight}, expandedDc, p.sourceAt, op));
                ASSERT_TRUE(gotDc.BitBlt(p.at, {kOddWidth, kOddHeight}, maskDc, p.sourceAt, op));
                EXPECT_EQ(CountDifferent(got, want), 0);
            }
        }
    }
}

// The overlay's compositing: AND with black-on-white, then OR with the
// mask's colour: exactly the mask's 1 pixels take the colour.
TEST(ImageDc, MaskCompositingColoursExactlyTheMasksPixels) {
    Bitmap mask = Bitmap::Monochrome(kSide, kSide);
    MemoryDc maskDc;
    maskDc.SelectBitmap(&mask);
    maskDc.FillRect({0, 0, kSide, kSide}, SolidBrush(kBlack));
    maskDc.SelectPen(SolidPen(kWhite));
    maskDc.SetBackgroundMode(BackgroundMode::kTransparent);
    maskDc.MoveTo({3, 4});
    maskDc.LineTo({30, 25});
    maskDc.SelectPen(DottedPen(kWhite));
    maskDc.MoveTo({0, 35});
    maskDc.LineTo({39, 35});

    const QImage original = Pattern();
    QImage window = original;
    ImageDc dc(window);
    const ColorRef yellow = Rgb(200, 200, 0);
    const ColorRef oldText = dc.SetTextColor(kWhite);
    const ColorRef oldBack = dc.SetBackgroundColor(kBlack);
    ASSERT_TRUE(dc.BitBlt({0, 0}, {kSide, kSide}, maskDc, {0, 0}, RasterOp::kAnd));
    dc.SetBackgroundColor(yellow);
    dc.SetTextColor(kBlack);
    ASSERT_TRUE(dc.BitBlt({0, 0}, {kSide, kSide}, maskDc, {0, 0}, RasterOp::kOr));
    dc.SetTextColor(oldText);
    dc.SetBackgroundColor(oldBack);

    int coloured = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool drawn = mask.Image().pixelIndex(x, y) == 1;
            coloured += drawn ? 1 : 0;
            EXPECT_EQ(At(window, x, y), drawn ? yellow : At(original, x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(coloured, 27 + 20);
}

TEST(ImageDc, BlitsIntoMonochromeByTheSourcesBackgroundColour) {
    QImage picture(4, 1, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.setPixel(2, 0, qRgb(0, 0, 255));
    ImageDc source(picture);
    source.SetBackgroundColor(Rgb(0, 0, 255));
    Bitmap mono = Bitmap::Monochrome(4, 1);
    MemoryDc dc;
    dc.SelectBitmap(&mono);
    ASSERT_TRUE(dc.BitBlt({0, 0}, {4, 1}, source, {0, 0}, RasterOp::kCopy));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mono.Image().pixelIndex(x, 0), x == 2 ? 1 : 0) << x;
}

TEST(ImageDc, CopiesAButtonPictureFromAMemorySurface) {
    Bitmap button = Bitmap::Color(16, 15);
    MemoryDc buttonDc;
    EXPECT_EQ(buttonDc.Extent(), (Size{1, 1}));
    EXPECT_TRUE(buttonDc.IsMonochrome());
    EXPECT_EQ(buttonDc.SelectBitmap(&button), nullptr);
    buttonDc.SetPixel({0, 0}, Rgb(1, 2, 3));
    buttonDc.SetPixel({15, 14}, Rgb(4, 5, 6));
    QImage window = Pattern();
    ImageDc dc(window);
    ASSERT_TRUE(dc.BitBlt({10, 20}, {16, 15}, buttonDc, {0, 0}, RasterOp::kCopy));
    EXPECT_EQ(At(window, 10, 20), Rgb(1, 2, 3));
    EXPECT_EQ(At(window, 25, 34), Rgb(4, 5, 6));
    EXPECT_EQ(At(window, 26, 34), At(Pattern(), 26, 34));
    EXPECT_EQ(buttonDc.SelectBitmap(nullptr), &button);
}

TEST(ImageDc, TextUsesTheTextColourAndFillsItsCellOnlyWhenOpaque) {
    QImage image(80, 30, QImage::Format_RGB32);
    ImageDc dc(image);
    const Size extent = dc.TextExtent("+x");
    ASSERT_GT(extent.width, 0);
    ASSERT_LT(extent.width, 60);
    for (const BackgroundMode mode : {BackgroundMode::kOpaque, BackgroundMode::kTransparent}) {
        SCOPED_TRACE(mode == BackgroundMode::kOpaque ? "opaque" : "transparent");
        image.fill(Qt::black);
        dc.SetBackgroundMode(mode);
        dc.SetTextColor(Rgb(0, 255, 0));
        dc.SetBackgroundColor(Rgb(0, 0, 255));
        ASSERT_TRUE(dc.TextOut({5, 4}, "+x"));
        int ink = 0;
        int back = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const ColorRef c = At(image, x, y);
                const bool inCell =
                    x >= 5 && y >= 4 && x < 5 + extent.width && y < 4 + extent.height;
                if (c == Rgb(0, 255, 0)) ++ink;
                if (c == Rgb(0, 0, 255)) ++back;
                if (!inCell) {
                    EXPECT_EQ(c, kBlack) << x << "," << y;
                }
            }
        }
        EXPECT_GT(ink, 4);
        EXPECT_EQ(back > 0, mode == BackgroundMode::kOpaque);
    }
}

TEST(ImageDc, TextLandsInMonochromeMasks) {
    Bitmap mask = Bitmap::Monochrome(40, 20);
    MemoryDc dc;
    dc.SelectBitmap(&mask);
    dc.SetTextColor(kWhite);
    dc.SetBackgroundMode(BackgroundMode::kTransparent);
    ASSERT_TRUE(dc.TextOut({2, 2}, "+z"));
    int bits = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) bits += mask.Image().pixelIndex(x, y);
    }
    EXPECT_GT(bits, 4);
}

TEST(ImageDc, MonochromeTargetsTakeTheNearestOfBlackAndWhite) {
    Bitmap mask = Bitmap::Monochrome(8, 2);
    MemoryDc dc;
    dc.SelectBitmap(&mask);
    dc.SelectPen(SolidPen(Rgb(200, 200, 0)));
    dc.MoveTo({0, 0});
    dc.LineTo({4, 0});
    dc.SelectPen(SolidPen(Rgb(100, 0, 0)));
    dc.MoveTo({0, 1});
    dc.LineTo({4, 1});
    EXPECT_EQ(dc.GetPixel({1, 0}), kWhite);
    EXPECT_EQ(dc.GetPixel({1, 1}), kBlack);
    dc.SetDrawMode(DrawMode::kXor);
    dc.SelectPen(SolidPen(kWhite));
    dc.MoveTo({0, 0});
    dc.LineTo({4, 0});
    EXPECT_EQ(dc.GetPixel({1, 0}), kBlack);
}

}  // namespace
}  // namespace platform
