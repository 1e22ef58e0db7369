// IFF ILBM: interleaved bit-planes, one row of every plane in turn (then the
// mask plane when there is one), each plane row padded to a 16-bit word.

#include <array>
#include <string>

#include "bitmap.h"
#include "byte_reader.h"

namespace engine {
namespace {

constexpr std::uint32_t kCamgEhb = 0x80, kCamgHam = 0x800;
constexpr std::uint8_t kMaskHasMask = 1;

BitmapResult Fail(std::string reason) { return BitmapError{"ILBM: " + std::move(reason)}; }

struct Bmhd {
    std::uint16_t width = 0, height = 0;
    std::uint8_t planes = 0, masking = 0, compression = 0;
};

// Hands out a BODY's bytes row by row, expanding ByteRun1 as it goes. Runs
// may cross row boundaries (some writers do that), so the decoder keeps its
// place between calls.
class BodyStream {
   public:
    BodyStream(std::span<const std::uint8_t> body, bool packed) : in_(body), packed_(packed) {}

    bool Read(std::span<std::uint8_t> out) {
        for (std::uint8_t& b : out) {
            if (!Next(b)) return false;
        }
        return true;
    }

   private:
    bool Next(std::uint8_t& b) {
        if (!packed_) return in_.U8(b);
        while (literal_ == 0 && repeat_ == 0) {
            std::uint8_t code = 0;
            if (!in_.U8(code)) return false;
            const int n = static_cast<std::int8_t>(code);
            if (n >= 0) {
                literal_ = n + 1;
            } else if (n != -128) {
                if (!in_.U8(value_)) return false;
                repeat_ = 1 - n;
            }
        }
        if (literal_ > 0) {
            --literal_;
            return in_.U8(b);
        }
        --repeat_;
        b = value_;
        return true;
    }

    ByteReader in_;
    bool packed_;
    int literal_ = 0, repeat_ = 0;
    std::uint8_t value_ = 0;
};

std::uint8_t Bit(const std::vector<std::uint8_t>& row, std::size_t planeOffset, std::uint32_t x) {
    return (row[planeOffset + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

BitmapResult ReadIlbm(std::span<const std::uint8_t> data) {
    ByteReader file(data);
    std::uint32_t form = 0, formSize = 0, formType = 0;
    if (!file.U32Be(form) || form != FourCc("FORM")) return Fail("not an IFF file");
    if (!file.U32Be(formSize) || !file.U32Be(formType)) return Fail("header truncated");
    if (formType != FourCc("ILBM")) return Fail("not an ILBM picture");
    // A FORM claiming more than the file holds is read up to the end of the
    // file; a chunk that runs past it is an error.
    const std::size_t end = std::min<std::size_t>(data.size(), std::size_t{formSize} + 8);

    std::optional<Bmhd> bmhd;
    std::vector<std::array<std::uint8_t, 3>> cmap;
    std::uint32_t camg = 0;
    std::optional<std::span<const std::uint8_t>> body;
    while (file.Pos() + 8 <= end) {
        std::uint32_t id = 0, size = 0;
        file.U32Be(id);
        file.U32Be(size);
        if (size > end - file.Pos()) return Fail("chunk runs past the end of the file");
        ByteReader chunk(*file.Take(size));
        if (size % 2 == 1 && file.Pos() < end) file.Skip(1);
        if (id == FourCc("BMHD")) {
            Bmhd h;
            std::uint16_t skip16 = 0;
            std::uint8_t pad = 0;
            if (!chunk.U16Be(h.width) || !chunk.U16Be(h.height) || !chunk.U16Be(skip16) ||
                !chunk.U16Be(skip16) || !chunk.U8(h.planes) || !chunk.U8(h.masking) ||
                !chunk.U8(h.compression) || !chunk.U8(pad))
                return Fail("BMHD truncated");
            bmhd = h;
        } else if (id == FourCc("CMAP")) {
            cmap.clear();
            while (chunk.Remaining() >= 3 && cmap.size() < 256) {
                const auto rgb = *chunk.Take(3);
                cmap.push_back({rgb[0], rgb[1], rgb[2]});
            }
        } else if (id == FourCc("CAMG")) {
            if (!chunk.U32Be(camg)) return Fail("CAMG truncated");
        } else if (id == FourCc("BODY")) {
            body = *chunk.Take(size);
            break;
        }
    }
    if (!bmhd) return Fail("no BMHD chunk");
    if (!body) return Fail("no BODY chunk");
    const Bmhd& h = *bmhd;
    if (h.width == 0 || h.height == 0) return Fail("image has no pixels");
    if (h.width > kMaxBitmapSide || h.height > kMaxBitmapSide ||
        std::uint64_t{h.width} * h.height > kMaxBitmapPixels)
        return Fail("image too large (" + std::to_string(h.width) + " x " +
                    std::to_string(h.height) + ")");
    if (h.compression > 1) return Fail("unknown compression " + std::to_string(h.compression));
    const bool ham = (camg & kCamgHam) != 0;
    const bool ehb = (camg & kCamgEhb) != 0 && !ham;
    const bool deep = h.planes == 24;
    if (!deep && (h.planes < 1 || h.planes > 8))
        return Fail("unsupported plane count " + std::to_string(h.planes));
    if (ham && h.planes != 6 && h.planes != 8) return Fail("HAM needs 6 or 8 planes");

    if (!deep) {
        // Without a colour map the indexes are shown as a grey ramp.
        if (cmap.empty()) {
            const unsigned levels = 1u << std::min<unsigned>(h.planes, 8);
            for (unsigned i = 0; i < levels; ++i) {
                const auto v = static_cast<std::uint8_t>(i * 255 / (levels - 1));
                cmap.push_back({v, v, v});
            }
        }
        if (ehb) {
            cmap.resize(64);
            for (std::size_t i = 32; i < 64; ++i)
                for (int c = 0; c < 3; ++c) cmap[i][c] = cmap[i - 32][c] >> 1;
        }
    }

    Bitmap out;
    out.width = h.width;
    out.height = h.height;
    out.bitCount = deep || ham ? 24 : h.planes == 1 ? 1 : h.planes <= 4 ? 4 : 8;
    const std::size_t planeBytes = (std::size_t{h.width} + 15) / 16 * 2;
    const std::size_t rowPlanes = h.planes + (h.masking == kMaskHasMask ? 1u : 0u);
    std::vector<std::uint8_t> row(planeBytes * rowPlanes);
    // ByteRun1 turns two bytes into at most 128, so a BODY too short for the
    // picture is refused before the picture is allocated.
    const std::uint64_t unpacked = std::uint64_t{row.size()} * h.height;
    if (body->size() < (h.compression == 1 ? unpacked / 64 : unpacked))
        return Fail("BODY too short for a " + std::to_string(h.width) + " x " +
                    std::to_string(h.height) + " picture");
    const std::size_t pixels = std::size_t{h.width} * h.height;
    out.rgb.resize(pixels * 3);
    if (!deep && !ham) out.index.resize(pixels);
    BodyStream stream(*body, h.compression == 1);
    const unsigned hamShift = h.planes - 2u;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        if (!stream.Read(row)) return Fail("BODY truncated at row " + std::to_string(y));
        std::uint8_t* rgb = out.rgb.data() + std::size_t{y} * h.width * 3;
        std::array<std::uint8_t, 3> previous =
            cmap.empty() ? std::array<std::uint8_t, 3>{} : cmap[0];
        for (std::uint32_t x = 0; x < h.width; ++x) {
            std::uint32_t value = 0;
            for (unsigned p = 0; p < h.planes; ++p)
                value |= std::uint32_t{Bit(row, p * planeBytes, x)} << p;
            std::array<std::uint8_t, 3> colour{};
            if (deep) {
                colour = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                          static_cast<std::uint8_t>(value >> 16)};
            } else if (ham) {
                // The top two bits pick a palette colour or which channel of
                // the previous pixel changes; the rest are the new value,
                // scaled up so that the largest value is full intensity.
                const unsigned control = value >> hamShift;
                const unsigned v = value & ((1u << hamShift) - 1);
                const auto scaled =
                    static_cast<std::uint8_t>(hamShift == 4 ? v * 17 : (v << 2) | (v >> 4));
                colour = previous;
                switch (control) {
                    case 0:
                        colour = v < cmap.size() ? cmap[v] : std::array<std::uint8_t, 3>{};
                        break;
                    case 1: colour[2] = scaled; break;
                    case 2: colour[0] = scaled; break;
                    default: colour[1] = scaled; break;
                }
                previous = colour;
            } else {
                out.index[std::size_t{y} * h.width + x] = static_cast<std::uint8_t>(value);
                if (value < cmap.size()) colour = cmap[value];
            }
            rgb[x * 3 + 0] = colour[0];
            rgb[x * 3 + 1] = colour[1];
            rgb[x * 3 + 2] = colour[2];
        }
    }
    return out;
}

}  // namespace engine
