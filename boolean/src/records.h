// The records of the clipping machinery and the arena they come from.
#pragma once

#include <maths/maths.h>

#include <cstddef>
#include <cstdint>

namespace boolean {

inline constexpr std::uint16_t kMaxCrossings = 200;
inline constexpr std::uint16_t kMaxPieceVertices = 200;
inline constexpr std::uint16_t kMaxCutPoints = 200;

// One end point of a cut segment. `samePoint` chains the nodes at the same
// (x, y) in creation order for the fast point lookup; the walks never read it.
// `gapNext` marks a link that stands for a run of segments far from the
// outline which the loop does not hold (a partial loop): crossing searches
// skip it, and a walk or a test that would have to follow it gives up.
struct Node {
    Vec point;
    Node* next = nullptr;
    Node* prev = nullptr;
    Node* listNext = nullptr;
    Node* listPrev = nullptr;
    Node* samePoint = nullptr;
    std::uint16_t visited = 0;
    std::uint8_t gapNext = 0;
};

// A closed polygon; the last vertex joins the first.
struct Piece {
    std::uint16_t count = 0;
    Vec vertices[kMaxPieceVertices];
    Piece* next = nullptr;
};

// `count` is the number of nodes the loop holds. A partial loop holds only
// the part near the outline, with the ray test of one point (`parityPoint`,
// the outline's first vertex) worked out over the whole loop beforehand;
// any other question about the whole loop fails on it.
struct Loop {
    float maxX = 0;
    std::uint16_t count = 0;
    Node* start = nullptr;
    Loop* next = nullptr;
    Piece* pieces = nullptr;
    bool partial = false;
    std::int8_t parity = -1;  // PointInLoop of parityPoint, or -1 when not known
    Vec parityPoint;
};

// A segment's bounds widened by 5e-5 on every side.
struct EdgeBox {
    float minX, maxX, minY, maxY;
};

struct Crossing {
    Node* node;         // end node of the loop segment the crossing lies on
    float loopDist;     // from that segment's start, along its longer box side
    float outlineDist;  // from the crossed edge's start, likewise
    Vec point;
    std::uint16_t edge;  // j: the edge V[j-1] -> V[j]
    std::uint16_t used;
};

// Bump allocation over slabs taken from the library's block allocator. The
// records of one patch live until Reset, which keeps the slabs for the next
// patch; the slabs go back when the arena is destroyed. Slabs are taken under
// a lock, since parallel workers share the one allocator.
class Arena {
   public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    // Zeroed, 8-byte aligned room, or null when the allocator has none.
    void* Allocate(std::size_t bytes);
    template <typename T>
    T* New() {
        void* room = Allocate(sizeof(T));
        return room != nullptr ? new (room) T() : nullptr;
    }
    void Reset();

   private:
    struct Slab {
        Slab* next;
        std::size_t size;
    };
    Slab* first_ = nullptr;    // every slab held
    Slab* current_ = nullptr;  // the slab being carved
    std::size_t used_ = 0;     // bytes of current_ carved, header included
};

}  // namespace boolean
