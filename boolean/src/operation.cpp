/*
 * Turns the computed pieces into patches of the tool's new object, reports progress, and holds the
 * library's exported functions. CombineBoth computes the pieces of both objects, and AddPart then
 * adds only those of A, whole patches through AddWhole and cut ones through AddPiece, both ending
 * in DefineOn. BooleanReference runs that path straight from the engine, while the exported
 * Boolean finds the tool's context and hands over to BooleanFast. New vertex handles come back
 * through the tool's lastVertex, so each must be read before the next AddVertex.
 */
#include "operation.h"

#include "context.h"
#include "loaded_mesh.h"
#include "phase_clock.h"
#include "solid_boolean.h"

#include <boolean/boolean.h>
#include <geometry/engine.h>
#include <platform/module_resources.h>
#include <support/mem_alloc.h>

#include <cstdio>
#include <vector>

namespace boolean {

namespace {

// The library's allocator starts empty once, when the library is loaded.
__attribute__((constructor)) void ResetAllocatorOnLoad() { MemReset(); }

constexpr std::uint32_t kStrProgress = 1;  // "Boolean operation %u%% done"
constexpr std::size_t kProgressFormatMax = 40;

// Built on the first call and kept, so later calls reuse it.
const platform::ModuleResources& LibraryResources() {
    static const platform::ModuleResources resources("boolean");
    return resources;
}

}  // namespace

std::string ProgressFormat() {
    // A missing string is no failure: the format is then empty, and so is the progress text.
    const std::optional<std::string> text = LibraryResources().String(kStrProgress);
    return text ? platform::TruncateUtf8(*text, kProgressFormatMax) : std::string();
}

void ReportProgress(const BooleanArgs& args, const std::string& format, std::uint32_t i,
                    std::uint32_t patchCount) {
    ProgressReporter(args, format, patchCount).Report(i);
}

void ProgressReporter::Report(std::uint32_t i) {
    const unsigned span = static_cast<unsigned>(args_.percentTo - args_.percentFrom);
    // Maps patch i onto the caller's percent range: from 20 to 60 with 8 patches, i = 2 gives 20 +
    // 80 / 8 = 30. patchCount_ must not be 0.
    const unsigned percent = args_.percentFrom + (i * span) / patchCount_;
    if (percent != shown_) {
        shown_ = percent;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text_, sizeof text_, format_.c_str(), percent);
#pragma GCC diagnostic pop
    }
    // Called for every report, even when the percentage and the text stay the same.
    args_.tool->BackgroundYield(text_);
}

// Replaces bit 0 and keeps the rest: flags 0x13 become 0x12 for a flat source patch, and 0x12
// become 0x13 for one that is not.
std::uint16_t PieceFlags(std::uint16_t flags, std::uint8_t sourcePatchFlags) {
    const std::uint16_t smooth = (sourcePatchFlags & kPatchFlat) != 0 ? 0 : 1;
    return static_cast<std::uint16_t>((flags & ~1u) | smooth);
}

namespace {

// Defines a patch on the handles of its corners (in the order given, with
// repeats next to each other dropped); 0 when there are too many.
int DefineOn(const BooleanArgs& args, std::vector<std::uint32_t>& handles, std::uint16_t flags,
             std::uint32_t surfType) {
    // The callers drop repeats between neighbours in the list; this catches the pair across the
    // closing edge, so A B C A becomes A B C.
    if (handles.size() > 1 && handles.back() == handles.front()) handles.pop_back();
    // The count is handed over in 16 bits, so a longer list would be cut short.
    if (handles.size() > 0xFFFF) return 0;
    // A piece that has collapsed to fewer than three corners defines nothing and still counts as
    // success.
    if (handles.size() >= 3) {
        args.tool->DefPatch(static_cast<std::uint16_t>(handles.size()),
                            static_cast<std::uint16_t>(flags | geometry::kDefSolidEdges),
                            args.smoothAngle, handles.data(), nullptr, surfType);
    }
    return 1;
}

// Adds patch p of the mesh whole; each vertex of the mesh goes to the
// engine once per call (*handleOf: per vertex, 0 until added).
int AddWhole(const BooleanArgs& args, const Mesh& mesh, std::size_t p, std::uint16_t flags,
             std::uint32_t surfType, std::vector<std::uint32_t>* handleOf,
             std::vector<std::uint32_t>* handles) {
    handles->clear();
    const std::uint32_t first = mesh.offsets[p], end = mesh.offsets[p + 1];
    const std::uint32_t n = end - first;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Reversing walks the corners from last to first, 3 2 1 0 for a quad, which turns the
        // patch over.
        const std::uint32_t k = first + (args.reverse ? n - 1 - i : i);
        // A reference into the table, so the handle stored below also serves later patches that
        // share this vertex.
        std::uint32_t& handle = (*handleOf)[mesh.vertexOf[k]];
        if (handle == 0) {
            if (args.tool->AddVertex(mesh.positions[k]) != geometry::kOk) return 0;
            handle = args.tool->lastVertex;
        }
        if (handles->empty() || handles->back() != handle) handles->push_back(handle);
    }
    return DefineOn(args, *handles, flags, surfType);
}

}  // namespace

int AddPiece(const BooleanArgs& args, std::span<const Vec> piece, std::uint16_t flags,
             std::uint32_t surfType) {
    std::vector<std::uint32_t> handles;
    return AddPiece(args, piece, flags, surfType, &handles);
}

// The buffer is cleared but keeps its storage, so a caller with many pieces can pass the same one.
// Unlike in AddWhole, no handles are remembered from one piece to the next: each corner is sent to
// the engine.
int AddPiece(const BooleanArgs& args, std::span<const Vec> piece, std::uint16_t flags,
             std::uint32_t surfType, std::vector<std::uint32_t>* buffer) {
    std::vector<std::uint32_t>& handles = *buffer;
    handles.clear();
    handles.reserve(piece.size());
    const std::size_t n = piece.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (args.tool->AddVertex(piece[args.reverse ? n - 1 - i : i]) != geometry::kOk) return 0;
        const std::uint32_t handle = args.tool->lastVertex;
        if (handles.empty() || handles.back() != handle) handles.push_back(handle);
    }
    return DefineOn(args, handles, flags, surfType);
}

bool CombineBoth(const BooleanArgs& args, const Mesh& meshA, const Mesh& meshB, bool accelerate,
                 unsigned threads, SolidResult* result) {
    // The object with the lower number is always x, so A by B and B by A hand the meshes over in
    // the same order. AddPart repeats this comparison to find A's pieces: with A = 7 and B = 3,
    // they are in result->y.
    const bool aFirst = args.objectA < args.objectB;
    SolidInputs inputs;
    inputs.x = aFirst ? &meshA : &meshB;
    inputs.y = aFirst ? &meshB : &meshA;
    inputs.keepOutside = args.keepOutside;
    inputs.accelerate = accelerate;
    inputs.threads = threads;
    // The reason for a failure stays here; the caller learns only that it failed.
    std::string why;
    return SolidPieces(inputs, result, &why);
}

// A null result means the pieces could not be made: the first patch is reported and the operation
// fails. An object A with no patches succeeds before that, which also keeps the reporter from
// dividing by 0.
std::uint16_t AddPart(const BooleanArgs& args, const Mesh& meshA, const SolidResult* result,
                      FastPhases* spent) {
    PhaseClock clock;
    const auto patchCount = static_cast<std::uint32_t>(meshA.PatchCount());
    if (patchCount == 0) return 1;
    ProgressReporter progress(args, ProgressFormat(), patchCount);
    if (result == nullptr) {
        progress.Report(1);
        return 0;
    }
    const std::vector<PatchPieces>& pieces = args.objectA < args.objectB ? result->x : result->y;
    // One entry per vertex of A, kept over the whole loop, so uncut patches that meet at a vertex
    // get the same handle.
    std::vector<std::uint32_t> handleOf(meshA.vertexCount, 0), handles;
    for (std::uint32_t p = 0; p < patchCount; ++p) {
        progress.Report(p + 1);
        const PatchPieces& patch = pieces[p];
        const std::uint16_t flags = PieceFlags(args.patchFlags, meshA.patchFlags[p]);
        const std::uint32_t surfType = meshA.surfTypes[p];
        // A patch of any other kind than the two handled here adds nothing to the new object.
        if (patch.kind == PatchPieces::Kind::kWhole) {
            if (!AddWhole(args, meshA, p, flags, surfType, &handleOf, &handles)) return 0;
        } else if (patch.kind == PatchPieces::Kind::kPieces) {
            if (spent != nullptr) ++spent->seamPatches;
            // The patch's pieces lie end to end in one vertex list: counts of 4 and 3 mean [0, 4)
            // and [4, 7).
            std::size_t at = 0;
            for (const std::uint32_t count : patch.counts) {
                if (!AddPiece(args, std::span<const Vec>(patch.vertices.data() + at, count), flags,
                              surfType, &handles))
                    return 0;
                at += count;
            }
        }
    }
    // Reached only when every patch was added; a failure returns without charging the time.
    if (spent != nullptr) clock.Charge(&spent->add);
    return 1;
}

// Works on one thread without acceleration, and reads both objects afresh.
std::uint16_t BooleanReference(const BooleanArgs& args) {
    ObjectInfotag objectA{};
    if (QryObject(args.objectA, &objectA) != geometry::kOk) return 0;
    // With no patches in A there is nothing to add, so this succeeds without reading B.
    if (objectA.firstPatch == 0) return 1;
    Mesh meshA, meshB;
    if (!LoadMesh(args.objectA, &meshA) || !LoadMesh(args.objectB, &meshB)) {
        ReportProgress(args, ProgressFormat(), 1, objectA.patchCount);
        return 0;
    }
    SolidResult result;
    const bool made = CombineBoth(args, meshA, meshB, false, 1, &result);
    return AddPart(args, meshA, made ? &result : nullptr, nullptr);
}

}  // namespace boolean

namespace {

// Exceptions stop at the library edge and become a failure.
template <typename Body>
unsigned short Guarded(Body&& body) noexcept {
    // Callers see 0 for an exception, the same as for any other failure.
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

}  // namespace

extern "C" unsigned short Boolean(std::uint32_t objectA, std::uint32_t objectB,
                                  std::uint32_t /*newObject*/, std::uint16_t keepOutside,
                                  std::uint16_t reverse, tool::Tool* tool,
                                  std::uint16_t percentFrom, std::uint16_t percentTo,
                                  std::uint16_t patchFlags, float smoothAngle) noexcept {
    if (tool == nullptr) return 0;
    return Guarded([&]() -> unsigned short {
        boolean::BooleanArgs args;
        args.objectA = objectA;
        args.objectB = objectB;
        args.keepOutside = keepOutside != 0;
        args.reverse = reverse != 0;
        args.tool = tool;
        args.percentFrom = percentFrom;
        args.percentTo = percentTo;
        args.patchFlags = patchFlags;
        args.smoothAngle = smoothAngle;
        // The calling tool's context, dropped once it holds nothing, on
        // every way out.
        boolean::ToolContexts& contexts = boolean::ExportedContexts();
        // Declared before the context pointer, so it is destroyed after it: the pointer is let go
        // first, then Release runs. It also runs when Acquire throws.
        struct Release {
            boolean::ToolContexts& contexts;
            const tool::Tool* tool;
            ~Release() { contexts.Release(tool); }
        } release{contexts, tool};
        const std::shared_ptr<boolean::BooleanContext> context = contexts.Acquire(tool);
        return boolean::BooleanFast(*context, args);
    });
}

// Walks the object's edge list and returns 1 only if each edge has a patch on both sides. The
// first open edge or failed query ends the walk with 0, while an object without edges gives 1.
extern "C" unsigned short FullyEnclosed(std::uint32_t object) noexcept {
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return 0;
    // Edges are never issued twice, so the list ends; the bound only guards
    // against a list that does not.
    std::uint32_t edge = info.firstEdge;
    for (std::uint64_t seen = 0; edge != 0; ++seen) {
        EdgeInfotag record{};
        if (seen > 0xFFFFFFFFull || QryEdge(object, edge, &record) != geometry::kOk) return 0;
        if (record.patchA == 0 || record.patchB == 0) return 0;
        edge = record.nextEdge;
    }
    return 1;
}
