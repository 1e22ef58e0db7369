/*
 * Checks the bitmap reader against images built in memory, either by MakePackedDib24 or byte by
 * byte. Accepted images are read back pixel by pixel to pin down row order, padding and channel
 * order. Refused ones are made by damaging a single field or the length of a good image, so that
 * each refusal has one cause.
 */
#include <platform/dib.h>

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

// Overwrites one little-endian header field in place; the buffer must already reach four bytes
// past `at`.
void Put32(std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = std::byte((v >> (8 * i)) & 0xFF);
}

// 3 x 2 so that each 9-byte row is padded to 12.
const ColorRef kPixels[] = {Rgb(1, 2, 3),    Rgb(4, 5, 6),    Rgb(7, 8, 9),
                            Rgb(10, 11, 12), Rgb(13, 14, 15), Rgb(16, 17, 18)};

TEST(DibView, ReadsBottomUpTwentyFourBitRowsWithPadding) {
    const std::vector<std::byte> packed = MakePackedDib24(3, 2, kPixels);
    EXPECT_EQ(packed.size(), 40u + 2 * 12);
    const auto dib = DibView::Parse(packed);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Width(), 3);
    EXPECT_EQ(dib->Height(), 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dib->Pixel(x, y), kPixels[y * 3 + x]) << x << y;
    }
    // The bottom row comes first in memory, blue first.
    EXPECT_EQ(std::to_integer<int>(packed[40]), 12);
}

TEST(DibView, NegativeHeightMeansTopRowFirst) {
    std::vector<std::byte> packed = MakePackedDib24(3, 2, kPixels);
    // Only the sign changes, not the stored rows. The row written first, which was the bottom one,
    // now counts as the top, so (0, 0) gives kPixels[3].
    Put32(packed, 8, static_cast<std::uint32_t>(-2));
    const auto dib = DibView::Parse(packed);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Pixel(0, 0), kPixels[3]);
}

TEST(DibView, ReadsPaletteImages) {
    // 8 bits, two colours used, 2 x 1: indices 1 and 0.
    std::vector<std::byte> packed(40 + 8 + 4);
    // Two 8-bit pixels take 2 bytes padded to 4, so the pixel row starts at 48, after the header
    // and two 4-byte entries. Byte 49 stays zero and gives the second pixel index 0.
    Put32(packed, 0, 40);
    Put32(packed, 4, 2);
    Put32(packed, 8, 1);
    packed[12] = std::byte{1};
    packed[14] = std::byte{8};
    Put32(packed, 32, 2);
    packed[40 + 2] = std::byte{255};  // entry 0: red (blue, green, red order)
    packed[44 + 0] = std::byte{255};  // entry 1: blue
    packed[48] = std::byte{1};
    const auto dib = DibView::Parse(packed);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Pixel(0, 0), Rgb(0, 0, 255));
    EXPECT_EQ(dib->Pixel(1, 0), Rgb(255, 0, 0));
}

TEST(DibView, RefusesWhatItCannotReadSafely) {
    const std::vector<std::byte> good = MakePackedDib24(3, 2, kPixels);
    struct Case {
        const char* name;
        std::size_t at;  // 32-bit field to change, or the new length when `truncate`
        std::uint32_t value;
        bool truncate;
    };
    const Case cases[] = {
        {"shorter than a header", 39, 0, true},
        {"pixel rows cut short", good.size() - 1, 0, true},
        {"header size beyond the bytes", 0, 4000, false},
        {"header size too small", 0, 12, false},
        {"compressed", 16, 1, false},
        {"zero width", 4, 0, false},
        {"negative width", 4, static_cast<std::uint32_t>(-3), false},
        {"zero height", 8, 0, false},
        {"huge height", 8, 0x7FFFFFFF, false},
        {"most negative height", 8, 0x80000000u, false},
        {"16 bits per pixel", 12, 1 | (16u << 16), false},
    };
    // Every case starts from a fresh copy, so damage does not add up. The write at 12 covers two
    // 16-bit fields at once: planes stays 1 while the bit count becomes 16.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> bytes = good;
        if (c.truncate) {
            bytes.resize(c.at);
        } else {
            Put32(bytes, c.at, c.value);
        }
        EXPECT_FALSE(DibView::Parse(bytes));
    }
}

TEST(DibView, RefusesMoreColoursThanTheBitsCanName) {
    // Room for three entries and one row, so the first refusal comes from the count and not from
    // missing bytes. One bit can name only two colours; with a count of 2 the image passes, and
    // the four bytes left over do no harm.
    std::vector<std::byte> packed(40 + 4 * 3 + 4);
    Put32(packed, 0, 40);
    Put32(packed, 4, 1);
    Put32(packed, 8, 1);
    packed[12] = std::byte{1};
    packed[14] = std::byte{1};
    Put32(packed, 32, 3);
    EXPECT_FALSE(DibView::Parse(packed));
    Put32(packed, 32, 2);
    EXPECT_TRUE(DibView::Parse(packed));
}

}  // namespace
}  // namespace platform
