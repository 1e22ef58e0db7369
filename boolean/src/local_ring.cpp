// The pieces of a patch whose section, as far as it matters, is one ring
// through every seed, from the part of the ring near the outline. The ring
// is walked patch to patch across its cut edges, which gives what the full
// build would take from the whole ring: its start (the first end of the
// segment of its lowest-numbered patch), its direction and orientation, and
// its largest x; the ray test of the outline's first vertex comes from
// Clear. Only segments of patches near the outline are held. The walk
// gives up, with nothing built, when the section is not such a ring (or is
// too close to degenerate to be sure of the orientation); the caller then
// clips the full way, which is also what happens when the build on the
// partial ring fails.
#include "patch_worker.h"

#include <algorithm>
#include <cmath>

namespace boolean {

namespace {

int NextCorner(int corner) { return corner == 2 ? 0 : corner + 1; }

// The current triangle's corners in the frame, as CutVertex gives them (the
// same bits in every triangle that shares a corner).
struct TriangleInFrame {
    const Mat& frame;
    float zA;
    Vec corner[3];

    void Load(const RingMesh::Triangle& triangle) {
        for (int c = 0; c < 3; ++c) corner[c] = CutVertex(triangle.position[c], frame);
    }
    bool Up(int c) const { return corner[c].Z() >= zA; }
    // Where the plane crosses edge c, as CutSegments computes it (so both
    // triangles of an edge give the same bits); false at a vertex.
    bool Cut(int c, float* x, float* y) const {
        const Vec& from = corner[c];
        const Vec& to = corner[NextCorner(c)];
        const Vec& high = from.Z() >= to.Z() ? from : to;
        const Vec& low = from.Z() >= to.Z() ? to : from;
        if (high.Z() == zA) return false;
        CutPoint(high, low, zA, x, y);
        return true;
    }
    // Moves on into `next` through its edge `enter`, the edge `out` of
    // `current`: the corners already in the frame are taken over where they
    // are the same points (as they are when the two run opposite ways
    // round). The entry edge is cut, so one of the other two is, decided by
    // the third corner: *nextOut. False when the entry edge is not cut.
    bool Enter(const RingMesh::Triangle& current, int out, const RingMesh::Triangle& next,
               int enter, int* nextOut) {
        const int e1 = NextCorner(enter), e2 = NextCorner(e1);
        const int o1 = NextCorner(out);
        if (SamePosition(next.position[enter], current.position[o1]) &&
            SamePosition(next.position[e1], current.position[out])) {
            const Vec first = corner[o1], second = corner[out];
            corner[enter] = first;
            corner[e1] = second;
            corner[e2] = CutVertex(next.position[e2], frame);
        } else {
            Load(next);
        }
        const bool upEnter = Up(enter);
        if (upEnter == Up(e1)) return false;
        *nextOut = Up(e2) != upEnter ? e2 : e1;
        return true;
    }
};

// Which way the segment of a triangle, from its entry point to its exit
// point, runs as CutSegments gives it: forward runs from the cut point of
// the later edge to that of the earlier. +1 with the walk, -1 against it.
int SegmentDirection(const Mat& frame, const Vec& normal, bool outLater, float inX, float inY,
                     float outX, float outY, bool keepOutside) {
    const float normalX = RowOf(frame, 0, normal), normalY = RowOf(frame, 1, normal);
    const float x0 = outLater ? outX : inX, y0 = outLater ? outY : inY;
    const float x1 = outLater ? inX : outX, y1 = outLater ? inY : outY;
    const float cross = (x1 - x0) * normalY - (y1 - y0) * normalX;
    const bool forward = keepOutside ? cross < 0 : cross > 0;
    return (forward == !outLater) ? 1 : -1;
}

// Node i of a ring of `size` nodes is the exit point of ring patch i; patch
// i's segment joins nodes i - 1 and i. The loop runs i -> i + direction.
struct RingOrder {
    std::size_t size;
    int direction;

    std::size_t Previous(std::size_t i) const { return i == 0 ? size - 1 : i - 1; }
    std::size_t Following(std::size_t i) const { return i + 1 == size ? 0 : i + 1; }
    std::size_t LoopNext(std::size_t i) const { return direction > 0 ? Following(i) : Previous(i); }
    std::size_t LoopPrevious(std::size_t i) const {
        return direction > 0 ? Previous(i) : Following(i);
    }
    // The patch whose segment leaves node i along the loop, and the one
    // whose segment arrives there.
    std::size_t Leaving(std::size_t i) const { return direction > 0 ? Following(i) : i; }
    std::size_t Arriving(std::size_t i) const { return direction > 0 ? i : Following(i); }
};

}  // namespace

bool PatchWorker::LocalRing(const Mat& frame) {
    if (nearSeeds_ == 0 || !ringMesh_.Usable()) return false;
    MarkSeedSlots();
    int direction = 0;  // +1: segments run with the walk, -1 against it
    if (!WalkRing(frame, &direction)) return false;
    // Each point of the ring once (checked after the walk, which then runs
    // without a call).
    for (const RingStep& step : ring_) {
        if (!ringPoints_.Add(step.x, step.y)) return false;
    }
    // Every seed must lie on this ring: another loop near the outline or
    // across the ray needs the full build.
    for (const SeedSlot& seed : seedSlots_) {
        if (!seed.met) return false;
    }
    return BuildFromRing(direction);
}

// The seeds as triangle slots, sorted, those near the outline flagged; each
// is to be met once on the ring. A 1024-bit filter of their slots spares
// most steps the search.
void PatchWorker::MarkSeedSlots() {
    seedSlots_.clear();
    seedFilter_.fill(0);
    for (std::size_t s = 0; s < seeds_.size(); ++s) {
        const std::uint32_t slot = ringMesh_.slotOf[seeds_[s]];
        seedSlots_.push_back({slot, s < nearSeeds_, false});
        seedFilter_[(slot >> 6) & 15] |= std::uint64_t{1} << (slot & 63);
    }
    std::sort(seedSlots_.begin(), seedSlots_.end(),
              [](const SeedSlot& x, const SeedSlot& y) { return x.slot < y.slot; });
}

// Walks from the first seed's triangle across cut edges until the ring
// closes, recording each triangle with its exit point in ring_. False when
// the walk leaves the plane, meets a seed twice, turns its segments' way or
// does not come back through the edge it left by.
bool PatchWorker::WalkRing(const Mat& frame, int* direction) {
    const RingMesh& mesh = ringMesh_;
    const std::size_t triangleCount = mesh.triangles.size();
    TriangleInFrame inFrame{frame, clipper_.CutHeight(), {}};
    ring_.clear();
    ringPoints_.Clear();
    const std::uint32_t firstSlot = mesh.slotOf[seeds_[0]];
    inFrame.Load(mesh.triangles[firstSlot]);
    int in = -1, out = -1;
    for (int c = 0; c < 3; ++c) {
        if (inFrame.Up(c) == inFrame.Up(NextCorner(c))) continue;
        (in < 0 ? in : out) = c;
    }
    if (out < 0) return false;
    const int firstIn = in;
    float inX = 0, inY = 0;
    if (!inFrame.Cut(in, &inX, &inY)) return false;
    for (std::uint32_t slot = firstSlot;;) {
        if (ring_.size() >= triangleCount) return false;
        const RingMesh::Triangle& triangle = mesh.triangles[slot];
        bool near = false;
        if ((seedFilter_[(slot >> 6) & 15] >> (slot & 63)) & 1) {
            if (!MeetSeeds(slot, &near)) return false;
        }
        float x = 0, y = 0;
        if (!inFrame.Cut(out, &x, &y)) return false;
        const int step =
            SegmentDirection(frame, triangle.normal, out > in, inX, inY, x, y, keepOutside_);
        if (*direction == 0) *direction = step;
        if (step != *direction) return false;
        ring_.push_back({triangle.patch, x, y, near});
        const std::uint32_t across = triangle.across[out];
        const std::uint32_t nextSlot = across >> 2;
        const int enter = static_cast<int>(across & 3);
        if (nextSlot == firstSlot) return enter == firstIn;
        const RingMesh::Triangle& next = mesh.triangles[nextSlot];
        // The walk waits on memory, not arithmetic: the triangle after the
        // next one is one of two, so both are fetched while this one is
        // worked on.
        const int e1 = NextCorner(enter), e2 = NextCorner(e1);
        __builtin_prefetch(&mesh.triangles[next.across[e1] >> 2]);
        __builtin_prefetch(&mesh.triangles[next.across[e2] >> 2]);
        if (!inFrame.Enter(triangle, out, next, enter, &out)) return false;
        in = enter;
        inX = x;
        inY = y;
        slot = nextSlot;
    }
}

// Marks the seeds of this slot met; false when the walk came round early.
bool PatchWorker::MeetSeeds(std::uint32_t slot, bool* near) {
    const auto seed =
        std::lower_bound(seedSlots_.begin(), seedSlots_.end(), slot,
                         [](const SeedSlot& x, std::uint32_t wanted) { return x.slot < wanted; });
    for (auto it = seed; it != seedSlots_.end() && it->slot == slot; ++it) {
        if (it->met) return false;
        it->met = true;
        *near = *near || it->near;
    }
    return true;
}

// The ring's nodes from its start, those near the outline held with gaps
// for the rest, and its orientation, to the clipper.
bool PatchWorker::BuildFromRing(int direction) {
    const std::size_t size = ring_.size();
    if (size < 3 || size > 0xFFFF) return false;
    const RingOrder order{size, direction};
    std::size_t lowest = 0;
    float maxX = ring_[0].x, minX = ring_[0].x, minY = ring_[0].y, maxY = ring_[0].y;
    double area = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const RingStep& step = ring_[i];
        const RingStep& previous = ring_[order.Previous(i)];
        if (step.patch < ring_[lowest].patch) lowest = i;
        maxX = step.x > maxX ? step.x : maxX;
        minX = step.x < minX ? step.x : minX;
        minY = step.y < minY ? step.y : minY;
        maxY = step.y > maxY ? step.y : maxY;
        area += double{previous.x} * step.y - double{step.x} * previous.y;
    }
    if (!std::isfinite(area)) return false;
    // The start: the segment of the lowest patch begins at node lowest - 1
    // going with the walk, at node lowest against it.
    const std::size_t start = direction > 0 ? order.Previous(lowest) : lowest;
    const float zA = clipper_.CutHeight();
    ringNodes_.clear();
    bool partial = false;
    std::size_t held = start;  // the last node held
    std::size_t i = start;
    for (std::size_t step = 0; step < size; ++step, i = order.LoopNext(i)) {
        const bool nearBefore = ring_[order.Arriving(i)].near;
        const bool nearAfter = ring_[order.Leaving(i)].near;
        if (i != start && !nearBefore && !nearAfter) {
            partial = true;
            continue;
        }
        if (!ringNodes_.empty() && !ring_[order.Leaving(held)].near)
            ringNodes_.back().gapNext = true;
        ringNodes_.push_back({Vec(ring_[i].x, ring_[i].y, zA), false});
        held = i;
    }
    if (!ring_[order.Leaving(held)].near) ringNodes_.back().gapNext = true;
    int orientation = -1;  // the whole ring: the usual test
    if (!partial) {
        for (PatchClipper::RingNode& node : ringNodes_) node.gapNext = false;
    } else {
        // The sign of the area, which the angle sum from the start shares
        // for a simple ring, unless the ring is a sliver or folds back
        // sharply at its start.
        const double width = double{maxX} - minX, height = double{maxY} - minY;
        if (!(std::fabs(area) > 1e-6 * (width * width + height * height))) return false;
        const RingStep& p0 = ring_[start];
        const RingStep& before = ring_[order.LoopPrevious(start)];
        const RingStep& after = ring_[order.LoopNext(start)];
        const double ux = double{before.x} - p0.x, uy = double{before.y} - p0.y;
        const double vx = double{after.x} - p0.x, vy = double{after.y} - p0.y;
        const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
        if (dot > 0 && std::fabs(cross) < 1e-3 * dot) return false;
        const double loopArea = direction > 0 ? area : -area;
        orientation = loopArea < 0 ? 1 : 0;
    }
    return clipper_.BuildPiecesFromRing(ringNodes_, orientation, maxX, partial, rayParity_) != 0;
}

}  // namespace boolean
