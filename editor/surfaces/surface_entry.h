#pragma once

#include <geometry/records.h>
#include <maths/maths.h>

#include <cstdint>
#include <type_traits>

namespace editor {

// The preview shapes, in the order of their names (strings 1200 to 1203).
inline constexpr std::uint32_t kShapeCube = 0;
inline constexpr std::uint32_t kShapeCurve = 1;
inline constexpr std::uint32_t kShapeFaceOn = 2;
inline constexpr std::uint32_t kShapeAngled = 3;
inline constexpr std::uint32_t kShapeCount = 4;

// An index surface that makes a hole where its texture colour is.
inline constexpr std::uint32_t kIndexSurfHole = 0xFFFFFFFF;

// Every preview is rendered at this size, whatever the views' sizes.
inline constexpr int kPreviewWidth = 80;
inline constexpr int kPreviewHeight = 64;

// A surface type's private preview scene in the engine: its own top-level
// coordinate system (flag 0x4000, so no document lists or renders it) with
// an object whose patches carry the surface type, and lights; the camera is
// kept here and set only for rendering the preview. Deleting coorSys
// deletes everything in it.
struct PreviewScene {
    geometry::Handle coorSys = 0;
    Vec eye;
    Vec target;
    Vec up;                        // a point: the camera's up direction is towards it
    std::uint32_t patchCount = 0;  // the preview object's patches that carry the surface type
    std::uint32_t shape = kShapeFaceOn;
};

// Where a surface type stands in the current visit of the surface type
// editor (from opening the dialog to its final OK or Cancel).
inline constexpr std::uint32_t kVisitExisting = 0;
inline constexpr std::uint32_t kVisitCreated = 1;
inline constexpr std::uint32_t kVisitDeleted = 2;

// The editor's record of one surface type, shared by the surface type
// editor and the surface palette. The surface type editor owns the entries
// (blocks of the editor's allocator) and frees them when their surface type
// is deleted through it or when the main window goes; the palette only
// lists them. Plain data, so a block holds it as it is.
struct SurfaceEntry {
    geometry::Handle handle = 0;
    // The working definition. While the editor works on the surface type its
    // texCoorSys is preview.coorSys and its texMatrix the identity or, when
    // textured, the preview mapping, so that the preview shows the texture;
    // OK writes the real placement back.
    SurfTypetag def{};
    geometry::Handle placeCoorSys = 0;  // the texture's real coordinate system
    Mat placeMatrix;                    // texture pixels into placeCoorSys
    std::uint32_t texWidth = 1;         // pixels; 1 when not textured
    std::uint32_t texHeight = 1;
    // The definition as the engine held it outside a visit: at the start of
    // the current visit or at the last refresh of the images. Cancel
    // restores it.
    SurfTypetag saved{};
    std::uint32_t bitCount = 0;  // of the texture bitmap; 0 when not textured
    PreviewScene preview;
    BitmapInfotag* image = nullptr;  // the rendered preview (80 x 64), owned by the entry
    std::uint32_t usage = 0;         // scene patches using it, the preview's own left out
    std::uint32_t visitState = kVisitExisting;
};

static_assert(std::is_trivially_copyable_v<SurfaceEntry>);
static_assert(std::is_trivially_destructible_v<SurfaceEntry>);

}  // namespace editor
