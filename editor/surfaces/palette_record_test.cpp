/*
 * Pins the text form of a palette record from both sides: the exact line written, the fields read
 * back and the message given for a damaged line. Plain and Textured build the surface types, and
 * SavedPosition plays the part of the saved palette. Tests that loop over a table put the row's
 * name in SCOPED_TRACE, so a failure tells which row it came from.
 */
#include "surfaces/palette_record.h"

#include <maths/maths.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace editor {
namespace {

// Starts from a zeroed record, so the index surfaces, bump height and name are empty unless a test
// sets them. The default matrix gives both scales as 1.
SurfTypetag Plain(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    SurfTypetag def{};
    def.red = red;
    def.green = green;
    def.blue = blue;
    def.shine = 1.0f;
    def.texMatrix = Mat();
    return def;
}

SurfTypetag Textured(const char* name, float scaleX, float scaleY) {
    SurfTypetag def = Plain(200, 100, 50);
    def.flags = SURF_TEXTURED | SURF_TILED;
    def.texMatrix = Mat(MatScale, scaleX, scaleY, 1);
    // Copies at most one byte less than the array holds; the zeroed last byte then ends even a
    // name of 127 characters.
    std::strncpy(def.fileName, name, sizeof def.fileName - 1);
    return def;
}

// Saved positions of three surface types that index surfaces may name.
const std::map<geometry::Handle, std::size_t> kSaved = {{41, 0}, {42, 1}, {43, 2}};

// Handle 43 gives position 2 and so "p2" in a record; a handle not in the map, such as 77, gives
// nothing and is written as 0.
std::optional<std::size_t> SavedPosition(geometry::Handle handle) {
    const auto found = kSaved.find(handle);
    if (found == kSaved.end()) return std::nullopt;
    return found->second;
}

TEST(PaletteRecord, IsWrittenFieldByFieldInTheRecordOrder) {
    struct Case {
        const char* name;
        SurfTypetag def;
        std::string want;
    };
    SurfTypetag full = Textured("/textures/bricks.bmp", 2, 3);
    // 0x40 adds 64 to the 11 of the three named flags, making the 75 expected below: bits without
    // a name here must be written too.
    full.flags = SURF_TEXTURED | SURF_RECURSIVE | SURF_BUMPED | 0x40;
    full.reflection = 18;
    full.shine = 9.5f;
    full.transmission = 0.25f;
    full.indexSurf[0] = 0;
    full.indexSurf[1] = kIndexSurfHole;
    full.indexSurf[2] = 43;  // saved third
    full.indexSurf[3] = 77;  // not saved
    full.bumpHeight = -1.5f;
    // These two values are set so that the exact comparison would show them if they leaked into
    // the line; neither 12 nor 99 is expected there.
    full.texCoorSys = 12;
    full.userData = 99;
    SurfTypetag moved = Plain(0, 0, 0);
    // Scaling comes first and the shift second, so (1, 1, 0) goes to (2, 3, 0) and then to x 12
    // and y 23, the scales expected below.
    moved.texMatrix = Mat(MatScale, 2, 3, 1) * Mat(MatTransl, 10, 20, 30);
    const Case cases[] = {
        {"untextured: no name and no comma after the bump height", Plain(255, 128, 0),
         "255, 128, 0, 0, 0, 1.000000, 0.000000, 1.000000, 1.000000, 0, 0, 0, 0, 0.000000"},
        {"textured: every field, the whole flag word, the name last", full,
         "200, 100, 50, 75, 18, 9.500000, 0.250000, 2.000000, 3.000000, 0, 4294967295, p2, 0, "
         "-1.500000, /textures/bricks.bmp"},
        {"the scales are the point (1, 1, 0) moved by the matrix", moved,
         "0, 0, 0, 0, 0, 1.000000, 0.000000, 12.000000, 23.000000, 0, 0, 0, 0, 0.000000"},
        {"a name with spaces and commas is written as it is", Textured("my tex, v2 .bmp", 1, 1),
         "200, 100, 50, 5, 0, 1.000000, 0.000000, 1.000000, 1.000000, 0, 0, 0, 0, 0.000000, "
         "my tex, v2 .bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatPaletteRecord(c.def, SavedPosition), c.want);
    }
}

// Compares the fields a record carries, except the index surfaces, which need not come back as
// they were. The reals are compared exactly, so callers must use values that six decimals can
// hold. The matrix is checked in all 16 elements, since reading rebuilds it from two numbers.
void ExpectSameFields(const SurfTypetag& got, const SurfTypetag& want) {
    EXPECT_EQ(got.red, want.red);
    EXPECT_EQ(got.green, want.green);
    EXPECT_EQ(got.blue, want.blue);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.reflection, want.reflection);
    EXPECT_EQ(got.shine, want.shine);
    EXPECT_EQ(got.transmission, want.transmission);
    EXPECT_EQ(got.bumpHeight, want.bumpHeight);
    EXPECT_STREQ(got.fileName, want.fileName);
    const Mat gotMatrix = got.texMatrix, wantMatrix = want.texMatrix;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(gotMatrix.m[row][column], wantMatrix.m[row][column])
                << "texMatrix[" << row << "][" << column << "]";
        }
    }
}

// The reals here are exact in both binary and six decimals, so they must return bit for bit.
TEST(PaletteRecord, ReadsBackWhatItWrote) {
    struct Case {
        const char* name;
        SurfTypetag def;
    };
    SurfTypetag tuned = Plain(1, 2, 3);
    tuned.reflection = 7;
    tuned.shine = 3.75f;
    tuned.transmission = 0.5f;
    tuned.bumpHeight = 0.125f;
    const Case cases[] = {
        {"untextured", tuned},
        {"a texture scaled by 2 in x and 3 in y", Textured("wood.bmp", 2, 3)},
        // 180 / 256 = 0.703125 has six fraction digits: exact.
        {"the preview scale of a 256-pixel texture", Textured("wood.bmp", 180.0f / 256, 1)},
        {"a texture name with spaces", Textured("/home/a user/My Textures/old oak.bmp", 1, 1)},
        {"a name of 127 characters, the most fileName holds",
         Textured(std::string(127, 'n').c_str(), 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        // No position lookup is passed: the index surfaces are all 0 in these cases, so it would
        // not be called.
        const auto parsed = ParsePaletteRecord(FormatPaletteRecord(c.def, {}), &problem);
        // ASSERT rather than EXPECT, because the lines below dereference the result.
        ASSERT_TRUE(parsed.has_value()) << problem;
        ExpectSameFields(parsed->def, c.def);
        EXPECT_EQ(parsed->def.texCoorSys, 0u);
        EXPECT_EQ(parsed->def.userData, 0u);
        EXPECT_EQ(parsed->def.nextSurfType, 0u);
    }
}

TEST(PaletteRecord, ScalesBeyondSixFractionDigitsComeBackRounded) {
    // 180 / 2048 = 0.087890625 is written 0.087891: the saved scale is off
    // by less than a millionth, not exact.
    const auto parsed =
        ParsePaletteRecord(FormatPaletteRecord(Textured("t.bmp", 180.0f / 2048, 1), {}), nullptr);
    ASSERT_TRUE(parsed.has_value());
    const Mat m = parsed->def.texMatrix;
    // Both sides are the float nearest to the decimal 0.087891, so they match exactly, though the
    // original scale lies 0.000000375 lower.
    EXPECT_EQ(m.m[0][0], 0.087891f);
    EXPECT_NEAR(m.m[0][0], 180.0f / 2048, 1e-6f);
}

// One line holds the four kinds of index surface side by side: 0, the hole value, a position and a
// plain handle.
TEST(PaletteRecord, IndexSurfacesAreReadAsValuesPositionsOrStaleHandles) {
    const auto parsed = ParsePaletteRecord(
        "1, 2, 3, 3, 0, 1.0, 0.0, 1.0, 1.0, 0, 4294967295, p2, 77, 0.0, t.bmp", nullptr);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->def.indexSurf[0], 0u);
    EXPECT_EQ(parsed->def.indexSurf[1], kIndexSurfHole);
    // A position leaves the value itself at 0, so a reader of `def` alone cannot tell it from a
    // plain 0.
    EXPECT_EQ(parsed->def.indexSurf[2], 0u);
    EXPECT_EQ(parsed->positions[2], std::optional<std::size_t>(2));
    // A handle of the run that wrote the record names nothing now.
    EXPECT_EQ(parsed->def.indexSurf[3], 0u);
    EXPECT_FALSE(parsed->positions[3].has_value());
    // Only 77 counts as stale; the hole value and "p2" do not.
    EXPECT_EQ(parsed->staleHandles, 1);
}

// Blanks are dropped on both sides of a field but only in front of the name, which runs to the
// line's end. The last two cases show that the name may be empty, with or without the comma before
// it, even when the flags are 1.
TEST(PaletteRecord, ReadingAcceptsAnyBlanksAroundTheCommas) {
    struct Case {
        const char* name;
        const char* line;
        const char* fileName;
    };
    const Case cases[] = {
        {"no blanks", "9,8,7,1,2,1.5,0,1,1,0,0,0,0,0,a b.bmp", "a b.bmp"},
        {"tabs and runs of spaces", "9 ,\t8,  7 , 1,2, 1.5 ,0,1,1,0,0,0,0, 0 ,   a b.bmp",
         "a b.bmp"},
        {"the name keeps its trailing blanks", "9,8,7,1,2,1.5,0,1,1,0,0,0,0,0, a b  ", "a b  "},
        {"a comma after the bump height with nothing after it", "9,8,7,1,2,1.5,0,1,1,0,0,0,0,0,",
         ""},
        {"textured but no name", "9,8,7,1,2,1.5,0,1,1,0,0,0,0,0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const auto parsed = ParsePaletteRecord(c.line, &problem);
        ASSERT_TRUE(parsed.has_value()) << problem;
        // The lines differ only in blanks and name, so one set of expected values serves them all.
        EXPECT_EQ(parsed->def.red, 9);
        EXPECT_EQ(parsed->def.blue, 7);
        EXPECT_EQ(parsed->def.reflection, 2);
        EXPECT_EQ(parsed->def.shine, 1.5f);
        EXPECT_STREQ(parsed->def.fileName, c.fileName);
    }
}

// The field numbers in the messages count from 1. Several values lie just past a limit: 256 for 8
// bits, 65536 for 16, 4294967296 for 32 and a name of 128 characters. A name without its comma is
// read as part of the bump height, so the message names field 14 and not the name.
TEST(PaletteRecord, DamagedRecordsAreRefusedWithTheFieldNamed) {
    struct Case {
        const char* name;
        std::string line;
        const char* problem;
    };
    // Eleven valid fields that complete a record after its three colours, so that only the colours
    // can be at fault.
    const std::string tail = ", 0, 0, 1.0, 0.0, 1.0, 1.0, 0, 0, 0, 0, 0.0";
    const Case cases[] = {
        {"empty", "", "field 1 is missing"},
        {"fewer fields", "255, 255, 255, 0, 0, 1.0, 0.0", "field 8 is missing"},
        {"an empty field", "255, , 255" + tail, "field 2 is missing"},
        {"not a number", "255, red, 255" + tail, "field 2 is not a number of its range"},
        {"a colour past 8 bits", "256, 0, 0" + tail, "field 1 is not a number of its range"},
        {"a negative colour", "-1, 0, 0" + tail, "field 1 is not a number of its range"},
        {"a flag word past 16 bits", "0, 0, 0, 65536, 0, 1.0, 0.0, 1.0, 1.0, 0, 0, 0, 0, 0.0",
         "field 4 is not a number of its range"},
        {"an index surface past 32 bits",
         "0, 0, 0, 0, 0, 1.0, 0.0, 1.0, 1.0, 4294967296, 0, 0, 0, 0.0",
         "field 10 is not a number of its range"},
        {"a position without its number", "0, 0, 0, 0, 0, 1.0, 0.0, 1.0, 1.0, p, 0, 0, 0, 0.0",
         "field 10 is not a number of its range"},
        {"a shine that is not finite", "0, 0, 0, 0, 0, nan, 0.0, 1.0, 1.0, 0, 0, 0, 0, 0.0",
         "field 6 is not a number of its range"},
        {"an infinite scale", "0, 0, 0, 0, 0, 1.0, 0.0, inf, 1.0, 0, 0, 0, 0, 0.0",
         "field 8 is not a number of its range"},
        {"a number with text after it", "0, 0, 0, 0, 0, 1.0x, 0.0, 1.0, 1.0, 0, 0, 0, 0, 0.0",
         "field 6 is not a number of its range"},
        {"a name after the bump height without its comma",
         "0, 0, 0, 1, 0, 1.0, 0.0, 1.0, 1.0, 0, 0, 0, 0, 0.0 t.bmp",
         "field 14 is not a number of its range"},
        {"a texture name longer than fileName holds",
         "0, 0, 0, 1, 0, 1.0, 0.0, 1.0, 1.0, 0, 0, 0, 0, 0.0, " + std::string(128, 'n'),
         "field 15 (the texture name) is longer than 127 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        EXPECT_FALSE(ParsePaletteRecord(c.line, &problem).has_value());
        // The whole text is compared, so rewording a message in ParsePaletteRecord means changing
        // this table as well.
        EXPECT_EQ(problem, c.problem);
    }
}

}  // namespace
}  // namespace editor
