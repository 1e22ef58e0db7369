// Primitive construction: batches of engine items with tables of what was
// made, so that a failed batch can be taken out of the scene again.
#include <tool/tool.h>

#include <geometry/engine.h>
#include <support/mem_alloc.h>

#include <cstdint>
#include <limits>

namespace tool {

namespace {

// Room for the patches of one DefPatch call made beyond the patch table.
constexpr std::uint16_t kScratchPatches = 500;

// A table of `capacity` handles from this library's allocator; null for a
// capacity of 0, when the bytes do not fit 32 bits, or out of memory.
std::uint32_t* NewTable(std::uint32_t capacity) {
    if (capacity == 0 || capacity > std::numeric_limits<std::uint32_t>::max() / 4) return nullptr;
    return static_cast<std::uint32_t*>(MemAlloc(capacity * 4, MemGetChunk));
}

void FreeTable(std::uint32_t*& table) {
    MemFree(table, MemFreeChunk);
    table = nullptr;
}

}  // namespace

std::uint16_t Tool::StartPrim(std::uint32_t object, std::uint32_t vertexCapacity,
                              std::uint32_t normalCapacity, std::uint32_t patchCapacity,
                              std::uint16_t showErrors, std::uint16_t removeOnError) noexcept {
    primObject = object;
    maxVertices = vertexCapacity;
    maxNormals = normalCapacity;
    maxPatches = patchCapacity;
    primShowErrors = showErrors;
    primRemoveOnError = removeOnError;
    vertexTable = normalTable = patchTable = nullptr;
    vertexCount = normalCount = patchCount = 0;
    std::uint32_t** const tables[] = {&vertexTable, &normalTable, &patchTable};
    const std::uint32_t capacities[] = {vertexCapacity, normalCapacity, patchCapacity};
    for (int i = 0; i < 3; ++i) {
        if (capacities[i] == 0) continue;
        *tables[i] = NewTable(capacities[i]);
        if (*tables[i] == nullptr) {
            for (std::uint32_t** table : tables) FreeTable(*table);
            return 0;
        }
    }
    return 1;
}

geometry::Status Tool::PrimFailed(geometry::Status code) noexcept {
    if (primShowErrors != 0) ToolMessageBox(code);
    if (primRemoveOnError != 0) RemovePrim();
    return code;
}

geometry::Status Tool::AddVertex(const Vec& position) noexcept {
    const geometry::Status status = ::AddVertex(primObject, position, &lastVertex);
    if (status != geometry::kOk) return PrimFailed(status);
    // A vertex beyond the capacity is made but not recorded.
    if (vertexTable != nullptr && vertexCount < maxVertices)
        vertexTable[vertexCount++] = lastVertex;
    return geometry::kOk;
}

geometry::Status Tool::AddNormal(const Vec& direction) noexcept {
    const geometry::Status status = ::AddNormal(primObject, direction, &lastNormal);
    if (status != geometry::kOk) return PrimFailed(status);
    if (normalTable != nullptr && normalCount < maxNormals) normalTable[normalCount++] = lastNormal;
    return geometry::kOk;
}

geometry::Status Tool::DefPatch(std::uint16_t count, std::uint16_t patchFlags, float angle,
                                const std::uint32_t* vertices, const std::uint32_t* normals,
                                std::uint32_t surfType) noexcept {
    std::uint32_t surface = surfType != 0 ? surfType : surfaceType;
    if (surface == 0 && GetFirstSurfType(&surface) != geometry::kOk) surface = 0;
    if (surface == 0) {
        // A scene without surface types gets a plain white one, which later
        // patches then find as the first.
        SurfTypetag white{};
        white.red = white.green = white.blue = 255;
        white.shine = 1.0f;
        const geometry::Status status = DefSurfType(&white, 0, &surface);
        if (status != geometry::kOk) return PrimFailed(status);
    }

    std::uint16_t room = static_cast<std::uint16_t>(maxPatches - patchCount);
    if (patchTable != nullptr && room != 0) {
        const geometry::Status status =
            ::DefPatch(primObject, count, patchFlags, angle, vertices, normals, surface, &room,
                       patchTable + patchCount);
        if (status == geometry::kOk) {
            patchCount += room;
            return geometry::kOk;
        }
        if (status != geometry::kErrOutTableTooSmall) return PrimFailed(status);
    }
    // No room left in the table: the patches are made but not recorded.
    geometry::Handle scratch[kScratchPatches];
    room = kScratchPatches;
    const geometry::Status status = ::DefPatch(primObject, count, patchFlags, angle, vertices,
                                               normals, surface, &room, scratch);
    return status == geometry::kOk ? geometry::kOk : PrimFailed(status);
}

void Tool::EndPrim() noexcept {
    FreeTable(vertexTable);
    FreeTable(normalTable);
    FreeTable(patchTable);
    vertexCount = normalCount = patchCount = 0;
}

void Tool::RemovePrim() noexcept {
    if (patchTable != nullptr) {
        for (std::uint32_t i = patchCount; i-- > 0;) DelPatch(primObject, patchTable[i]);
    }
    // A table may hold a handle twice (a welded vertex, or the tool's own
    // bookkeeping); each item is deleted once, at its last entry.
    const auto removeEach = [&](std::uint32_t* table, std::uint32_t used, auto deleteItem) {
        if (table == nullptr) return;
        for (std::uint32_t i = used; i-- > 0;) {
            const std::uint32_t item = table[i];
            if (item == 0) continue;
            deleteItem(primObject, item);
            for (std::uint32_t j = 0; j < i; ++j) {
                if (table[j] == item) table[j] = 0;
            }
        }
    };
    removeEach(vertexTable, vertexCount, DelVertex);
    removeEach(normalTable, normalCount, DelNormal);
    EndPrim();
}

}  // namespace tool
