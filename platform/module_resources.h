#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Bitmap;

// The string table and bitmaps one module carries. Every module (the
// editor, the tool library, each plug-in) compiles its resources in as a Qt
// resource under its own prefix, ":/plexa/<module name>/", with
// platform_add_module_resources() (module_resources.cmake); they are
// registered when the module is loaded and gone when it is unloaded:
//
//   strings.txt    one entry per line: <id> "<text>", with \n \t \" \\ escapes;
//                  blank lines and lines starting with # are skipped
//   bitmap<id>.*   bitmap <id> as .bmp, .png or .xpm (bitmap1.xpm is a
//                  plug-in's 16 x 15 palette button)
//
// The module name is the file's name without ".so", fixed at build time.
class ModuleResources {
   public:
    explicit ModuleResources(std::string moduleName);

    const std::string& ModuleName() const { return moduleName_; }
    // nullopt when the module has no string of that id.
    std::optional<std::string> String(std::uint32_t id) const;
    // A null bitmap when the module has none of that id or it does not read.
    Bitmap LoadBitmap(std::uint32_t id) const;

   private:
    std::string moduleName_;
    // Read at the first look-up, while the module is surely loaded.
    mutable std::optional<std::map<std::uint32_t, std::string>> strings_;
};

// The entries of a strings.txt text; nullopt, with the 1-based number of the
// first bad line in `badLine`, when a line is malformed or an id repeats.
std::optional<std::map<std::uint32_t, std::string>> ParseStringTable(std::string_view text,
                                                                     int* badLine = nullptr);

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8
// character, as callers with a fixed-size buffer need.
std::string TruncateUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace platform
