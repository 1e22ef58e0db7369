#pragma once

#include <geometry/records.h>

#include <array>
#include <cstdint>
#include <filesystem>

namespace editor {

// Where the parts of a bitmap file lie for an engine image: the header and
// colour table (H bytes) and the pixel rows (S bytes) follow a 14-byte file
// header.
struct ImageFileLayout {
    std::uint32_t headerAndColours = 0;  // H
    std::uint32_t pixelBytes = 0;        // S
    std::uint32_t FileSize() const { return 14 + headerAndColours + pixelBytes; }
    std::uint32_t PixelOffset() const { return 14 + headerAndColours; }
};

ImageFileLayout LayoutOf(const BitmapInfotag& image);
// "BM", the file size, two zero words, the pixel offset; little-endian.
std::array<unsigned char, 14> FileHeaderFor(const ImageFileLayout& layout);

enum class SaveImageResult { kSaved, kCannotCreate };

// The picture formats Image Save As writes, chosen by the name's extension
// (ignoring case): ".png" and ".jpg"/".jpeg"; anything else is a bitmap file.
enum class ImageFormat { kBmp, kPng, kJpeg };
ImageFormat ImageFormatFor(const std::filesystem::path& path);

// A bitmap file is the file header and H + S bytes from the image's header
// on, which the engine keeps contiguous; write errors past creation are not
// reported. PNG and JPEG go through the toolkit's image writers and report
// any failure as kCannotCreate.
SaveImageResult WriteImageFile(const std::filesystem::path& path, const BitmapInfotag& image);

}  // namespace editor
