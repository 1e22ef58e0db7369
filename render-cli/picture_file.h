// The picture plexa-render writes, in the format its name asks for.
#pragma once

#include <geometry/records.h>

#include <string>

namespace render_cli {

enum class PictureFormat { kBmp, kPng, kJpeg };

// ".png" and ".jpg"/".jpeg", ignoring case; any other name is a bitmap file.
PictureFormat PictureFormatFor(const std::string& path);

// Writes the engine's rendered image (24 bits, bottom row first) to `path`.
// Empty on success, else the reason.
std::string WritePicture(const std::string& path, const BitmapInfotag& image);

}  // namespace render_cli
