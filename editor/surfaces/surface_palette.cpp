#include "surfaces/surface_palette.h"

#include "document/user_data.h"
#include "palettes/palette_wnd.h"
#include "surfaces/palette_record.h"

#include <geometry/engine.h>
#include <platform/profile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace editor {

namespace {

CPaletteWnd::Value ValueOf(const SurfaceEntry& entry) {
    return reinterpret_cast<CPaletteWnd::Value>(&entry);
}

void Note(std::size_t key, const std::string& text) {
    std::fprintf(stderr, "Plexa: profile [%s] %zu: %s\n", SurfacePalette::kSection, key,
                 text.c_str());
}

}  // namespace

SurfacePalette::SurfacePalette(CPaletteWnd* window, UserDataChains& chains)
    : window_(window), chains_(chains) {}

SurfacePalette::~SurfacePalette() {
    // No block may outlive the list with an entry's address in it.
    while (!entries_.empty()) RemoveFromPalette(*entries_.front(), false);
}

bool SurfacePalette::Contains(const SurfaceEntry& entry) const {
    return std::find(entries_.begin(), entries_.end(), &entry) != entries_.end();
}

SurfaceEntry* SurfacePalette::Listed(std::uintptr_t value) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [value](SurfaceEntry* e) { return ValueOf(*e) == value; });
    return found == entries_.end() ? nullptr : *found;
}

void SurfacePalette::AddToPalette(SurfaceEntry& entry) {
    if (Contains(entry)) return;
    // The block comes first: an entry the engine's deletion could not find
    // would be left in the list after its surface type and entry are gone.
    void* const block =
        chains_.Add(0, entry.handle, HandleSurfType, sizeof(SurfaceEntry*), kEditorOwner);
    if (block == nullptr) return;
    SurfaceEntry* const address = &entry;
    std::memcpy(block, &address, sizeof address);
    // Listed before its swatch paints, which draws only listed entries;
    // without a swatch it leaves again, so list and palette agree.
    entries_.insert(entries_.begin(), &entry);
    if (window_ && !window_->AddOwnerDrawn(ValueOf(entry))) {
        entries_.erase(entries_.begin());
        chains_.Remove(0, entry.handle, HandleSurfType, kEditorOwner);
    }
}

void SurfacePalette::RemoveFromPalette(SurfaceEntry& entry, bool deleting) {
    const auto found = std::find(entries_.begin(), entries_.end(), &entry);
    if (found == entries_.end()) return;
    entries_.erase(found);
    if (window_) window_->Remove(ValueOf(entry));
    if (!deleting) chains_.Remove(0, entry.handle, HandleSurfType, kEditorOwner);
}

void SurfacePalette::RepaintIfInPalette(const SurfaceEntry& entry) {
    if (window_ && Contains(entry)) window_->Repaint();
}

void SurfacePalette::OnSurfaceTypeGone(void* block) {
    SurfaceEntry* entry = nullptr;
    std::memcpy(&entry, block, sizeof entry);
    if (entry != nullptr) RemoveFromPalette(*entry, true);
}

void SurfacePalette::Draw(const PaletteDrawRequest& request) const {
    const SurfaceEntry* entry = Listed(request.value);
    if (entry == nullptr || entry->image == nullptr || request.dc == nullptr) return;
    UpdateImage(request.dc, entry->image, request.x, request.y);
}

bool SurfacePalette::Load(const platform::Profile& profile, geometry::Handle coorSys,
                          const std::function<void()>& refreshImages) {
    if (stillToLoad_ == 0) return false;
    // One slot per key read; a record that cannot be read keeps its key's
    // slot empty, so positions still count keys.
    std::vector<std::optional<ParsedPaletteRecord>> records;
    for (std::size_t n = 0; n < std::numeric_limits<std::uint16_t>::max(); ++n) {
        const std::string text = profile.GetString(kSection, std::to_string(n));
        if (text.empty()) break;
        std::string problem;
        std::optional<ParsedPaletteRecord>& record =
            records.emplace_back(ParsePaletteRecord(text, &problem));
        if (!record) {
            Note(n, problem + "; the record is skipped");
        } else if (record->staleHandles != 0) {
            Note(n,
                 "an index surface names a surface type by a handle of an earlier run; the "
                 "colour shows there");
        }
    }
    // The last key is defined first: the refresh of the images adds the
    // engine's surface types in their order, each to the front of the list,
    // which so has key 0 first again and keeps its order from run to run.
    std::vector<geometry::Handle> handles(records.size(), 0);
    for (std::size_t key = records.size(); key-- > 0;) {
        if (!records[key]) continue;
        records[key]->def.texCoorSys = coorSys;
        // A surface type the engine refuses is left out of the palette.
        DefSurfType(&records[key]->def, 0, &handles[key]);
    }
    // Index surfaces name other saved surface types by their key, possibly
    // one defined before or each other, so they are set once all exist.
    for (std::size_t key = 0; key < records.size(); ++key) {
        if (!records[key] || handles[key] == 0) continue;
        SurfTypetag& def = records[key]->def;
        bool named = false;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::optional<std::size_t> position = records[key]->positions[k];
            if (!position) continue;
            named = true;
            def.indexSurf[k] = *position < handles.size() ? handles[*position] : 0;
            if (def.indexSurf[k] == 0) {
                Note(key, "index surface " + std::to_string(k) +
                              " names no surface type that was loaded; the colour shows there");
            }
        }
        if (named) ModSurfType(handles[key], &def);
    }
    entriesRead_ = static_cast<std::uint16_t>(records.size());
    if (refreshImages) refreshImages();
    stillToLoad_ = 0;
    return true;
}

void SurfacePalette::Save(platform::Profile& profile, const std::function<void()>& releaseEntries) {
    std::vector<geometry::Handle> handles;
    handles.reserve(entries_.size());
    for (const SurfaceEntry* entry : entries_) handles.push_back(entry->handle);
    if (stillToLoad_ == 0) {
        const auto positionOf = [&handles](geometry::Handle h) -> std::optional<std::size_t> {
            const auto found = std::find(handles.begin(), handles.end(), h);
            if (found == handles.end()) return std::nullopt;
            return static_cast<std::size_t>(found - handles.begin());
        };
        for (std::size_t n = 0; n < entries_.size(); ++n) {
            // An entry's working definition places a texture as its preview
            // shows it; outside the surface type editor the engine holds the
            // real placement, which is what the next run is to get.
            SurfTypetag record = entries_[n]->def;
            SurfTypetag live{};
            if (QrySurfType(handles[n], &live, nullptr, nullptr) == geometry::kOk) {
                record.texMatrix = live.texMatrix;
            }
            profile.WriteString(kSection, std::to_string(n),
                                FormatPaletteRecord(record, positionOf));
        }
        for (std::size_t n = entries_.size(); n < entriesRead_; ++n) {
            profile.RemoveKey(kSection, std::to_string(n));
        }
    }
    // The list lets go of the entries before they are freed, so the
    // deletions below find no block pointing at a freed entry.
    while (!entries_.empty()) RemoveFromPalette(*entries_.front(), false);
    if (releaseEntries) releaseEntries();
    for (const geometry::Handle handle : handles) DelSurfType(handle);
}

}  // namespace editor
