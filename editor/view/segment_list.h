#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class DeviceContext;
}

namespace editor {

// An ordered list of line segments in window pixels (16-bit coordinates),
// for figures drawn in exclusive-or: drawing the list twice removes it, and
// drawing leaves the list as it is. Its capacity grows by a quarter of the
// capacity hint (in points) at a time and is kept by Clear.
class CSegmentList {
   public:
    struct SegmentPoint {
        std::int16_t x = 0;
        std::int16_t y = 0;
    };

    // Room for 2 * hint points; a hint of 0 counts as 1.
    explicit CSegmentList(std::size_t capacityHint);
    // As the constructor, but null when the memory is not there.
    static std::unique_ptr<CSegmentList> Create(std::size_t capacityHint) noexcept;

    void Clear() { points_.clear(); }
    // Coordinates beyond the 16-bit range are clamped to it.
    void Append(int x0, int y0, int x1, int y1);
    // From the last segment to the first, a line from its second point to its
    // first (which LineTo leaves out), with the context's pen and drawing mode.
    void Draw(platform::DeviceContext& dc) const;

    bool IsEmpty() const { return points_.empty(); }
    std::size_t PointCount() const { return points_.size(); }
    std::size_t SegmentCount() const { return points_.size() / 2; }
    std::size_t Capacity() const { return capacity_; }  // in points
    const std::vector<SegmentPoint>& Points() const { return points_; }

   private:
    std::size_t growth_;    // points added when full: max(hint / 4, 1)
    std::size_t capacity_;  // points the storage holds without growing
    std::vector<SegmentPoint> points_;
};

}  // namespace editor
