/*
 * Chooses an image decoder by the leading bytes and loads whole files into memory for it. Failures
 * to open or read a file come back as a BitmapError, just as decoding failures do, so callers
 * check one result type.
 */
#include "bitmap.h"

#include <fstream>

namespace engine {

namespace {
// Texture files beyond this are refused before reading: no image the
// readers accept needs more.
constexpr std::uintmax_t kMaxBitmapFileBytes = 512ull * 1024 * 1024;
}  // namespace

BitmapResult ReadBitmap(std::span<const std::uint8_t> data) {
    // The size tests come first, so short or empty data falls through to the error without being
    // indexed.
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return ReadBmp(data);
    if (data.size() >= 4 && data[0] == 'F' && data[1] == 'O' && data[2] == 'R' && data[3] == 'M')
        return ReadIlbm(data);
    return BitmapError{"not a BMP or ILBM image"};
}

BitmapResult ReadBitmapFile(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return BitmapError{"cannot open " + path.string()};
    if (size > kMaxBitmapFileBytes) return BitmapError{"file too large: " + path.string()};
    std::ifstream file(path, std::ios::binary);
    if (!file) return BitmapError{"cannot open " + path.string()};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken is caught here rather than decoded with zeros at
    // its end.
    if (file.gcount() != static_cast<std::streamsize>(bytes.size()))
        return BitmapError{"cannot read " + path.string()};
    return ReadBitmap(bytes);
}

}  // namespace engine
