#pragma once

#include "surfaces/surface_entry.h"

#include <geometry/records.h>
#include <geometry/status.h>
#include <maths/maths.h>

#include <cstdint>

namespace editor {

// Builds the private scene of `shape` (kShapeCube to kShapeAngled) whose
// patches carry `surfType`: its own top-level coordinate system, the object,
// the lights and the camera kept in `preview`. On failure nothing of it is
// left in the engine and `preview` is unchanged.
geometry::Status BuildPreviewScene(geometry::Handle surfType, std::uint32_t shape,
                                   PreviewScene& preview);

// Renders the preview into *image (null: a new image; an earlier one is
// rendered over): 80 x 64 pixels, 45 by 33.75 degrees, ambient light 0.25.
// The camera is the preview's afterwards; the views set their own again.
geometry::Status RenderPreview(const PreviewScene& preview, BitmapInfotag** image);

// Texture pixels into the preview's coordinates: a texture of any width
// spans 180 units, its height in proportion.
Mat PreviewMapping(std::uint32_t textureWidth);

}  // namespace editor
