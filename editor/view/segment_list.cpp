#include "view/segment_list.h"

#include <platform/device_context.h>

#include <algorithm>
#include <limits>
#include <new>

namespace editor {

namespace {

std::int16_t Clamp16(int v) {
    return static_cast<std::int16_t>(std::clamp<int>(v, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

CSegmentList::CSegmentList(std::size_t capacityHint)
    : growth_(std::max<std::size_t>(capacityHint / 4, 1)),
      capacity_(2 * std::max<std::size_t>(capacityHint, 1)) {
    points_.reserve(capacity_);
}

std::unique_ptr<CSegmentList> CSegmentList::Create(std::size_t capacityHint) noexcept {
    try {
        return std::make_unique<CSegmentList>(capacityHint);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CSegmentList::Append(int x0, int y0, int x1, int y1) {
    // The count grows by the fixed step; the storage under it grows as the
    // vector grows, geometrically: reserving each step exactly would copy
    // the whole list every few segments, quadratic in a scene's vertices.
    while (points_.size() + 2 > capacity_) capacity_ += growth_;
    points_.push_back({Clamp16(x0), Clamp16(y0)});
    points_.push_back({Clamp16(x1), Clamp16(y1)});
}

void CSegmentList::Draw(platform::DeviceContext& dc) const {
    for (std::size_t i = points_.size(); i >= 2; i -= 2) {
        const SegmentPoint& first = points_[i - 2];
        const SegmentPoint& second = points_[i - 1];
        dc.MoveTo({second.x, second.y});
        dc.LineTo({first.x, first.y});
    }
}

}  // namespace editor
