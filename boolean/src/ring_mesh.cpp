/*
 * Lays a triangle mesh out as linked records, one per slot of the given order, and leaves the
 * result empty when the mesh does not fit. All slots are numbered before any record is filled,
 * because a link needs the slot of a neighbour that may come later in the order.
 */
#include "ring_mesh.h"

namespace boolean {

void MakeRingMesh(const Mesh& mesh, std::span<const std::uint32_t> order, RingMesh* out) {
    RingMesh& ring = *out;
    ring.triangles.clear();
    ring.slotOf.clear();
    // Not usable: empty, the storage kept.
    const auto unusable = [&ring] {
        ring.triangles.clear();
        ring.slotOf.clear();
    };
    const std::size_t n = mesh.PatchCount();
    // A slot is stored shifted up by two bits, so it must fit in 30.
    if (n == 0 || n >= (std::size_t{1} << 30) || !mesh.manifold || order.size() != n) return;
    for (std::size_t p = 0; p < n; ++p) {
        if (mesh.offsets[p + 1] - mesh.offsets[p] != 3) return;
    }
    ring.slotOf.assign(n, kNoPatch);
    for (std::size_t s = 0; s < n; ++s) {
        if (order[s] >= n || ring.slotOf[order[s]] != kNoPatch) return unusable();
        ring.slotOf[order[s]] = static_cast<std::uint32_t>(s);
    }
    ring.triangles.resize(n);
    for (std::size_t s = 0; s < n; ++s) {
        const std::uint32_t p = order[s];
        RingMesh::Triangle& t = ring.triangles[s];
        t.patch = p;
        t.normal = mesh.normals[p];
        const std::uint32_t first = mesh.offsets[p];
        for (std::uint32_t c = 0; c < 3; ++c) {
            t.position[c] = mesh.positions[first + c];
            const std::uint32_t q = mesh.neighbours[first + c];
            if (q == kNoPatch) return unusable();
            // The same edge's number in the patch across.
            const std::uint32_t there = mesh.acrossCorner[first + c] - mesh.offsets[q];
            // The subtraction is unsigned: a corner before the patch's first wraps to a large
            // number and is refused here too.
            if (there > 2) return unusable();
            t.across[c] = ring.slotOf[q] << 2 | there;
        }
    }
}

}  // namespace boolean
