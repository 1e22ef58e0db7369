// What the fast operation keeps from one call to the next, owned by the
// caller.
#pragma once

#include "mesh_cache.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tool {
class Tool;
}

namespace boolean {

struct SolidResult;

// The state of one caller of the fast operation: the objects it read
// lately and the result of both, for the second call of a pair, and the
// thread count. Two contexts share nothing, so
// two callers with one each never see or drop each other's objects. Calls
// through one context may come from several threads: each part locks what
// it touches.
class BooleanContext {
   public:
    BooleanContext() = default;
    BooleanContext(const BooleanContext&) = delete;
    BooleanContext& operator=(const BooleanContext&) = delete;

    MeshCache& Meshes() { return meshes_; }
    // The result kept for the pair (x, y) of the given revisions and
    // operation (the entry goes), or null.
    std::shared_ptr<const SolidResult> TakeResult(const std::array<std::uint32_t, 2>& objects,
                                                  const std::array<std::uint64_t, 2>& revisions,
                                                  bool keepOutside);
    // Keeps a result for the next call, in place of any other.
    void KeepResult(const std::array<std::uint32_t, 2>& objects,
                    const std::array<std::uint64_t, 2>& revisions, bool keepOutside,
                    std::shared_ptr<const SolidResult> result);
    // 0 (the default): one per core, fewer for small objects.
    void SetThreadCount(unsigned threads) { threads_.store(threads); }
    unsigned ThreadCount() const { return threads_.load(); }

   private:
    MeshCache meshes_;
    std::mutex lock_;  // guards the kept result
    std::array<std::uint32_t, 2> resultObjects_{};
    std::array<std::uint64_t, 2> resultRevisions_{};
    bool resultKeepsOutside_ = false;
    std::shared_ptr<const SolidResult> result_;
    std::atomic<unsigned> threads_{0};
};

// The contexts of the exported Boolean, one per calling tool: the two calls
// of a tool's union or intersection share one, and two tools never share.
// A context goes once a call leaves nothing in it for a later call (after
// the second call of a pair, or a call that failed); one kept for a tool
// that is gone waits until a tool at that address calls, and the revision
// check of the cache keeps it from serving stale objects.
class ToolContexts {
   public:
    // The tool's context, made when it has none.
    std::shared_ptr<BooleanContext> Acquire(const tool::Tool* tool);
    // After a call: drops the tool's context when it holds nothing.
    void Release(const tool::Tool* tool);
    // The tool's context, or null.
    std::shared_ptr<BooleanContext> Find(const tool::Tool* tool);

   private:
    std::mutex lock_;
    std::unordered_map<const tool::Tool*, std::shared_ptr<BooleanContext>> contexts_;
};

// The library's one set of tool contexts, for the exported functions.
ToolContexts& ExportedContexts();

}  // namespace boolean
