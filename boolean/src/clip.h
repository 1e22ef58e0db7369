// Planar clipping of one patch outline with the loops of a cross-section, in
// the patch's plane frame (x and y take part in the tests, z is carried).
#pragma once

#include "records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace boolean {

inline constexpr int kCutMode = 0;
inline constexpr int kClipMode = 1;

// 1 when the closed loop through `start` runs clockwise (x right, y up).
int LoopOrientation(const Node* start);
// 0 outside, 1 inside, 2 within 5e-5 of the boundary; -1 for a partial
// loop, unless the point is the one whose answer it carries.
int PointInLoop(const Vec& point, const Loop& loop);
int PointInOutline(const Vec& point, std::span<const Vec> outline);
// One edge's part in those queries: 1 when the ray from `point` towards +x
// crosses the edge from -> to, 2 when the edge passes within 5e-5 of the
// point along the ray, else 0.
int RayCrossing(const Vec& point, const Vec& from, const Vec& to);
EdgeBox SegmentBox(const Vec& from, const Vec& to);
// The boxes of an outline's edges, box j for the edge V[j-1] -> V[j], as
// the crossing search tests them.
void OutlineBoxes(std::span<const Vec> outline, std::vector<EdgeBox>* boxes);
// 1 with *out written when P1->P2 and Q1->Q2 cross, else 0.
int SegmentCrossing(const Vec& p1, const Vec& p2, const EdgeBox& b1, const Vec& q1, const Vec& q2,
                    const EdgeBox& b2, Vec* out);

// The state one clipping pass shares: the outline with its edge boxes, the
// current loop and its crossings, and the mode. The context owns none of
// the records; pieces come from the arena it is given.
class ClipContext {
   public:
    explicit ClipContext(Arena& arena) : arena_(arena) {}

    // The outline stays the caller's; the edge boxes are made here.
    void SetOutline(std::span<const Vec> outline);
    void SetLoop(const Loop& loop) { loop_ = &loop; }
    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }

    int FindCrossings(Node* start);
    int DropNearCrossings(int mode);
    int WalkPieces(int inside, int first, Node* h, Node* q, Piece** link);
    // The walk start of a loop: moves `*h` past nodes on the outline and
    // `*index` past the crossings on the segments it skips. 0 when every
    // node of the loop lies on the outline, -1 when the move would cross a
    // gap of a partial loop.
    int FindWalkStart(Node** h, int* index) const;
    // The inside flag for a walk from h whose first crossing is record
    // `index`: whether that crossing leaves the outline. Without crossings,
    // PointInOutline of h.
    int StartsInside(const Node* h, int index) const;

    std::span<const Crossing> Crossings() const { return {table_, count_}; }
    // For tests that build a table by hand.
    int SetCrossings(std::span<const Crossing> crossings);

   private:
    Piece* NewPiece();
    int Bridge(Node* h, Piece* piece) const;
    int WalkPiecesBody(int inside, int first, Node* h, Node* q, Piece* piece, int depth);
    int RejoinOf(int exit) const;

    Arena& arena_;
    std::span<const Vec> outline_;
    std::vector<EdgeBox> boxes_;
    const Loop* loop_ = nullptr;
    Crossing table_[kMaxCrossings] = {};
    std::uint16_t count_ = 0;
    int mode_ = kClipMode;
};

}  // namespace boolean
