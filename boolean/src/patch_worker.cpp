#include "patch_worker.h"

#include "clip.h"
#include "operation.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace boolean {

namespace {

// B's vertices are moved by 1e-4 in x and y after the transform (CutVertex).
constexpr double kCutShift = 0.0001;

// A point of the frame in the world: frame and world differ by a rotation,
// which the transpose turns back (to rounding).
void ToWorld(const Mat& frame, double x, double y, double z, double out[3]) {
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = frame.m[0][axis] * x + frame.m[1][axis] * y + frame.m[2][axis] * z;
}

}  // namespace

void PatchWorker::Run(std::size_t patch, PatchResult* result, bool notify) {
    const auto finish = [result, notify](std::uint8_t state) {
        result->state.store(state, std::memory_order_release);
        if (notify) result->state.notify_all();
    };
    const std::uint32_t region = far_.RegionOf(patch);
    const int decided = region != kNoPatch ? far_.Decision(region) : -1;
    if (decided == 0) return finish(PatchResult::kDone);
    const Frame frame = PatchFrame(meshA_.normals[patch], meshA_.flags == kObjectCounterClockwise);
    result->inverse = frame.inverse;
    if (decided == 1) {
        result->whole = true;
        result->forward = frame.forward;
        return finish(PatchResult::kDone);
    }
    NewFrame();
    outline_.clear();
    for (const Vec& v : meshA_.Patch(patch)) outline_.push_back(v * frame.forward);
    clipper_.Begin(outline_, keepOutside_);
    bool keep = false;
    if (Clear(frame.forward, &keep) || Untouched(frame.forward, &keep)) {
        if (region != kNoPatch) far_.Decide(region, keep);
        if (keep) {
            result->whole = true;
            result->forward = frame.forward;
        }
        return finish(PatchResult::kDone);
    }
    ++seamPatches;
    if (seedsValid_ && meshB_.manifold && LocalRing(frame.forward)) {
        ++localRings;
    } else {
        // Whatever a failed local attempt built is dropped.
        clipper_.Begin(outline_, keepOutside_);
        if (!FullPieces(frame.forward)) return finish(PatchResult::kFailed);
    }
    for (const Piece* piece : clipper_.Pieces()) {
        result->vertices.insert(result->vertices.end(), piece->vertices,
                                piece->vertices + piece->count);
        result->counts.push_back(piece->count);
    }
    finish(PatchResult::kDone);
}

// A patch that no part of B's cross-section comes near: no patch of B
// reaching the cut plane has its box within kClearance of the outline's
// box. With B closed, its loops nest without crossing, and the passes then
// give either the whole outline or nothing: the whole outline exactly when
// the outline's first vertex lies outside B's section (keeping outside) or
// inside it (keeping inside). Which of the two is the parity of the loop
// segments the ray test of that vertex counts. Returns false when the patch
// is not clear (or the parity test meets a segment on the vertex), so the
// full passes run; otherwise *keep says whether the outline is kept.
bool PatchWorker::Clear(const Mat& frame, bool* keep) {
    seeds_.clear();
    seedsValid_ = false;
    const std::size_t corners = outline_.size();
    if (corners == 0 || corners > kMaxPieceVertices) return false;
    const OutlineBounds bounds = BoundsOf(clipper_.CutHeight());
    FindNearSeeds(frame, bounds);
    nearSeeds_ = seeds_.size();
    int crossings = 0;
    bool touches = false;
    if (!CountRayCrossings(frame, bounds, &crossings, &touches)) return false;
    if (nearSeeds_ != 0 || touches) {
        seedsValid_ = true;
        // The ray test of the first vertex over every loop that reaches
        // the ray, as PointInLoop would give it for their union.
        rayParity_ = touches ? 2 : crossings % 2;
        return false;
    }
    const bool inside = crossings % 2 != 0;
    *keep = keepOutside_ ? !inside : inside;
    return true;
}

PatchWorker::OutlineBounds PatchWorker::BoundsOf(float zA) const {
    OutlineBounds bounds{outline_[0].X(), outline_[0].X(), outline_[0].Y(), outline_[0].Y(), 0, 0};
    for (const Vec& v : outline_) {
        bounds.minX = std::min(bounds.minX, v.X());
        bounds.maxX = std::max(bounds.maxX, v.X());
        bounds.minY = std::min(bounds.minY, v.Y());
        bounds.maxY = std::max(bounds.maxY, v.Y());
    }
    const double scale = std::max(std::fmax(std::fabs(bounds.minX), std::fabs(bounds.maxX)),
                                  std::max(std::fabs(bounds.minY), std::fabs(bounds.maxY)));
    bounds.clearance = kClearance + 1e-5 * scale;
    // The region is moved back by the cut's shift; the margin covers that,
    // the rotation's rounding and the 5e-5 of the tests.
    bounds.margin = bounds.clearance + 2 * kCutShift + 1e-5 * (scale + std::fabs(zA));
    return bounds;
}

// The patches near enough to matter, tested on their vertices in the frame
// as the cut sees them: one that reaches the cut plane within the
// clearance of the outline's box becomes a seed.
void PatchWorker::FindNearSeeds(const Mat& frame, const OutlineBounds& bounds) {
    const float zA = clipper_.CutHeight();
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const double x : {double{bounds.minX}, double{bounds.maxX}}) {
        for (const double y : {double{bounds.minY}, double{bounds.maxY}}) {
            double world[3];
            ToWorld(frame, x, y, zA, world);
            for (int axis = 0; axis < 3; ++axis) {
                lo[axis] = std::min(lo[axis], world[axis] - bounds.margin);
                hi[axis] = std::max(hi[axis], world[axis] + bounds.margin);
            }
        }
    }
    tree_.Overlapping(lo, hi, &candidates_);
    const double clearance = bounds.clearance;
    for (const std::uint32_t q : candidates_) {
        bool above = false, below = false;
        float qMinX = INFINITY, qMaxX = -INFINITY, qMinY = INFINITY, qMaxY = -INFINITY;
        for (std::uint32_t k = meshB_.offsets[q]; k < meshB_.offsets[q + 1]; ++k) {
            const Vec& corner = InFrame(k, frame);
            (corner.Z() >= zA ? above : below) = true;
            qMinX = std::min(qMinX, corner.X());
            qMaxX = std::max(qMaxX, corner.X());
            qMinY = std::min(qMinY, corner.Y());
            qMaxY = std::max(qMaxY, corner.Y());
        }
        if (!above || !below) continue;
        if (qMinX <= bounds.maxX + clearance && qMaxX >= bounds.minX - clearance &&
            qMinY <= bounds.maxY + clearance && qMaxY >= bounds.minY - clearance)
            seeds_.push_back(q);
    }
}

// The segments of B's section that the ray test of the outline's first
// vertex counts, from the patches along the ray (each with segments is a
// seed too); *touches when one passes through the vertex. False when a
// patch has too many cut points.
bool PatchWorker::CountRayCrossings(const Mat& frame, const OutlineBounds& bounds, int* crossings,
                                    bool* touches) {
    const float zA = clipper_.CutHeight();
    const Vec& first = outline_[0];
    double origin[3], dir[3];
    ToWorld(frame, first.X() - kCutShift - bounds.clearance, first.Y() - kCutShift, zA, origin);
    ToWorld(frame, 1, 0, 0, dir);
    tree_.AlongRay(origin, dir, bounds.margin, &candidates_);
    for (const std::uint32_t q : candidates_) {
        FillCut(q, frame);
        int count = 0;
        if (!CutSegments(cut_, meshB_.normals[q] * frame, zA, keepOutside_, segments_, &count))
            return false;
        if (count > 0) seeds_.push_back(q);
        for (int s = 0; s < count; ++s) {
            const int crossing = RayCrossing(first, segments_[s].from, segments_[s].to);
            if (crossing == 2) *touches = true;
            *crossings += crossing;
        }
    }
    return true;
}

// A patch that B's section comes near without touching: no segment of the
// patches near the outline crosses an edge of it (as the crossing search
// would find them) and no end of one lies in or on it. Far segments cannot,
// so no loop crosses the outline and none lies inside it, and the passes
// give the whole outline or nothing, by the ray test of the first vertex,
// as for a clear patch (B closed, its loops not crossing). False, deciding
// nothing, otherwise or when the ray test met a segment on the vertex.
bool PatchWorker::Untouched(const Mat& frame, bool* keep) {
    if (!seedsValid_ || rayParity_ < 0 || rayParity_ > 1) return false;
    const std::size_t corners = outline_.size();
    if (corners < 3) return false;
    OutlineBoxes(outline_, &outlineBoxes_);
    const float zA = clipper_.CutHeight();
    for (std::size_t s = 0; s < nearSeeds_; ++s) {
        const std::uint32_t q = seeds_[s];
        FillCut(q, frame);
        int count = 0;
        if (!CutSegments(cut_, meshB_.normals[q] * frame, zA, keepOutside_, segments_, &count))
            return false;
        for (int k = 0; k < count; ++k) {
            const Vec& from = segments_[k].from;
            const Vec& to = segments_[k].to;
            if (PointInOutline(from, outline_) != 0 || PointInOutline(to, outline_) != 0)
                return false;
            const EdgeBox box = SegmentBox(from, to);
            for (std::size_t j = 0; j < corners; ++j) {
                Vec point;
                if (SegmentCrossing(outline_[(j + corners - 1) % corners], outline_[j],
                                    outlineBoxes_[j], from, to, box, &point))
                    return false;
            }
        }
    }
    *keep = keepOutside_ ? rayParity_ == 0 : rayParity_ == 1;
    return true;
}

// The pieces from every loop that can matter, built from their cut patches
// in B's order.
bool PatchWorker::FullPieces(const Mat& frame) {
    if (seedsValid_ && meshB_.manifold) {
        SectionFromSeeds(frame);
    } else {
        const PatchTree::Range plane =
            PatchTree::RowRange(frame, 2, clipper_.CutHeight(), clipper_.CutHeight());
        tree_.Query(std::span<const PatchTree::Range>(&plane, 1), false, &candidates_);
    }
    // A patch with all its vertices on one side gives no cut points, so the
    // candidates need no filtering, only B's order.
    SortCandidates();
    for (const std::uint32_t q : candidates_) {
        FillCut(q, frame);
        if (!clipper_.CutPatch(cut_, meshB_.normals[q] * frame)) return false;
    }
    return clipper_.BuildPieces() != 0;
}

// The patches of B whose segments form the loops that can matter: the
// loops through the seeds, gathered across cut edges, into candidates_ in
// B's order. A loop that neither comes near the outline nor crosses the ray
// from its first vertex gives no piece and holds none, so leaving it out
// changes nothing (B closed, its loops not crossing).
void PatchWorker::SectionFromSeeds(const Mat& frame) {
    if (visited_.size() != meshB_.PatchCount()) visited_.assign(meshB_.PatchCount(), 0);
    if (++stamp_ == 0) {
        std::fill(visited_.begin(), visited_.end(), 0);
        stamp_ = 1;
    }
    const float zA = clipper_.CutHeight();
    candidates_.clear();
    for (const std::uint32_t seed : seeds_) {
        if (visited_[seed] == stamp_) continue;
        visited_[seed] = stamp_;
        candidates_.push_back(seed);
    }
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        const std::uint32_t q = candidates_[i];
        const std::uint32_t first = meshB_.offsets[q], end = meshB_.offsets[q + 1];
        above_.clear();
        for (std::uint32_t k = first; k < end; ++k) above_.push_back(InFrame(k, frame).Z() >= zA);
        for (std::uint32_t k = first; k < end; ++k) {
            const std::uint32_t next = k + 1 < end ? k + 1 : first;
            if (above_[k - first] == above_[next - first]) continue;
            const std::uint32_t across = meshB_.neighbours[k];
            if (across == kNoPatch || visited_[across] == stamp_) continue;
            visited_[across] = stamp_;
            candidates_.push_back(across);
        }
    }
}

// Puts the (distinct) candidates into B's order through a bit per patch:
// linear in the span of indices, cheaper than sorting the few hundred
// patches of a cross-section.
void PatchWorker::SortCandidates() {
    if (candidates_.size() < 32) {
        std::sort(candidates_.begin(), candidates_.end());
        return;
    }
    const std::size_t words = meshB_.PatchCount() / 64 + 1;
    if (bits_.size() != words) bits_.assign(words, 0);
    std::size_t lo = bits_.size(), hi = 0;
    for (const std::uint32_t q : candidates_) {
        const std::size_t word = q / 64;
        bits_[word] |= std::uint64_t{1} << (q % 64);
        lo = std::min(lo, word);
        hi = std::max(hi, word);
    }
    candidates_.clear();
    for (std::size_t word = lo; word <= hi; ++word) {
        for (std::uint64_t w = bits_[word]; w != 0; w &= w - 1)
            candidates_.push_back(static_cast<std::uint32_t>(word * 64 + std::countr_zero(w)));
        bits_[word] = 0;
    }
}

// Each of B's vertices is transformed once per patch of A (B's patches
// share their corners).
void PatchWorker::NewFrame() {
    if (frameStamp_.size() != meshB_.vertexCount) {
        frameStamp_.assign(meshB_.vertexCount, 0);
        frameVertices_.resize(meshB_.vertexCount);
    }
    if (++frameEpoch_ == 0) {
        std::fill(frameStamp_.begin(), frameStamp_.end(), 0);
        frameEpoch_ = 1;
    }
}

}  // namespace boolean
