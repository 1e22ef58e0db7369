/*
 * Turns lines and polygons into lists of integer pixels. StrokeLine walks the steps of LinePixels,
 * stamps a round footprint at each into ink or gaps as the dot phase says, then sorts both lists
 * so that duplicates and overlaps can be removed. PolygonSpans works on its own, pairing the
 * points where edges cross the middle of each row. Nothing is kept between calls; the dot phase
 * lives with the caller.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace platform::raster {

namespace {

// Sorting and set_difference must use this same order, or the gaps would be subtracted wrongly.
bool PointLess(const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

void SortUnique(std::vector<Point>& points) {
    std::sort(points.begin(), points.end(), PointLess);
    // unique drops only neighbouring equals, so the sort has to come first.
    points.erase(std::unique(points.begin(), points.end()), points.end());
}

// Offsets a round pen of `width` pixels covers around the pixel it sits on.
std::vector<Point> Footprint(int width) {
    if (width <= 1) return {Point{0, 0}};
    std::vector<Point> offsets;
    // Division truncates towards zero, so an even width gets its extra pixel on the positive side:
    // width 4 runs from -1 to 2.
    const int low = -(width - 1) / 2;
    const int high = low + width - 1;
    // Compare doubled coordinates so even widths centre on a pixel corner.
    const int centre2 = low + high;
    const int radius2 = width * width;
    for (int y = low; y <= high; ++y) {
        for (int x = low; x <= high; ++x) {
            const int dx = 2 * x - centre2;
            const int dy = 2 * y - centre2;
            // Both sides are doubled, so the width itself is the radius. For width 4 a corner
            // gives 9 + 9 = 18 > 16 and is left out; for width 2 all four pixels stay.
            if (dx * dx + dy * dy <= radius2) offsets.push_back({x, y});
        }
    }
    return offsets;
}

void Stamp(std::vector<Point>& out, Point at, const std::vector<Point>& footprint) {
    for (const Point& o : footprint) out.push_back({at.x + o.x, at.y + o.y});
}

}  // namespace

std::vector<Point> LinePixels(Point from, Point to) {
    const int dx = std::abs(to.x - from.x);
    const int dy = std::abs(to.y - from.y);
    const int sx = to.x >= from.x ? 1 : -1;
    const int sy = to.y >= from.y ? 1 : -1;
    const int steps = std::max(dx, dy);
    std::vector<Point> pixels;
    pixels.reserve(static_cast<std::size_t>(steps));
    Point p = from;
    if (dx >= dy) {
        // The error is doubled to stay in integers. From (0,0) to (5,2) it starts at -1 and yields
        // (0,0), (1,0), (2,1), (3,1), (4,2); an error of exactly 0 stays on the row.
        int error = 2 * dy - dx;
        for (int i = 0; i < steps; ++i) {
            pixels.push_back(p);
            if (error > 0) {
                p.y += sy;
                error -= 2 * dx;
            }
            error += 2 * dy;
            p.x += sx;
        }
    } else {
        int error = 2 * dx - dy;
        for (int i = 0; i < steps; ++i) {
            pixels.push_back(p);
            if (error > 0) {
                p.x += sx;
                error -= 2 * dy;
            }
            error += 2 * dx;
            p.y += sy;
        }
    }
    return pixels;
}

Stroke StrokeLine(Point from, Point to, int width, bool dotted, int& phase) {
    // A width below 1 counts as 1, which also keeps the dash length from being zero.
    const int w = std::max(width, 1);
    const std::vector<Point> footprint = Footprint(w);
    const int dash = kDotLength * w;
    Stroke stroke;
    for (const Point& p : LinePixels(from, to)) {
        // With width 3, steps 0 to 2 are ink and 3 to 5 are gap.
        const bool isInk = !dotted || (phase / dash) % 2 == 0;
        Stamp(isInk ? stroke.ink : stroke.gaps, p, footprint);
        ++phase;
    }
    SortUnique(stroke.ink);
    SortUnique(stroke.gaps);
    // Wide footprints of neighbouring dots and gaps overlap; ink wins there.
    if (!stroke.gaps.empty()) {
        std::vector<Point> gapsOnly;
        std::set_difference(stroke.gaps.begin(), stroke.gaps.end(), stroke.ink.begin(),
                            stroke.ink.end(), std::back_inserter(gapsOnly), PointLess);
        stroke.gaps = std::move(gapsOnly);
    }
    return stroke;
}

std::vector<Span> PolygonSpans(std::span<const Point> corners) {
    std::vector<Span> spans;
    if (corners.size() < 3) return spans;
    int top = corners[0].y;
    int bottom = corners[0].y;
    for (const Point& c : corners) {
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    std::vector<double> crossings;
    // The bottom row is left out because its centre lies below every corner.
    for (int y = top; y < bottom; ++y) {
        const double cy = y + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            // Half-open in y, so a corner shared by two edges counts once.
            if ((a.y <= cy) == (b.y <= cy)) continue;
            const double t = (cy - a.y) / (b.y - a.y);
            crossings.push_back(a.x + t * (b.x - a.x));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixel x is inside when crossings[i] <= x + 0.5 < crossings[i + 1].
            const int left = static_cast<int>(std::ceil(crossings[i] - 0.5));
            // Crossings at 0 and 7.5 give left 0 and right 7, so pixels 0 to 6.
            const int right = static_cast<int>(std::ceil(crossings[i + 1] - 0.5));
            if (left < right) spans.push_back({y, left, right});
        }
    }
    return spans;
}

}  // namespace platform::raster
