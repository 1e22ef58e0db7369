#pragma once

#include <platform/bitmap.h>
#include <platform/image_dc.h>

#include <cstdint>
#include <memory>

namespace editor {

// A view's two overlay masks: monochrome images of the picture's size held
// by two memory surfaces, one for every object's wireframe and one for the
// selected items. Until the first resize the surfaces hold their own
// one-pixel images. Owns the surfaces and the mask images.
class ViewMasks {
   public:
    ViewMasks() = default;
    ~ViewMasks();
    ViewMasks(const ViewMasks&) = delete;
    ViewMasks& operator=(const ViewMasks&) = delete;

    platform::MemoryDc& ObjectMask() { return objectMask_; }
    platform::MemoryDc& SelectionMask() { return selectionMask_; }
    const platform::MemoryDc& ObjectMask() const { return objectMask_; }
    const platform::MemoryDc& SelectionMask() const { return selectionMask_; }
    std::uint16_t Width() const { return width_; }
    std::uint16_t Height() const { return height_; }

    // Both masks at the new size, or (when an image cannot be made) both
    // as they were; false then. The same size keeps the images.
    bool Resize(std::uint16_t width, std::uint16_t height);

    // Set by the overlay rebuild when something selected was drawn.
    std::uint16_t selectionUsed = 0;

   private:
    platform::MemoryDc objectMask_;
    platform::MemoryDc selectionMask_;
    std::unique_ptr<platform::Bitmap> objectImage_;
    std::unique_ptr<platform::Bitmap> selectionImage_;
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
};

}  // namespace editor
