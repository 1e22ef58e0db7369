// The fast Boolean: both objects are read once; for each patch of A the
// patches of B that matter come from a bounding-volume tree (a patch that no
// part of B's cross-section comes near is decided by one ray test, the
// others get the loops through the nearby patches of B, gathered across cut
// edges); end nodes come from the exact-point table; and the pieces of A's
// patches are computed on worker threads while the calling thread adds them
// in A's order, with the progress texts of the reference.
#include "operation.h"

#include "loaded_mesh.h"
#include "patch_clipper.h"
#include "patch_tree.h"

#include <geometry/engine.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace boolean {

namespace {

// What one patch of A gives: its pieces, or a failure. A patch kept whole
// (most of them) carries its forward frame instead of a copy of its
// outline, which the adding thread makes again from A, to the same bits.
struct PatchResult {
    std::atomic<std::uint8_t> state{0};  // 0 pending, 1 done, 2 failed
    bool whole = false;
    Mat forward;
    Mat inverse;
    std::vector<Vec> vertices;
    std::vector<std::uint16_t> counts;
};

// Computes the pieces of A's patches; one per thread, reused patch after patch.
class PatchWorker {
   public:
    PatchWorker(const Mesh& a, const Mesh& b, const PatchTree& tree, bool keepOutside)
        : a_(a), b_(b), tree_(tree), keepOutside_(keepOutside), clipper_(true) {}

    void Run(std::size_t i, PatchResult* result) {
        NewFrame();
        const Frame frame = PatchFrame(a_.normals[i], a_.flags == kObjectCounterClockwise);
        result->inverse = frame.inverse;
        outline_.clear();
        for (const Vec& v : a_.Patch(i)) outline_.push_back(v * frame.forward);
        clipper_.Begin(outline_, keepOutside_);
        bool ok = true;
        bool keep = false;
        if (!Clear(frame.forward, &keep)) {
            if (seedsValid_ && b_.manifold) {
                SectionFromSeeds(frame.forward);
            } else {
                const TreeRange plane = PatchTree::RowRange(frame.forward, 2, clipper_.CutHeight(),
                                                            clipper_.CutHeight());
                tree_.Query(std::span<const TreeRange>(&plane, 1), false, &candidates_);
            }
            // A patch with all its vertices on one side gives no cut points,
            // so the candidates need no filtering, only B's order.
            SortCandidates();
            for (const std::uint32_t q : candidates_) {
                FillCut(q, frame.forward);
                if (!clipper_.CutPatch(cut_, b_.normals[q] * frame.forward)) {
                    ok = false;
                    break;
                }
            }
            if (ok) ok = clipper_.BuildPieces() != 0;
            if (ok) {
                for (const Piece* piece : clipper_.Pieces()) {
                    result->vertices.insert(result->vertices.end(), piece->vertices,
                                            piece->vertices + piece->count);
                    result->counts.push_back(piece->count);
                }
            }
        } else if (keep) {
            result->whole = true;
            result->forward = frame.forward;
        }
        result->state.store(ok ? 1 : 2, std::memory_order_release);
        result->state.notify_all();
    }

   private:
    using TreeRange = PatchTree::Range;

    // A patch that no part of B's cross-section comes near: no patch of B
    // reaching the cut plane has its box within kClearance of the outline's
    // box. With B closed, its loops nest without crossing, and the passes
    // then give either the whole outline or nothing: the whole outline
    // exactly when the outline's first vertex lies outside B's section
    // (keeping outside) or inside it (keeping inside). Which of the two is
    // the parity of the loop segments the ray test of that vertex counts.
    // Returns false when the patch is not clear (or the parity test meets a
    // segment on the vertex), so the full passes run; otherwise *keep says
    // whether the outline is kept.
    bool Clear(const Mat& frame, bool* keep) {
        seeds_.clear();
        seedsValid_ = false;
        const std::size_t n = outline_.size();
        if (n == 0 || n > kMaxPieceVertices) return false;
        float minX = outline_[0].X(), maxX = minX, minY = outline_[0].Y(), maxY = minY;
        for (const Vec& v : outline_) {
            minX = std::min(minX, v.X());
            maxX = std::max(maxX, v.X());
            minY = std::min(minY, v.Y());
            maxY = std::max(maxY, v.Y());
        }
        const double scale = std::max(std::fmax(std::fabs(minX), std::fabs(maxX)),
                                      std::max(std::fabs(minY), std::fabs(maxY)));
        const double clearance = kClearance + 1e-5 * scale;
        const float zA = clipper_.CutHeight();
        // Frame and world differ by a rotation (the transpose turns back, to
        // rounding). B's vertices are moved by 1e-4 in x and y after the
        // transform, so the region is moved back by as much; the margins
        // cover that, the rotation's rounding and the 5e-5 of the tests.
        const double shift = 0.0001;
        const double margin = clearance + 2 * shift + 1e-5 * (scale + std::fabs(zA));
        const auto toWorld = [&frame](double x, double y, double z, double out[3]) {
            for (int a = 0; a < 3; ++a)
                out[a] = frame.m[0][a] * x + frame.m[1][a] * y + frame.m[2][a] * z;
        };
        double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (const double x : {double{minX}, double{maxX}}) {
            for (const double y : {double{minY}, double{maxY}}) {
                double w[3];
                toWorld(x, y, zA, w);
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], w[a] - margin);
                    hi[a] = std::max(hi[a], w[a] + margin);
                }
            }
        }
        // The patches near enough to matter, tested on their vertices in
        // the frame as the cut sees them: one that reaches the cut plane
        // within the clearance of the outline's box makes the patch unclear.
        tree_.Overlapping(lo, hi, &candidates_);
        for (const std::uint32_t q : candidates_) {
            bool above = false, below = false;
            float qMinX = INFINITY, qMaxX = -INFINITY, qMinY = INFINITY, qMaxY = -INFINITY;
            for (std::uint32_t k = b_.offsets[q]; k < b_.offsets[q + 1]; ++k) {
                const Vec& f = InFrame(k, frame);
                (f.Z() >= zA ? above : below) = true;
                qMinX = std::min(qMinX, f.X());
                qMaxX = std::max(qMaxX, f.X());
                qMinY = std::min(qMinY, f.Y());
                qMaxY = std::max(qMaxY, f.Y());
            }
            if (!above || !below) continue;
            if (qMinX <= maxX + clearance && qMaxX >= minX - clearance &&
                qMinY <= maxY + clearance && qMaxY >= minY - clearance)
                seeds_.push_back(q);
        }
        bool clear = seeds_.empty();
        const Vec& v0 = outline_[0];
        double origin[3], dir[3];
        toWorld(v0.X() - shift - clearance, v0.Y() - shift, zA, origin);
        toWorld(1, 0, 0, dir);
        tree_.AlongRay(origin, dir, margin, &candidates_);
        int crossings = 0;
        for (const std::uint32_t q : candidates_) {
            FillCut(q, frame);
            int count = 0;
            if (!CutSegments(cut_, b_.normals[q] * frame, zA, keepOutside_, segments_, &count))
                return false;
            if (count > 0) seeds_.push_back(q);
            for (int s = 0; s < count; ++s) {
                const int crossing = RayCrossing(v0, segments_[s].from, segments_[s].to);
                if (crossing == 2) clear = false;
                crossings += crossing;
            }
        }
        if (!clear) {
            seedsValid_ = true;
            return false;
        }
        const bool inside = crossings % 2 != 0;
        *keep = keepOutside_ ? !inside : inside;
        return true;
    }

    // The patches of B whose segments form the loops that can matter: the
    // loops through the seeds, gathered across cut edges, into candidates_
    // in B's order. A loop that neither comes near the outline nor crosses
    // the ray from its first vertex gives no piece and holds none, so
    // leaving it out changes nothing (B closed, its loops not crossing).
    void SectionFromSeeds(const Mat& frame) {
        if (visited_.size() != b_.PatchCount()) visited_.assign(b_.PatchCount(), 0);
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
            const std::uint32_t first = b_.offsets[q], end = b_.offsets[q + 1];
            above_.clear();
            for (std::uint32_t k = first; k < end; ++k)
                above_.push_back(InFrame(k, frame).Z() >= zA);
            for (std::uint32_t k = first; k < end; ++k) {
                const std::uint32_t next = k + 1 < end ? k + 1 : first;
                if (above_[k - first] == above_[next - first]) continue;
                const std::uint32_t across = b_.neighbours[k];
                if (across == kNoPatch || visited_[across] == stamp_) continue;
                visited_[across] = stamp_;
                candidates_.push_back(across);
            }
        }
    }

    // B's vertices as the cut sees them in the current frame, each
    // transformed once per patch of A (B's patches share their corners).
    void NewFrame() {
        if (frameStamp_.size() != b_.vertexCount) {
            frameStamp_.assign(b_.vertexCount, 0);
            frameVertices_.resize(b_.vertexCount);
        }
        if (++frameEpoch_ == 0) {
            std::fill(frameStamp_.begin(), frameStamp_.end(), 0);
            frameEpoch_ = 1;
        }
    }
    const Vec& InFrame(std::uint32_t corner, const Mat& frame) {
        const std::uint32_t v = b_.vertexOf[corner];
        if (frameStamp_[v] != frameEpoch_) {
            frameStamp_[v] = frameEpoch_;
            frameVertices_[v] = CutVertex(b_.positions[corner], frame);
        }
        return frameVertices_[v];
    }
    void FillCut(std::uint32_t q, const Mat& frame) {
        cut_.clear();
        for (std::uint32_t k = b_.offsets[q]; k < b_.offsets[q + 1]; ++k)
            cut_.push_back(InFrame(k, frame));
    }

    // Puts the (distinct) candidates into B's order through a bit per
    // patch: linear in the span of indices, cheaper than sorting the
    // few hundred patches of a cross-section.
    void SortCandidates() {
        if (candidates_.size() < 32) {
            std::sort(candidates_.begin(), candidates_.end());
            return;
        }
        if (bits_.size() != b_.PatchCount() / 64 + 1) bits_.assign(b_.PatchCount() / 64 + 1, 0);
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

    static constexpr double kClearance = 1e-3;

    const Mesh& a_;
    const Mesh& b_;
    const PatchTree& tree_;
    bool keepOutside_;
    PatchClipper clipper_;
    std::vector<Vec> outline_, cut_;
    std::vector<std::uint32_t> candidates_;
    std::vector<std::uint32_t> seeds_;
    bool seedsValid_ = false;
    std::vector<std::uint32_t> visited_;
    std::uint32_t stamp_ = 0;
    std::vector<bool> above_;
    std::vector<Vec> frameVertices_;
    std::vector<std::uint32_t> frameStamp_;
    std::uint32_t frameEpoch_ = 0;
    std::vector<std::uint64_t> bits_;
    CutSegment segments_[kMaxCutPoints / 2];
};

}  // namespace

std::uint16_t BooleanFast(const BooleanArgs& args, unsigned threads) {
    ObjectInfotag objectA{};
    if (QryObject(args.objectA, &objectA) != geometry::kOk) return 0;
    const std::string format = ProgressFormat();
    if (objectA.firstPatch == 0) return 1;
    const std::uint32_t patchCount = objectA.patchCount;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // A B that cannot be read fails at A's first patch, as in the reference.
    Mesh a, b;
    if (!LoadMesh(args.objectB, &b)) {
        ReportProgress(args, format, 1, patchCount);
        return 0;
    }
    // With threads to spare, B's links and tree are made on two threads
    // while A is read (the engine is read on this thread only).
    std::unique_ptr<PatchTree> tree;
    {
        const auto link = [&] { LinkNeighbours(&b); };
        const auto build = [&] { tree = std::make_unique<PatchTree>(b); };
        std::jthread linker, builder;
        if (threads > 1) {
            linker = std::jthread(link);
            builder = std::jthread(build);
        }
        const bool loaded = LoadMesh(args.objectA, &a);
        if (linker.joinable()) {
            linker.join();
            builder.join();
        } else if (loaded) {
            link();
            build();
        }
        if (!loaded || !tree) {
            ReportProgress(args, format, 1, patchCount);
            return 0;
        }
    }
    const std::size_t n = a.PatchCount();
    std::vector<PatchResult> results(n);
    std::vector<Vec> outline;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::jthread> workers;
    std::unique_ptr<PatchWorker> inlineWorker;
    if (threads > 1 && n > 1) {
        for (unsigned t = 0; t < threads && t < n; ++t) {
            // Nothing may unwind out of a worker, and every patch it claims
            // must end done or failed, or the calling thread waits forever.
            workers.emplace_back([&] {
                std::unique_ptr<PatchWorker> worker;
                try {
                    worker = std::make_unique<PatchWorker>(a, b, *tree, args.keepOutside);
                } catch (...) {
                }
                for (;;) {
                    const std::size_t i = next.fetch_add(1);
                    if (i >= n || stop.load()) return;
                    bool done = false;
                    if (worker) {
                        try {
                            worker->Run(i, &results[i]);
                            done = true;
                        } catch (...) {
                        }
                    }
                    if (!done) {
                        results[i].state.store(2, std::memory_order_release);
                        results[i].state.notify_all();
                    }
                }
            });
        }
    } else {
        inlineWorker = std::make_unique<PatchWorker>(a, b, *tree, args.keepOutside);
    }
    // Workers must not outlive the results they write to, whatever the
    // outcome below.
    struct Joiner {
        std::atomic<bool>& stop;
        std::vector<std::jthread>& workers;
        ~Joiner() {
            stop.store(true);
            workers.clear();
        }
    } joiner{stop, workers};

    for (std::size_t i = 0; i < n; ++i) {
        ReportProgress(args, format, static_cast<std::uint32_t>(i + 1), patchCount);
        PatchResult& result = results[i];
        if (inlineWorker) {
            inlineWorker->Run(i, &result);
        } else {
            result.state.wait(0, std::memory_order_acquire);
        }
        if (result.state.load(std::memory_order_acquire) != 1) return 0;
        const std::uint16_t flags = PieceFlags(args.patchFlags, a.patchFlags[i]);
        if (result.whole) {
            outline.clear();
            for (const Vec& v : a.Patch(i)) outline.push_back(v * result.forward);
            if (!AddPiece(args, outline, result.inverse, flags, a.surfTypes[i])) return 0;
            continue;
        }
        std::size_t at = 0;
        for (const std::uint16_t count : result.counts) {
            if (!AddPiece(args, std::span<const Vec>(result.vertices.data() + at, count),
                          result.inverse, flags, a.surfTypes[i]))
                return 0;
            at += count;
        }
        std::vector<Vec>().swap(result.vertices);
    }
    return 1;
}

}  // namespace boolean
