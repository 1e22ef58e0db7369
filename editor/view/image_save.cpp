/*
 * Writes an engine image to disk in the format its file name asks for. A bitmap file is the
 * image's own memory behind a small file header, so no pixel is converted. For PNG and JPEG the
 * pixels are first copied into a QImage, which Qt then encodes. Both ways rely on LayoutOf for the
 * number of bytes that belong to the image.
 */
#include "view/image_save.h"

#include <platform/dib.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace editor {

namespace {

// Shifting the bytes out keeps the order independent of the machine: 1078 (0x436) in four bytes
// becomes 36 04 00 00.
void PutLittle(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The engine's image as the toolkit's, pixel by pixel through the packed
// reader, which checks every row it reads lies inside the image.
std::optional<QImage> ToQImage(const BitmapInfotag& image) {
    const ImageFileLayout layout = LayoutOf(image);
    // The span starts at the header and runs on over colour table and pixels, so the three must
    // lie in one block of memory.
    const std::span<const std::byte> packed(reinterpret_cast<const std::byte*>(&image),
                                            layout.headerAndColours + layout.pixelBytes);
    const std::optional<platform::DibView> dib = platform::DibView::Parse(packed);
    if (!dib) return std::nullopt;
    QImage picture(dib->Width(), dib->Height(), QImage::Format_RGB32);
    if (picture.isNull()) return std::nullopt;
    for (int y = 0; y < dib->Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < dib->Width(); ++x) {
            const platform::ColorRef c = dib->Pixel(x, y);
            row[x] = qRgb(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
        }
    }
    return picture;
}

SaveImageResult WriteBitmapFile(const std::filesystem::path& path, const BitmapInfotag& image) {
    // Emptied when it exists: the save dialog has asked before overwriting.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return SaveImageResult::kCannotCreate;
    const ImageFileLayout layout = LayoutOf(image);
    const std::array<unsigned char, 14> header = FileHeaderFor(layout);
    std::fwrite(header.data(), 1, header.size(), file.get());
    std::fwrite(&image, 1, layout.headerAndColours + layout.pixelBytes, file.get());
    return SaveImageResult::kSaved;
}

}  // namespace

// Only the last extension of the last path part counts: "a.png.bmp" is a bitmap, and so is
// "dir.png/a", which has no extension.
ImageFormat ImageFormatFor(const std::filesystem::path& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".png") return ImageFormat::kPng;
    if (extension == ".jpg" || extension == ".jpeg") return ImageFormat::kJpeg;
    return ImageFormat::kBmp;
}

// Sizes come from the header fields alone, so sizeImage must already hold the byte count of the
// rows. With a 40-byte header, 8 bits per pixel and clrUsed 0, the table has 256 entries of 4
// bytes: 40 + 1024 = 1064, and the pixels start at 1078 in the file.
ImageFileLayout LayoutOf(const BitmapInfotag& image) {
    ImageFileLayout layout;
    layout.headerAndColours = image.size;
    // Deeper images get no colour table counted, whatever clrUsed says.
    if (image.bitCount <= 8) {
        const std::uint32_t colours =
            image.clrUsed != 0 ? image.clrUsed : (std::uint32_t{1} << image.bitCount);
        layout.headerAndColours += 4 * colours;
    }
    layout.pixelBytes = image.sizeImage;
    return layout;
}

std::array<unsigned char, 14> FileHeaderFor(const ImageFileLayout& layout) {
    std::array<unsigned char, 14> header{};
    header[0] = 0x42;
    header[1] = 0x4D;
    // The bytes not written here, 6 to 9, stay zero from the initialiser.
    PutLittle(&header[2], layout.FileSize(), 4);
    PutLittle(&header[10], layout.PixelOffset(), 4);
    return header;
}

SaveImageResult WriteImageFile(const std::filesystem::path& path, const BitmapInfotag& image) {
    const ImageFormat format = ImageFormatFor(path);
    if (format == ImageFormat::kBmp) return WriteBitmapFile(path, image);
    const std::optional<QImage> picture = ToQImage(image);
    const char* const name = format == ImageFormat::kPng ? "PNG" : "JPEG";
    // Quality 90 keeps a rendered picture's edges without a large file.
    const int quality = format == ImageFormat::kPng ? -1 : 90;
    // An image the reader refused leaves picture empty, and save is then not called. The quality
    // of -1 used for PNG selects Qt's default.
    return picture && picture->save(QString::fromStdString(path.string()), name, quality)
               ? SaveImageResult::kSaved
               : SaveImageResult::kCannotCreate;
}

}  // namespace editor
