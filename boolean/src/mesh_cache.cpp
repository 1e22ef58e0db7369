/*
 * Holds linked meshes between calls, found by object number and checked against the engine's
 * revision. Take removes the entry it finds, so a mesh serves again only after another Keep. Each
 * method locks the list, and the engine is asked for a revision before the lock is taken.
 */
#include "mesh_cache.h"

#include <geometry/engine.h>

#include <algorithm>

namespace boolean {

namespace {

constexpr std::size_t kKept = 2;

}  // namespace

std::shared_ptr<const Mesh> MeshCache::Take(std::uint32_t object) {
    std::uint64_t revision = 0;
    const bool known = QryObjectRevision(object, &revision) == geometry::kOk;
    const std::lock_guard<std::mutex> hold(lock_);
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->object != object) continue;
        std::shared_ptr<const Mesh> mesh = std::move(entry->mesh);
        // Settled before the erase, which ends the entry. A stale entry goes too, as does one
        // whose revision cannot be read.
        const bool current = known && entry->revision == revision;
        entries_.erase(entry);
        return current ? mesh : nullptr;
    }
    return nullptr;
}

void MeshCache::Keep(std::uint32_t object, std::uint64_t revision,
                     std::shared_ptr<const Mesh> mesh) {
    const std::lock_guard<std::mutex> hold(lock_);
    // The object's own entry goes first, so replacing it does not push out the other object.
    std::erase_if(entries_, [object](const Entry& entry) { return entry.object == object; });
    if (entries_.size() >= kKept) entries_.erase(entries_.begin());
    entries_.push_back({object, revision, std::move(mesh)});
}

void MeshCache::Clear() {
    const std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
}

bool MeshCache::Holding() {
    const std::lock_guard<std::mutex> hold(lock_);
    return !entries_.empty();
}

bool MeshCache::Holds(std::uint32_t object) {
    std::uint64_t revision = 0;
    if (QryObjectRevision(object, &revision) != geometry::kOk) return false;
    const std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.object == object && entry.revision == revision;
    });
}

}  // namespace boolean
