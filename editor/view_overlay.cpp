/*
 * Each call makes a new SceneOverlay that the caller owns.
 */
#include "view_overlay.h"

#include "overlay.h"

namespace editor {

std::unique_ptr<ViewOverlay> MakeViewOverlay() { return std::make_unique<SceneOverlay>(); }

}  // namespace editor
