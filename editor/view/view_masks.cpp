/*
 * Resize makes both new images before it touches either surface, so a failure leaves the old pair
 * in use.
 */
#include "view/view_masks.h"

namespace editor {

// Members are destroyed in reverse order, images before surfaces, so the images must be unselected
// first.
ViewMasks::~ViewMasks() {
    objectMask_.SelectBitmap(nullptr);
    selectionMask_.SelectBitmap(nullptr);
}

bool ViewMasks::Resize(std::uint16_t width, std::uint16_t height) {
    if (width == width_ && height == height_) return true;
    auto object = std::make_unique<platform::Bitmap>(platform::Bitmap::Monochrome(width, height));
    if (object->IsNull()) return false;
    auto selection =
        std::make_unique<platform::Bitmap>(platform::Bitmap::Monochrome(width, height));
    if (selection->IsNull()) return false;
    // The surfaces let go of the old images before the moves below free them.
    objectMask_.SelectBitmap(object.get());
    selectionMask_.SelectBitmap(selection.get());
    objectImage_ = std::move(object);
    selectionImage_ = std::move(selection);
    width_ = width;
    height_ = height;
    return true;
}

}  // namespace editor
