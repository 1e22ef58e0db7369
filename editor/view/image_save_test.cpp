// Image Save As: the format follows the name, and the pixels survive it.
#include "view/image_save.h"

#include "testing/temp_dir.h"

#include <platform/dib.h>

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace editor {
namespace {

TEST(ImageFormat, FollowsTheExtensionIgnoringCase) {
    struct Case {
        const char* name;
        ImageFormat want;
    };
    const Case cases[] = {
        {"a.png", ImageFormat::kPng},  {"a.PNG", ImageFormat::kPng},
        {"a.jpg", ImageFormat::kJpeg}, {"a.Jpeg", ImageFormat::kJpeg},
        {"a.bmp", ImageFormat::kBmp},  {"a.dib", ImageFormat::kBmp},
        {"a", ImageFormat::kBmp},      {"a.png.bmp", ImageFormat::kBmp},
        {"png", ImageFormat::kBmp},    {"dir.png/a", ImageFormat::kBmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageFormatFor(c.name), c.want);
    }
}

// A 32 x 32 picture, bottom row first as the engine keeps it: four flat
// quadrants, so a flipped or mirrored picture shows, and aligned with the
// 16 x 16 blocks of a lossy format, which then keeps them nearly exact.
class SmallPicture : public ::testing::Test {
   protected:
    void SetUp() override {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                pixels_.push_back(
                    y < kHeight / 2
                        ? (x < kWidth / 2 ? platform::Rgb(220, 30, 30) : platform::Rgb(30, 220, 30))
                        : (x < kWidth / 2 ? platform::Rgb(30, 30, 220)
                                          : platform::Rgb(230, 230, 230)));
            }
        }
        const std::vector<std::byte> packed = platform::MakePackedDib24(kWidth, kHeight, pixels_);
        // Word storage keeps the header's fields aligned.
        storage_.resize((packed.size() + 3) / 4);
        std::memcpy(storage_.data(), packed.data(), packed.size());
    }
    const BitmapInfotag& Image() const {
        return *reinterpret_cast<const BitmapInfotag*>(storage_.data());
    }
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 32;
    std::vector<platform::ColorRef> pixels_;  // top row first
    std::vector<std::uint32_t> storage_;
    TempDir dir_;
};

TEST_F(SmallPicture, EachFormatKeepsThePixels) {
    struct Case {
        const char* name;
        std::string magic;
        int tolerance;  // per channel
        int margin;     // pixels left out beside the quadrants' edges
    };
    const Case cases[] = {
        {"picture.bmp", "BM", 0, 0},
        {"picture", "BM", 0, 0},
        {"picture.png", "\x89PNG", 0, 0},
        // The decoder blends colour across the edges.
        {"picture.JPG", "\xFF\xD8\xFF", 12, 2},
        {"picture.jpeg", "\xFF\xD8\xFF", 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir_.Path() / c.name;
        ASSERT_EQ(WriteImageFile(path, Image()), SaveImageResult::kSaved);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic);
        const QImage read(QString::fromStdString(path.string()),
                          c.name[7] == '\0' ? "BMP" : nullptr);
        ASSERT_EQ(read.width(), kWidth);
        ASSERT_EQ(read.height(), kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (std::abs(2 * x + 1 - kWidth) < 2 * c.margin ||
                    std::abs(2 * y + 1 - kHeight) < 2 * c.margin) {
                    continue;
                }
                const QRgb got = read.pixel(x, y);
                const platform::ColorRef want = pixels_[static_cast<std::size_t>(y * kWidth + x)];
                EXPECT_LE(std::abs(qRed(got) - platform::RedOf(want)), c.tolerance)
                    << x << "," << y;
                EXPECT_LE(std::abs(qGreen(got) - platform::GreenOf(want)), c.tolerance)
                    << x << "," << y;
                EXPECT_LE(std::abs(qBlue(got) - platform::BlueOf(want)), c.tolerance)
                    << x << "," << y;
            }
        }
    }
    EXPECT_EQ(WriteImageFile(dir_.Path() / "none" / "picture.png", Image()),
              SaveImageResult::kCannotCreate);
}

}  // namespace
}  // namespace editor
