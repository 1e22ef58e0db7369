#pragma once

#include "document/snapshot.h"

#include <cstdint>
#include <memory>

namespace editor {

// What the last Copy or Cut left for Paste: the application's one snapshot.
// The application owns the holder and frees it at shut-down. Each
// replacement gets a new generation, so that the undo of a Cut can tell that
// the snapshot it cut is still the one held.
struct ClipboardContents {
    std::unique_ptr<Snapshot> snapshot;
    std::uint64_t generation = 0;

    void Replace(std::unique_ptr<Snapshot> next) {
        snapshot = std::move(next);
        ++generation;
    }
    // More than the empty object count and surface table.
    bool CanPaste() const { return snapshot != nullptr && snapshot->Size() > 8; }
};

}  // namespace editor
