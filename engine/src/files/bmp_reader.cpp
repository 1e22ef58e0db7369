// Windows BMP: the 12-byte core header and the 40-byte information header
// with its later extensions (which only add fields after the first 40 bytes).

#include <array>
#include <cstdlib>
#include <string>

#include "bitmap.h"
#include "byte_reader.h"

namespace engine {
namespace {

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2;

// Adds the prefix in one place, so the helpers below return bare reasons; std::nullopt from them
// means success.
BitmapResult Fail(std::string reason) { return BitmapError{"BMP: " + std::move(reason)}; }

// Filled by ReadHeader and only read afterwards. Once that succeeds, width and height are at least
// 1 and within the limits, bitCount is 1, 4, 8 or 24, and compression fits it. pixelOffset is not
// yet checked then; ReadBmp does that.
struct Header {
    std::uint32_t width = 0, height = 0;
    bool topDown = false;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t paletteSize = 0;  // entries declared or implied
    std::uint32_t paletteEntryBytes = 4;
    std::uint32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
};

// Turns a palette image's indexes into colours; an index past the palette
// shows black rather than reading outside it.
void ExpandPalette(Bitmap& bitmap, const std::vector<std::array<std::uint8_t, 3>>& palette) {
    bitmap.rgb.resize(bitmap.index.size() * 3);
    for (std::size_t i = 0; i < bitmap.index.size(); ++i) {
        const std::uint8_t k = bitmap.index[i];
        // resize filled rgb with zeros, so a skipped pixel is already black.
        if (k >= palette.size()) continue;
        bitmap.rgb[i * 3 + 0] = palette[k][0];
        bitmap.rgb[i * 3 + 1] = palette[k][1];
        bitmap.rgb[i * 3 + 2] = palette[k][2];
    }
}

std::optional<std::string> ReadHeader(ByteReader& in, Header& h) {
    std::uint16_t magic = 0;
    std::uint32_t fileSize = 0, reserved = 0;
    // 'B' (0x42) and 'M' (0x4D) read as a little-endian word give 0x4D42.
    if (!in.U16Le(magic) || magic != 0x4D42) return "not a BMP file";
    if (!in.U32Le(fileSize) || !in.U32Le(reserved) || !in.U32Le(h.pixelOffset) ||
        !in.U32Le(h.headerSize))
        return "header truncated";
    // Signed 64-bit values hold both the unsigned 16-bit and the signed 32-bit sizes, and let the
    // most negative height be negated without overflow.
    std::int64_t width = 0, height = 0;
    std::uint16_t planes = 0;
    if (h.headerSize == 12) {
        std::uint16_t w = 0, hh = 0;
        if (!in.U16Le(w) || !in.U16Le(hh) || !in.U16Le(planes) || !in.U16Le(h.bitCount))
            return "header truncated";
        width = w;
        height = hh;
        // This header has no palette count, so paletteSize stays 0 here and is set from the bit
        // count below. Its palette entries have no fourth byte.
        h.paletteEntryBytes = 3;
    } else if (h.headerSize >= 40 && h.headerSize <= 1024) {
        std::uint32_t w = 0, hh = 0, sizeImage = 0, xppm = 0, yppm = 0, used = 0;
        if (!in.U32Le(w) || !in.U32Le(hh) || !in.U16Le(planes) || !in.U16Le(h.bitCount) ||
            !in.U32Le(h.compression) || !in.U32Le(sizeImage) || !in.U32Le(xppm) ||
            !in.U32Le(yppm) || !in.U32Le(used))
            return "header truncated";
        // The cast restores the sign: 0xFFFFFFFE becomes -2, which as a width is refused below and
        // as a height means two rows stored top-down.
        width = static_cast<std::int32_t>(w);
        height = static_cast<std::int32_t>(hh);
        h.paletteSize = used;
    } else {
        return "unknown header size " + std::to_string(h.headerSize);
    }
    if (height < 0) {
        h.topDown = true;
        height = -height;
    }
    if (width <= 0 || height <= 0) return "image has no pixels";
    if (width > kMaxBitmapSide || height > kMaxBitmapSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxBitmapPixels)
        return "image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    h.width = static_cast<std::uint32_t>(width);
    h.height = static_cast<std::uint32_t>(height);
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24)
        return "unsupported bit count " + std::to_string(h.bitCount);
    const bool rleMatches = (h.compression == kBiRle8 && h.bitCount == 8) ||
                            (h.compression == kBiRle4 && h.bitCount == 4);
    if (h.compression != kBiRgb && !rleMatches)
        return "unsupported compression " + std::to_string(h.compression) + " for " +
               std::to_string(h.bitCount) + " bits";
    if (h.bitCount <= 8) {
        const std::uint32_t most = 1u << h.bitCount;
        // A count of 0 stands for a full palette, and one too large is cut to what the bits can
        // index: at 1 bit, 4 declared entries become 2.
        if (h.paletteSize == 0 || h.paletteSize > most) h.paletteSize = most;
    } else {
        h.paletteSize = 0;
    }
    return std::nullopt;
}

std::optional<std::string> ReadPalette(std::span<const std::uint8_t> data, const Header& h,
                                       std::vector<std::array<std::uint8_t, 3>>& palette) {
    ByteReader in(data);
    // The palette follows the 14-byte file header and the information header, whatever the length
    // of the latter. ReadHeader stops before the end of the longer headers, so its position cannot
    // be used.
    if (!in.Seek(14 + std::size_t{h.headerSize})) return "palette missing";
    for (std::uint32_t i = 0; i < h.paletteSize; ++i) {
        const auto entry = in.Take(h.paletteEntryBytes);
        // Writers that declare a full palette but store fewer entries exist;
        // the missing ones show black.
        if (!entry || in.Pos() > h.pixelOffset) break;
        // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored.
        palette.push_back({(*entry)[2], (*entry)[1], (*entry)[0]});
    }
    if (palette.empty()) return "palette missing";
    return std::nullopt;
}

// Maps a row as stored (bottom-up unless the height was negative) to the
// row from the top.
std::size_t TopRow(const Header& h, std::uint32_t storedRow) {
    return h.topDown ? storedRow : h.height - 1 - storedRow;
}

std::optional<std::string> ReadUncompressed(std::span<const std::uint8_t> pixels, const Header& h,
                                            Bitmap& out) {
    // Stored rows are padded to a multiple of four bytes: 23 pixels at 24 bits give 552 bits, 69
    // bytes and a stride of 72.
    const std::uint64_t rowBits = std::uint64_t{h.width} * h.bitCount;
    const std::uint64_t rowBytes = (rowBits + 7) / 8;
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    // The last row's padding is often cut off; its pixels must be there.
    // The size field of the header is ignored: writers get it wrong.
    if (stride * (h.height - 1) + rowBytes > pixels.size()) return "pixel data truncated";
    const std::size_t pixelCount = std::size_t{h.width} * h.height;
    if (h.bitCount == 24) {
        out.rgb.resize(pixelCount * 3);
        for (std::uint32_t y = 0; y < h.height; ++y) {
            const std::uint8_t* src = pixels.data() + stride * y;
            std::uint8_t* dst = out.rgb.data() + TopRow(h, y) * h.width * 3;
            for (std::uint32_t x = 0; x < h.width; ++x) {
                dst[x * 3 + 0] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3 + 0];
            }
        }
        return std::nullopt;
    }
    out.index.resize(pixelCount);
    const unsigned bits = h.bitCount;
    const unsigned mask = (1u << bits) - 1;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* src = pixels.data() + stride * y;
        std::uint8_t* dst = out.index.data() + TopRow(h, y) * h.width;
        for (std::uint32_t x = 0; x < h.width; ++x) {
            const std::uint64_t bit = std::uint64_t{x} * bits;
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 gives bit 4 and shift
            // 0, the low nibble; at 1 bit, x = 2 gives shift 5, so 0xA0 yields 1.
            const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
            dst[x] = static_cast<std::uint8_t>((src[bit / 8] >> shift) & mask);
        }
    }
    return std::nullopt;
}

// RLE8 and RLE4 share their escape codes: 0 0 ends a row, 0 1 ends the
// image, 0 2 dx dy moves, 0 n copies n literal pixels padded to a 16-bit
// word. Pixels the codes never reach keep index 0; runs past the row's end
// are clipped.
std::optional<std::string> ReadRle(std::span<const std::uint8_t> pixels, const Header& h,
                                   Bitmap& out) {
    out.index.assign(std::size_t{h.width} * h.height, 0);
    const bool four = h.compression == kBiRle4;
    ByteReader in(pixels);
    std::uint32_t x = 0, y = 0;
    // x moves on even when nothing is painted, so a literal that passes the row's end is clipped
    // there and does not spill into the next row.
    auto put = [&](std::uint8_t value) {
        if (x < h.width && y < h.height) out.index[TopRow(h, y) * h.width + x] = value;
        ++x;
    };
    while (y < h.height) {
        std::uint8_t count = 0, value = 0;
        if (!in.U8(count) || !in.U8(value))
            return "compressed data truncated at row " + std::to_string(y);
        if (count > 0) {
            // Stopping at the row's end loses nothing, because the rest of a run takes no more
            // bytes from the data.
            for (unsigned i = 0; i < count && x < h.width; ++i)
                put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F)
                         : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return std::nullopt;
        } else if (value == 2) {
            std::uint8_t dx = 0, dy = 0;
            if (!in.U8(dx) || !in.U8(dy))
                return "compressed data truncated at row " + std::to_string(y);
            // The move is relative and may leave the image: put paints nothing outside it, and the
            // loop ends once y reaches the height.
            x += dx;
            y += dy;
        } else {
            // Here value is a number of pixels. Three RLE4 pixels take (3 + 1) / 2 = 2 bytes and
            // no padding; three RLE8 pixels take 3 bytes and one of padding.
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            const auto literal = in.Take(bytes + bytes % 2);
            if (!literal) return "compressed data truncated at row " + std::to_string(y);
            for (unsigned i = 0; i < value; ++i) {
                const std::uint8_t b = (*literal)[four ? i / 2 : i];
                put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
            }
        }
    }
    return std::nullopt;  // every row decoded; a missing end code loses nothing
}

}  // namespace

BitmapResult ReadBmp(std::span<const std::uint8_t> data) {
    ByteReader in(data);
    Header h;
    if (auto error = ReadHeader(in, h)) return Fail(*error);
    // This must come before subspan, whose behaviour is undefined for an offset beyond the data.
    // An offset equal to the size passes and leaves an empty span, which fails later for lack of
    // data.
    if (h.pixelOffset < 14 + std::size_t{h.headerSize} || h.pixelOffset > data.size())
        return Fail("pixel data offset " + std::to_string(h.pixelOffset) + " out of range");
    std::vector<std::array<std::uint8_t, 3>> palette;
    if (h.bitCount <= 8) {
        if (auto error = ReadPalette(data, h, palette)) return Fail(*error);
    }
    Bitmap out;
    out.width = h.width;
    out.height = h.height;
    out.bitCount = h.bitCount;
    const auto pixels = data.subspan(h.pixelOffset);
    // Tested before ReadRle allocates the indexes. With 480 bytes the limit is 4096 + 128 * 480 =
    // 65536 pixels, so 256 x 256 just passes.
    if (h.compression != kBiRgb &&
        std::uint64_t{h.width} * h.height > kRleFreePixels + kRlePixelsPerByte * pixels.size())
        return Fail(std::to_string(h.width) + " x " + std::to_string(h.height) +
                    " pixels cannot come from " + std::to_string(pixels.size()) +
                    " bytes of RLE data");
    const auto error =
        h.compression == kBiRgb ? ReadUncompressed(pixels, h, out) : ReadRle(pixels, h, out);
    if (error) return Fail(*error);
    // ReadUncompressed fills rgb itself for 24 bits; palette images have only indexes until this
    // step.
    if (h.bitCount <= 8) ExpandPalette(out, palette);
    return out;
}

}  // namespace engine
