#pragma once

#include <platform/draw_types.h>

#include <span>
#include <vector>

// Pixel-exact scan conversion shared by the image surfaces. Every function
// returns each pixel once, so exclusive-or drawing of the result is undone by
// drawing it again.
namespace platform::raster {

// Pixels of the line from `from` towards `to`, leaving `to` itself out, in
// drawing order (Bresenham, stepping along the longer axis).
std::vector<Point> LinePixels(Point from, Point to);

// One dot and one gap of a dotted pen, in steps along the line, per pixel of
// pen width.
inline constexpr int kDotLength = 1;

// What a pen of `width` pixels covers along one line: `ink` in the pen's
// colour, `gaps` the holes of a dotted pen (for an opaque background). Both
// are sorted and free of duplicates, and no gap pixel is also ink. `phase`
// counts steps of the dot pattern and carries it on to the next joined line.
struct Stroke {
    std::vector<Point> ink;
    std::vector<Point> gaps;
};
Stroke StrokeLine(Point from, Point to, int width, bool dotted, int& phase);

// A run of pixels [left, right) on row y.
struct Span {
    int y = 0;
    int left = 0;
    int right = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// Interior of a closed polygon, alternating rule, sampled at pixel centres:
// a pixel belongs to it when its centre lies inside.
std::vector<Span> PolygonSpans(std::span<const Point> corners);

}  // namespace platform::raster
