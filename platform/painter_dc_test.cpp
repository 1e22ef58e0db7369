/*
 * Draws through PainterDc onto an in-memory image, whose pixels can then be checked, and onto a
 * QPrinter that writes a PDF, where only the existence of output is checked. In both tests the
 * context lives in an inner block, so that painting has ended before the result is examined.
 */
#include <platform/dib.h>
#include <platform/image_dc.h>
#include <platform/painter_dc.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>

#include <filesystem>

namespace platform {
namespace {

TEST(PainterDc, DrawsLinesRectanglesBitmapsAndMasksOnAPaintDevice) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    Bitmap mask = Bitmap::Monochrome(4, 4);
    MemoryDc maskDc;
    maskDc.SelectBitmap(&mask);
    // One white pixel in the mask, so that the copy below shows how both bit values are coloured.
    maskDc.SetPixel({1, 1}, kWhite);
    const ColorRef red[] = {Rgb(255, 0, 0)};
    const std::vector<std::byte> dib = MakePackedDib24(1, 1, red);
    {
        PainterDc dc(image);
        ASSERT_TRUE(dc.IsActive());
        EXPECT_EQ(dc.Extent(), (Size{40, 40}));
        EXPECT_EQ(dc.Image(), nullptr);
        dc.SelectPen(SolidPen(kWhite));
        dc.MoveTo({2, 2});
        dc.LineTo({30, 2});
        dc.SelectBrush(SolidBrush(Rgb(0, 0, 255)));
        dc.Rectangle({5, 10, 15, 20});
        EXPECT_TRUE(dc.DrawDib({35, 35}, dib));
        dc.SetBackgroundColor(Rgb(0, 255, 0));
        dc.SetTextColor(kBlack);
        // Mask pixel (1, 1) lands at (21, 31) and must take the green background colour; mask
        // pixel (0, 0) lands at (20, 30) and takes the black text colour.
        EXPECT_TRUE(dc.BitBlt({20, 30}, {4, 4}, maskDc, {0, 0}, RasterOp::kCopy));
        // A printer cannot be a source.
        EXPECT_FALSE(maskDc.BitBlt({0, 0}, {1, 1}, dc, {0, 0}, RasterOp::kCopy));
    }
    EXPECT_EQ(image.pixel(10, 2), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(10, 15), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(35, 35), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(21, 31), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(20, 30), qRgb(0, 0, 0));
}

TEST(PainterDc, PrintsToAPrinter) {
    QTemporaryDir dir;
    const QString file = dir.filePath("page.pdf");
    {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // Declared after the printer, so it is destroyed first and closes the page while the
        // printer still exists.
        PainterDc dc(printer);
        ASSERT_TRUE(dc.IsActive());
        EXPECT_GT(dc.Extent().width, 0);
        dc.SelectPen(DottedPen(Rgb(200, 0, 200)));
        dc.SetDrawMode(DrawMode::kXor);
        dc.MoveTo({10, 10});
        dc.LineTo({200, 100});
        EXPECT_TRUE(dc.TextOut({20, 20}, "Scene"));
    }
    EXPECT_GT(std::filesystem::file_size(file.toStdString()), 0u);
}

}  // namespace
}  // namespace platform
