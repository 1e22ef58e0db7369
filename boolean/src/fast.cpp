// The fast Boolean: the objects read by the first call of a pair, and the
// result of both, wait in the caller's context for the second call; the
// triangle pairs come from a tree over the object with the larger handle,
// tested on one thread per core for large objects.
#include "operation.h"

#include "both_of.h"
#include "context.h"
#include "loaded_mesh.h"
#include "phase_clock.h"
#include "solid_boolean.h"

#include <geometry/engine.h>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>

namespace boolean {

namespace {

// One per core, as far as they pay for themselves (from a few thousand
// patches of A on).
unsigned ThreadsFor(unsigned asked, std::uint32_t patchCount) {
    if (asked != 0) return asked;
    return std::min(std::max(1u, std::thread::hardware_concurrency()), 1u + patchCount / 4096u);
}

// The object read afresh at its revision; no mesh when it cannot be read.
struct Read {
    std::uint64_t revision = 0;
    std::shared_ptr<const Mesh> mesh;
};

Read ReadMesh(std::uint32_t object) {
    Read read;
    auto fresh = std::make_shared<Mesh>();
    if (QryObjectRevision(object, &read.revision) == geometry::kOk &&
        LoadMesh(object, fresh.get()))
        read.mesh = std::move(fresh);
    return read;
}

// The object's mesh from the cache when current, else read (and kept for
// the next call); null when it cannot be read.
std::shared_ptr<const Mesh> MeshOf(MeshCache& cache, std::uint32_t object) {
    std::shared_ptr<const Mesh> mesh = cache.Take(object);
    if (mesh) return mesh;
    Read read = ReadMesh(object);
    if (read.mesh) cache.Keep(object, read.revision, read.mesh);
    return read.mesh;
}

// B's and A's meshes as MeshOf gives them, both null when either cannot be
// read. With `together`, two objects that both need reading are read side
// by side: the engine's queries only read.
std::array<std::shared_ptr<const Mesh>, 2> MeshesOf(MeshCache& cache, std::uint32_t objectB,
                                                    std::uint32_t objectA, bool together) {
    if (!together || objectA == objectB) {
        std::shared_ptr<const Mesh> meshB = MeshOf(cache, objectB);
        if (!meshB) return {};
        std::shared_ptr<const Mesh> meshA = MeshOf(cache, objectA);
        if (!meshA) return {};
        return {meshB, meshA};
    }
    const std::array<std::uint32_t, 2> objects = {objectB, objectA};
    std::array<std::shared_ptr<const Mesh>, 2> meshes = {cache.Take(objectB),
                                                         cache.Take(objectA)};
    std::array<Read, 2> reads;
    // What the side thread throws leaves A unread.
    const auto read = [&](int k) {
        if (!meshes[k]) reads[k] = ReadMesh(objects[k]);
        return true;
    };
    BothOf(!meshes[0] && !meshes[1], [&] { return read(0); }, [&] { return read(1); });
    for (int k = 0; k < 2; ++k) {
        if (meshes[k]) continue;
        if (!reads[k].mesh) return {};
        meshes[k] = reads[k].mesh;
        cache.Keep(objects[k], reads[k].revision, meshes[k]);
    }
    return meshes;
}

}  // namespace

std::uint16_t BooleanFast(BooleanContext& context, const BooleanArgs& args, FastPhases* phases) {
    FastPhases spent;
    PhaseClock clock;
    // The phases go to the caller on every way out.
    struct Report {
        FastPhases& spent;
        FastPhases* out;
        ~Report() {
            if (out != nullptr) *out += spent;
        }
    } report{spent, phases};
    ObjectInfotag objectA{};
    if (QryObject(args.objectA, &objectA) != geometry::kOk) return 0;
    if (objectA.firstPatch == 0) return 1;
    const std::uint32_t patchCount = objectA.patchCount;
    MeshCache& cache = context.Meshes();
    const unsigned threads = ThreadsFor(context.ThreadCount(), patchCount);
    const auto [meshB, meshA] = MeshesOf(cache, args.objectB, args.objectA, threads > 1);
    clock.Charge(&spent.load);
    if (!meshA || !meshB) {
        // An object that cannot be read fails the operation at A's first
        // patch, as in the reference.
        cache.Clear();
        ReportProgress(args, ProgressFormat(), 1, patchCount);
        return 0;
    }
    // The pair's objects in the order of the result, with their revisions.
    const bool aFirst = args.objectA < args.objectB;
    const std::array<std::uint32_t, 2> objects = {aFirst ? args.objectA : args.objectB,
                                                  aFirst ? args.objectB : args.objectA};
    std::array<std::uint64_t, 2> revisions{};
    const bool known = QryObjectRevision(objects[0], &revisions[0]) == geometry::kOk &&
                       QryObjectRevision(objects[1], &revisions[1]) == geometry::kOk;
    std::shared_ptr<const SolidResult> result =
        known ? context.TakeResult(objects, revisions, args.keepOutside) : nullptr;
    if (!result) {
        auto made = std::make_shared<SolidResult>();
        if (CombineBoth(args, *meshA, *meshB, true, threads, made.get())) {
            result = made;
            // Kept for the second call of the pair while it waits for the
            // objects too.
            if (known && cache.Holding())
                context.KeepResult(objects, revisions, args.keepOutside, made);
        }
    }
    clock.Charge(&spent.pieces);
    return AddPart(args, *meshA, result.get(), &spent);
}

}  // namespace boolean
