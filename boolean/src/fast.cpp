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

#include "far_regions.h"
#include "loaded_mesh.h"
#include "mesh_cache.h"
#include "patch_clipper.h"
#include "patch_tree.h"
#include "ring_mesh.h"

#include <geometry/engine.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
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

    // For the next patch, keeping the room.
    void Reset() {
        state.store(0, std::memory_order_relaxed);
        whole = false;
        vertices.clear();
        counts.clear();
    }
};

// Computes the pieces of A's patches; one per thread, reused patch after patch.
class PatchWorker {
   public:
    PatchWorker(const Mesh& a, const Mesh& b, const PatchTree& tree, const RingMesh& ringMesh,
                FarRegions& far, bool keepOutside)
        : a_(a),
          b_(b),
          tree_(tree),
          ringMesh_(ringMesh),
          far_(far),
          keepOutside_(keepOutside),
          clipper_(true) {}

    // With `notify`, waiters on the result's state are woken (the adding
    // thread, when workers make the pieces).
    void Run(std::size_t i, PatchResult* result, bool notify) {
        const std::uint32_t region = far_.RegionOf(i);
        const int decided = region != kNoPatch ? far_.Decision(region) : -1;
        if (decided == 0) {
            result->state.store(1, std::memory_order_release);
            if (notify) result->state.notify_all();
            return;
        }
        const Frame frame = PatchFrame(a_.normals[i], a_.flags == kObjectCounterClockwise);
        result->inverse = frame.inverse;
        if (decided == 1) {
            result->whole = true;
            result->forward = frame.forward;
            result->state.store(1, std::memory_order_release);
            if (notify) result->state.notify_all();
            return;
        }
        NewFrame();
        outline_.clear();
        for (const Vec& v : a_.Patch(i)) outline_.push_back(v * frame.forward);
        clipper_.Begin(outline_, keepOutside_);
        bool ok = true;
        bool keep = false;
        const bool clear = Clear(frame.forward, &keep) || Untouched(frame.forward, &keep);
        if (!clear) {
            ++seamPatches;
            if (seedsValid_ && b_.manifold && LocalRing(frame.forward)) {
                ++localRings;
            } else {
                // Whatever a failed local attempt built is dropped.
                clipper_.Begin(outline_, keepOutside_);
                ok = FullPieces(frame.forward);
            }
            if (ok) {
                for (const Piece* piece : clipper_.Pieces()) {
                    result->vertices.insert(result->vertices.end(), piece->vertices,
                                            piece->vertices + piece->count);
                    result->counts.push_back(piece->count);
                }
            }
        } else {
            if (region != kNoPatch) far_.Decide(region, keep);
            if (keep) {
                result->whole = true;
                result->forward = frame.forward;
            }
        }
        result->state.store(ok ? 1 : 2, std::memory_order_release);
        if (notify) result->state.notify_all();
    }

    // The pieces from every loop that can matter, built from their cut
    // patches in B's order.
    bool FullPieces(const Mat& frame) {
        if (seedsValid_ && b_.manifold) {
            SectionFromSeeds(frame);
        } else {
            const TreeRange plane =
                PatchTree::RowRange(frame, 2, clipper_.CutHeight(), clipper_.CutHeight());
            tree_.Query(std::span<const TreeRange>(&plane, 1), false, &candidates_);
        }
        // A patch with all its vertices on one side gives no cut points,
        // so the candidates need no filtering, only B's order.
        SortCandidates();
        for (const std::uint32_t q : candidates_) {
            FillCut(q, frame);
            if (!clipper_.CutPatch(cut_, b_.normals[q] * frame)) return false;
        }
        return clipper_.BuildPieces() != 0;
    }

    // Patches that needed the full passes, and of them those done on a
    // local part of their section's one ring.
    std::uint32_t seamPatches = 0;
    std::uint32_t localRings = 0;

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
        nearSeeds_ = seeds_.size();
        bool clear = seeds_.empty();
        const Vec& v0 = outline_[0];
        double origin[3], dir[3];
        toWorld(v0.X() - shift - clearance, v0.Y() - shift, zA, origin);
        toWorld(1, 0, 0, dir);
        tree_.AlongRay(origin, dir, margin, &candidates_);
        int crossings = 0;
        bool touches = false;
        for (const std::uint32_t q : candidates_) {
            FillCut(q, frame);
            int count = 0;
            if (!CutSegments(cut_, b_.normals[q] * frame, zA, keepOutside_, segments_, &count))
                return false;
            if (count > 0) seeds_.push_back(q);
            for (int s = 0; s < count; ++s) {
                const int crossing = RayCrossing(v0, segments_[s].from, segments_[s].to);
                if (crossing == 2) touches = true;
                crossings += crossing;
            }
        }
        if (touches) clear = false;
        if (!clear) {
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

    // The pieces of a patch whose section, as far as it matters, is one
    // ring through every seed, from the part of the ring near the outline.
    // The ring is walked patch to patch across its cut edges, which gives
    // what the full build would take from the whole ring: its start (the
    // first end of the segment of its lowest-numbered patch), its direction
    // and orientation, and its largest x; the ray test of the outline's
    // first vertex comes from Clear. Only segments of patches near the
    // outline are held. False, with nothing built, when the section is not
    // such a ring (or is too close to degenerate to be sure of the
    // orientation); the caller then clips the full way, which is also what
    // happens when the build on the partial ring fails.
    bool LocalRing(const Mat& frame) {
        const RingMesh& mesh = ringMesh_;
        if (nearSeeds_ == 0 || !mesh.Usable()) return false;
        const std::size_t count = mesh.triangles.size();
        const float zA = clipper_.CutHeight();
        // The seeds as triangle slots, sorted, those near the outline
        // flagged; each is to be met once on the ring. A 1024-bit filter of
        // their slots spares most steps the search.
        seedSlots_.clear();
        std::uint64_t filter[16] = {};
        for (std::size_t s = 0; s < seeds_.size(); ++s) {
            const std::uint32_t slot = mesh.slotOf[seeds_[s]];
            seedSlots_.push_back({slot, s < nearSeeds_, false});
            filter[(slot >> 6) & 15] |= std::uint64_t{1} << (slot & 63);
        }
        std::sort(seedSlots_.begin(), seedSlots_.end(),
                  [](const SeedSlot& x, const SeedSlot& y) { return x.slot < y.slot; });
        // The current triangle's corners in the frame, as CutVertex gives
        // them (the same bits in every triangle that shares a corner).
        Vec f[3];
        const auto load = [&](const RingMesh::Triangle& t) {
            for (int c = 0; c < 3; ++c) f[c] = CutVertex(t.position[c], frame);
        };
        // Where the plane crosses edge c, as CutSegments computes it (so
        // both triangles of an edge give the same bits); false at a vertex.
        const auto cut = [&](int c, float* x, float* y) {
            const Vec& a = f[c];
            const Vec& b = f[c == 2 ? 0 : c + 1];
            const Vec& high = a.Z() >= b.Z() ? a : b;
            const Vec& low = a.Z() >= b.Z() ? b : a;
            if (high.Z() == zA) return false;
            CutPoint(high, low, zA, x, y);
            return true;
        };

        ring_.clear();
        ClearRingPoints();
        const std::uint32_t s0 = mesh.slotOf[seeds_[0]];
        int in = -1, out = -1;
        {
            load(mesh.triangles[s0]);
            bool up[3];
            for (int c = 0; c < 3; ++c) up[c] = f[c].Z() >= zA;
            for (int c = 0; c < 3; ++c) {
                if (up[c] == up[c == 2 ? 0 : c + 1]) continue;
                (in < 0 ? in : out) = c;
            }
            if (out < 0) return false;
        }
        const int firstIn = in;
        float inX = 0, inY = 0;
        if (!cut(in, &inX, &inY)) return false;
        int direction = 0;  // +1: segments run with the walk, -1 against it
        for (std::uint32_t q = s0;;) {
            if (ring_.size() >= count) return false;
            const RingMesh::Triangle& t = mesh.triangles[q];
            bool near = false;
            if ((filter[(q >> 6) & 15] >> (q & 63)) & 1) {
                const auto seed = std::lower_bound(
                    seedSlots_.begin(), seedSlots_.end(), q,
                    [](const SeedSlot& x, std::uint32_t slot) { return x.slot < slot; });
                for (auto it = seed; it != seedSlots_.end() && it->slot == q; ++it) {
                    if (it->met) return false;  // the walk came round early
                    it->met = true;
                    near = near || it->near;
                }
            }
            float x = 0, y = 0;
            if (!cut(out, &x, &y)) return false;
            // The segment's direction as CutSegments gives it: forward runs
            // from the cut point of the later edge to that of the earlier.
            const float normalX = RowOf(frame, 0, t.normal), normalY = RowOf(frame, 1, t.normal);
            const bool outLater = out > in;
            const float x0 = outLater ? x : inX, y0 = outLater ? y : inY;
            const float x1 = outLater ? inX : x, y1 = outLater ? inY : y;
            const float c = (x1 - x0) * normalY - (y1 - y0) * normalX;
            const bool forward = keepOutside_ ? c < 0 : c > 0;
            const int d = (forward == !outLater) ? 1 : -1;
            if (direction == 0) direction = d;
            if (d != direction) return false;
            ring_.push_back({t.patch, x, y, near});
            const std::uint32_t across = t.across[out];
            const std::uint32_t r = across >> 2;
            const int enter = static_cast<int>(across & 3);
            if (r == s0) {
                if (enter != firstIn) return false;
                break;
            }
            // The way out of the next triangle: the entry edge is cut, so
            // one of the other two is, decided by the third vertex.
            // Its entry edge is this triangle's exit edge: the corners
            // already in the frame are taken over where they are the same
            // points (as they are when the two run opposite ways round).
            const RingMesh::Triangle& u = mesh.triangles[r];
            const int e1 = enter == 2 ? 0 : enter + 1, e2 = e1 == 2 ? 0 : e1 + 1;
            // The walk waits on memory, not arithmetic: the triangle after
            // this one is one of two, so both are fetched while this one
            // is worked on.
            __builtin_prefetch(&mesh.triangles[u.across[e1] >> 2]);
            __builtin_prefetch(&mesh.triangles[u.across[e2] >> 2]);
            const int o1 = out == 2 ? 0 : out + 1;
            if (SamePosition(u.position[enter], t.position[o1]) &&
                SamePosition(u.position[e1], t.position[out])) {
                const Vec a = f[o1], b = f[out];
                f[enter] = a;
                f[e1] = b;
                f[e2] = CutVertex(u.position[e2], frame);
            } else {
                load(u);
            }
            const bool upEnter = f[enter].Z() >= zA;
            if (upEnter == (f[e1].Z() >= zA)) return false;
            out = (f[e2].Z() >= zA) != upEnter ? e2 : e1;
            in = enter;
            inX = x;
            inY = y;
            q = r;
        }
        // Each point of the ring once (checked after the walk, which then
        // runs without a call).
        for (const RingStep& r : ring_) {
            if (!AddRingPoint(r.x, r.y)) return false;
        }
        // Every seed must lie on this ring: another loop near the outline
        // or across the ray needs the full build.
        for (const SeedSlot& seed : seedSlots_) {
            if (!seed.met) return false;
        }
        const std::size_t m = ring_.size();
        if (m < 3 || m > 0xFFFF) return false;
        // Node i is the exit point of ring patch i; patch i's segment joins
        // nodes i - 1 and i. The loop runs i -> i + direction.
        std::size_t lowest = 0;
        float maxX = ring_[0].x;
        double area = 0;
        float minX = ring_[0].x, minY = ring_[0].y, maxY = ring_[0].y;
        for (std::size_t i = 0; i < m; ++i) {
            const RingStep& r = ring_[i];
            const RingStep& p = ring_[i == 0 ? m - 1 : i - 1];
            if (r.patch < ring_[lowest].patch) lowest = i;
            maxX = r.x > maxX ? r.x : maxX;
            minX = r.x < minX ? r.x : minX;
            minY = r.y < minY ? r.y : minY;
            maxY = r.y > maxY ? r.y : maxY;
            area += double{p.x} * r.y - double{r.x} * p.y;
        }
        if (!std::isfinite(area)) return false;
        const auto prevNode = [m](std::size_t i) { return i == 0 ? m - 1 : i - 1; };
        const auto nextNode = [m](std::size_t i) { return i + 1 == m ? 0 : i + 1; };
        // The start: the segment of the lowest patch begins at node
        // lowest - 1 going with the walk, at node lowest against it.
        const std::size_t start = direction > 0 ? prevNode(lowest) : lowest;
        const auto loopNext = [&](std::size_t i) {
            return direction > 0 ? nextNode(i) : prevNode(i);
        };
        // The patch whose segment leaves node i along the loop.
        const auto leaving = [&](std::size_t i) { return direction > 0 ? nextNode(i) : i; };
        ringNodes_.clear();
        bool partial = false;
        std::size_t held = start;  // the last node held
        std::size_t i = start;
        for (std::size_t step = 0; step < m; ++step, i = loopNext(i)) {
            const bool nearBefore = ring_[direction > 0 ? i : nextNode(i)].near;
            const bool nearAfter = ring_[leaving(i)].near;
            if (i != start && !nearBefore && !nearAfter) {
                partial = true;
                continue;
            }
            if (!ringNodes_.empty() && !ring_[leaving(held)].near) ringNodes_.back().gapNext = true;
            ringNodes_.push_back({Vec(ring_[i].x, ring_[i].y, zA), false});
            held = i;
        }
        if (!ring_[leaving(held)].near) ringNodes_.back().gapNext = true;
        int orientation = -1;  // the whole ring: the usual test
        if (!partial) {
            for (PatchClipper::RingNode& node : ringNodes_) node.gapNext = false;
        } else {
            // The sign of the area, which the angle sum from the start
            // shares for a simple ring, unless the ring is a sliver or
            // folds back sharply at its start.
            const double w = double{maxX} - minX, h = double{maxY} - minY;
            if (!(std::fabs(area) > 1e-6 * (w * w + h * h))) return false;
            const RingStep& p0 = ring_[start];
            const RingStep& before = ring_[direction > 0 ? prevNode(start) : nextNode(start)];
            const RingStep& after = ring_[loopNext(start)];
            const double ux = double{before.x} - p0.x, uy = double{before.y} - p0.y;
            const double vx = double{after.x} - p0.x, vy = double{after.y} - p0.y;
            const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
            if (dot > 0 && std::fabs(cross) < 1e-3 * dot) return false;
            const double loopArea = direction > 0 ? area : -area;
            orientation = loopArea < 0 ? 1 : 0;
        }
        return clipper_.BuildPiecesFromRing(ringNodes_, orientation, maxX, partial, rayParity_) !=
               0;
    }

    // The ring's points, each to appear once: equal points would be joined
    // first come, first served by the full build, which a walk cannot copy.
    // Keys are the points' bits (-0 as +0), all ones marking a free slot
    // (no point is NaN); the slots used are cleared after each ring.
    bool AddRingPoint(float x, float y) {
        if (!(x == x) || !(y == y)) return false;
        if (2 * (pointSlots_.size() + 1) > points_.size()) {
            std::vector<std::uint64_t> old(std::max<std::size_t>(1024, 2 * points_.size()),
                                           kFreePoint);
            old.swap(points_);
            std::vector<std::uint32_t> used;
            used.swap(pointSlots_);
            for (const std::uint32_t slot : used) Place(old[slot]);
        }
        const std::uint32_t kx = x == 0 ? 0u : std::bit_cast<std::uint32_t>(x);
        const std::uint32_t ky = y == 0 ? 0u : std::bit_cast<std::uint32_t>(y);
        return Place(std::uint64_t{kx} << 32 | ky);
    }
    [[gnu::always_inline]] bool Place(std::uint64_t key) {
        const std::size_t mask = points_.size() - 1;
        for (std::size_t at = ((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;; at = (at + 1) & mask) {
            if (points_[at] == key) return false;
            if (points_[at] == kFreePoint) {
                points_[at] = key;
                pointSlots_.push_back(static_cast<std::uint32_t>(at));
                return true;
            }
        }
    }
    void ClearRingPoints() {
        for (const std::uint32_t slot : pointSlots_) points_[slot] = kFreePoint;
        pointSlots_.clear();
    }
    static constexpr std::uint64_t kFreePoint = ~std::uint64_t{0};

    // A patch that B's section comes near without touching: no segment of
    // the patches near the outline crosses an edge of it (as the crossing
    // search would find them) and no end of one lies in or on it. Far
    // segments cannot, so no loop crosses the outline and none lies inside
    // it, and the passes give the whole outline or nothing, by the ray test
    // of the first vertex, as for a clear patch (B closed, its loops not
    // crossing). False, deciding nothing, otherwise or when the ray test
    // met a segment on the vertex.
    bool Untouched(const Mat& frame, bool* keep) {
        if (!seedsValid_ || rayParity_ < 0 || rayParity_ > 1) return false;
        const std::size_t n = outline_.size();
        if (n < 3) return false;
        OutlineBoxes(outline_, &outlineBoxes_);
        const float zA = clipper_.CutHeight();
        for (std::size_t s = 0; s < nearSeeds_; ++s) {
            const std::uint32_t q = seeds_[s];
            FillCut(q, frame);
            int count = 0;
            if (!CutSegments(cut_, b_.normals[q] * frame, zA, keepOutside_, segments_, &count))
                return false;
            for (int k = 0; k < count; ++k) {
                const Vec& a = segments_[k].from;
                const Vec& b = segments_[k].to;
                if (PointInOutline(a, outline_) != 0 || PointInOutline(b, outline_) != 0)
                    return false;
                const EdgeBox box = SegmentBox(a, b);
                for (std::size_t j = 0; j < n; ++j) {
                    Vec point;
                    if (SegmentCrossing(outline_[(j + n - 1) % n], outline_[j], outlineBoxes_[j], a,
                                        b, box, &point))
                        return false;
                }
            }
        }
        *keep = keepOutside_ ? rayParity_ == 0 : rayParity_ == 1;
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
    // The ring walk: per patch of B a stamp (on the ring, or near the
    // outline), the ring's patches with their exit points, the nodes held.
    struct RingStep {
        std::uint32_t patch;
        float x, y;
        bool near;
    };
    std::vector<std::uint64_t> points_;
    std::vector<std::uint32_t> pointSlots_;
    struct SeedSlot {
        std::uint32_t slot;
        bool near;
        bool met;
    };
    std::vector<SeedSlot> seedSlots_;
    std::vector<EdgeBox> outlineBoxes_;
    std::vector<RingStep> ring_;
    std::vector<PatchClipper::RingNode> ringNodes_;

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

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the fast operation builds over B and A, kept from the first call of
// a pair to the second so that it reuses the memory (fresh memory costs a
// page fault per page); dropped once no object waits in the mesh cache.
struct Workspace {
    PatchTree tree;
    RingMesh ring;
    FarRegions far;
};

std::mutex& WorkspaceLock() {
    static std::mutex lock;
    return lock;
}
std::unique_ptr<Workspace>& KeptWorkspace() {
    static std::unique_ptr<Workspace> kept;
    return kept;
}

std::unique_ptr<Workspace> TakeWorkspace() {
    const std::lock_guard<std::mutex> hold(WorkspaceLock());
    std::unique_ptr<Workspace> workspace = std::move(KeptWorkspace());
    return workspace ? std::move(workspace) : std::make_unique<Workspace>();
}

void ReturnWorkspace(std::unique_ptr<Workspace> workspace) {
    if (!Meshes().Holding()) return;
    const std::lock_guard<std::mutex> hold(WorkspaceLock());
    KeptWorkspace() = std::move(workspace);
}

}  // namespace

std::uint16_t BooleanFast(const BooleanArgs& args, unsigned threads, FastPhases* phases) {
    FastPhases spent;
    // Adds the time since the last mark to one phase.
    double mark = NowMs();
    const auto charge = [&mark](double* phase) {
        const double now = NowMs();
        *phase += now - mark;
        mark = now;
    };
    struct Report {
        FastPhases& spent;
        FastPhases* out;
        ~Report() {
            if (out == nullptr) return;
            out->load += spent.load;
            out->index += spent.index;
            out->pieces += spent.pieces;
            out->add += spent.add;
            out->seamPatches += spent.seamPatches;
            out->localRings += spent.localRings;
            out->farPatches += spent.farPatches;
        }
    } report{spent, phases};
    ObjectInfotag objectA{};
    if (QryObject(args.objectA, &objectA) != geometry::kOk) return 0;
    const std::string format = ProgressFormat();
    if (objectA.firstPatch == 0) return 1;
    const std::uint32_t patchCount = objectA.patchCount;
    // One per core, as far as they pay for themselves (from a few thousand
    // patches of A on).
    if (threads == 0)
        threads =
            std::min(std::max(1u, std::thread::hardware_concurrency()), 1u + patchCount / 4096u);
    // Both objects come from the cache when it has them current; otherwise
    // they are read, with the revision they were read at, and kept once
    // linked. A B that cannot be read fails at A's first patch, as in the
    // reference.
    MeshCache& cache = Meshes();
    std::shared_ptr<Mesh> freshA, freshB;
    std::uint64_t revisionA = 0, revisionB = 0;
    std::shared_ptr<const Mesh> meshB = cache.Take(args.objectB);
    if (!meshB) {
        freshB = std::make_shared<Mesh>();
        if (QryObjectRevision(args.objectB, &revisionB) != geometry::kOk ||
            !LoadMesh(args.objectB, freshB.get())) {
            ReportProgress(args, format, 1, patchCount);
            return 0;
        }
        meshB = freshB;
    }
    std::shared_ptr<const Mesh> meshA = cache.Take(args.objectA);
    // With threads to spare, B's links and tree are made on two threads
    // while A is read (the engine is read on this thread only).
    // Then A's far regions and B's ring mesh, likewise side by side. A
    // step that throws (no memory) fails the operation at A's first patch.
    std::unique_ptr<Workspace> workspace = TakeWorkspace();
    struct Giver {
        std::unique_ptr<Workspace>& workspace;
        ~Giver() { ReturnWorkspace(std::move(workspace)); }
    } giver{workspace};
    PatchTree* tree = nullptr;
    FarRegions* farRegions = nullptr;
    RingMesh& ringMesh = workspace->ring;
    {
        std::atomic<bool> failed{false};
        const auto guarded = [&failed](auto body) {
            return [&failed, body] {
                try {
                    body();
                } catch (...) {
                    failed = true;
                }
            };
        };
        const auto link = guarded([&] {
            if (freshB) LinkNeighbours(freshB.get());
        });
        const auto build = guarded([&] {
            workspace->tree.Rebuild(*meshB);
            tree = &workspace->tree;
        });
        const auto ring = guarded([&] { MakeRingMesh(*meshB, tree->Order(), &ringMesh); });
        const auto regions = guarded([&] {
            workspace->far.Rebuild(*meshA, *meshB, *tree);
            farRegions = &workspace->far;
        });
        bool loaded = meshA != nullptr;
        {
            std::jthread linker, builder;
            if (threads > 1) {
                linker = std::jthread(link);
                builder = std::jthread(build);
            }
            if (!meshA) {
                freshA = std::make_shared<Mesh>();
                loaded = QryObjectRevision(args.objectA, &revisionA) == geometry::kOk &&
                         LoadMesh(args.objectA, freshA.get());
                if (loaded) guarded([&] { LinkNeighbours(freshA.get()); })();
                meshA = freshA;
            }
            charge(&spent.load);
            if (!linker.joinable() && loaded) {
                link();
                build();
            }
        }
        if (loaded && !failed && tree) {
            std::jthread ringer;
            if (threads > 1) ringer = std::jthread(ring);
            regions();
            if (!ringer.joinable()) ring();
        }
        if (!loaded || failed || !tree || !farRegions) {
            ReportProgress(args, format, 1, patchCount);
            return 0;
        }
        if (freshB) cache.Keep(args.objectB, revisionB, freshB);
        if (freshA) cache.Keep(args.objectA, revisionA, freshA);
    }
    const Mesh& a = *meshA;
    const Mesh& b = *meshB;
    FarRegions& far = *farRegions;
    charge(&spent.index);
    spent.farPatches += static_cast<std::uint32_t>(far.FarCount());
    const std::size_t n = a.PatchCount();
    // On one thread the pieces are made a batch of patches ahead of their
    // adding (which only reads them), so that making and adding each keep
    // their data in the caches longer; the results of one batch are all
    // that is kept. Workers keep a result per patch.
    constexpr std::size_t kBatch = 256;
    const bool oneThread = threads <= 1 || n <= 1;
    std::vector<PatchResult> results(oneThread ? std::min(n, kBatch) : n);
    std::vector<Vec> outline;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::jthread> workers;
    std::unique_ptr<PatchWorker> inlineWorker;
    if (!oneThread) {
        for (unsigned t = 0; t < threads && t < n; ++t) {
            // Nothing may unwind out of a worker, and every patch it claims
            // must end done or failed, or the calling thread waits forever.
            workers.emplace_back([&] {
                std::unique_ptr<PatchWorker> worker;
                try {
                    worker =
                        std::make_unique<PatchWorker>(a, b, *tree, ringMesh, far, args.keepOutside);
                } catch (...) {
                }
                for (;;) {
                    const std::size_t i = next.fetch_add(1);
                    if (i >= n || stop.load()) return;
                    bool done = false;
                    if (worker) {
                        try {
                            worker->Run(i, &results[i], true);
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
        inlineWorker = std::make_unique<PatchWorker>(a, b, *tree, ringMesh, far, args.keepOutside);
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

    std::size_t made = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ReportProgress(args, format, static_cast<std::uint32_t>(i + 1), patchCount);
        PatchResult& result = results[oneThread ? i % kBatch : i];
        if (phases != nullptr) charge(&spent.add);
        if (inlineWorker) {
            if (i == made) {
                for (const std::size_t end = std::min(n, i + kBatch); made < end; ++made) {
                    PatchResult& slot = results[made % kBatch];
                    slot.Reset();
                    inlineWorker->Run(made, &slot, false);
                }
            }
        } else {
            result.state.wait(0, std::memory_order_acquire);
        }
        if (phases != nullptr) charge(&spent.pieces);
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
        if (!oneThread) std::vector<Vec>().swap(result.vertices);
    }
    charge(&spent.add);
    if (inlineWorker) {
        spent.seamPatches += inlineWorker->seamPatches;
        spent.localRings += inlineWorker->localRings;
    }
    return 1;
}

}  // namespace boolean
