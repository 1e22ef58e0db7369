#include "view/image_save.h"

#include <cstdio>
#include <memory>

namespace editor {

namespace {

void PutLittle(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

ImageFileLayout LayoutOf(const BitmapInfotag& image) {
    ImageFileLayout layout;
    layout.headerAndColours = image.size;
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
    PutLittle(&header[2], layout.FileSize(), 4);
    PutLittle(&header[10], layout.PixelOffset(), 4);
    return header;
}

SaveImageResult WriteImageFile(const std::filesystem::path& path, const BitmapInfotag& image) {
    // Emptied when it exists: the save dialog has asked before overwriting.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return SaveImageResult::kCannotCreate;
    const ImageFileLayout layout = LayoutOf(image);
    const std::array<unsigned char, 14> header = FileHeaderFor(layout);
    std::fwrite(header.data(), 1, header.size(), file.get());
    std::fwrite(&image, 1, layout.headerAndColours + layout.pixelBytes, file.get());
    return SaveImageResult::kSaved;
}

}  // namespace editor
