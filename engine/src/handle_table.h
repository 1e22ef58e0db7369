#pragma once

#include <geometry/records.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

using geometry::Handle;

enum class Kind : std::uint8_t {
    kNone,  // never issued, or deleted
    kCoorSys,
    kObject,
    kPatch,
    kVertex,
    kNormal,
    kSurfType,
    kLight,
    kEdge,
};

// Maps handles to (kind, index in the kind's pool) in constant time.
//
// Handles count up and are never issued twice while the engine runs, so a
// stale handle misses instead of naming a newer item. The table is paged: a
// page whose handles have all been issued and released is freed, so a long
// session that makes and deletes many items keeps only its live pages.
class HandleTable {
   public:
    struct Entry {
        std::uint32_t index = 0;
        Kind kind = Kind::kNone;
    };

    // kNoHandle once all 2^32 - 1 handles have been issued.
    Handle Issue(Kind kind, std::uint32_t index) {
        if (next_ == 0) return geometry::kNoHandle;
        const Handle h = next_;
        const std::size_t pageNo = h / kPageSize;
        if (pageNo >= pages_.size()) pages_.resize(pageNo + 1);
        if (!pages_[pageNo]) pages_[pageNo] = std::make_unique<Page>();
        Page& page = *pages_[pageNo];
        page.entries[h % kPageSize] = {index, kind};
        ++page.live;
        next_ = h == 0xFFFFFFFFu ? 0 : h + 1;
        return h;
    }

    // The entry of a live handle of that kind, or null.
    const Entry* Find(Handle h, Kind kind) const {
        const std::size_t pageNo = h / kPageSize;
        if (pageNo >= pages_.size() || !pages_[pageNo]) return nullptr;
        const Entry& e = pages_[pageNo]->entries[h % kPageSize];
        return e.kind == kind && kind != Kind::kNone ? &e : nullptr;
    }

    Kind KindOf(Handle h) const {
        const std::size_t pageNo = h / kPageSize;
        if (pageNo >= pages_.size() || !pages_[pageNo]) return Kind::kNone;
        return pages_[pageNo]->entries[h % kPageSize].kind;
    }

    // h must be live.
    void Release(Handle h) {
        const std::size_t pageNo = h / kPageSize;
        Page& page = *pages_[pageNo];
        page.entries[h % kPageSize] = {};
        --page.live;
        // A page is done once none of its handles can be issued again.
        const bool allIssued = next_ == 0 || next_ / kPageSize > pageNo;
        if (page.live == 0 && allIssued) pages_[pageNo].reset();
    }

    Handle NextHandle() const { return next_; }
    // For tests: where the next handle starts.
    void SetNextHandleForTest(Handle h) { next_ = h; }

   private:
    static constexpr std::size_t kPageSize = 4096;
    struct Page {
        std::array<Entry, kPageSize> entries{};
        std::uint32_t live = 0;
    };
    std::vector<std::unique_ptr<Page>> pages_;
    Handle next_ = 1;
};

}  // namespace engine
