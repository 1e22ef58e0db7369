// The pieces of one patch of A at a time, for the fast operation: the
// decision by region or ray test for patches B's section stays clear of,
// the walk along one ring of B's triangles, and the full build otherwise.
#pragma once

#include "far_regions.h"
#include "loaded_mesh.h"
#include "patch_clipper.h"
#include "patch_tree.h"
#include "records.h"
#include "ring_mesh.h"
#include "ring_points.h"

#include <maths/maths.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace boolean {

// What one patch of A gives: its pieces, or a failure. A patch kept whole
// (most of them) carries its forward frame instead of a copy of its
// outline, which the adding thread makes again from A, to the same bits.
struct PatchResult {
    static constexpr std::uint8_t kPending = 0, kDone = 1, kFailed = 2;
    std::atomic<std::uint8_t> state{kPending};
    bool whole = false;
    Mat forward;
    Mat inverse;
    std::vector<Vec> vertices;
    std::vector<std::uint16_t> counts;

    // For the next patch, keeping the room.
    void Reset() {
        state.store(kPending, std::memory_order_relaxed);
        whole = false;
        vertices.clear();
        counts.clear();
    }
};

// Computes the pieces of A's patches; one per thread, reused patch after
// patch. It reads both meshes, B's tree and ring mesh, and shares A's far
// regions (whose decisions are atomic) with the other workers.
class PatchWorker {
   public:
    PatchWorker(const Mesh& meshA, const Mesh& meshB, const PatchTree& tree,
                const RingMesh& ringMesh, FarRegions& far, bool keepOutside)
        : meshA_(meshA),
          meshB_(meshB),
          tree_(tree),
          ringMesh_(ringMesh),
          far_(far),
          keepOutside_(keepOutside),
          clipper_(true) {}

    // With `notify`, waiters on the result's state are woken (the adding
    // thread, when workers make the pieces).
    void Run(std::size_t patch, PatchResult* result, bool notify);

    // Patches that needed the full passes, and of them those done on a
    // local part of their section's one ring.
    std::uint32_t seamPatches = 0;
    std::uint32_t localRings = 0;

   private:
    // The outline's box in the frame and the distances around it that
    // decide which patches of B come near.
    struct OutlineBounds {
        float minX, maxX, minY, maxY;
        double clearance;  // how near counts as near
        double margin;     // the world box's widening: clearance, shift, rounding
    };
    // A seed of the ring walk: a patch of B the ring must pass once.
    struct SeedSlot {
        std::uint32_t slot;
        bool near;
        bool met;
    };
    // One patch of the ring walked, with the point where the ring leaves it.
    struct RingStep {
        std::uint32_t patch;
        float x, y;
        bool near;
    };

    // Clear or untouched patches, decided by the ray test of the first vertex.
    bool Clear(const Mat& frame, bool* keep);
    OutlineBounds BoundsOf(float zA) const;
    void FindNearSeeds(const Mat& frame, const OutlineBounds& bounds);
    bool CountRayCrossings(const Mat& frame, const OutlineBounds& bounds, int* crossings,
                           bool* touches);
    bool Untouched(const Mat& frame, bool* keep);

    // The full build and the patches of B it needs.
    bool FullPieces(const Mat& frame);
    void SectionFromSeeds(const Mat& frame);
    void SortCandidates();

    // The walk along one ring (local_ring.cpp).
    bool LocalRing(const Mat& frame);
    void MarkSeedSlots();
    bool WalkRing(const Mat& frame, int* direction);
    bool MeetSeeds(std::uint32_t slot, bool* near);
    bool BuildFromRing(int direction);

    // B's vertices as the cut sees them in the current frame.
    void NewFrame();
    const Vec& InFrame(std::uint32_t corner, const Mat& frame);
    void FillCut(std::uint32_t patch, const Mat& frame);

    static constexpr double kClearance = 1e-3;

    const Mesh& meshA_;
    const Mesh& meshB_;
    const PatchTree& tree_;
    const RingMesh& ringMesh_;
    FarRegions& far_;
    bool keepOutside_;
    PatchClipper clipper_;
    std::vector<Vec> outline_, cut_;
    std::vector<std::uint32_t> candidates_;
    std::vector<std::uint32_t> seeds_;
    std::size_t nearSeeds_ = 0;  // seeds_ begins with the patches near the outline
    bool seedsValid_ = false;
    int rayParity_ = -1;
    // The ring walk: the seeds as slots with a 1024-bit filter of them, the
    // ring's patches with their exit points, the points met, the nodes held.
    std::vector<SeedSlot> seedSlots_;
    std::array<std::uint64_t, 16> seedFilter_{};
    std::vector<RingStep> ring_;
    RingPointSet ringPoints_;
    std::vector<PatchClipper::RingNode> ringNodes_;
    std::vector<EdgeBox> outlineBoxes_;
    // The section's patches, stamped per patch of A.
    std::vector<std::uint32_t> visited_;
    std::uint32_t stamp_ = 0;
    std::vector<bool> above_;
    // B's vertices in the frame, stamped per patch of A.
    std::vector<Vec> frameVertices_;
    std::vector<std::uint32_t> frameStamp_;
    std::uint32_t frameEpoch_ = 0;
    std::vector<std::uint64_t> bits_;
    CutSegment segments_[kMaxCutPoints / 2];
};

// Called per corner in the worker's loops, so defined where they inline.
inline const Vec& PatchWorker::InFrame(std::uint32_t corner, const Mat& frame) {
    const std::uint32_t vertex = meshB_.vertexOf[corner];
    if (frameStamp_[vertex] != frameEpoch_) {
        frameStamp_[vertex] = frameEpoch_;
        frameVertices_[vertex] = CutVertex(meshB_.positions[corner], frame);
    }
    return frameVertices_[vertex];
}

inline void PatchWorker::FillCut(std::uint32_t patch, const Mat& frame) {
    cut_.clear();
    for (std::uint32_t k = meshB_.offsets[patch]; k < meshB_.offsets[patch + 1]; ++k)
        cut_.push_back(InFrame(k, frame));
}

}  // namespace boolean
