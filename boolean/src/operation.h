// The two implementations of the Boolean operation (solid_boolean.h). The
// reference tests every pair of triangles of A and B and is the oracle; the
// fast one, which the library exports, keeps both objects for the second
// call of a pair, finds the pairs through a bounding-volume tree and tests
// them on several threads. Both add exactly the same patches.
#pragma once

#include <tool/tool.h>

#include <maths/maths.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
// (for the benchmark): reading both objects, the seams and pieces, and
// adding them to the engine; and how many patches of A were cut.
struct FastPhases {
    double load = 0, pieces = 0, add = 0;
    std::uint32_t seamPatches = 0;

    FastPhases& operator+=(const FastPhases& other) {
        load += other.load;
        pieces += other.pieces;
        add += other.add;
        seamPatches += other.seamPatches;
        return *this;
    }
};

class BooleanContext;
// With the context's thread count and the objects it keeps from the
// caller's last call.
std::uint16_t BooleanFast(BooleanContext& context, const BooleanArgs& args,
                          FastPhases* phases = nullptr);

struct Mesh;
struct SolidResult;
// The result of both objects (solid_boolean.h); false when they cannot be
// combined.
bool CombineBoth(const BooleanArgs& args, const Mesh& meshA, const Mesh& meshB, bool accelerate,
                 unsigned threads, SolidResult* result);
// Adds A's part of the result patch by patch in A's order, each patch
// after its progress report. 0 on failure: with no result, the first patch
// reported and nothing added.
std::uint16_t AddPart(const BooleanArgs& args, const Mesh& meshA, const SolidResult* result,
                      FastPhases* spent);

// The progress format, string 1 of the library's table (at most 40 bytes).
std::string ProgressFormat();
// Reports patch i of nA (counting from 1) through the tool.
void ReportProgress(const BooleanArgs& args, const std::string& format, std::uint32_t i,
                    std::uint32_t patchCount);
// The same for the patches of one call, the text made again only when the
// percentage changes.
class ProgressReporter {
   public:
    ProgressReporter(const BooleanArgs& args, std::string format, std::uint32_t patchCount)
        : args_(args), format_(std::move(format)), patchCount_(patchCount) {}
    void Report(std::uint32_t i);

   private:
    const BooleanArgs& args_;
    std::string format_;
    std::uint32_t patchCount_;
    unsigned shown_ = ~0u;
    char text_[80] = {};
};
// The patch flags for the pieces of a patch with the given engine flags:
// smooth exactly when the source patch is.
std::uint16_t PieceFlags(std::uint16_t flags, std::uint8_t sourcePatchFlags);
// Adds one piece as a patch; 0 when a vertex could not be added.
int AddPiece(const BooleanArgs& args, std::span<const Vec> piece, std::uint16_t flags,
             std::uint32_t surfType);
// The same with a buffer for the handles kept from piece to piece.
int AddPiece(const BooleanArgs& args, std::span<const Vec> piece, std::uint16_t flags,
             std::uint32_t surfType, std::vector<std::uint32_t>* buffer);

inline constexpr std::uint16_t kObjectCounterClockwise = 0x4000;

}  // namespace boolean
