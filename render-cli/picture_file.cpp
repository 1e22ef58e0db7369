/*
 * Writes a rendered 24-bit image to disk as BMP, PNG or JPEG. WritePicture checks the image, lets
 * PictureFormatFor choose the format from the path's extension and calls the matching writer. The
 * writers take the pixels directly behind the header and share StrideOf for the padded row length.
 * BMP stores header and rows as they are, while PNG and JPEG use the sign of the height to find
 * the row order. An empty result means success; otherwise it holds the reason for the failure.
 */
#include "picture_file.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace render_cli {

namespace {

constexpr int kJpegQuality = 90;  // keeps a rendered picture's edges without a large file

struct FileCloser {
    // The result of fclose is lost here, so the BMP and JPEG writers close the file themselves on
    // success and leave this for early exits.
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t StrideOf(const BitmapInfotag& image) {
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 = 4 words
    // make 16 bytes, the last one padding.
    return ((static_cast<std::uint32_t>(image.width) * image.bitCount + 31) / 32) * 4;
}

const std::uint8_t* PixelsOf(const BitmapInfotag& image) {
    return reinterpret_cast<const std::uint8_t*>(&image) + image.size;
}

std::string WriteBmp(const std::string& path, const BitmapInfotag& image) {
    const std::uint32_t pixels =
        StrideOf(image) * static_cast<std::uint32_t>(std::abs(image.height));
    const std::uint32_t headerSize = 14 + image.size;
    const std::uint32_t fileSize = headerSize + pixels;
    std::uint8_t fileHeader[14] = {'B', 'M'};
    // Stores both numbers lowest byte first, whatever the host's byte order. With a 40-byte image
    // header the pixel offset is 54, stored as 54, 0, 0, 0.
    for (int i = 0; i < 4; ++i) {
        fileHeader[2 + i] = static_cast<std::uint8_t>(fileSize >> (8 * i));
        fileHeader[10 + i] = static_cast<std::uint8_t>(headerSize >> (8 * i));
    }
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return std::strerror(errno);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&image);
    // Closing is part of the test because buffered data may fail to be written until then; release
    // keeps the deleter from closing the file a second time.
    const bool written =
        std::fwrite(fileHeader, 1, sizeof fileHeader, f.get()) == sizeof fileHeader &&
        std::fwrite(bytes, 1, image.size + pixels, f.get()) == image.size + pixels &&
        std::fclose(f.release()) == 0;
    return written ? std::string{} : std::strerror(errno);
}

std::string WritePng(const std::string& path, const BitmapInfotag& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(std::abs(image.height));
    png.format = PNG_FORMAT_BGR;
    // A negative stride tells the writer the rows run bottom up.
    const auto stride = static_cast<png_int_32>(StrideOf(image));
    if (png_image_write_to_file(&png, path.c_str(), 0, PixelsOf(image),
                                image.height > 0 ? -stride : stride, nullptr) == 0) {
        std::string reason = png.message;
        png_image_free(&png);
        return reason;
    }
    return {};
}

// libjpeg reports errors through a callback that must not return; it jumps
// back to the writer with the library's message.
struct JpegErrors {
    // Must stay the first member: JpegErrorExit casts the library's pointer to it back to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->back, 1);
}

// Only plain data lives in this frame between setjmp and longjmp: the rows
// and the file belong to the caller.
bool CompressJpeg(std::FILE* file, const BitmapInfotag& image, std::uint8_t* row,
                  JpegErrors& errors) {
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    // Set before jpeg_create_compress, since that call can already end in JpegErrorExit; a jump
    // arrives here with a non-zero value.
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(std::abs(image.height));
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Depends on in_color_space, so it follows the colour setup, and it resets the quality, so
    // jpeg_set_quality comes after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::uint32_t stride = StrideOf(image);
    const std::uint8_t* pixels = PixelsOf(image);
    const auto height = static_cast<std::uint32_t>(std::abs(image.height));
    while (info.next_scanline < info.image_height) {
        const std::uint32_t y = info.next_scanline;
        // A positive height means the bottom row is stored first: with 3 rows, output row 0 is
        // read from stored row 2.
        const std::uint8_t* source = pixels + stride * (image.height > 0 ? height - 1 - y : y);
        for (std::uint32_t x = 0; x < info.image_width; ++x) {
            // Swaps blue and red, as the encoder was told JCS_RGB.
            row[3 * x] = source[3 * x + 2];
            row[3 * x + 1] = source[3 * x + 1];
            row[3 * x + 2] = source[3 * x];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::string WriteJpeg(const std::string& path, const BitmapInfotag& image) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return std::strerror(errno);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(image.width));
    JpegErrors errors{};
    if (!CompressJpeg(f.get(), image, row.data(), errors)) return errors.message;
    if (std::fclose(f.release()) != 0) return std::strerror(errno);
    return {};
}

}  // namespace

PictureFormat PictureFormatFor(const std::string& path) {
    // Searching for the slash too keeps a dot in a directory name from counting: "out.png/scene"
    // stops at the slash and becomes a BMP, while "scene.PNG" becomes a PNG.
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return PictureFormat::kBmp;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return PictureFormat::kPng;
    if (extension == ".jpg" || extension == ".jpeg") return PictureFormat::kJpeg;
    return PictureFormat::kBmp;
}

std::string WritePicture(const std::string& path, const BitmapInfotag& image) {
    // The writers rely on three bytes per pixel and a positive width. A negative height passes,
    // since it just marks rows stored top down.
    if (image.bitCount != 24 || image.width <= 0 || image.height == 0) {
        return "the rendered image is not a 24-bit picture";
    }
    switch (PictureFormatFor(path)) {
        case PictureFormat::kPng: return WritePng(path, image);
        case PictureFormat::kJpeg: return WriteJpeg(path, image);
        case PictureFormat::kBmp: break;
    }
    return WriteBmp(path, image);
}

}  // namespace render_cli
