/*
 * Copies one engine object into flat arrays and pairs up the edges of its patches. LoadMesh
 * follows the engine's patch list and numbers the vertices from 0 in the order they are first met,
 * with VertexTable turning handles into those numbers. LinkNeighbours then works on the arrays
 * alone, so it must run after LoadMesh has filled vertexOf, offsets and vertexCount. LoadMesh
 * appends, so it expects a fresh Mesh whose offsets hold just the leading 0.
 */
#include "loaded_mesh.h"

#include <geometry/engine.h>

#include <algorithm>
#include <utility>

namespace boolean {

namespace {

// Vertex handle -> its number and position, open addressing: each vertex is
// queried from the engine once, however many patches share it.
class VertexTable {
   public:
    struct Slot {
        std::uint32_t handle = 0;  // 0: empty (the engine never issues 0)
        std::uint32_t index = 0;
        Vec position;
    };
    // Room for `expected` handles without growing.
    explicit VertexTable(std::size_t expected) {
        // The size stays a power of two, so that masking with size - 1 can stand in for a modulo.
        // For 1000 expected handles it goes from 1024 to 2048, since 2002 slots are wanted; the
        // extra 2 keeps the check in At from growing the table once all 1000 are in.
        std::size_t size = 1024;
        while (size < 2 * expected + 2 && size < (std::size_t{1} << 31)) size *= 2;
        slots_.assign(size, Slot{});
    }
    // The slot for the handle, empty when it is new.
    Slot& At(std::uint32_t handle) {
        // Growing comes before the search, so the reference returned stays good until the next
        // call of At. It also keeps at least half the slots empty, which is what ends the probe
        // loop for a new handle.
        if (2 * (used_ + 1) > slots_.size()) Grow();
        for (std::size_t i = Hash(handle) & (slots_.size() - 1);;
             i = (i + 1) & (slots_.size() - 1)) {
            // Handle 0 must not be looked up: it would match the first empty slot. LoadMesh keeps
            // it out.
            if (slots_[i].handle == handle || slots_[i].handle == 0) return slots_[i];
        }
    }
    // To be called once after a new slot is filled; At relies on this count to know when to grow.
    void Used() { ++used_; }

   private:
    // Handles of one group of 8 keep their order in adjacent slots, so the
    // corners of neighbouring patches mostly share cache lines; the groups
    // are spread over the table, so no long runs of full slots build up.
    static std::size_t Hash(std::uint32_t h) {
        const std::uint64_t group = std::uint64_t{h >> 3} * 0x9E3779B97F4A7C15ull;
        // The low three bits pick the place within a block of eight slots, the mixed group number
        // picks the block. Handles 8 to 15 are all group 1, so 13 lands in place 5 of the same
        // block as 8.
        return static_cast<std::size_t>(((group >> 32) << 3) | (h & 7u));
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        // A slot's place depends on the table size, so each entry is placed anew. Handles are
        // unique in the old table, so the first empty slot will do, and used_ does not change.
        for (const Slot& slot : old) {
            if (slot.handle == 0) continue;
            for (std::size_t i = Hash(slot.handle) & (slots_.size() - 1);;
                 i = (i + 1) & (slots_.size() - 1)) {
                if (slots_[i].handle == 0) {
                    slots_[i] = slot;
                    break;
                }
            }
        }
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace

// On false the mesh may be partly filled and is not to be used.
bool LoadMesh(std::uint32_t object, Mesh* mesh) {
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return false;
    mesh->flags = info.flags;
    // The count is only a size hint; the table grows if more handles turn up.
    VertexTable table(info.vertexCount);
    if (info.patchCount > 0) {
        mesh->normals.reserve(info.patchCount);
        mesh->patchFlags.reserve(info.patchCount);
        mesh->surfTypes.reserve(info.patchCount);
        mesh->offsets.reserve(std::size_t{info.patchCount} + 1);
        mesh->positions.reserve(std::size_t{info.patchCount} * 3);
        mesh->handles.reserve(std::size_t{info.patchCount} * 3);
        mesh->vertexOf.reserve(std::size_t{info.patchCount} * 3);
    }
    std::uint32_t small[20];
    std::vector<std::uint32_t> large;
    for (std::uint32_t patch = info.firstPatch; patch != 0;) {
        PatchInfotag record{};
        record.vertexCount = 20;
        record.vertices = small;
        const std::uint32_t* handles = small;
        geometry::Status status = QryPatch(object, patch, &record);
        // The first query offers room for 20 corners. For a patch of 24 it reports the table too
        // small, the count left in the record sizes the large buffer, and the second query fills
        // that; `handles` follows whichever buffer was used.
        if (status == geometry::kErrOutTableTooSmall) {
            large.assign(record.vertexCount, 0);
            record.vertices = large.data();
            handles = large.data();
            status = QryPatch(object, patch, &record);
        }
        if (status != geometry::kOk) return false;
        for (std::uint16_t k = 0; k < record.vertexCount; ++k) {
            // A corner with handle 0 has no slot, so it is queried each time and gets a vertex
            // number of its own.
            VertexTable::Slot* slot = handles[k] != 0 ? &table.At(handles[k]) : nullptr;
            if (slot == nullptr || slot->handle == 0) {
                VertInfotag vertex{};
                const geometry::Status got = QryVertex(object, handles[k], &vertex);
                if (got != geometry::kOk && got != geometry::kErrNotVisible) return false;
                // The slot takes the vertex number before the push below raises vertexCount, so
                // both record the same number.
                if (slot != nullptr) {
                    *slot = {handles[k], mesh->vertexCount, vertex.position};
                    table.Used();
                }
                mesh->vertexOf.push_back(mesh->vertexCount++);
                mesh->positions.push_back(vertex.position);
            } else {
                mesh->vertexOf.push_back(slot->index);
                mesh->positions.push_back(slot->position);
            }
            mesh->handles.push_back(handles[k]);
        }
        // The end of this patch is the start of the next: a triangle followed by a quad gives 0,
        // 3, 7.
        mesh->offsets.push_back(static_cast<std::uint32_t>(mesh->positions.size()));
        mesh->normals.push_back(record.normal);
        mesh->patchFlags.push_back(std::uint8_t{record.patchFlags});
        mesh->surfTypes.push_back(std::uint32_t{record.surfType});
        patch = record.nextPatch;
    }
    return true;
}

void LinkNeighbours(Mesh* mesh) {
    // Edges are bucketed by their lower vertex number (a counting sort, the
    // numbers being dense) and matched on the higher one within a bucket.
    const std::size_t corners = mesh->positions.size();
    const std::uint32_t vertices = mesh->vertexCount;
    std::vector<std::uint32_t> patchOf(corners), other(corners);
    std::vector<std::uint32_t> start(std::size_t{vertices} + 1, 0);
    for (std::size_t p = 0; p < mesh->PatchCount(); ++p) {
        const std::uint32_t first = mesh->offsets[p], end = mesh->offsets[p + 1];
        for (std::uint32_t k = first; k < end; ++k) {
            patchOf[k] = static_cast<std::uint32_t>(p);
            const std::uint32_t a = mesh->vertexOf[k];
            const std::uint32_t b = mesh->vertexOf[k + 1 < end ? k + 1 : first];
            other[k] = std::max(a, b);
            // Counts go one place up, so the running sum below turns them into bucket starts. With
            // 2, 0 and 3 edges for vertices 0 to 2, start becomes 0, 2, 2, 5, and bucket v is
            // [start[v], start[v + 1]).
            ++start[std::min(a, b) + 1];
        }
    }
    for (std::uint32_t v = 0; v < vertices; ++v) start[v + 1] += start[v];
    std::vector<std::uint32_t> bucketed(corners);
    {
        // A copy is advanced while filling, as start is still needed for the bucket bounds.
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t p = 0; p < mesh->PatchCount(); ++p) {
            const std::uint32_t first = mesh->offsets[p], end = mesh->offsets[p + 1];
            for (std::uint32_t k = first; k < end; ++k) {
                const std::uint32_t a = mesh->vertexOf[k];
                const std::uint32_t b = mesh->vertexOf[k + 1 < end ? k + 1 : first];
                bucketed[fill[std::min(a, b)]++] = k;
            }
        }
    }
    mesh->neighbours.assign(corners, kNoPatch);
    mesh->acrossCorner.assign(corners, kNoPatch);
    mesh->manifold = true;
    for (std::uint32_t v = 0; v < vertices; ++v) {
        const auto begin = bucketed.begin() + start[v], end = bucketed.begin() + start[v + 1];
        // Ties go by corner number, which makes the order, and so the result, the same on every
        // run.
        std::sort(begin, end, [&other](std::uint32_t x, std::uint32_t y) {
            return other[x] < other[y] || (other[x] == other[y] && x < y);
        });
        for (auto i = begin; i != end;) {
            auto j = i + 1;
            while (j != end && other[*j] == other[*i]) ++j;
            // Corners with the same lower and higher vertex lie on one edge, whichever way each
            // patch runs along it. An edge with one corner, or with three or more, keeps kNoPatch
            // and makes the mesh not manifold.
            if (j - i == 2) {
                mesh->neighbours[*i] = patchOf[*(i + 1)];
                mesh->neighbours[*(i + 1)] = patchOf[*i];
                mesh->acrossCorner[*i] = *(i + 1);
                mesh->acrossCorner[*(i + 1)] = *i;
            } else {
                mesh->manifold = false;
            }
            i = j;
        }
    }
}

}  // namespace boolean
