// The editor on a screen scaled by 2: a program of its own, since the scale
// is fixed when the QApplication is made.
#include "app/crisp_icon.h"
#include "palettes/palette_wnd.h"
#include "test_plugins/box_scene.h"
#include "testing/scene_fixture.h"
#include "testing/shown_view.h"
#include "view/plexa_view.h"

#include <platform/module_resources.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>

#include <gtest/gtest.h>

namespace editor {
namespace {

// Every 2 x 2 block of `image` is one colour, and that of `source` at half
// the coordinates when one is given: pixels repeated, not smoothed.
void ExpectRepeatedPixels(const QImage& image, const QImage* source = nullptr) {
    // Counts are gathered and checked once at the end, so a bad picture gives two numbers instead
    // of thousands of failures. A last odd row or column is left out, as it forms no full block.
    int mixed = 0, wrong = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
                image.pixel(x + 1, y + 1) != p) {
                ++mixed;
            }
            // Halving maps the block at (30, 28) to source pixel (15, 14), so the source must be
            // at least half the image's size.
            if (source != nullptr && source->pixel(x / 2, y / 2) != p) ++wrong;
        }
    }
    EXPECT_EQ(mixed, 0) << "blocks of blended pixels";
    EXPECT_EQ(wrong, 0) << "blocks unlike their source pixel";
}

class ScaledView : public SceneFixture {
   protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Stops the test if the scale did not take effect, since the doubled sizes expected later
        // would then be meaningless.
        ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0);
        // Added before the view is shown, so the first paint already contains it.
        ASSERT_TRUE(AddBox(doc_->ObjectHandle("start"), {0, 0, 0}, {100, 100, 100}));
        view_ = ShowView(*doc_);
    }
    void TearDown() override {
        // The view refers to the document that the base class takes down, so it has to go first.
        view_.reset();
        SceneFixture::TearDown();
    }
    // Positions are logical pixels and may have fractions, as a scaled screen allows.
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPointF at, Qt::MouseButtons held) {
        SendMouse(*view_, type, button, at, held);
    }
    std::unique_ptr<CPlexaView> view_;
};

TEST_F(ScaledView, RendersAtTheDevicesResolution) {
    EXPECT_EQ(view_->Surface().size(), QSize(400, 200));
    EXPECT_DOUBLE_EQ(view_->Surface().devicePixelRatio(), 2.0);
    EXPECT_EQ(view_->CameraState().Params().width, 400);
    EXPECT_EQ(view_->CameraState().Params().height, 200);
    ASSERT_NE(view_->RenderedImage(), nullptr);
    EXPECT_EQ(view_->RenderedImage()->width, 400);
    // The box's edges fall on device pixels: a picture doubled from half
    // the resolution would hold only 2 x 2 blocks.
    const QImage picture = view_->Surface();
    int lone = 0;
    for (int y = 0; y + 1 < picture.height(); y += 2) {
        for (int x = 0; x + 1 < picture.width(); x += 2) {
            // One differing diagonal neighbour is enough to prove that a block was not made by
            // doubling.
            if (picture.pixel(x + 1, y + 1) != picture.pixel(x, y)) ++lone;
        }
    }
    // The picture has 20000 blocks; more than 20 mixed ones are asked for, so a few stray pixels
    // do not pass for real detail.
    EXPECT_GT(lone, 20);
}

TEST_F(ScaledView, PointerPositionsAreDevicePixels) {
    view_->OnCommand(kIdSelectionMode);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, Qt::LeftButton);
    Mouse(QEvent::MouseMove, Qt::NoButton, {60.5, 40}, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {60.5, 40}, Qt::NoButton);
    const platform::Rect& r = view_->SelectionRect();
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 20);
    // 60.5 doubled is 121. An odd number cannot come from a position first rounded to whole
    // logical pixels, so this shows that the fraction was kept.
    EXPECT_EQ(r.right, 121);
    EXPECT_EQ(r.bottom, 80);
}

TEST(ScaledPictures, ToolbarAndPalettePicturesRepeatTheirPixels) {
    const QImage strip = platform::ModuleResources("Plexa").LoadBitmap(kBmpToolbar).Image();
    ASSERT_FALSE(strip.isNull());
    // The second 16 x 15 picture of the strip. Both sides are compared in a format without alpha,
    // so differences there do not count.
    const QImage button = strip.copy(16, 0, 16, 15).convertToFormat(QImage::Format_RGB32);
    const QPixmap shown = CrispIcon(button).pixmap(QSize(16, 15), 2.0);
    EXPECT_EQ(shown.size(), QSize(32, 30));
    ExpectRepeatedPixels(shown.toImage().convertToFormat(QImage::Format_RGB32), &button);

    QWidget parent;
    // The parent owns the palette and deletes it when it leaves scope.
    auto* palette = new CPaletteWnd(&parent);
    ASSERT_TRUE(palette->Create(QRect(0, 0, 100, 60), &parent, nullptr, 7, 16, 15, true));
    ASSERT_TRUE(palette->AddBitmap(platform::ModuleResources("Plexa"), kBmpToolbar, 1));
    parent.show();
    QApplication::processEvents();
    const QImage grabbed = palette->grab(QRect(0, 0, 40, 40)).toImage();
    EXPECT_EQ(grabbed.size(), QSize(80, 80));
    // No source is given, so this checks for unblended blocks only, not for which picture they
    // show.
    ExpectRepeatedPixels(grabbed.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace editor

int main(int argc, char** argv) {
    // The offscreen platform needs no display. Both variables are read while the QApplication is
    // constructed, so they must be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The application object lives until the tests are done, as widgets and pixmaps need it.
    return RUN_ALL_TESTS();
}
