/*
 * Hides the concrete SceneOverlay class from callers of the factory.
 */
#include "view/view_overlay.h"

#include "view/overlay.h"

namespace editor {

std::unique_ptr<ViewOverlay> MakeViewOverlay() { return std::make_unique<SceneOverlay>(); }

}  // namespace editor
