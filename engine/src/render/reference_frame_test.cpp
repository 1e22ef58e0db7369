/*
 * Checks the comparisons, the DIB conversion and both file formats on small hand-made data,
 * without creating a renderer. The comparison tests spoil a copy of a reference in one way per
 * table row and state whether it must still be accepted. The file test writes to the test
 * framework's temporary directory, reads the data back, and then feeds the readers malformed files
 * and looks for a fragment of the expected error.
 */
#include "reference_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace engine::render {
namespace {

// A uniform picture makes each test's own edits the only differences from the reference.
Picture Grey(int width, int height, std::uint8_t level) {
    return {width, height, std::vector<std::uint8_t>(std::size_t(width * height * 3), level)};
}

// A lenient comparison hides real faults as surely as a strict one fails on
// honest rounding: each row sits just inside or just outside one bound.
TEST(ComparePictures, HoldsEachBoundOfItsTolerance) {
    // The mean bound of 0.1 runs over the 600 channels of 200 pixels, so ordinary differences may
    // add up to 60.
    constexpr PictureTolerance kTol{1, 0.1, 0.05};  // 20 x 10: 10 outliers allowed
    struct Case {
        const char* name;
        std::function<void(Picture&)> spoil;
        bool within;
    };
    // Only the green channel of the first pixels changes, so one level on n pixels gives a mean of
    // n / 600: 40 pixels give 0.067 and 70 give 0.117, on either side of 0.1.
    const auto offBy = [](int levels, int pixels) {
        return [=](Picture& p) {
            for (int i = 0; i < pixels; ++i) p.rgb[std::size_t(3 * i + 1)] += std::uint8_t(levels);
        };
    };
    // In the outlier rows the other pixels are untouched and the mean stays 0, so the share alone
    // decides: 10 of 200 is exactly 0.05 and passes, 11 of 200 is 0.055 and fails. Two levels are
    // already enough to make an outlier.
    const Case cases[] = {
        {"identical", [](Picture&) {}, true},
        {"a fifth of the pixels a level off", offBy(1, 40), true},
        {"a third of the pixels a level off", offBy(1, 70), false},
        {"ten pixels far off", offBy(50, 10), true},
        {"eleven pixels far off", offBy(50, 11), false},
        {"eleven pixels two levels off", offBy(2, 11), false},
        {"every channel a level off",
         [](Picture& p) {
             // One level is within channelLevels, so no pixel is an outlier here, but the mean of
             // 1 is ten times its bound.
             for (std::uint8_t& v : p.rgb) v += 1;
         },
         false},
        {"another size", [](Picture& p) { p = Grey(10, 20, 100); }, false},
    };
    const Picture want = Grey(20, 10, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture got = want;
        c.spoil(got);
        const std::string report = ComparePictures(got, want, kTol);
        EXPECT_EQ(report.empty(), c.within) << report;
    }
}

// Six pixels are off by 20 and the one at (5, 2) by 200. It comes last in scan order, so it heads
// the list only if the report sorts by difference. The 7 outliers of 32 exceed the share of 0.1,
// which produces the report.
TEST(ComparePictures, NamesTheWorstPixelFirst) {
    const Picture want = Grey(8, 4, 50);
    Picture got = want;
    for (int i = 0; i < 6; ++i) got.rgb[std::size_t(3 * i)] = 70;
    got.rgb[3 * (2 * 8 + 5) + 2] = 250;  // (5, 2): blue far off
    const std::string report = ComparePictures(got, want, {2, 5, 0.1});
    EXPECT_NE(report.find("7 of 32 pixels"), std::string::npos) << report;
    EXPECT_NE(report.find("pixels (x, y from the top): (5, 2) got 50,50,250 want 50,50,50"),
              std::string::npos)
        << report;
}

// A 3 x 2 DIB, rows bottom-up in BGR and padded to 12 bytes.
TEST(PictureFromDib, TurnsBottomUpBgrRowsIntoTopDownRgb) {
    std::vector<std::uint8_t> dib(kDibHeaderSize, 0);
    // Setting the low byte is enough for sizes below 256, and the conversion reads no header
    // fields besides width and height.
    dib[4] = 3;
    dib[8] = 2;
    const std::uint8_t rows[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,  // the bottom row
                                 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    dib.insert(dib.end(), std::begin(rows), std::end(rows));
    const Picture p = PictureFromDib(dib);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    // The second stored row comes out first, and its first pixel 11, 12, 13 is turned round to 13,
    // 12, 11.
    EXPECT_EQ(p.rgb, (std::vector<std::uint8_t>{13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5,
                                                4, 9, 8, 7}));
    // The byte removed is mere padding, yet the size check counts whole strides and must refuse
    // the buffer.
    dib.pop_back();
    EXPECT_EQ(PictureFromDib(dib).width, 0) << "a short DIB gives no picture";
}

TEST(ReferenceFiles, ReadBackWhatWasWrittenAndNameWhatIsWrong) {
    const std::string dir = testing::TempDir();
    Picture picture = Grey(5, 3, 7);
    picture.rgb[0] = 10;  // reads as whitespace: the header ends after exactly one such byte
    ASSERT_TRUE(WritePpm(dir + "reference_frame.ppm", picture));
    std::string error;
    const std::optional<Picture> back = ReadPpm(dir + "reference_frame.ppm", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->rgb, picture.rgb);

    // 47.9999962f is the float just below 48, so writing too few digits would bring it back as 48.
    // The empty mesh in the middle checks that a count of 0 keeps its place.
    const FramePoints points = {{{0.1f, 47.9999962f, true}, {0, 0, false}}, {}, {{1e-7f, 3, true}}};
    ASSERT_TRUE(WritePoints(dir + "reference_frame.points", points));
    const std::optional<FramePoints> pointsBack = ReadPoints(dir + "reference_frame.points", error);
    ASSERT_TRUE(pointsBack) << error;
    ASSERT_EQ(pointsBack->size(), 3u);
    EXPECT_EQ((*pointsBack)[0][1].visible, false);
    EXPECT_EQ((*pointsBack)[0][0].y, 47.9999962f) << "floats come back exactly";
    EXPECT_EQ((*pointsBack)[2][0].x, 1e-7f);

    // The picture flag selects the reader, and error is a fragment its message must contain.
    struct Case {
        const char* name;
        const char* text;
        bool picture;
        const char* error;
    };
    const Case cases[] = {
        {"missing file", nullptr, true, "cannot be opened"},
        {"text PPM", "P3\n1 1\n255\n0 0 0\n", true, "not a binary PPM"},
        {"16-bit PPM", "P6\n1 1\n65535\n", true, "not a binary PPM"},
        {"short PPM", "P6\n2 2\n255\nabc", true, "fewer samples"},
        {"points without a mesh line", "1 2 1\n", false, "expected \"mesh <count>\""},
        {"too few points", "mesh 2\n1 2 1\n", false, "bad point 1 of mesh 0"},
        {"visibility not 0 or 1", "mesh 1\n1 2 7\n", false, "bad point 0 of mesh 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "reference_frame_bad";
        // A file left by an earlier run would otherwise spoil the missing-file case, which writes
        // nothing.
        std::remove(path.c_str());
        // The temporary stream closes at the end of this statement, so the reader sees the
        // complete file.
        if (c.text) std::ofstream(path, std::ios::binary) << c.text;
        error.clear();
        const bool read =
            c.picture ? ReadPpm(path, error).has_value() : ReadPoints(path, error).has_value();
        EXPECT_FALSE(read);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(ComparePoints, AllowsAFlippedFlagOnlyAtTheImageBorder) {
    // The image is 64 x 48. The points are one in the middle, one hidden, one 0.3 from the left
    // border and one 0.2 from the bottom.
    const FramePoints want = {{{10, 10, true}, {0, 0, false}, {0.3f, 20, true}, {40, 47.8f, true}}};
    struct Case {
        const char* name;
        std::function<void(FramePoints&)> spoil;
        bool within;
    };
    // With a tolerance of 0.5 a shift of 0.45 passes and one of 0.55 fails. Assigning {} puts a
    // hidden point in place of a visible one, which is accepted only for the two points near a
    // border.
    const Case cases[] = {
        {"identical", [](FramePoints&) {}, true},
        {"moved by less than the tolerance", [](FramePoints& p) { p[0][0].x += 0.45f; }, true},
        {"moved by more", [](FramePoints& p) { p[0][0].y -= 0.55f; }, false},
        {"hidden near the left border", [](FramePoints& p) { p[0][2] = {}; }, true},
        {"hidden near the bottom border", [](FramePoints& p) { p[0][3] = {}; }, true},
        {"hidden in the middle", [](FramePoints& p) { p[0][0] = {}; }, false},
        {"shown in the middle",
         [](FramePoints& p) {
             p[0][1] = {30, 30, true};
         },
         false},
        {"shown at the right border",
         [](FramePoints& p) {
             p[0][1] = {63.8f, 30, true};
         },
         true},
        {"a point fewer", [](FramePoints& p) { p[0].pop_back(); }, false},
        {"a mesh more", [](FramePoints& p) { p.emplace_back(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePoints got = want;
        c.spoil(got);
        const std::string report = ComparePoints(got, want, 0.5f, 64, 48);
        EXPECT_EQ(report.empty(), c.within) << report;
    }
}

}  // namespace
}  // namespace engine::render
