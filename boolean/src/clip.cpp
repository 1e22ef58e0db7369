/*
 * Works out the polygons that remain when a closed loop of linked nodes clips an outline (their
 * overlap) or cuts it (the outline without the loop), judging by X and Y alone. An outline is set
 * first, because the crossing search and the walks read its points and boxes. The crossing table
 * is then found or handed in, in loop order. FindWalkStart and StartsInside settle where a walk
 * begins, and WalkPieces follows loop and outline alternately from crossing to crossing. Pieces
 * are carved from an arena, and most failures come back as 0.
 */
#include "clip.h"

#include <maths/angles.h>
#include <support/mem_alloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace boolean {

namespace {

// Gives even an axis-parallel segment a box with some thickness: a level segment at y = 1 spans
// about 0.99995 to 1.00005. Rounding in a computed crossing then does not push it out of the box.
constexpr float kBoxMargin = 5e-5f;
constexpr float kOnBoundary = 5e-5f;
constexpr float kLowered = 1e-5f;
// Compared with a coordinate difference, not with a slope, so the length of a segment matters as
// well as its direction.
constexpr float kAxisAligned = 0.0001f;
constexpr float kParallel = 0.0001f;
constexpr float kNearCrossing = 0.0005f;
constexpr float kTwoPi = static_cast<float>(maths::kTwoPi);
constexpr float kPi = static_cast<float>(maths::kPi);
// The most nodes a loop record can count; a longer walk means broken links.
constexpr int kMaxLoopSteps = 65536;

// Slabs for the arenas of every thread come from the one block allocator.
std::mutex& AllocatorLock() {
    static std::mutex lock;
    return lock;
}

// The least size of a slab; a request that does not fit in this gets a slab of its own size.
constexpr std::size_t kSlabBytes = 32000;

// The ray test of both point-in-region queries over a closed ring given as
// its first point and a function yielding the following points.
template <typename NextPoint>
int RayParity(const Vec& point, const Vec& first, int edges, NextPoint nextPoint) {
    // `p` keeps the address of the point last yielded, so `nextPoint` must return a reference to a
    // stored point, not to a temporary. An edge that reports 2 ends the test at once, since being
    // on the boundary overrides any parity. Otherwise an odd count gives 1 (inside) and an even
    // one 0.
    const Vec* p = &first;
    int count = 0;
    for (int i = 0; i < edges; ++i) {
        const Vec& c = nextPoint(i);
        const int crossing = RayCrossing(point, *p, c);
        if (crossing == 2) return 2;
        count += crossing;
        p = &c;
    }
    return count % 2;
}

// Positive when `p` lies left of the line from `from` to `to`, with Y pointing up: (0,0) to (1,0)
// with p = (0,1) gives 1.
float Cross(const Vec& from, const Vec& to, const Vec& p) {
    return (to.X() - from.X()) * (p.Y() - from.Y()) - (to.Y() - from.Y()) * (p.X() - from.X());
}

bool Wide(const EdgeBox& box) { return box.maxX - box.minX > box.maxY - box.minY; }

// Refuses a vertex once the piece is full. The walks turn that into a failure; Bridge checks the
// room beforehand and ignores the result.
bool AddVertex(Piece* piece, const Vec& v) {
    if (piece->count >= kMaxPieceVertices) return false;
    piece->vertices[piece->count++] = v;
    return true;
}

}  // namespace

// Gives back whole slabs and runs no destructors for what was placed in them. `next` is read
// before the slab is freed, because the link lives inside it.
Arena::~Arena() {
    std::lock_guard<std::mutex> lock(AllocatorLock());
    for (Slab* slab = first_; slab != nullptr;) {
        Slab* const next = slab->next;
        MemFree(slab, MemFreeChunk);
        slab = next;
    }
}

// Bump allocation in 8-byte steps, so 13 bytes take 16. Returns zeroed memory, or null when no
// slab can be had. Only the calls to the block allocator are locked, not the arena's own fields,
// so one arena must not serve two threads at once.
void* Arena::Allocate(std::size_t bytes) {
    constexpr std::size_t kHeader = (sizeof(Slab) + 7) & ~std::size_t{7};
    bytes = (bytes + 7) & ~std::size_t{7};
    // After a Reset this steps through the slabs already owned. The tail of a slab too full for
    // the request is passed over and stays unused until the next Reset.
    while (current_ != nullptr && used_ + bytes > current_->size) {
        current_ = current_->next;
        used_ = kHeader;
    }
    if (current_ == nullptr) {
        const std::size_t size = bytes + kHeader > kSlabBytes ? bytes + kHeader : kSlabBytes;
        // Keeps the narrowing to 32 bits below from losing part of the size.
        if (size > 0xFFFF0000u) return nullptr;
        void* room = nullptr;
        {
            std::lock_guard<std::mutex> lock(AllocatorLock());
            room = MemAlloc(static_cast<std::uint32_t>(size), MemGetChunk);
        }
        if (room == nullptr) return nullptr;
        Slab* const slab = static_cast<Slab*>(room);
        slab->next = nullptr;
        slab->size = size;
        // New slabs go last, so that Reset carves the old ones first again.
        Slab** tail = &first_;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = slab;
        current_ = slab;
        used_ = kHeader;
    }
    unsigned char* const at = reinterpret_cast<unsigned char*>(current_) + used_;
    used_ += bytes;
    // A slab reused after Reset still holds old contents, so the zeroing has to happen at each
    // allocation.
    std::memset(at, 0, bytes);
    return at;
}

// Keeps the slabs but lets them be carved again, so every pointer handed out earlier becomes
// invalid. The offset must equal kHeader in Allocate, or the first object would overlap the slab
// header.
void Arena::Reset() {
    current_ = first_;
    used_ = (sizeof(Slab) + 7) & ~std::size_t{7};
}

// Tests a ray from `point` towards +X against one edge: 0 for a miss, 1 for a crossing, 2 when the
// edge passes within kOnBoundary of the point. From (0,0), the edge (1,-1) to (1,1) meets the ray
// at x = 1 and gives 1.
int RayCrossing(const Vec& point, const Vec& from, const Vec& to) {
    const float x0 = point.X(), y0 = point.Y();
    // A vertex exactly at the ray's height is lowered, as the end of one edge
    // and the start of the next alike, so that every vertex lies strictly
    // on one side.
    const float py = from.Y() == y0 ? from.Y() - kLowered : from.Y();
    const float cy = to.Y() == y0 ? to.Y() - kLowered : to.Y();
    // The two comparisons differ exactly when both ends lie on the same side of the ray. Past this
    // line the ends have different heights, so the division is by a nonzero number. A level edge
    // at the ray's height has both ends lowered and counts as a miss.
    if ((y0 < py) != (y0 > cy)) return 0;
    const float xi = to.X() + (from.X() - to.X()) * (y0 - cy) / (py - cy);
    if (xi > x0 + kOnBoundary) return 1;
    return xi < x0 - kOnBoundary ? 0 : 2;
}

// Adds up how the direction from the first node turns while visiting the others. Angles run
// clockwise from +Y, so 1 means clockwise: (0,0), (0,1), (1,1), (1,0) gives directions of 0, 45
// and 90 degrees, a sum of +90. Counterclockwise and degenerate loops give 0.
int LoopOrientation(const Node* start) {
    const Vec& p0 = start->point;
    const auto angle = [&p0](const Node* n) {
        float a = std::atan2(n->point.X() - p0.X(), n->point.Y() - p0.Y());
        if (a < 0) a += kTwoPi;
        return a;
    };
    float sum = 0;
    const Node* node = start->next;
    if (node == nullptr || node == start) return 0;
    float previous = angle(node);
    for (int steps = 0; steps < kMaxLoopSteps; ++steps) {
        node = node->next;
        if (node == nullptr || node == start) break;
        const float a = angle(node);
        float d = a - previous;
        // Takes the short way round where the angle wraps: from 350 to 10 degrees is -340,
        // corrected to +20.
        if (d > kPi) {
            d -= kTwoPi;
        } else if (d < -kPi) {
            d += kTwoPi;
        }
        sum += d;
        previous = a;
    }
    return sum > 0 ? 1 : 0;
}

// Gives 0, 1 or 2 as RayCrossing's rules decide, or -1 for unknown. A partial loop can only answer
// for the one point whose parity was stored with it, matched exactly. For a full loop, `count`
// must be the true number of nodes, since that many steps lead back to the start and close the
// ring.
int PointInLoop(const Vec& point, const Loop& loop) {
    if (loop.partial) {
        const bool known = loop.parity >= 0 && point.X() == loop.parityPoint.X() &&
                           point.Y() == loop.parityPoint.Y();
        return known ? loop.parity : -1;
    }
    const Node* node = loop.start;
    return RayParity(point, node->point, loop.count, [&node](int) -> const Vec& {
        node = node->next;
        return node->point;
    });
}

// Starting from the last point makes the closing edge the first one tested. An empty outline
// contains nothing.
int PointInOutline(const Vec& point, std::span<const Vec> outline) {
    if (outline.empty()) return 0;
    return RayParity(
        point, outline.back(), static_cast<int>(outline.size()),
        [outline](int i) -> const Vec& { return outline[static_cast<std::size_t>(i)]; });
}

EdgeBox SegmentBox(const Vec& from, const Vec& to) {
    return EdgeBox{std::min(from.X(), to.X()) - kBoxMargin, std::max(from.X(), to.X()) + kBoxMargin,
                   std::min(from.Y(), to.Y()) - kBoxMargin,
                   std::max(from.Y(), to.Y()) + kBoxMargin};
}

// Returns 1 and the crossing of segments p and q, with Z taken from p1. `*out` may be written even
// when the result is 0. For p (0,0)-(2,2) and q (0,2)-(2,0), q becomes M with c = -1, t = 1 and
// the denominator 2, giving (1,1).
int SegmentCrossing(const Vec& p1, const Vec& p2, const EdgeBox& b1, const Vec& q1, const Vec& q2,
                    const EdgeBox& b2, Vec* out) {
    if (b1.minX > b2.maxX || b2.minX > b1.maxX || b1.minY > b2.maxY || b2.minY > b1.maxY) return 0;
    const float pdx = p2.X() - p1.X(), pdy = p2.Y() - p1.Y();
    const float qdx = q2.X() - q1.X(), qdy = q2.Y() - q1.Y();
    const bool pVertical = std::fabs(pdx) < kAxisAligned,
               pHorizontal = std::fabs(pdy) < kAxisAligned;
    const bool qVertical = std::fabs(qdx) < kAxisAligned,
               qHorizontal = std::fabs(qdy) < kAxisAligned;
    // Segments along the same axis yield no crossing, even when they overlap.
    if ((pVertical && qVertical) || (pHorizontal && qHorizontal)) return 0;
    // M runs as x of y with slope c, S as y of x with slope t.
    const bool pIsM = pVertical || qHorizontal;
    const Vec& m = pIsM ? p1 : q1;
    const Vec& s = pIsM ? q1 : p1;
    const float c = pIsM ? pdx / pdy : qdx / qdy;
    const float t = pIsM ? qdy / qdx : pdy / pdx;
    const float denominator = 1 - c * t;
    // Written as a negated comparison so that a NaN denominator is rejected too.
    if (!(std::fabs(denominator) >= kParallel)) return 0;
    const float x = (c * (s.Y() - t * s.X() - m.Y()) + m.X()) / denominator;
    const float y = s.Y() + t * (x - s.X());
    *out = Vec(x, y, p1.Z());
    const auto inBox = [x, y](const EdgeBox& b) {
        return x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY;
    };
    // The formula intersects endless lines; the boxes limit the result to both segments, give or
    // take the margin.
    return inBox(b1) && inBox(b2) ? 1 : 0;
}

// Box j belongs to the edge that ends at vertex j, so box 0 is the closing edge. Crossing::edge
// uses the same numbering, and the walks depend on it.
void OutlineBoxes(std::span<const Vec> outline, std::vector<EdgeBox>* boxes) {
    const std::size_t n = outline.size();
    boxes->resize(n);
    for (std::size_t j = 0; j < n; ++j)
        (*boxes)[j] = SegmentBox(outline[(j + n - 1) % n], outline[j]);
}

void ClipContext::SetOutline(std::span<const Vec> outline) {
    outline_ = outline;
    OutlineBoxes(outline, &boxes_);
}

// Takes the table as given, without sorting or thinning it, so the entries must already be in loop
// order. Too many entries leave the old table untouched.
int ClipContext::SetCrossings(std::span<const Crossing> crossings) {
    if (crossings.size() > kMaxCrossings) return 0;
    count_ = static_cast<std::uint16_t>(crossings.size());
    for (std::size_t i = 0; i < crossings.size(); ++i) table_[i] = crossings[i];
    return 1;
}

// Fills the table in loop order from `start`, each entry naming the node that ends its segment.
// Returns 0 on a broken link, a full table, or a count that stays odd after thinning.
int ClipContext::FindCrossings(Node* start) {
    count_ = 0;
    const std::size_t n = outline_.size();
    const int m = loop_->count;
    Node* a = start;
    for (int segment = 0; segment < m; ++segment) {
        Node* const b = a->next;
        if (b == nullptr) return 0;
        // A gap's segments are far from the outline: they cross nothing.
        if (a->gapNext != 0) {
            a = b;
            continue;
        }
        const EdgeBox box = SegmentBox(a->point, b->point);
        const bool wide = Wide(box);
        const std::uint16_t before = count_;
        for (std::size_t j = 0; j < n; ++j) {
            const Vec& from = outline_[(j + n - 1) % n];
            Vec point;
            if (!SegmentCrossing(from, outline_[j], boxes_[j], a->point, b->point, box, &point))
                continue;
            if (count_ == kMaxCrossings) return 0;
            Crossing& r = table_[count_++];
            r.node = b;
            // Measured along the longer axis of the segment only, which is enough to order
            // crossings on one segment: on (0,0) to (4,1), a crossing at x = 3 gets 3. Distances
            // on different segments are not comparable.
            r.loopDist =
                wide ? std::fabs(point.X() - a->point.X()) : std::fabs(point.Y() - a->point.Y());
            r.outlineDist =
                Wide(boxes_[j]) ? std::fabs(point.X() - from.X()) : std::fabs(point.Y() - from.Y());
            r.point = point;
            r.edge = static_cast<std::uint16_t>(j);
            r.used = 0;
        }
        if (count_ - before > 1) {
            // At an equal distance the crossing that turns the walk into the
            // kept side comes first: left of the segment when clipping,
            // right when cutting.
            const auto rank = [&](const Crossing& r) {
                const float side = Cross(a->point, b->point, outline_[r.edge]);
                return mode_ == kClipMode ? (side > 0 ? 0 : 1) : (side < 0 ? 0 : 1);
            };
            // Only this segment's entries need sorting, as the segments themselves are visited in
            // order.
            for (int i = before + 1; i < count_; ++i) {
                const Crossing moving = table_[i];
                int k = i;
                while (k > before && (table_[k - 1].loopDist > moving.loopDist ||
                                      (table_[k - 1].loopDist == moving.loopDist &&
                                       rank(table_[k - 1]) > rank(moving)))) {
                    table_[k] = table_[k - 1];
                    --k;
                }
                table_[k] = moving;
            }
        }
        a = b;
    }
    // A failed first pass has not changed the table, so the second starts from the full set.
    if (DropNearCrossings(0)) return 1;
    return DropNearCrossings(1);
}

// Thins out crossings closer than kNearCrossing to the last one kept. Mode 0 drops the newcomer;
// mode 1 drops its partner as well. With A, B, C, D and B close to A, mode 0 keeps three and
// fails, while mode 1 keeps C and D. An even count is required because a closed loop leaves the
// outline as often as it enters.
int ClipContext::DropNearCrossings(int mode) {
    if (count_ == 0) return 1;
    std::uint16_t kept[kMaxCrossings];
    int keptCount = 0;
    // The table is a ring, so the first entry is compared with the last. A lone crossing is thus
    // its own neighbour and is dropped, leaving an empty table.
    Vec reference = table_[count_ - 1].point;
    int limit = count_;
    for (int i = 0; i < limit; ++i) {
        const float dx = table_[i].point.X() - reference.X();
        const float dy = table_[i].point.Y() - reference.Y();
        if (std::sqrt(dx * dx + dy * dy) < kNearCrossing) {
            if (mode == 1) {
                if (i == 0) {
                    // The partner of the first entry is the last one, which is dropped by ending
                    // the loop before it.
                    --limit;
                } else if (keptCount > 0) {
                    --keptCount;
                }
            }
            continue;
        }
        kept[keptCount++] = static_cast<std::uint16_t>(i);
        reference = table_[i].point;
    }
    if (keptCount % 2 != 0) return 0;
    // Copying in place works because kept[i] is never less than i.
    for (int i = 0; i < keptCount; ++i) table_[i] = table_[kept[i]];
    count_ = static_cast<std::uint16_t>(keptCount);
    return 1;
}

Piece* ClipContext::NewPiece() { return arena_.New<Piece>(); }

// Moves the start on to a node that is not on the outline, where inside and outside can be told
// apart, and moves the index past the crossings of each segment skipped. Returns 0 if no such node
// is found and -1 if a gap comes first; `*h` and `*index` change only on success.
int ClipContext::FindWalkStart(Node** h, int* index) const {
    Node* node = *h;
    int k = *index;
    for (int turn = 0; PointInOutline(node->point, outline_) == 2; ++turn) {
        if (turn >= loop_->count || node->next == nullptr) return 0;
        if (node->gapNext != 0) return -1;
        for (int t = 0; t < count_ && table_[k].node == node->next; ++t) k = (k + 1) % count_;
        node = node->next;
    }
    *h = node;
    *index = k;
    return 1;
}

int ClipContext::StartsInside(const Node* h, int index) const {
    // A node within about 1e-4 of the outline can have the crossing just
    // after it recorded on the segment before it (the boxes are widened by
    // 5e-5). Its position then contradicts the table, and a walk from it
    // would run round the far side of the loop. The crossing's direction
    // does not depend on where it was recorded: the outline runs clockwise,
    // so a segment crossing an edge from its left enters.
    if (count_ > 0 && index >= 0 && index < count_) {
        const Crossing& r = table_[index];
        const std::size_t n = outline_.size();
        const Vec& from = outline_[(r.edge + n - 1) % n];
        const Vec& to = outline_[r.edge];
        if (r.node->prev != nullptr) {
            const Vec& a = r.node->prev->point;
            const Vec& b = r.node->point;
            const float side =
                (to.X() - from.X()) * (b.Y() - a.Y()) - (to.Y() - from.Y()) * (b.X() - a.X());
            // Entering at the next crossing means the walk starts outside. For an edge going up
            // from (0,0) to (0,1) and a segment running from x = -1 to x = 1, side is -2, so the
            // result is 0. Zero means parallel and falls through to the point test.
            if (side < 0) return 0;
            if (side > 0) return 1;
        }
    }
    return PointInOutline(h->point, outline_) == 1 ? 1 : 0;
}

// Returns 1 with the chain of pieces in `*link`, where null means that nothing remains. On failure
// `*link` stays null, because it is set only once a piece is complete.
int ClipContext::WalkPieces(int inside, int first, Node* h, Node* q, Piece** link) {
    *link = nullptr;
    Piece* const piece = NewPiece();
    if (piece == nullptr) return 0;
    const std::size_t n = outline_.size();
    const auto copyOutline = [&] {
        for (const Vec& v : outline_) {
            if (!AddVertex(piece, v)) return 0;
        }
        *link = piece;
        return 1;
    };
    // Without crossings one shape contains the other or they are apart. Clipping keeps whichever
    // is inside; cutting keeps the outline, drops it if the loop surrounds it, or bridges to the
    // loop as a hole.
    if (count_ == 0) {
        if (mode_ == kClipMode && inside != 0) {
            if (loop_->partial) return 0;
            const Node* node = h;
            for (int i = 0; i < loop_->count; ++i, node = node->next) {
                if (!AddVertex(piece, node->point)) return 0;
            }
            *link = piece;
            return 1;
        }
        if (mode_ == kClipMode || inside == 0) {
            // With no crossings, one outline vertex can speak for the whole outline.
            const int inLoop = n > 0 ? PointInLoop(outline_[0], *loop_) : 0;
            if (inLoop < 0) return 0;
            if ((inLoop != 0) == (mode_ == kClipMode)) return copyOutline();
            return 1;
        }
        if (!Bridge(h, piece)) return 0;
        *link = piece;
        return 1;
    }
    if (first < 0 || first >= count_) return 0;
    if (!WalkPiecesBody(inside, first, h, q, piece, 0)) return 0;
    *link = piece;
    return 1;
}

// Finds the next crossing met when following the outline forward from `exit`, or -1 if there is no
// other. Crossings behind the exit get n added to their edge. With n = 4 and an exit on edge 2,
// crossings on edges 3 and 1 get keys 3 and 5, so edge 3 wins.
int ClipContext::RejoinOf(int exit) const {
    const Crossing& x = table_[exit];
    const int n = static_cast<int>(outline_.size());
    int best = -1;
    int bestKey = 0;
    float bestDist = 0;
    for (int offset = 1; offset < count_; ++offset) {
        const int j = (exit + offset) % count_;
        const Crossing& c = table_[j];
        const bool behind = c.edge < x.edge || (c.edge == x.edge && c.outlineDist < x.outlineDist);
        const int key = c.edge + (behind ? n : 0);
        if (best < 0 || key < bestKey || (key == bestKey && c.outlineDist < bestDist)) {
            best = j;
            bestKey = key;
            bestDist = c.outlineDist;
        }
    }
    return best;
}

// Follows the loop inside the outline to an exit, then the outline forward to the next crossing,
// then the loop again, until it closes. It does not look at the mode: the direction of the loop
// decides which side is kept. With `inside` 0 it starts at crossing `first` instead of at node
// `h`. Crossings are marked used along the way, so a table serves one walk.
int ClipContext::WalkPiecesBody(int inside, int first, Node* h, Node* q, Piece* piece, int depth) {
    // Every nested walk starts at a crossing not used before, so the nesting
    // is bounded by the table; the steps of one walk by a few turns of the
    // loop and the table, beyond which the links are inconsistent.
    if (depth > kMaxCrossings) return 0;
    const int n = static_cast<int>(outline_.size());
    const long maxSteps = 4L * (loop_->count + count_ + n) + 16;
    Node* a = h;
    Node* b = q;
    int k = first;
    Node* closingEnd = q;
    bool skipAdd = false;
    if (inside == 0) {
        Crossing& r = table_[first];
        b = r.node;
        a = b->prev;
        if (a == nullptr || !AddVertex(piece, r.point)) return 0;
        r.used = 1;
        k = (first + 1) % count_;
        closingEnd = b;
        // The walk joins the segment at a crossing, so the node before it is not part of the
        // piece.
        skipAdd = true;
    }
    Piece** chainEnd = &piece->next;
    for (long step = 0;; ++step) {
        if (step > maxSteps || a == nullptr || b == nullptr || a->gapNext != 0) return 0;
        if (!skipAdd && !AddVertex(piece, a->point)) return 0;
        skipAdd = false;
        Crossing& x = table_[k];
        if (x.node == b) {
            if (!AddVertex(piece, x.point)) return 0;
            x.used = 1;
            const int y = RejoinOf(k);
            if (y < 0) return 0;
            Crossing& rejoin = table_[y];
            int e = x.edge;
            // A rejoin behind the exit on the same edge needs a full turn of the outline, but the
            // loop below would stop at once, so the first vertex is added here. With n = 4 and
            // edge 1, the vertices added are 1, 2, 3, 0.
            if (rejoin.edge == e && rejoin.outlineDist < x.outlineDist) {
                if (!AddVertex(piece, outline_[static_cast<std::size_t>(e)])) return 0;
                e = (e + 1) % n;
            }
            while (e != rejoin.edge) {
                if (!AddVertex(piece, outline_[static_cast<std::size_t>(e)])) return 0;
                e = (e + 1) % n;
            }
            // A used rejoin is the crossing this walk began with, whose point is already in the
            // piece.
            if (rejoin.used == 0) {
                if (!AddVertex(piece, rejoin.point)) return 0;
                rejoin.used = 1;
            }
            const int following = (k + 1) % count_;
            // If the loop comes back in somewhere other than the rejoin, a separate piece begins
            // there. It is walked now and its chain appended.
            if (following != y && table_[following].used == 0) {
                Piece* const nested = NewPiece();
                if (nested == nullptr) return 0;
                if (!WalkPiecesBody(0, following, a, b, nested, depth + 1)) return 0;
                *chainEnd = nested;
                while (*chainEnd != nullptr) chainEnd = &(*chainEnd)->next;
            }
            b = rejoin.node;
            a = b->prev;
            k = (y + 1) % count_;
            skipAdd = true;
        } else {
            a = b;
            b = b->next;
        }
        // Reaching the closing segment is not enough, since it may hold further crossings still to
        // be walked.
        if (b == closingEnd && table_[k].used != 0) return 1;
    }
}

// Joins a hole to the outline by a cut running there and back between outline vertex `s` and loop
// node `t`, so that one ring describes both. Both ends of the cut appear twice, hence n + m + 2
// vertices.
int ClipContext::Bridge(Node* h, Piece* piece) const {
    const int n = static_cast<int>(outline_.size());
    const int m = loop_->count;
    if (n < 3 || m < 1 || n + m + 2 > kMaxPieceVertices || loop_->partial) return 0;
    int s = 0;
    Node* t = h;
    // Each move goes to a crossing nearer in the usual case; a few turns of
    // outline and hole without a free bridge mean the input is inconsistent.
    for (int attempt = 0; attempt <= 2 * (n + m); ++attempt) {
        const Vec& from = outline_[static_cast<std::size_t>(s)];
        const EdgeBox box = SegmentBox(from, t->point);
        Vec point;
        bool moved = false;
        // Leaves out the two edges that touch vertex `s`, which would always meet the bridge. A
        // blocking edge offers its own start as the new end of the bridge, and all tests begin
        // again.
        for (int i = 1; i <= n - 2 && !moved; ++i) {
            const int j = (s + i) % n;
            const int j1 = (j + 1) % n;
            if (SegmentCrossing(from, t->point, box, outline_[static_cast<std::size_t>(j)],
                                outline_[static_cast<std::size_t>(j1)],
                                boxes_[static_cast<std::size_t>(j1)], &point)) {
                s = j;
                moved = true;
            }
        }
        if (moved) continue;
        // Likewise, m - 2 segments from the node after `t` leave out the two that touch it.
        Node* segment = t->next;
        for (int i = 0; i < m - 2 && !moved; ++i) {
            Node* const end = segment->next;
            if (SegmentCrossing(from, t->point, box, segment->point, end->point,
                                SegmentBox(segment->point, end->point), &point)) {
                t = segment;
                moved = true;
            }
            segment = end;
        }
        if (moved) continue;
        // For n = 4, m = 4 and s = 1 this writes 2 outline points, 5 loop points with `t` first
        // and last, and 3 outline points: 10 in all.
        for (int i = 0; i <= s; ++i) AddVertex(piece, outline_[static_cast<std::size_t>(i)]);
        const Node* node = t;
        for (int i = 0; i <= m; ++i, node = node->next) AddVertex(piece, node->point);
        for (int i = s; i < n; ++i) AddVertex(piece, outline_[static_cast<std::size_t>(i)]);
        return 1;
    }
    return 0;
}

}  // namespace boolean
