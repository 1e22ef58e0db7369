// Test support: rendered frames compared with references stored beside the
// tests. Ray casts differ in the last bits between instruction sets and
// compilers, so a frame is held to a stated tolerance instead of its bytes.
#pragma once

#include "renderer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::render {

// An 8-bit RGB picture, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The picture a renderer's DIB holds (bottom-up BGR rows, padded).
Picture PictureFromDib(const std::vector<std::uint8_t>& dib);

// Binary PPM (P6, maxval 255). Reading names what is wrong with a bad file.
bool WritePpm(const std::string& path, const Picture& picture);
std::optional<Picture> ReadPpm(const std::string& path, std::string& error);

// How far a picture may stray from its reference. Honest rounding moves an
// ordinary pixel by a level now and then, never most of them; a ray that
// grazes a silhouette or a shadow's edge may hit on one machine and miss on
// another, so a few pixels may differ by any amount.
struct PictureTolerance {
    int channelLevels;    // ordinary pixels: every channel within this many levels
    double meanLevels;    // ordinary pixels: mean absolute difference over their channels
    double outlierShare;  // at most this share of all pixels may differ by more
};

// Empty when `got` is within the tolerance of `want`; otherwise a report
// naming the figures that broke it and the worst pixels.
std::string ComparePictures(const Picture& got, const Picture& want, const PictureTolerance& tol);

using FramePoints = std::vector<std::vector<ScreenPoint>>;  // as FrameReport::vertices

// Text, one "x y visible" line per point under a "mesh <count>" line per mesh.
bool WritePoints(const std::string& path, const FramePoints& points);
std::optional<FramePoints> ReadPoints(const std::string& path, std::string& error);

// Empty when every point is within `pixels` of its reference in x and y.
// Visibility is "inside the image, edges included", so a flag may differ
// only where the visible one of the pair lies within `pixels` of the image's
// border: moving it by that much can carry it across.
std::string ComparePoints(const FramePoints& got, const FramePoints& want, float pixels, int width,
                          int height);

}  // namespace engine::render
