#pragma once

#include <platform/draw_types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// A packed device-independent bitmap: a bitmap information header (at least
// the 40-byte form), its colour table, then the pixel rows, each padded to
// four bytes, bottom row first unless the height is negative. DibView checks
// that everything it will read lies inside the given bytes; it does not own
// them.
class DibView {
   public:
    // nullopt when the bytes are not an uncompressed 1, 4, 8, 24 or 32-bit
    // image that fits in them.
    static std::optional<DibView> Parse(std::span<const std::byte> packed);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    // Pixel (x, y) with y counted down from the top row.
    ColorRef Pixel(int x, int y) const;
    // The packed bytes of row y (counted down from the top row), padding
    // included, for callers that convert whole rows.
    std::span<const std::byte> Row(int y) const;

   private:
    DibView() = default;
    std::span<const std::byte> pixels_;
    std::vector<ColorRef> palette_;
    std::size_t stride_ = 0;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    bool bottomUp_ = true;
};

// The packed form of an image given top row first, 24 bits per pixel, for
// tests and for pictures made in code.
std::vector<std::byte> MakePackedDib24(int width, int height, std::span<const ColorRef> pixels);

}  // namespace platform
