/*
 * Hands a finished result from one call to a later one, and shares one context between calls that
 * pass the same tool pointer. Results and the context map have separate locks, each held only for
 * a short lookup or swap.
 */
#include "context.h"

namespace boolean {

std::shared_ptr<const SolidResult> BooleanContext::TakeResult(
    const std::array<std::uint32_t, 2>& objects, const std::array<std::uint64_t, 2>& revisions,
    bool keepOutside) {
    const std::lock_guard<std::mutex> hold(lock_);
    // The slot is emptied before the key is compared, so a mismatch also discards the result: one
    // kept for objects (3, 5) is lost when (5, 3) is asked for.
    std::shared_ptr<const SolidResult> result = std::move(result_);
    result_.reset();
    if (!result || objects != resultObjects_ || revisions != resultRevisions_ ||
        keepOutside != resultKeepsOutside_)
        return nullptr;
    return result;
}

void BooleanContext::KeepResult(const std::array<std::uint32_t, 2>& objects,
                                const std::array<std::uint64_t, 2>& revisions, bool keepOutside,
                                std::shared_ptr<const SolidResult> result) {
    const std::lock_guard<std::mutex> hold(lock_);
    resultObjects_ = objects;
    resultRevisions_ = revisions;
    resultKeepsOutside_ = keepOutside;
    result_ = std::move(result);
}

std::shared_ptr<BooleanContext> ToolContexts::Acquire(const tool::Tool* tool) {
    const std::lock_guard<std::mutex> hold(lock_);
    // A new tool gets a null entry here, filled before the lock is released.
    std::shared_ptr<BooleanContext>& context = contexts_[tool];
    if (!context) context = std::make_shared<BooleanContext>();
    return context;
}

void ToolContexts::Release(const tool::Tool* tool) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = contexts_.find(tool);
    // Erasing drops only the map's reference; a caller still holding the pointer keeps its context
    // alive.
    if (found != contexts_.end() && !found->second->Meshes().Holding()) contexts_.erase(found);
}

std::shared_ptr<BooleanContext> ToolContexts::Find(const tool::Tool* tool) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = contexts_.find(tool);
    return found != contexts_.end() ? found->second : nullptr;
}

ToolContexts& ExportedContexts() {
    static ToolContexts contexts;
    return contexts;
}

}  // namespace boolean
