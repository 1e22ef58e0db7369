/*
 * Decodes packed bitmaps for drawing and builds them from colours. Parse does the checking once:
 * it reads the header, loads any colour table and keeps a span over the pixel rows, so Row and
 * Pixel index without testing the data again. Pixel fetches its line through Row, the one place
 * where stored row order is turned into top-down coordinates. MakePackedDib24 goes the other way
 * and writes the layout that Parse reads.
 */
#include "dib.h"

#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;
// Keeps width times height times four far below what a size_t can hold.
constexpr std::int64_t kMaxSide = 1 << 15;

// Puts the bytes together low byte first whatever the host's byte order: 28 00 00 00 in hex gives
// 40. The caller must already know that four bytes exist at `at`.
std::uint32_t U32(std::span<const std::byte> b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(b[at + i]) << (8 * i);
    return v;
}
std::uint16_t U16(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) |
                                      (std::to_integer<unsigned>(b[at + 1]) << 8));
}
std::uint8_t U8(std::span<const std::byte> b, std::size_t at) {
    return std::to_integer<std::uint8_t>(b[at]);
}

}  // namespace

std::optional<DibView> DibView::Parse(std::span<const std::byte> packed) {
    if (packed.size() < kInfoHeaderSize) return std::nullopt;
    const std::uint32_t headerSize = U32(packed, 0);
    const auto width = static_cast<std::int32_t>(U32(packed, 4));
    const auto height = static_cast<std::int32_t>(U32(packed, 8));
    const std::uint16_t planes = U16(packed, 12);
    const std::uint16_t bits = U16(packed, 14);
    const std::uint32_t compression = U32(packed, 16);
    const std::uint32_t coloursUsed = U32(packed, 32);
    // Longer headers are accepted and stepped over by their own stated size. The upper test also
    // keeps `packed.size() - offset` from wrapping below.
    if (headerSize < kInfoHeaderSize || headerSize > packed.size()) return std::nullopt;
    if (planes != 1 || compression != kUncompressed) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    // Widened before negating, because the most negative 32-bit height has no positive 32-bit
    // counterpart.
    const std::int64_t absHeight = height < 0 ? -std::int64_t{height} : std::int64_t{height};
    if (width <= 0 || width > kMaxSide || absHeight == 0 || absHeight > kMaxSide) {
        return std::nullopt;
    }

    DibView view;
    view.width_ = width;
    view.height_ = static_cast<int>(absHeight);
    view.bitsPerPixel_ = bits;
    view.bottomUp_ = height > 0;
    std::size_t offset = headerSize;
    if (bits <= 8) {
        const std::uint32_t full = 1u << bits;
        // With 4 bits, a count of 0 means all 16 entries, 5 means five, and 17 is refused.
        const std::uint32_t entries = coloursUsed == 0 ? full : coloursUsed;
        if (entries > full) return std::nullopt;
        if (packed.size() - offset < 4 * std::size_t{entries}) return std::nullopt;
        for (std::uint32_t i = 0; i < entries; ++i, offset += 4) {
            // Table entries are blue, green, red, reserved.
            view.palette_.push_back(
                Rgb(U8(packed, offset + 2), U8(packed, offset + 1), U8(packed, offset)));
        }
        // Entries the table leaves out become black, so whatever index the pixel bits form is in
        // range and Pixel needs no check.
        view.palette_.resize(full, kBlack);
    }
    // Rounds each row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 units, 12 bytes.
    view.stride_ = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t pixelBytes = view.stride_ * static_cast<std::size_t>(absHeight);
    if (packed.size() - offset < pixelBytes) return std::nullopt;
    view.pixels_ = packed.subspan(offset, pixelBytes);
    return view;
}

std::span<const std::byte> DibView::Row(int y) const {
    // y must lie in [0, Height()) and is not checked here. With height 2 stored bottom-up, y = 0
    // picks stored row 1.
    const std::size_t row = static_cast<std::size_t>(bottomUp_ ? height_ - 1 - y : y);
    return pixels_.subspan(row * stride_, stride_);
}

ColorRef DibView::Pixel(int x, int y) const {
    const std::span<const std::byte> line = Row(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (bitsPerPixel_) {
        case 24: return Rgb(U8(line, 3 * ux + 2), U8(line, 3 * ux + 1), U8(line, 3 * ux));
        case 32: return Rgb(U8(line, 4 * ux + 2), U8(line, 4 * ux + 1), U8(line, 4 * ux));
        case 8: return palette_[U8(line, ux)];
        // The left pixel of each pair sits in the high four bits: x = 3 reads the low half of byte
        // 1.
        case 4: return palette_[(U8(line, ux / 2) >> (ux % 2 == 0 ? 4 : 0)) & 0x0F];
        // One bit per pixel, leftmost in the top bit: x = 10 reads byte 1 shifted right by 5.
        default: return palette_[(U8(line, ux / 8) >> (7 - ux % 8)) & 1];
    }
}

std::vector<std::byte> MakePackedDib24(int width, int height, std::span<const ColorRef> pixels) {
    const std::size_t stride = ((static_cast<std::size_t>(width) * 24 + 31) / 32) * 4;
    // The zeroed buffer already supplies the row padding, the uncompressed marker and the high
    // bytes of the two 16-bit fields set below. `pixels` must hold width * height colours.
    std::vector<std::byte> out(kInfoHeaderSize + stride * static_cast<std::size_t>(height));
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) out[at + i] = std::byte((v >> (8 * i)) & 0xFF);
    };
    put32(0, kInfoHeaderSize);
    put32(4, static_cast<std::uint32_t>(width));
    put32(8, static_cast<std::uint32_t>(height));
    out[12] = std::byte{1};
    out[14] = std::byte{24};
    put32(20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
    for (int y = 0; y < height; ++y) {
        // The positive height written above declares bottom-up rows, so the top row is stored
        // last.
        const std::size_t row = kInfoHeaderSize + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const ColorRef c = pixels[static_cast<std::size_t>(y * width + x)];
            const std::size_t at = row + 3 * static_cast<std::size_t>(x);
            out[at] = std::byte{BlueOf(c)};
            out[at + 1] = std::byte{GreenOf(c)};
            out[at + 2] = std::byte{RedOf(c)};
        }
    }
    return out;
}

}  // namespace platform
