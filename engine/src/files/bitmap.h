#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// A decoded texture image. Palette images keep their indexes (surfaces map
// indexes 0 to 3 to holes and other surface types) and also carry the
// expanded colours, so every consumer can read rgb alone.
struct Bitmap {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bitCount = 0;  // 1, 4, 8 or 24, as stored in the file
    std::vector<std::uint8_t>
        index;                      // palette images: one colour index per pixel, row 0 at the top
    std::vector<std::uint8_t> rgb;  // every image: R, G, B per pixel, row 0 at the top
};

// A failed read: a short English reason, fit for a log line.
struct BitmapError {
    std::string reason;
};

using BitmapResult = std::variant<Bitmap, BitmapError>;

// Images larger than this on either side, or in total, are refused before
// anything is allocated: a header can claim any size. A decoded pixel takes
// at most 4 bytes (its index and colour), so one image stays within a
// budget of 256 MB.
inline constexpr std::uint32_t kMaxBitmapSide = 16384;
inline constexpr std::uint64_t kMaxBitmapPixels = 64ull * 1024 * 1024;

// Run-length data paints at most 255 pixels with a two-byte code; the
// pixels no code reaches take index 0. An RLE image that claims more than
// kRlePixelsPerByte pixels for each byte of its data, beyond kRleFreePixels,
// is refused before it is allocated: its memory stays in proportion to its
// file, so a kilobyte cannot ask for hundreds of megabytes.
inline constexpr std::uint64_t kRlePixelsPerByte = 128;
inline constexpr std::uint64_t kRleFreePixels = 4096;

// Windows BMP: 1, 4, 8 and 24 bits, uncompressed, RLE4 and RLE8, either row order.
BitmapResult ReadBmp(std::span<const std::uint8_t> data);
// IFF ILBM: ByteRun1 or uncompressed, 1 to 8 planes, with or without a mask plane.
BitmapResult ReadIlbm(std::span<const std::uint8_t> data);
// Picks the reader by the first bytes, whatever the file is called.
BitmapResult ReadBitmap(std::span<const std::uint8_t> data);
BitmapResult ReadBitmapFile(const std::filesystem::path& path);

}  // namespace engine
