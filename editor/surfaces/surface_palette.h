#pragma once

#include "surfaces/surface_editor.h"

#include <geometry/records.h>

#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {
class Profile;
}

namespace editor {

class CPaletteWnd;
class UserDataChains;
struct PaletteDrawRequest;

// The surface palette list: the entries shown as swatches in the surface
// palette bar, most recently added first, and their persistence in the
// profile's "Palette" section. The entries are the surface type editor's;
// the list only points at them. Each listed entry's surface type carries an
// editor user-data block holding the entry's address, so that the engine's
// deletion of the surface type takes the entry out of the list.
class SurfacePalette final : public SurfacePaletteLink {
   public:
    static constexpr const char* kSection = "Palette";

    // `window` shows the swatches (it may go first; the list then only
    // forgets); `chains` holds the user-data blocks and outlives the list.
    SurfacePalette(CPaletteWnd* window, UserDataChains& chains);
    // Takes the blocks off the surface types of the entries still listed.
    ~SurfacePalette();
    SurfacePalette(const SurfacePalette&) = delete;
    SurfacePalette& operator=(const SurfacePalette&) = delete;

    // Nothing when the entry is listed already; otherwise its surface type
    // gets the user-data block, the entry goes to the front of the list and
    // gets a swatch at the end of the palette, which repaints at once. When
    // the block or the swatch cannot be had (message 1027 shown for the
    // block, or the engine does not know the surface type) nothing is added.
    void AddToPalette(SurfaceEntry& entry) override;
    // Takes the entry out of the list and its swatch out of the palette.
    // Unless `deleting` (the engine is deleting the surface type and frees its
    // blocks itself), the surface type's block goes too.
    void RemoveFromPalette(SurfaceEntry& entry, bool deleting) override;
    // Repaints the palette at once when the entry is listed (its preview
    // image changed).
    void RepaintIfInPalette(const SurfaceEntry& entry) override;

    // The engine is deleting the surface type whose editor block this is.
    void OnSurfaceTypeGone(void* block);
    // A swatch's drawing request: the entry's preview image at the place
    // asked for.
    void Draw(const PaletteDrawRequest& request) const;

    bool Contains(const SurfaceEntry& entry) const;
    // The listed entry that is a palette button's value, or null: a click
    // is posted and may arrive after its entry has left.
    SurfaceEntry* Listed(std::uintptr_t value) const;
    // Most recently added first.
    const std::vector<SurfaceEntry*>& Entries() const { return entries_; }

    // Defines the profile's saved surface types in the engine, placing their
    // textures in `coorSys`, then runs `refreshImages` (which gives every
    // surface type an entry and puts it into the palette, in engine order).
    // Reading stops at the first missing or empty key; a record that cannot
    // be read is skipped with a note on standard error. Only the first call
    // does anything; false for the later ones.
    bool Load(const platform::Profile& profile, geometry::Handle coorSys,
              const std::function<void()>& refreshImages);
    // Writes the list to the profile, key "0" first: each entry's
    // definition with its texture placed as the engine places it (the entry
    // may hold its preview's placement). Removes the keys the loading read
    // beyond those written. Then the list is emptied, the entries released
    // by `releaseEntries` and their surface types deleted from the engine.
    // A palette never loaded writes nothing, so a run that did not read the
    // profile cannot overwrite it.
    void Save(platform::Profile& profile, const std::function<void()>& releaseEntries);

    bool StillToLoad() const { return stillToLoad_ != 0; }
    std::uint16_t EntriesRead() const { return entriesRead_; }

   private:
    QPointer<CPaletteWnd> window_;
    UserDataChains& chains_;
    std::vector<SurfaceEntry*> entries_;
    std::uint16_t stillToLoad_ = 1;
    std::uint16_t entriesRead_ = 0;
};

}  // namespace editor
