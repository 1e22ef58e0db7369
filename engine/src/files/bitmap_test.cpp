/*
 * Checks that the BMP and ILBM readers decode good images exactly and answer a BitmapError for bad
 * ones. Real files from the corpus are compared by size, checksum and sample pixels, while small
 * images built in memory by MakeBmp and MakeIlbm pin down single layouts whose pixels can be
 * worked out by hand. The two builders write what they are told without checking it, which is how
 * the refusal tests get impossible headers. Further tests cut real files short and probe the RLE
 * size limit at its exact edge.
 */
#include "bitmap.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace engine {
namespace {

using test::CorpusPath;
using test::ReadAll;
using test::Sha256;

// One pixel checked by itself, with x and y counted from the top left, so that a wrong checksum
// comes with a hint of where and how the colours differ.
struct Sample {
    std::uint32_t x, y;
    std::array<std::uint8_t, 3> rgb;
};

TEST(ReadBitmapFile, DecodesEveryCorpusImageAsTheReferenceDecoders) {
    struct Case {
        const char* file;
        std::uint32_t width, height;
        std::uint16_t bitCount;
        const char* rgbSha256;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        // Made for this project by testdata/textures/make_bitmaps.py: the
        // facts come from its pixel formulas (ImageMagick decodes the same).
        // 23 wide, so each row carries three bytes of padding.
        {"padded_rows_24.bmp",
         23,
         11,
         24,
         "e57ee46c61615eaabaf97dc063dadf37d2191135828f90543fef3c2595c504d1",
         {{0, 0, {5, 3, 0}}, {11, 5, {115, 103, 129}}, {22, 10, {225, 203, 4}}}},
        {"palette_8.bmp",
         16,
         12,
         8,
         "cffc462258d376934fa4477898968c7ea0580a5ae3d8f7aff640e6f07ef3d673",
         {{0, 0, {0, 255, 0}}, {8, 6, {104, 151, 8}}, {15, 11, {191, 64, 155}}}},
        {"rle8_runs.bmp",
         40,
         24,
         8,
         "86d3ccd9eef88c941f9d263753fe44c426de163e0a1e0501641c730d9354ae78",
         {{0, 0, {0, 255, 0}}, {20, 12, {212, 43, 164}}, {39, 23, {223, 32, 59}}}},
        {"m_rifl.bmp",
         256,
         256,
         24,
         "01be8e6aefed44be1e7e9835562f198ff1ca9892901f57c8029c4f929aec94e8",
         {{64, 64, {44, 43, 52}}, {192, 192, {0, 0, 0}}}},
        {"white.bmp",
         1,
         1,
         24,
         "5ae7e6a42304dc6e4176210b83c43024f99a0bce9a870c3b6d2c95fc8ebfb74c",
         {{0, 0, {255, 255, 255}}}},
        {"ps_testcard_indexed_amiga.iff",
         131,
         131,
         8,
         "38ad00c72d65837ccfa8aa94efd4fd00017245630326a356585b47f715614433",
         {{98, 32, {0, 0, 0}}, {130, 130, {255, 255, 255}}}},
        {"ps_testcard_rgb_amiga.iff",
         131,
         131,
         24,
         "393e2aa854c35c0b4d297a21de2a5e4507414e3604cbdb8a491d860ba32cc56f",
         {{98, 32, {0, 0, 0}}, {0, 0, {255, 255, 255}}}},
        {"testcard_indexed4_amiga.iff",
         256,
         256,
         4,
         "01955fefe1df924b3dd00e3d6ecaa3f26da680c22cf522a650dfed01828aea30",
         {{192, 64, {0, 0, 0}}, {255, 255, {255, 255, 255}}}},
        // HAM: a modified channel takes the 4-bit value times 17, as one of
        // the two reference decoders does.
        {"flag_ham6.iff",
         124,
         124,
         24,
         "be1b9d4bd5dc760c553057d417ed131a2a2f163ba4f443368f5f7e0427435cef",
         {{0, 0, {255, 0, 255}}, {62, 62, {255, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const BitmapResult result = ReadBitmapFile(CorpusPath(std::string("textures/") + c.file));
        // A refusal is recorded with its reason and the loop goes on, so one bad image does not
        // hide the results of the others.
        if (const auto* error = std::get_if<BitmapError>(&result)) {
            ADD_FAILURE() << error->reason;
            continue;
        }
        const Bitmap& b = std::get<Bitmap>(result);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        EXPECT_EQ(b.bitCount, c.bitCount);
        // This has to be an ASSERT: the samples below index rgb by the expected size, and a
        // shorter vector would be read past its end.
        ASSERT_EQ(b.rgb.size(), std::size_t{c.width} * c.height * 3);
        // Only palette images keep indexes. The HAM image counts as 24 bits, so it must have none.
        EXPECT_EQ(b.index.size(), c.bitCount <= 8 ? std::size_t{c.width} * c.height : 0u);
        EXPECT_EQ(Sha256(b.rgb), c.rgbSha256);
        for (const Sample& s : c.samples) {
            // The decoded rows have no padding: in the 23-wide image, pixel (11, 5) starts at (5 *
            // 23 + 11) * 3 = 378.
            const std::size_t at = (std::size_t{s.y} * c.width + s.x) * 3;
            EXPECT_EQ((std::array<std::uint8_t, 3>{b.rgb[at], b.rgb[at + 1], b.rgb[at + 2]}), s.rgb)
                << "pixel " << s.x << "," << s.y;
        }
    }
}

// A BMP with the 40-byte header. Palette entries are given as R, G, B.
std::vector<std::uint8_t> MakeBmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                  std::uint32_t compression,
                                  const std::vector<std::array<std::uint8_t, 3>>& palette,
                                  const std::vector<std::uint8_t>& pixels) {
    // Nothing is checked or padded here: the caller supplies the pixel rows with their padding and
    // in stored order, bottom row first when the height is positive. A negative width or height is
    // written as its two's complement bits.
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // 14 bytes of file header, 40 of information header, then four for each palette entry: with
    // four colours the pixels start at byte 70.
    const auto offset = static_cast<std::uint32_t>(54 + palette.size() * 4);
    out.push_back('B');
    out.push_back('M');
    u32(offset + static_cast<std::uint32_t>(pixels.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(bits);
    u32(compression);
    u32(static_cast<std::uint32_t>(pixels.size()));
    u32(2835);
    u32(2835);
    u32(static_cast<std::uint32_t>(palette.size()));
    u32(0);
    for (const auto& p : palette) {
        out.push_back(p[2]);
        out.push_back(p[1]);
        out.push_back(p[0]);
        out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

const std::vector<std::array<std::uint8_t, 3>> kFourColours = {
    {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Where a case leaves rgb empty, the expected colours are looked up in kFourColours, which tests
// ExpandPalette too. The 1-bit image declares all four colours, and ReadHeader cuts them to the
// two that one bit can index.
TEST(ReadBmp, DecodesEachPixelLayout) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::uint32_t width, height;
        std::vector<std::uint8_t> index;  // top row first
        std::vector<std::uint8_t> rgb;    // top row first; empty: from the palette
    };
    // In the delta case the first stored row is the bottom one: the run gives 1 1, and the literal
    // 2 3 1 fills two pixels and loses its last to the row's end. After the end of line, the delta
    // moves by (1, 1) from the start of the middle row, so the run of two 3s lands on pixels 1 and
    // 2 of the top row and the middle row stays 0.
    const Case cases[] = {
        // 1 bit, 3 wide: rows of one byte padded to four, bottom row first.
        {"1 bit bottom-up",
         MakeBmp(3, 2, 1, 0, kFourColours, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}),
         3,
         2,
         {0, 1, 0, 1, 0, 1},
         {}},
        {"4 bit top-down",
         MakeBmp(3, -2, 4, 0, kFourColours, {0x12, 0x30, 0, 0, 0x32, 0x10, 0, 0}),
         3,
         2,
         {1, 2, 3, 3, 2, 1},
         {}},
        {"8 bit, last row padding cut off",
         MakeBmp(2, 2, 8, 0, kFourColours, {3, 2, 0, 0, 1, 0}),
         2,
         2,
         {1, 0, 3, 2},
         {}},
        {"24 bit stores B G R", MakeBmp(1, 1, 24, 0, {}, {10, 20, 30, 0}), 1, 1, {}, {30, 20, 10}},
        // RLE8: a run, an odd literal (padded), end of line, a delta that
        // skips pixels (left at index 0), end of bitmap.
        {"RLE8 runs, literals, delta",
         MakeBmp(4, 3, 8, 1, kFourColours, {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 2, 3, 0, 1}),
         4,
         3,
         {0, 3, 3, 0, 0, 0, 0, 0, 1, 1, 2, 3},
         {}},
        {"RLE8 run past the row end is clipped",
         MakeBmp(2, 1, 8, 1, kFourColours, {5, 2, 0, 1}),
         2,
         1,
         {2, 2},
         {}},
        {"RLE8 without an end code",
         MakeBmp(2, 1, 8, 1, kFourColours, {2, 3, 0, 0}),
         2,
         1,
         {3, 3},
         {}},
        // RLE4: a run alternates the two nibbles; a literal of 3 pixels is 2
        // bytes, already word-aligned.
        {"RLE4 runs and literals",
         MakeBmp(5, 1, 4, 2, kFourColours, {2, 0x12, 0, 3, 0x32, 0x10, 0, 1}),
         5,
         1,
         {1, 2, 3, 2, 1},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapResult result = ReadBmp(c.file);
        if (const auto* error = std::get_if<BitmapError>(&result)) {
            ADD_FAILURE() << error->reason;
            continue;
        }
        const Bitmap& b = std::get<Bitmap>(result);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        EXPECT_EQ(b.index, c.index);
        std::vector<std::uint8_t> rgb = c.rgb;
        if (rgb.empty())
            for (const std::uint8_t i : c.index)
                rgb.insert(rgb.end(), kFourColours[i].begin(), kFourColours[i].end());
        EXPECT_EQ(b.rgb, rgb);
    }
}

// Some files carry ample data so that only the named defect can refuse them: the 16385 x 1 image
// needs 49155 bytes and has 65536.
TEST(ReadBmp, RefusesDamagedAndHostileHeaders) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    // Overwrites four bytes, low byte first: offset 10 holds the pixel data offset and 14 the
    // header size. The file is taken by value, so good itself stays as it was.
    auto patched = [](std::vector<std::uint8_t> file, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return file;
    };
    // A row of two 24-bit pixels is 6 bytes padded to 8, so 16 bytes make this image complete. The
    // whole file is 70 bytes long.
    const auto good = MakeBmp(2, 2, 24, 0, {}, std::vector<std::uint8_t>(16, 7));
    // The image without a palette has its pixels straight after the headers, at byte 54.
    // ReadPalette takes four bytes, finds itself at 58, past the pixel offset, and stops with no
    // entry. The huge RLE image is already refused by ReadHeader, since 16384 x 16384 is four
    // times kMaxBitmapPixels.
    const Case cases[] = {
        {"empty", {}},
        {"width 0", MakeBmp(0, 2, 24, 0, {}, {})},
        {"height 0", MakeBmp(2, 0, 24, 0, {}, {})},
        {"negative width", MakeBmp(-2, 2, 24, 0, {}, std::vector<std::uint8_t>(16))},
        {"most negative height", MakeBmp(2, INT32_MIN, 24, 0, {}, std::vector<std::uint8_t>(16))},
        {"huge, little data", MakeBmp(16384, 16384, 24, 0, {}, std::vector<std::uint8_t>(16))},
        {"over the side limit", MakeBmp(16385, 1, 24, 0, {}, std::vector<std::uint8_t>(65536))},
        {"huge RLE", MakeBmp(16384, 16384, 8, 1, kFourColours, {0, 1})},
        {"16 bits", MakeBmp(2, 2, 16, 0, {}, std::vector<std::uint8_t>(8))},
        {"RLE8 on 24 bits", MakeBmp(2, 2, 24, 1, {}, std::vector<std::uint8_t>(16))},
        {"bit fields", MakeBmp(2, 2, 24, 3, {}, std::vector<std::uint8_t>(16))},
        {"pixel offset past the end", patched(good, 10, 1000)},
        {"pixel offset inside the header", patched(good, 10, 20)},
        {"header size 0", patched(good, 14, 0)},
        {"header size huge", patched(good, 14, 0xFFFFFFF0)},
        {"palette image without palette", MakeBmp(2, 2, 8, 0, {}, std::vector<std::uint8_t>(8))},
        {"RLE literal past the end", MakeBmp(4, 1, 8, 1, kFourColours, {0, 4, 1, 2})},
        {"RLE delta cut short", MakeBmp(4, 2, 8, 1, kFourColours, {0, 2, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapResult result = ReadBmp(c.file);
        ASSERT_TRUE(std::holds_alternative<BitmapError>(result));
        EXPECT_FALSE(std::get<BitmapError>(result).reason.empty());
    }
}

// An image whose RLE data ends at once, padded to `bytes`: every pixel is
// left to index 0.
std::vector<std::uint8_t> EmptyRle(std::int32_t width, std::int32_t height, std::size_t bytes) {
    // The first two bytes become the code 0 1, so bytes must be at least 2. The rest is not
    // decoded but counts towards the pixels ReadBmp allows.
    std::vector<std::uint8_t> codes(bytes, 0);
    codes[1] = 1;  // end of the image
    return MakeBmp(width, height, 8, 1, kFourColours, codes);
}

// 8192 x 8192 is exactly kMaxBitmapPixels, so it passes ReadHeader and only the RLE limit can
// refuse it. 64 x 64 is exactly the 4096 free pixels.
TEST(ReadBmp, RleImagesClaimNoMorePixelsThanTheirDataCanPaint) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::size_t bytes;
        bool read;
    };
    // 256 x 256 is 4096 free pixels and 128 for each of 480 bytes.
    const Case cases[] = {
        {"a small image needs no data", 64, 64, 2, true},
        {"at the limit", 256, 256, 480, true},
        {"one byte short", 256, 256, 479, false},
        {"8192 x 8192 from a kilobyte", 8192, 8192, 1080, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapResult result = ReadBmp(EmptyRle(c.width, c.height, c.bytes));
        ASSERT_EQ(std::holds_alternative<Bitmap>(result), c.read);
        if (c.read) {
            EXPECT_EQ(std::get<Bitmap>(result).index.size(), std::size_t(c.width) * c.height);
        } else {
            // The whole text is compared, so a refusal for another reason, such as truncated
            // codes, does not pass.
            EXPECT_EQ(std::get<BitmapError>(result).reason,
                      "BMP: " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                          " pixels cannot come from " + std::to_string(c.bytes) +
                          " bytes of RLE data");
        }
    }
}

// Every prefix of a real file must be refused, not half-read.
TEST(ReadBitmap, RefusesEveryTruncationOfSmallFiles) {
    struct Case {
        const char* name;
        std::size_t cut;  // bytes that may go: padding after the last pixel
    };
    // white.bmp has one 24-bit pixel: three bytes and one of padding, which ReadUncompressed does
    // not ask for.
    for (const Case& c :
         {Case{"white.bmp", 1}, Case{"palette_8.bmp", 0}, Case{"testcard_indexed4_amiga.iff", 0}}) {
        SCOPED_TRACE(c.name);
        const auto file = ReadAll(CorpusPath(std::string("textures/") + c.name));
        ASSERT_FALSE(file.empty());
        // The file must first decode at its shortest allowed length; otherwise a reader that
        // refuses everything would pass the loop below.
        EXPECT_TRUE(
            std::holds_alternative<Bitmap>(ReadBitmap(std::span(file).first(file.size() - c.cut))));
        for (std::size_t size = 0; size < file.size() - c.cut; ++size) {
            const BitmapResult result = ReadBitmap(std::span(file).first(size));
            EXPECT_TRUE(std::holds_alternative<BitmapError>(result))
                << "prefix of " << size << " bytes";
        }
    }
}

TEST(ReadBitmap, RleTruncationsEitherFailOrLoseOnlyTheEndCode) {
    const auto file = ReadAll(CorpusPath("textures/rle8_runs.bmp"));
    ASSERT_FALSE(file.empty());
    // An end code takes two bytes, and ReadRle does without it once the last row is done. The
    // sizes therefore stop short of the last two bytes, where a prefix could still decode in full.
    for (std::size_t size = 0; size < file.size() - 2; size += 7) {
        const BitmapResult result = ReadBitmap(std::span(file).first(size));
        EXPECT_TRUE(std::holds_alternative<BitmapError>(result))
            << "prefix of " << size << " bytes";
    }
}

TEST(ReadBitmap, PicksTheReaderByContent) {
    const auto bmp = ReadAll(CorpusPath("textures/white.bmp"));
    const auto iff = ReadAll(CorpusPath("textures/testcard_indexed4_amiga.iff"));
    ASSERT_FALSE(bmp.empty());
    ASSERT_FALSE(iff.empty());
    EXPECT_EQ(std::get<Bitmap>(ReadBitmap(bmp)).width, 1u);
    EXPECT_EQ(std::get<Bitmap>(ReadBitmap(iff)).width, 256u);
    // The PNG signature begins with neither BM nor FORM, so ReadBitmap has no reader to hand it
    // to.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    EXPECT_TRUE(std::holds_alternative<BitmapError>(ReadBitmap(png)));
    EXPECT_TRUE(
        std::holds_alternative<BitmapError>(ReadBitmapFile(CorpusPath("textures/none.bmp"))));
}

// An ILBM with the given BMHD fields, optional CMAP and CAMG, and BODY.
std::vector<std::uint8_t> MakeIlbm(std::uint16_t width, std::uint16_t height, std::uint8_t planes,
                                   std::uint8_t masking, std::uint8_t compression,
                                   const std::vector<std::array<std::uint8_t, 3>>& cmap,
                                   std::uint32_t camg, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out;
    // High byte first, as IFF files store their numbers, so the halves and bytes go out in the
    // opposite order to those in MakeBmp.
    auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    auto id = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    id("FORM");
    u32(0);
    id("ILBM");
    id("BMHD");
    u32(20);
    u16(width);
    u16(height);
    u32(0);
    out.push_back(planes);
    out.push_back(masking);
    out.push_back(compression);
    out.push_back(0);
    u16(0);
    out.push_back(1);
    out.push_back(1);
    u16(width);
    u16(height);
    if (!cmap.empty()) {
        id("CMAP");
        u32(static_cast<std::uint32_t>(cmap.size() * 3));
        for (const auto& c : cmap) out.insert(out.end(), c.begin(), c.end());
        // IFF chunks start at even offsets, and the padding byte is not counted in the chunk's
        // size: one colour has size 3 but takes 4 bytes. Testing the total length works because
        // the parts before it are even.
        if (out.size() % 2) out.push_back(0);
    }
    if (camg) {
        id("CAMG");
        u32(4);
        u32(camg);
    }
    id("BODY");
    u32(static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (out.size() % 2) out.push_back(0);
    // The FORM size leaves out its own id and size field, eight bytes in all. It replaces the 0
    // written at the start, because the length is known only now.
    const auto formSize = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(formSize >> (24 - 8 * i));
    return out;
}

TEST(ReadIlbm, DecodesPlanesMasksAndPackedRows) {
    // The half-brite case sets the first bit in planes 0 and 5 alone, so its index is 1 + 32 = 33.
    // Its colour is entry 1 halved: 200, 100, 50 becomes 100, 50, 25.
    std::vector<std::array<std::uint8_t, 3>> ehbMap(32);
    ehbMap[1] = {200, 100, 50};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::vector<std::uint8_t> index;
        std::vector<std::uint8_t> rgb;
    };
    // Each plane's row is padded to 16 bits, so three pixels take two bytes a plane. In the run
    // across the row end, 0xFD is -3 and repeats 0x80 four times, which fills two rows of two
    // bytes. The second byte of each row is padding, so only pixel 0 of each row is set.
    const Case cases[] = {
        // Two planes, 3 x 1: plane 0 = 101, plane 1 = 011 gives 1, 2, 3.
        {"2 planes uncompressed",
         MakeIlbm(3, 1, 2, 0, 0, kFourColours, 0, {0xA0, 0, 0x60, 0}),
         {1, 2, 3},
         {255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {"mask plane is skipped",
         MakeIlbm(3, 1, 2, 1, 0, kFourColours, 0, {0xA0, 0, 0x60, 0, 0xFF, 0xFF}),
         {1, 2, 3},
         {255, 0, 0, 0, 255, 0, 0, 0, 255}},
        // ByteRun1: a literal of 2 (code 1), then a repeat of 2 (code -1).
        {"ByteRun1",
         MakeIlbm(3, 1, 2, 0, 1, kFourColours, 0, {1, 0xA0, 0, 0xFF, 0x60}),
         {1, 2, 3},
         {255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {"ByteRun1 run across the row end",
         MakeIlbm(8, 2, 1, 0, 1, kFourColours, 0, {0xFD, 0x80}),
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         {}},
        {"no colour map gives grey",
         MakeIlbm(2, 1, 1, 0, 0, {}, 0, {0x40, 0}),
         {0, 1},
         {0, 0, 0, 255, 255, 255}},
        // Extra half-brite: index 33 is colour 1 at half intensity.
        {"extra half-brite",
         MakeIlbm(1, 1, 6, 0, 0, ehbMap, 0x80, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0}),
         {33},
         {100, 50, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BitmapResult result = ReadIlbm(c.file);
        if (const auto* error = std::get_if<BitmapError>(&result)) {
            ADD_FAILURE() << error->reason;
            continue;
        }
        const Bitmap& b = std::get<Bitmap>(result);
        EXPECT_EQ(b.index, c.index);
        // The run across the row end gives no colours, so only its indexes are compared.
        if (!c.rgb.empty()) {
            EXPECT_EQ(b.rgb, c.rgb);
        }
    }
}

TEST(ReadIlbm, RefusesDamagedAndHostileFiles) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    // Cutting the last eight bytes removes the id and size of the empty BODY chunk. The FORM size
    // still counts them.
    auto withoutBody = MakeIlbm(2, 1, 1, 0, 0, {}, 0, {});
    withoutBody.resize(withoutBody.size() - 8);
    // The 20000-wide row needs 2500 bytes and the 12 planes need 24, and both are given, so
    // neither can fail for lack of data. In the packed body, code 5 announces six literal bytes
    // and one follows.
    const Case cases[] = {
        {"huge, tiny body", MakeIlbm(16384, 16384, 8, 0, 1, {}, 0, {0x81, 0})},
        {"over the side limit",
         MakeIlbm(20000, 1, 1, 0, 0, {}, 0, std::vector<std::uint8_t>(2500))},
        {"zero width", MakeIlbm(0, 1, 1, 0, 0, {}, 0, {0, 0})},
        {"12 planes", MakeIlbm(1, 1, 12, 0, 0, {}, 0, std::vector<std::uint8_t>(24))},
        {"unknown compression", MakeIlbm(1, 1, 1, 0, 2, {}, 0, {0, 0})},
        {"HAM on 4 planes", MakeIlbm(1, 1, 4, 0, 0, {}, 0x800, std::vector<std::uint8_t>(8))},
        {"body short by a row", MakeIlbm(16, 2, 1, 0, 0, {}, 0, {1, 2})},
        {"packed body ends inside a literal", MakeIlbm(16, 1, 1, 0, 1, {}, 0, {5, 1})},
        {"no body", withoutBody},
        {"not ILBM", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'P', 'B', 'M', ' '}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::holds_alternative<BitmapError>(ReadIlbm(c.file)));
    }
}

}  // namespace
}  // namespace engine
