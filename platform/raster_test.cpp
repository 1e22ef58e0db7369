/*
 * Checks the rasteriser through properties as well as exact pixels: line length and connectedness,
 * distance from the ideal line, dot phase across joined lines, pens without duplicates, and
 * polygon area. Small shapes are used so that the expected values can be worked out by hand.
 */
#include "raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace platform::raster {
namespace {

TEST(LinePixels, LeavesOutTheEndAndStepsOnePixelAtATime) {
    struct Case {
        const char* name;
        Point from;
        Point to;
    };
    const Case cases[] = {
        {"horizontal", {0, 0}, {5, 0}},  {"leftwards", {5, 2}, {-3, 2}},
        {"vertical", {1, 1}, {1, 7}},    {"upwards", {1, 7}, {1, -2}},
        {"diagonal", {0, 0}, {4, 4}},    {"shallow", {0, 0}, {9, 3}},
        {"steep", {3, 9}, {0, 0}},       {"one step", {2, 2}, {3, 3}},
        {"zero length", {4, 4}, {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Point> pixels = LinePixels(c.from, c.to);
        const int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        ASSERT_EQ(static_cast<int>(pixels.size()), steps);
        // A line of zero length has no pixels, so front() below would be invalid.
        if (steps == 0) continue;
        EXPECT_EQ(pixels.front(), c.from);
        EXPECT_TRUE(std::find(pixels.begin(), pixels.end(), c.to) == pixels.end());
        Point previous = pixels.front();
        // Runs one past the last pixel to compare it with the end point, which is left out but
        // must be a single step away, so that a joined line continues without a hole.
        for (std::size_t i = 1; i <= pixels.size(); ++i) {
            const Point next = i < pixels.size() ? pixels[i] : c.to;
            EXPECT_LE(std::abs(next.x - previous.x), 1);
            EXPECT_LE(std::abs(next.y - previous.y), 1);
            previous = next;
        }
    }
}

TEST(LinePixels, ShallowLineStaysWithinHalfAPixelOfTheIdeal) {
    const std::vector<Point> pixels = LinePixels({0, 0}, {10, 3});
    // The ideal is y = 0.3x; multiplied by 10, half a pixel becomes 5 and the check stays in
    // integers.
    for (const Point& p : pixels) EXPECT_LE(std::abs(p.y * 10 - p.x * 3), 5) << p.x;
}

TEST(StrokeLine, DotsAlternateAndCarryOnAcrossJoinedLines) {
    int phase = 0;
    const Stroke first = StrokeLine({0, 0}, {5, 0}, 1, true, phase);
    const std::vector<Point> ink1{{0, 0}, {2, 0}, {4, 0}};
    const std::vector<Point> gaps1{{1, 0}, {3, 0}};
    EXPECT_EQ(first.ink, ink1);
    EXPECT_EQ(first.gaps, gaps1);
    // Every step advances the phase, gaps included.
    EXPECT_EQ(phase, 5);
    // Five steps in, the next line starts on a gap.
    const Stroke second = StrokeLine({5, 0}, {7, 0}, 1, true, phase);
    // Phase 5 is odd and makes (5,0) a gap; phase 6 puts ink on (6,0).
    const std::vector<Point> ink2{{6, 0}};
    EXPECT_EQ(second.ink, ink2);
}

TEST(StrokeLine, WidePensCoverTheirWidthOnceWithoutOverlap) {
    for (const int width : {2, 3, 4, 7}) {
        SCOPED_TRACE(width);
        int phase = 0;
        const Stroke s = StrokeLine({10, 10}, {30, 10}, width, true, phase);
        std::set<std::pair<int, int>> ink;
        // insert reports false for a pixel already seen, so a duplicate fails here.
        for (const Point& p : s.ink) EXPECT_TRUE(ink.insert({p.x, p.y}).second);
        for (const Point& p : s.gaps) EXPECT_EQ(ink.count({p.x, p.y}), 0u);
        // The middle of the first dot spans the pen's width across the line.
        int rows = 0;
        // Counts the ink in column 10, where the line starts. The next dot begins two widths
        // further on and cannot reach back to it.
        for (const Point& p : s.ink) rows += p.x == 10 ? 1 : 0;
        EXPECT_EQ(rows, width);
    }
}

TEST(PolygonSpans, CoversPixelsWhoseCentresAreInside) {
    const Point square[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    // Right and bottom edges are exclusive: column 4 and row 3 stay empty, giving 4 by 3 pixels.
    const std::vector<Span> want{{0, 0, 4}, {1, 0, 4}, {2, 0, 4}};
    EXPECT_EQ(PolygonSpans(square), want);

    // Right triangle with legs 8: row y holds the 7 - y pixels left of the slope.
    const Point triangle[] = {{0, 0}, {8, 0}, {0, 8}};
    int area = 0;
    for (const Span& s : PolygonSpans(triangle)) area += s.right - s.left;
    // Rows 0 to 6 hold 7 down to 1 pixels, 28 in all; row 7 has none.
    EXPECT_EQ(area, 28);

    // Two corners enclose nothing, so no spans come back.
    const Point line[] = {{0, 0}, {5, 5}};
    EXPECT_TRUE(PolygonSpans(line).empty());
}

}  // namespace
}  // namespace platform::raster
