#pragma once

#include <cstdint>

// Plain values shared by every drawing surface: colours, points, rectangles and
// the pen, brush and mode settings a device context selects.
namespace platform {

// 0x00BBGGRR: red in the low byte, the value plug-ins hand over as
// red + green * 256 + blue * 65536.
using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return ColorRef{red} | (ColorRef{green} << 8) | (ColorRef{blue} << 16);
}
constexpr std::uint8_t RedOf(ColorRef c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GreenOf(ColorRef c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(ColorRef c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

inline constexpr ColorRef kBlack = Rgb(0, 0, 0);
inline constexpr ColorRef kWhite = Rgb(255, 255, 255);

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive: (0, 0, 2, 2) covers four pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class PenStyle : std::uint8_t { kSolid, kDot, kNull };

// Pens and brushes are values: selecting one hands back the one it replaces,
// so there is nothing to create or delete.
struct Pen {
    PenStyle style = PenStyle::kSolid;
    int width = 1;  // pixels; 0 counts as 1
    ColorRef color = kBlack;
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : std::uint8_t { kSolid, kNull };

struct Brush {
    BrushStyle style = BrushStyle::kSolid;
    ColorRef color = kWhite;
    friend bool operator==(const Brush&, const Brush&) = default;
};

constexpr Pen SolidPen(ColorRef color, int width = 1) { return {PenStyle::kSolid, width, color}; }
constexpr Pen DottedPen(ColorRef color, int width = 1) { return {PenStyle::kDot, width, color}; }
inline constexpr Pen kNullPen{PenStyle::kNull, 1, kBlack};
constexpr Brush SolidBrush(ColorRef color) { return {BrushStyle::kSolid, color}; }
inline constexpr Brush kNullBrush{BrushStyle::kNull, kBlack};

// How pens and brushes combine with what is already there.
enum class DrawMode : std::uint8_t { kCopy, kXor };

// Whether the gaps of dotted lines and the cells behind text are filled
// with the background colour.
enum class BackgroundMode : std::uint8_t { kOpaque, kTransparent };

// Raster operations between a source image and the destination.
enum class RasterOp : std::uint8_t { kCopy, kAnd, kOr, kXor };

}  // namespace platform
