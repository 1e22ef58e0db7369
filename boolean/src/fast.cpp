// The fast Boolean: both objects are read once. Patches of A that no part
// of B comes near are decided by regions (one ray test through a
// bounding-volume tree of B decides a whole region joined across shared
// edges); a patch that B comes near, but whose cross-section of B stays
// clear of it, by its own ray test. The others are clipped: when their section,
// as far as it matters, is one ring of B's triangles, on the part of that
// ring near the outline, with what the full build takes from the rest of
// the ring found by walking it; otherwise on the loops through the nearby
// patches of B, gathered across cut edges, with end nodes from the
// exact-point table. The pieces of A's patches are computed on worker
// threads while the calling thread adds them in A's order, with the
// progress texts of the reference.
#include "operation.h"

#include "context.h"
#include "fast_index.h"
#include "patch_worker.h"

#include <geometry/engine.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace boolean {

namespace {

// The pieces of A's patches in A's order. With threads, workers claim
// patches from a counter and keep a result per patch, which the adding
// thread waits for; on one thread the pieces are made a batch of patches
// ahead of their adding (which only reads them), so that making and adding
// each keep their data in the caches longer, and the results of one batch
// are all that is kept.
class PieceSource {
   public:
    PieceSource(FastIndex& index, bool keepOutside, unsigned threads)
        : patchCount_(index.MeshA().PatchCount()),
          oneThread_(threads <= 1 || patchCount_ <= 1),
          results_(oneThread_ ? std::min(patchCount_, kBatch) : patchCount_) {
        if (oneThread_) {
            inlineWorker_ = std::make_unique<PatchWorker>(
                index.MeshA(), index.MeshB(), index.Tree(), index.Ring(), index.Far(), keepOutside);
            return;
        }
        for (unsigned t = 0; t < threads && t < patchCount_; ++t)
            workers_.emplace_back([this, &index, keepOutside] { Work(index, keepOutside); });
    }
    PieceSource(const PieceSource&) = delete;
    PieceSource& operator=(const PieceSource&) = delete;
    // Workers must not outlive the results they write to, whatever the
    // outcome.
    ~PieceSource() {
        stop_.store(true);
        workers_.clear();
    }

    // Patch i's result, once made.
    PatchResult& Wait(std::size_t i) {
        if (!inlineWorker_) {
            results_[i].state.wait(PatchResult::kPending, std::memory_order_acquire);
            return results_[i];
        }
        if (i == made_) {
            for (const std::size_t end = std::min(patchCount_, i + kBatch); made_ < end; ++made_) {
                PatchResult& slot = results_[made_ % kBatch];
                slot.Reset();
                inlineWorker_->Run(made_, &slot, false);
            }
        }
        return results_[i % kBatch];
    }
    // Frees a result's pieces once added, where results are kept per patch.
    void Done(PatchResult& result) {
        if (!oneThread_) std::vector<Vec>().swap(result.vertices);
    }
    // What the worker on this thread counted (workers on others are not
    // counted).
    void Count(FastPhases* spent) const {
        if (!inlineWorker_) return;
        spent->seamPatches += inlineWorker_->seamPatches;
        spent->localRings += inlineWorker_->localRings;
    }

   private:
    static constexpr std::size_t kBatch = 256;

    // Nothing may unwind out of a worker, and every patch it claims must
    // end done or failed, or the adding thread waits forever.
    void Work(FastIndex& index, bool keepOutside) {
        std::unique_ptr<PatchWorker> worker;
        try {
            worker = std::make_unique<PatchWorker>(index.MeshA(), index.MeshB(), index.Tree(),
                                                   index.Ring(), index.Far(), keepOutside);
        } catch (...) {
        }
        for (;;) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= patchCount_ || stop_.load()) return;
            bool done = false;
            if (worker) {
                try {
                    worker->Run(i, &results_[i], true);
                    done = true;
                } catch (...) {
                }
            }
            if (!done) {
                results_[i].state.store(PatchResult::kFailed, std::memory_order_release);
                results_[i].state.notify_all();
            }
        }
    }

    const std::size_t patchCount_;
    const bool oneThread_;
    std::vector<PatchResult> results_;
    std::unique_ptr<PatchWorker> inlineWorker_;
    std::size_t made_ = 0;  // on one thread: the patches made so far
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::jthread> workers_;  // last: joined first
};

// Adds one patch's pieces (its outline again, when kept whole); 0 when a
// vertex could not be added.
int AddResult(const BooleanArgs& args, const Mesh& meshA, std::size_t patch,
              const PatchResult& result, std::vector<Vec>* outline) {
    const std::uint16_t flags = PieceFlags(args.patchFlags, meshA.patchFlags[patch]);
    const std::uint32_t surfType = meshA.surfTypes[patch];
    if (result.whole) {
        outline->clear();
        for (const Vec& v : meshA.Patch(patch)) outline->push_back(v * result.forward);
        return AddPiece(args, *outline, result.inverse, flags, surfType);
    }
    std::size_t at = 0;
    for (const std::uint16_t count : result.counts) {
        if (!AddPiece(args, std::span<const Vec>(result.vertices.data() + at, count),
                      result.inverse, flags, surfType))
            return 0;
        at += count;
    }
    return 1;
}

// One per core, as far as they pay for themselves (from a few thousand
// patches of A on).
unsigned ThreadsFor(unsigned asked, std::uint32_t patchCount) {
    if (asked != 0) return asked;
    return std::min(std::max(1u, std::thread::hardware_concurrency()), 1u + patchCount / 4096u);
}

}  // namespace

std::uint16_t BooleanFast(BooleanContext& context, const BooleanArgs& args, FastPhases* phases) {
    FastPhases spent;
    PhaseClock clock;
    // The phases go to the caller on every way out.
    struct Report {
        FastPhases& spent;
        FastPhases* out;
        ~Report() {
            if (out != nullptr) *out += spent;
        }
    } report{spent, phases};
    ObjectInfotag objectA{};
    if (QryObject(args.objectA, &objectA) != geometry::kOk) return 0;
    const std::string format = ProgressFormat();
    if (objectA.firstPatch == 0) return 1;
    const std::uint32_t patchCount = objectA.patchCount;
    const unsigned threads = ThreadsFor(context.ThreadCount(), patchCount);
    // A B or an A that cannot be read, or a step that runs out of memory,
    // fails the operation at A's first patch, as in the reference.
    FastIndex index(context);
    if (!index.Build(args, threads, clock, spent)) {
        ReportProgress(args, format, 1, patchCount);
        return 0;
    }
    clock.Charge(&spent.index);
    spent.farPatches += static_cast<std::uint32_t>(index.Far().FarCount());
    const Mesh& meshA = index.MeshA();
    std::vector<Vec> outline;
    PieceSource pieces(index, args.keepOutside, threads);
    for (std::size_t patch = 0; patch < meshA.PatchCount(); ++patch) {
        ReportProgress(args, format, static_cast<std::uint32_t>(patch + 1), patchCount);
        if (phases != nullptr) clock.Charge(&spent.add);
        PatchResult& result = pieces.Wait(patch);
        if (phases != nullptr) clock.Charge(&spent.pieces);
        if (result.state.load(std::memory_order_acquire) != PatchResult::kDone) return 0;
        if (!AddResult(args, meshA, patch, result, &outline)) return 0;
        pieces.Done(result);
    }
    clock.Charge(&spent.add);
    pieces.Count(&spent);
    return 1;
}

}  // namespace boolean
