/*
 * Builds the pieces of one patch from a planar cross-section: directed cut segments are linked
 * into loops, and the loops are clipped against the outline and cut out of one another. Begin
 * starts each patch; CutPatch then feeds segments in and BuildPieces closes and processes them, or
 * BuildPiecesFromRing supplies one ready ring straight after Begin. Both ways end in Passes, which
 * fills the list that Pieces returns. Nodes, loops and the outer piece live in the arena that
 * Begin resets, so pointers from one patch must not be used after the next Begin. A failing step
 * returns 0, which is passed up to the caller.
 */
#include "patch_clipper.h"

#include <maths/angles.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace boolean {

namespace {

constexpr float kPi = static_cast<float>(maths::kPi);
constexpr float kTwoPi = static_cast<float>(maths::kTwoPi);
constexpr float kHalfPi = static_cast<float>(maths::kHalfPi);
constexpr float kThreeHalvesPi = static_cast<float>(maths::kPi + maths::kHalfPi);
// When the first two cut points differ by no more than this in x, CutSegments compares the points
// along y instead.
constexpr float kMeasureX = 0.0001f;
// Starting bound for both searches by x: negated for a loop's greatest x, and as it stands for the
// smallest maxX in CutPass, where a loop must lie below it to be chosen.
constexpr float kNoBest = 1e37f;

// Keys of the exact-point table: -0 and +0 are the same point, as == says.
std::uint32_t KeyBits(float f) { return f == 0.0f ? 0u : std::bit_cast<std::uint32_t>(f); }

// Before mixing, the low bits hold y alone, and the table's mask keeps just low bits. The shifts
// and multiplications bring x into them, so points that share a y do not all start probing at the
// same slot.
std::size_t HashPoint(float x, float y) {
    std::uint64_t h = (std::uint64_t{KeyBits(x)} << 32) | KeyBits(y);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

bool SamePoint(const Vec& a, const Vec& b) { return a.X() == b.X() && a.Y() == b.Y(); }

}  // namespace

// The inverse undoes the two rotations in the opposite order, with angles that add up to zero or a
// full turn. About X, alpha + beta is 0 when counter-clockwise and 2 pi otherwise; about Z, (pi/2
// - theta) + (theta + 3 pi/2) = 2 pi. Changing one angle therefore means changing its partner.
Frame PatchFrame(const Vec& normal, bool counterClockwise) {
    const Polar polar(normal);
    const float theta = polar.Theta();
    const float phi = polar.Phi();
    const float alpha = counterClockwise ? phi - kPi : phi;
    const float beta = counterClockwise ? kPi - phi : kTwoPi - phi;
    Frame frame;
    frame.forward = Mat(MatZrot, kHalfPi - theta, 0, 0) * Mat(MatXrot, alpha, 0, 0);
    frame.inverse = Mat(MatXrot, beta, 0, 0) * Mat(MatZrot, theta + kThreeHalvesPi, 0, 0);
    return frame;
}

void PatchClipper::Begin(std::span<const Vec> outline, bool keepOutside) {
    arena_.Reset();
    outline_ = outline;
    keepOutside_ = keepOutside;
    // The section is taken slightly above the outline's first vertex, not in the patch's own
    // plane. Every segment of the patch uses this one height.
    zA_ = outline.empty() ? 0.0f : outline[0].Z() + kCutAbove;
    first_ = last_ = nullptr;
    nodeCount_ = 0;
    positive_ = negative_ = nullptr;
    outer_ = nullptr;
    pieces_.clear();
    if (fastLookup_) {
        // The size must stay a power of two, because probing masks the hash with size - 1. A table
        // that has grown keeps its size for later patches.
        if (slots_.empty()) slots_.resize(1024);
        ++stamp_;
        // Stamp 0 marks a slot that was never filled, so the counter must not rest on it. After a
        // wrap the old stamps are wiped too, or slots from long past patches would look current
        // and lead to nodes the arena has dropped.
        if (stamp_ == 0) {
            for (PointSlot& slot : slots_) slot.stamp = 0;
            stamp_ = 1;
        }
        slotsUsed_ = 0;
    }
}

Node* PatchClipper::NewNode(const Vec& point) {
    Node* const node = arena_.New<Node>();
    if (node == nullptr) return nullptr;
    node->point = point;
    node->listPrev = last_;
    if (last_ != nullptr) {
        last_->listNext = node;
    } else {
        first_ = node;
    }
    last_ = node;
    ++nodeCount_;
    // A NaN coordinate equals nothing, itself included, so such a point could never be found again
    // and would take a new slot each time. It stays in the node list, where the plain scan does
    // not match it either.
    if (fastLookup_ && !std::isnan(point.X()) && !std::isnan(point.Y())) {
        // At most half the slots are filled, which guarantees the empty slot that ends every
        // probe. With 1024 slots, 512 points fit; the next new node finds 2 * 513 > 1024 and
        // doubles the table.
        if (2 * (slotsUsed_ + 1) > slots_.size()) {
            // Rebuild at twice the size; the chains keep creation order.
            slots_.assign(slots_.size() * 2, PointSlot{});
            slotsUsed_ = 0;
            // The old chains must be cut before anything is inserted again, otherwise stale links
            // would mix with the new ones. The new node is already in the list, so the loop below
            // inserts it as well.
            for (Node* n = first_; n != nullptr; n = n->listNext) n->samePoint = nullptr;
            for (Node* n = first_; n != nullptr; n = n->listNext) {
                if (!std::isnan(n->point.X()) && !std::isnan(n->point.Y())) Insert(n);
            }
        } else {
            Insert(node);
        }
    }
    return node;
}

// Nodes at an equal point share one slot and are chained at its tail. Lookups thus meet them in
// creation order, the same order in which the list scan would.
void PatchClipper::Insert(Node* node) {
    const std::size_t mask = slots_.size() - 1;
    const float x = node->point.X(), y = node->point.Y();
    for (std::size_t i = HashPoint(x, y) & mask;; i = (i + 1) & mask) {
        PointSlot& slot = slots_[i];
        if (slot.stamp != stamp_) {
            slot = PointSlot{stamp_, x, y, node, node};
            ++slotsUsed_;
            return;
        }
        if (slot.x == x && slot.y == y) {
            slot.tail->samePoint = node;
            slot.tail = node;
            return;
        }
    }
}

// Links a segment into the chains. The start reuses the first node at that point with no
// successor, the end the first with no predecessor, so no existing link is overwritten. After P to
// Q, the segment Q to R finds Q's node with its next still free and extends the chain. Both
// lookups run before a node is made, so a new start node is never taken as the end of its own
// segment.
int PatchClipper::AddSegment(const Vec& from, const Vec& to) {
    Node* fromNode = nullptr;
    Node* toNode = nullptr;
    if (fastLookup_) {
        const auto firstAt = [this](const Vec& p, bool wantFrom) -> Node* {
            if (std::isnan(p.X()) || std::isnan(p.Y())) return nullptr;
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t i = HashPoint(p.X(), p.Y()) & mask;; i = (i + 1) & mask) {
                const PointSlot& slot = slots_[i];
                // Slots are not emptied one by one within a patch, so the first slot with another
                // stamp proves that the point is absent.
                if (slot.stamp != stamp_) return nullptr;
                if (slot.x != p.X() || slot.y != p.Y()) continue;
                for (Node* n = slot.head; n != nullptr; n = n->samePoint) {
                    if ((wantFrom ? n->next : n->prev) == nullptr) return n;
                }
                return nullptr;
            }
        };
        fromNode = firstAt(from, true);
        toNode = firstAt(to, false);
    } else {
        for (Node* n = first_; n != nullptr && (fromNode == nullptr || toNode == nullptr);
             n = n->listNext) {
            if (fromNode == nullptr && n->next == nullptr && SamePoint(n->point, from))
                fromNode = n;
            if (toNode == nullptr && n->prev == nullptr && SamePoint(n->point, to)) toNode = n;
        }
    }
    if (fromNode == nullptr) {
        fromNode = NewNode(from);
        if (fromNode == nullptr) return 0;
    }
    if (toNode == nullptr) {
        toNode = NewNode(to);
        if (toNode == nullptr) return 0;
    }
    fromNode->next = toNode;
    toNode->prev = fromNode;
    return 1;
}

// Walks the polygon's edges, collects the points where they cross the height, then pairs them into
// segments. All the points lie on one line, but in edge order, so the pairing has to find which
// neighbours bound the inside of the polygon.
int CutSegments(std::span<const Vec> q, const Vec& normal, float zA, bool keepOutside,
                CutSegment* out, int* count) {
    *count = 0;
    const std::size_t n = q.size();
    if (n < 2) return 1;
    float px[kMaxCutPoints], py[kMaxCutPoints];
    int k = 0;
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t i = n - 1 - step;
        const Vec& a = q[i];
        const Vec& b = q[(i + 1) % n];
        // Both ends are classed by the same comparison, so a vertex exactly
        // at the cut height counts as above from either edge: the number of
        // cut points stays even and no cut edge lies in the plane.
        const bool aAbove = a.Z() >= zA;
        const bool bAbove = b.Z() >= zA;
        if (aAbove == bAbove) continue;
        // The classes differ, so high lies at or above zA and low below it, and CutPoint does not
        // divide by zero. Ordering the ends by height also makes the result independent of the
        // edge's direction. For heights 3 and 1 with zA = 2, t = (2 - 3) / (1 - 3) = 0.5.
        const Vec& high = a.Z() >= b.Z() ? a : b;
        const Vec& low = a.Z() >= b.Z() ? b : a;
        if (k == kMaxCutPoints) return 0;
        CutPoint(high, low, zA, &px[k], &py[k]);
        ++k;
    }
    if (k == 0) return 1;
    if (k % 2 != 0) return 0;
    const bool alongX = std::fabs(px[0] - px[1]) > kMeasureX;
    const float* coordinate = alongX ? px : py;
    const bool rising = coordinate[1] > coordinate[0];
    // Finds the point farthest in the direction from point 0 to point 1. Its index decides the
    // pairing: odd gives (0,1), (2,3) and so on, even gives (k-1,0), (1,2) and so on. For
    // coordinates 1, 2, 3, 0 the farthest is index 2, so the pairs are (3,0) and (1,2), covering 0
    // to 1 and 2 to 3.
    int extreme = k - 1;
    for (int i = k - 2; i >= 0; --i) {
        if (rising ? coordinate[i] > coordinate[extreme] : coordinate[i] < coordinate[extreme])
            extreme = i;
    }
    // The sign tells on which side of the line from point 0 to point 1 the normal points. With
    // points (0,0) and (1,0) and a normal of x 0, y 1, c is 1: segments run forward when the
    // inside is kept and backward when the outside is. This reversal is what swaps the roles of
    // loops and holes.
    const float c = (px[1] - px[0]) * normal.Y() - (py[1] - py[0]) * normal.X();
    const bool forward = keepOutside ? c < 0 : c > 0;
    const auto emit = [&](int from, int to) {
        out[*count].from = Vec(px[from], py[from], zA);
        out[*count].to = Vec(px[to], py[to], zA);
        ++*count;
    };
    if (forward) {
        int m = extreme % 2 == 0 ? k - 1 : 0;
        for (int s = 0; s < k / 2; ++s) {
            const int end = (m + 1) % k;
            emit(m, end);
            m = (end + 1) % k;
        }
    } else {
        // Same pairs as the forward branch, each with its ends exchanged; only the starting index
        // and the step differ.
        int m = extreme % 2 != 0 ? k - 1 : 0;
        for (int s = 0; s < k / 2; ++s) {
            const int end = m == 0 ? k - 1 : m - 1;
            emit(m, end);
            m = end == 0 ? k - 1 : end - 1;
        }
    }
    return 1;
}

int PatchClipper::CutPatch(std::span<const Vec> q, const Vec& normal) {
    int count = 0;
    if (!CutSegments(q, normal, zA_, keepOutside_, segments_, &count)) return 0;
    for (int s = 0; s < count; ++s) {
        if (!AddSegment(segments_[s].from, segments_[s].to)) return 0;
    }
    return 1;
}

// Takes unvisited nodes in creation order and follows next until it meets a visited one. Each node
// has at most one link either way, so a walk stays within one chain.
int PatchClipper::MakeLoops() {
    Node* cursor = first_;
    while (true) {
        while (cursor != nullptr && cursor->visited != 0) cursor = cursor->listNext;
        if (cursor == nullptr) return 1;
        Node* const start = cursor;
        std::uint32_t count = 0;
        float maxX = -kNoBest;
        for (Node* node = start; node->visited == 0;) {
            node->visited = 1;
            // Loop::count is 16 bits wide, so a longer loop is refused instead of being stored
            // with a wrapped count.
            if (++count > 0xFFFF) return 0;
            if (node->point.X() > maxX) maxX = node->point.X();
            if (node->next == nullptr) {
                // An open chain closes onto its first node.
                Node* head = start;
                // The walk may have begun in the middle of the chain, so it goes back to the true
                // head. Joining there lets the outer loop continue through the nodes before start,
                // which are still unvisited. The bound stops a prev chain that never ends.
                for (std::uint32_t back = 0; head->prev != nullptr; ++back) {
                    if (back > nodeCount_) return 0;
                    head = head->prev;
                }
                node->next = head;
                head->prev = node;
            }
            node = node->next;
        }
        Loop* const loop = arena_.New<Loop>();
        if (loop == nullptr) return 0;
        loop->maxX = maxX;
        loop->count = static_cast<std::uint16_t>(count);
        loop->start = start;
        // Loops are pushed at the front, so both lists run from the newest loop to the oldest,
        // which also fixes the order of the resulting pieces.
        Loop*& list = LoopOrientation(start) ? positive_ : negative_;
        loop->next = list;
        list = loop;
    }
}

// Gives each positive loop the pieces it shares with the outline. It must run before CutPass,
// which cuts holes out of these pieces and points the clip context at other outlines.
int PatchClipper::ClipPass() {
    if (positive_ == nullptr) return 1;
    clip_.SetOutline(outline_);
    clip_.SetMode(kClipMode);
    for (Loop* loop = positive_; loop != nullptr; loop = loop->next) {
        clip_.SetLoop(*loop);
        if (!clip_.FindCrossings(loop->start)) return 0;
        Node* h = loop->start;
        int index = 0;
        // A loop lying wholly on the outline has no side to start from; it
        // adds nothing.
        const int start = clip_.FindWalkStart(&h, &index);
        if (start < 0) return 0;
        if (start == 0) continue;
        if (!clip_.WalkPieces(clip_.StartsInside(h, index), index, h, h->next, &loop->pieces))
            return 0;
    }
    return 1;
}

int PatchClipper::CutPiece(Loop& hole, Piece* piece, Piece** result) {
    clip_.SetOutline(std::span<const Vec>(piece->vertices, piece->count));
    clip_.SetLoop(hole);
    if (!clip_.FindCrossings(hole.start)) return 0;
    Node* h = hole.start;
    int index = 0;
    const int start = clip_.FindWalkStart(&h, &index);
    if (start < 0) return 0;
    if (start == 0) {
        // A hole lying wholly on the piece's outline cuts nothing away.
        *result = piece;
        piece->next = nullptr;
        return 1;
    }
    return clip_.WalkPieces(clip_.StartsInside(h, index), index, h, h->next, result);
}

int PatchClipper::CutPass() {
    clip_.SetMode(kCutMode);
    for (Loop* hole = negative_; hole != nullptr; hole = hole->next) {
        // Of the positive loops around the hole's first point, the one with the smallest maxX is
        // chosen, which for nested loops is the innermost: with maxX 10 and 6 both containing it,
        // 6 wins. Loops that cannot improve on the best skip the point test.
        Loop* container = nullptr;
        float best = kNoBest;
        for (Loop* loop = positive_; loop != nullptr; loop = loop->next) {
            if (!(loop->maxX < best)) continue;
            const int in = PointInLoop(hole->start->point, *loop);
            if (in < 0) return 0;
            if (in != 0) {
                best = loop->maxX;
                container = loop;
            }
        }
        // A hole in no positive loop cuts the outer piece. When the outside is not kept, outer_ is
        // null and such a hole does nothing.
        Piece** link = container != nullptr ? &container->pieces : &outer_;
        while (*link != nullptr) {
            Piece* const piece = *link;
            // Saved first because CutPiece may clear piece->next. The replacements, possibly none,
            // are spliced in and stepped over, so this hole is not applied to its own results,
            // while later holes do see them.
            Piece* const rest = piece->next;
            Piece* replacement = nullptr;
            if (!CutPiece(*hole, piece, &replacement)) return 0;
            *link = replacement;
            while (*link != nullptr) link = &(*link)->next;
            *link = rest;
        }
    }
    return 1;
}

int PatchClipper::BuildPieces() {
    if (!MakeLoops()) return 0;
    return Passes();
}

int PatchClipper::BuildPiecesFromRing(std::span<const RingNode> nodes, int orientation, float maxX,
                                      bool partial, int parity) {
    // The ring must be the patch's only section, so a node left by CutPatch makes this fail.
    if (nodes.empty() || nodes.size() > 0xFFFF || first_ != nullptr) return 0;
    Node* previous = nullptr;
    for (const RingNode& r : nodes) {
        Node* const node = arena_.New<Node>();
        if (node == nullptr) return 0;
        node->point = r.point;
        node->gapNext = r.gapNext ? 1 : 0;
        // These nodes skip MakeLoops, so they are marked and linked here as it would have left
        // them. They are not entered in the point table, and no segment may be added afterwards.
        node->visited = 1;
        node->listPrev = previous;
        node->prev = previous;
        if (previous != nullptr) {
            previous->listNext = node;
            previous->next = node;
        } else {
            first_ = node;
        }
        previous = node;
        ++nodeCount_;
    }
    last_ = previous;
    last_->next = first_;
    first_->prev = last_;
    Loop* const loop = arena_.New<Loop>();
    if (loop == nullptr) return 0;
    loop->maxX = maxX;
    loop->count = static_cast<std::uint16_t>(nodes.size());
    loop->start = first_;
    loop->partial = partial;
    loop->parity = static_cast<std::int8_t>(parity);
    if (!outline_.empty()) loop->parityPoint = outline_[0];
    if (orientation < 0) orientation = LoopOrientation(first_);
    (orientation != 0 ? positive_ : negative_) = loop;
    return Passes();
}

// The whole outline becomes the first outer piece, which CutPass then reduces. Pieces are gathered
// only after all holes are cut, since cutting replaces list entries: outer ones first, then those
// of each positive loop.
int PatchClipper::Passes() {
    if (!ClipPass()) return 0;
    if (keepOutside_) {
        outer_ = arena_.New<Piece>();
        if (outer_ == nullptr || outline_.size() > kMaxPieceVertices) return 0;
        outer_->count = static_cast<std::uint16_t>(outline_.size());
        std::memcpy(static_cast<void*>(outer_->vertices), outline_.data(),
                    outline_.size() * sizeof(Vec));
    }
    if (!CutPass()) return 0;
    if (keepOutside_) {
        for (Piece* p = outer_; p != nullptr; p = p->next) pieces_.push_back(p);
    }
    for (Loop* loop = positive_; loop != nullptr; loop = loop->next) {
        for (Piece* p = loop->pieces; p != nullptr; p = p->next) pieces_.push_back(p);
    }
    return 1;
}

}  // namespace boolean
