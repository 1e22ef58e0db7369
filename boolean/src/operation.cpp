#include "operation.h"

#include "context.h"
#include "patch_clipper.h"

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
constexpr std::uint16_t kQueryRoom = 20;

const platform::ModuleResources& LibraryResources() {
    static const platform::ModuleResources resources("boolean");
    return resources;
}

// A patch's record and vertex handles; a second query makes room for more
// than the usual 20 vertices.
bool QueryPatch(std::uint32_t object, std::uint32_t patch, PatchInfotag* info,
                std::vector<std::uint32_t>* vertices) {
    vertices->assign(kQueryRoom, 0);
    *info = PatchInfotag{};
    info->vertexCount = kQueryRoom;
    info->vertices = vertices->data();
    geometry::Status status = QryPatch(object, patch, info);
    if (status == geometry::kErrOutTableTooSmall) {
        vertices->assign(info->vertexCount, 0);
        info->vertices = vertices->data();
        status = QryPatch(object, patch, info);
    }
    if (status != geometry::kOk) return false;
    vertices->resize(info->vertexCount);
    return true;
}

bool Position(std::uint32_t object, std::uint32_t vertex, Vec* out) {
    VertInfotag info{};
    const geometry::Status status = QryVertex(object, vertex, &info);
    if (status != geometry::kOk && status != geometry::kErrNotVisible) return false;
    *out = info.position;
    return true;
}

}  // namespace

std::string ProgressFormat() {
    const std::optional<std::string> text = LibraryResources().String(kStrProgress);
    return text ? platform::TruncateUtf8(*text, kProgressFormatMax) : std::string();
}

void ReportProgress(const BooleanArgs& args, const std::string& format, std::uint32_t i,
                    std::uint32_t patchCount) {
    const unsigned span = static_cast<unsigned>(args.percentTo - args.percentFrom);
    const unsigned percent = args.percentFrom + (i * span) / patchCount;
    char text[80] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format.c_str(), percent);
#pragma GCC diagnostic pop
    args.tool->BackgroundYield(text);
}

std::uint16_t PieceFlags(std::uint16_t flags, std::uint8_t sourcePatchFlags) {
    const std::uint16_t smooth = (sourcePatchFlags & kPatchFlat) != 0 ? 0 : 1;
    return static_cast<std::uint16_t>((flags & ~1u) | smooth);
}

int AddPiece(const BooleanArgs& args, std::span<const Vec> piece, const Mat& inverse,
             std::uint16_t flags, std::uint32_t surfType) {
    std::uint32_t handles[kMaxPieceVertices];
    std::uint16_t count = 0;
    const std::size_t n = piece.size();
    for (std::size_t i = 0; i < n && i < kMaxPieceVertices; ++i) {
        const Vec v = piece[args.reverse ? n - 1 - i : i] * inverse;
        if (args.tool->AddVertex(v) != geometry::kOk) return 0;
        const std::uint32_t handle = args.tool->lastVertex;
        if (count == 0 || handles[count - 1] != handle) handles[count++] = handle;
    }
    if (count > 1 && handles[count - 1] == handles[0]) --count;
    if (count >= 3) {
        args.tool->DefPatch(count, static_cast<std::uint16_t>(flags | geometry::kDefSolidEdges),
                            args.smoothAngle, handles, nullptr, surfType);
    }
    return 1;
}

std::uint16_t BooleanReference(const BooleanArgs& args) {
    PatchClipper clipper(false);
    ObjectInfotag objectA{};
    if (QryObject(args.objectA, &objectA) != geometry::kOk) return 0;
    const std::string format = ProgressFormat();
    const std::uint32_t firstPatch = objectA.firstPatch;
    if (firstPatch == 0) return 1;
    const std::uint32_t patchCount = objectA.patchCount;
    // The frame follows A's flags: they say which way A's outlines run.
    const bool counterClockwise = objectA.flags == kObjectCounterClockwise;
    std::vector<std::uint32_t> handlesA, handlesB;
    std::vector<Vec> outline, cut;
    std::uint32_t i = 0;
    for (std::uint32_t patch = firstPatch; patch != 0;) {
        ReportProgress(args, format, ++i, patchCount);
        PatchInfotag infoA{};
        if (!QueryPatch(args.objectA, patch, &infoA, &handlesA)) return 0;
        const Frame frame = PatchFrame(infoA.normal, counterClockwise);
        outline.clear();
        for (const std::uint32_t vertex : handlesA) {
            Vec position;
            if (!Position(args.objectA, vertex, &position)) return 0;
            outline.push_back(position * frame.forward);
        }
        clipper.Begin(outline, args.keepOutside);
        ObjectInfotag objectB{};
        if (QryObject(args.objectB, &objectB) != geometry::kOk) return 0;
        for (std::uint32_t q = objectB.firstPatch; q != 0;) {
            PatchInfotag infoB{};
            if (!QueryPatch(args.objectB, q, &infoB, &handlesB)) return 0;
            cut.clear();
            for (const std::uint32_t vertex : handlesB) {
                Vec position;
                if (!Position(args.objectB, vertex, &position)) return 0;
                cut.push_back(CutVertex(position, frame.forward));
            }
            const Vec normal = Vec(infoB.normal) * frame.forward;
            if (!clipper.CutPatch(cut, normal)) return 0;
            q = infoB.nextPatch;
        }
        const std::uint16_t flags = PieceFlags(args.patchFlags, infoA.patchFlags);
        if (!clipper.BuildPieces()) return 0;
        const std::uint32_t surfType = infoA.surfType;
        for (const Piece* piece : clipper.Pieces()) {
            if (!AddPiece(args, std::span<const Vec>(piece->vertices, piece->count), frame.inverse,
                          flags, surfType))
                return 0;
        }
        patch = infoA.nextPatch;
    }
    return 1;
}

}  // namespace boolean

namespace {

// Exceptions stop at the library edge and become a failure.
template <typename Body>
unsigned short Guarded(Body&& body) noexcept {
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
        struct Release {
            boolean::ToolContexts& contexts;
            const tool::Tool* tool;
            ~Release() { contexts.Release(tool); }
        } release{contexts, tool};
        const std::shared_ptr<boolean::BooleanContext> context = contexts.Acquire(tool);
        return boolean::BooleanFast(*context, args);
    });
}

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
