// The two implementations of the Boolean operation. The reference follows
// the engine's lists patch against patch and is the oracle; the fast one,
// which the library exports, reads both objects once, finds the patches of B
// that matter to each patch of A through a bounding-volume tree, and
// computes the pieces of A's patches in parallel. For a closed B (every edge
// shared by two patches, cross-sections whose loops do not cross) both add
// exactly the same patches; they may differ only where the reference fails
// on a part of B that cannot reach the patch (a loop of more than 65535
// nodes, a patch with more than 200 cut points).
#pragma once

#include <tool/tool.h>

#include <maths/maths.h>

#include <cstdint>
#include <span>
#include <string>

namespace boolean {

struct BooleanArgs {
    std::uint32_t objectA = 0;
    std::uint32_t objectB = 0;
    bool keepOutside = true;
    bool reverse = false;
    tool::Tool* tool = nullptr;
    std::uint16_t percentFrom = 0;
    std::uint16_t percentTo = 0;
    std::uint16_t patchFlags = 0;
    float smoothAngle = 0;
};

std::uint16_t BooleanReference(const BooleanArgs& args);

// Where the fast operation's time went, in milliseconds, summed over calls
// (for the benchmark): reading both objects, B's links and tree, the pieces
// (waiting for them, with threads), and adding them to the engine.
struct FastPhases {
    double load = 0, index = 0, pieces = 0, add = 0;
    std::uint32_t seamPatches = 0, localRings = 0, farPatches = 0;

    FastPhases& operator+=(const FastPhases& other) {
        load += other.load;
        index += other.index;
        pieces += other.pieces;
        add += other.add;
        seamPatches += other.seamPatches;
        localRings += other.localRings;
        farPatches += other.farPatches;
        return *this;
    }
};

class BooleanContext;
// With the context's thread count and the objects it keeps from the
// caller's last call.
std::uint16_t BooleanFast(BooleanContext& context, const BooleanArgs& args,
                          FastPhases* phases = nullptr);

// The progress format, string 1 of the library's table (at most 40 bytes).
std::string ProgressFormat();
// Reports patch i of nA (counting from 1) through the tool.
void ReportProgress(const BooleanArgs& args, const std::string& format, std::uint32_t i,
                    std::uint32_t patchCount);
// The patch flags for the pieces of a patch with the given engine flags:
// smooth exactly when the source patch is.
std::uint16_t PieceFlags(std::uint16_t flags, std::uint8_t sourcePatchFlags);
// Adds one piece as a patch; 0 when a vertex could not be added.
int AddPiece(const BooleanArgs& args, std::span<const Vec> piece, const Mat& inverse,
             std::uint16_t flags, std::uint32_t surfType);

inline constexpr std::uint16_t kObjectCounterClockwise = 0x4000;

}  // namespace boolean
