// The pieces of one patch of A: the cut segments that B's patches give in
// the patch's plane, the loops they close into, and the clip and cut passes
// over the outline. Both the reference and the fast operation run this; they
// differ only in how they find B's patches and the segments' end nodes.
#pragma once

#include "clip.h"
#include "records.h"

#include <maths/maths.h>

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace boolean {

// The plane frame of a patch: forward turns the normal to +Z (or to -Z for
// objects whose outlines run counter-clockwise), inverse turns it back.
struct Frame {
    Mat forward;
    Mat inverse;
};
Frame PatchFrame(const Vec& normal, bool counterClockwise);

inline constexpr float kCutAbove = 0.0001f;

// A vertex of B in A's patch frame, moved by 1e-4 in x and y so that B's
// edges and vertices never lie exactly on A's outline.
inline Vec CutVertex(const Vec& v, const Mat& forward) {
    const Vec f = v * forward;
    return Vec(f.X() + 0.0001f, f.Y() + 0.0001f, f.Z() + 0.0f);
}

// Where the cut height crosses the edge from `high` to `low` (high above
// it, low below): the one formula both patches of an edge use, so that they
// give the same bits.
inline void CutPoint(const Vec& high, const Vec& low, float zA, float* x, float* y) {
    const float t = (zA - high.Z()) / (low.Z() - high.Z());
    *x = high.X() + (low.X() - high.X()) * t;
    *y = high.Y() + (low.Y() - high.Y()) * t;
}

// Component `row` of v * m, to the same bits as the whole product gives it.
inline float RowOf(const Mat& m, int row, const Vec& v) {
    return m.m[row][0] * v.X() + m.m[row][1] * v.Y() + m.m[row][2] * v.Z() + m.m[row][3];
}

// The same bits (a shared corner), so that its transform is the same too.
inline bool SamePosition(const Vec& a, const Vec& b) {
    return std::bit_cast<std::uint32_t>(a.X()) == std::bit_cast<std::uint32_t>(b.X()) &&
           std::bit_cast<std::uint32_t>(a.Y()) == std::bit_cast<std::uint32_t>(b.Y()) &&
           std::bit_cast<std::uint32_t>(a.Z()) == std::bit_cast<std::uint32_t>(b.Z());
}

// A directed segment of the cross-section.
struct CutSegment {
    Vec from, to;
};
// The segments a patch of B (vertices and normal in the frame) gives at the
// cut height, at most kMaxCutPoints / 2 of them. 0 when it has more than
// kMaxCutPoints cut points.
int CutSegments(std::span<const Vec> q, const Vec& normal, float zA, bool keepOutside,
                CutSegment* out, int* count);

class PatchClipper {
   public:
    // fastLookup: end nodes are found through a table on the exact point
    // instead of a scan of the list; the nodes found are the same.
    explicit PatchClipper(bool fastLookup) : fastLookup_(fastLookup), clip_(arena_) {}

    // Starts a patch; the outline stays the caller's until the pieces are read.
    void Begin(std::span<const Vec> outline, bool keepOutside);
    float CutHeight() const { return zA_; }
    // The cut segments of one patch of B, its vertices and normal already in
    // the frame. 0 on failure (too many cut points, no memory).
    int CutPatch(std::span<const Vec> vertices, const Vec& normal);
    // 0 on failure of any clipping step.
    int BuildPieces();
    // The pieces for a section of one ring given as its nodes in loop order
    // from its start (the node the full build would start from), instead of
    // cut patches. A partial ring holds only the nodes near the outline,
    // with gaps for the rest; `orientation` is LoopOrientation's answer for
    // the whole ring (-1: work it out, for a whole ring) and `parity` the
    // ray test of the outline's first vertex over the whole ring. 0 on
    // failure, and then the patch must be clipped again the full way.
    struct RingNode {
        Vec point;
        bool gapNext;
    };
    int BuildPiecesFromRing(std::span<const RingNode> nodes, int orientation, float maxX,
                            bool partial, int parity);
    // The pieces in the order they become patches.
    std::span<Piece* const> Pieces() const { return pieces_; }

    std::uint32_t NodeCount() const { return nodeCount_; }
    Node* FirstNode() const { return first_; }

   private:
    int AddSegment(const Vec& from, const Vec& to);
    Node* NewNode(const Vec& point);
    void Insert(Node* node);
    int MakeLoops();
    int Passes();
    int ClipPass();
    int CutPass();
    int CutPiece(Loop& hole, Piece* piece, Piece** result);

    bool fastLookup_;
    bool keepOutside_ = true;
    Arena arena_;
    ClipContext clip_;
    std::span<const Vec> outline_;
    float zA_ = 0;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    std::uint32_t nodeCount_ = 0;
    Loop* positive_ = nullptr;
    Loop* negative_ = nullptr;
    Piece* outer_ = nullptr;
    std::vector<Piece*> pieces_;
    CutSegment segments_[kMaxCutPoints / 2];
    // The exact-point table: open addressing, stamped per patch so that a
    // new patch needs no clearing.
    struct PointSlot {
        std::uint32_t stamp;
        float x, y;
        Node* head;
        Node* tail;
    };
    std::vector<PointSlot> slots_;
    std::uint32_t stamp_ = 0;
    std::uint32_t slotsUsed_ = 0;
};

}  // namespace boolean
