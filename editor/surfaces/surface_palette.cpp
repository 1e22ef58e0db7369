#include "surfaces/surface_palette.h"

#include "palettes/palette_wnd.h"

#include <algorithm>

namespace editor {

SurfacePalette::SurfacePalette(CPaletteWnd* window, UserDataChains& chains)
    : window_(window), chains_(chains) {}

SurfacePalette::~SurfacePalette() = default;

bool SurfacePalette::Contains(const SurfaceEntry& entry) const {
    return std::find(entries_.begin(), entries_.end(), &entry) != entries_.end();
}

void SurfacePalette::AddToPalette(SurfaceEntry& entry) {
    if (Contains(entry)) return;
    entries_.insert(entries_.begin(), &entry);
}

void SurfacePalette::RemoveFromPalette(SurfaceEntry& entry, bool /*deleting*/) {
    const auto found = std::find(entries_.begin(), entries_.end(), &entry);
    if (found != entries_.end()) entries_.erase(found);
}

void SurfacePalette::RepaintIfInPalette(const SurfaceEntry& /*entry*/) {}

bool SurfacePalette::Load(const platform::Profile& /*profile*/, geometry::Handle /*coorSys*/,
                          const std::function<void()>& refreshImages) {
    if (stillToLoad_ == 0) return false;
    if (refreshImages) refreshImages();
    stillToLoad_ = 0;
    return true;
}

void SurfacePalette::Save(platform::Profile& /*profile*/,
                          const std::function<void()>& releaseEntries) {
    entries_.clear();
    if (releaseEntries) releaseEntries();
}

}  // namespace editor
