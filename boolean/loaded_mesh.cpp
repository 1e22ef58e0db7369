/*
 * Reads an engine object into flat arrays and finds the patch across each edge. LoadMesh follows
 * the engine's patch chain and appends corners patch by patch, with offsets marking where each
 * patch ends. LinkNeighbours then works on those arrays alone, so it must run after a successful
 * load. Corner k also stands for the edge from k to the next corner of its patch.
 */
#include "loaded_mesh.h"

#include <geometry/engine.h>

#include <algorithm>
#include <utility>

namespace boolean {

// Appends without clearing, so the mesh should come in empty; on failure it keeps the patches read
// so far.
bool LoadMesh(std::uint32_t object, Mesh* mesh) {
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return false;
    mesh->flags = info.flags;
    std::vector<std::uint32_t> handles;
    for (std::uint32_t patch = info.firstPatch; patch != 0;) {
        handles.assign(20, 0);
        PatchInfotag record{};
        record.vertexCount = 20;
        record.vertices = handles.data();
        geometry::Status status = QryPatch(object, patch, &record);
        // The failed query leaves the needed count in vertexCount: a 24-corner patch fails with
        // room for 20, then is read with 24.
        if (status == geometry::kErrOutTableTooSmall) {
            handles.assign(record.vertexCount, 0);
            record.vertices = handles.data();
            status = QryPatch(object, patch, &record);
        }
        if (status != geometry::kOk) return false;
        for (std::uint16_t k = 0; k < record.vertexCount; ++k) {
            VertInfotag vertex{};
            const geometry::Status got = QryVertex(object, handles[k], &vertex);
            if (got != geometry::kOk && got != geometry::kErrNotVisible) return false;
            mesh->positions.push_back(vertex.position);
            mesh->handles.push_back(handles[k]);
        }
        mesh->offsets.push_back(static_cast<std::uint32_t>(mesh->positions.size()));
        mesh->normals.push_back(record.normal);
        mesh->patchFlags.push_back(std::uint8_t{record.patchFlags});
        mesh->surfTypes.push_back(std::uint32_t{record.surfType});
        patch = record.nextPatch;
    }
    return true;
}

void LinkNeighbours(Mesh* mesh) {
    const std::size_t corners = mesh->positions.size();
    std::vector<std::pair<std::uint64_t, std::uint32_t>> edges;
    edges.reserve(corners);
    std::vector<std::uint32_t> patchOf(corners);
    for (std::size_t p = 0; p < mesh->PatchCount(); ++p) {
        const std::uint32_t first = mesh->offsets[p], end = mesh->offsets[p + 1];
        for (std::uint32_t k = first; k < end; ++k) {
            patchOf[k] = static_cast<std::uint32_t>(p);
            const std::uint32_t a = mesh->handles[k];
            const std::uint32_t b = mesh->handles[k + 1 < end ? k + 1 : first];
            // Smaller handle first, so 3 to 7 and 7 to 3 share one key.
            const std::uint64_t key = (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
            edges.emplace_back(key, k);
        }
    }
    std::sort(edges.begin(), edges.end());
    mesh->neighbours.assign(corners, kNoPatch);
    mesh->manifold = true;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j].first == edges[i].first) ++j;
        // Only an edge used exactly twice links its patches; one or three uses leave kNoPatch and
        // clear manifold, which stays true without edges.
        if (j - i == 2) {
            mesh->neighbours[edges[i].second] = patchOf[edges[i + 1].second];
            mesh->neighbours[edges[i + 1].second] = patchOf[edges[i].second];
        } else {
            mesh->manifold = false;
        }
        i = j;
    }
}

}  // namespace boolean
