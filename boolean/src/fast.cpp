// The fast Boolean: the objects read by the first call of a pair, and the
// result of both, wait in the caller's context for the second call; the
// triangle pairs come from a tree over B, tested on one thread per core for
// large objects.
#include "operation.h"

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

// The object's mesh from the cache when current, else read (and kept for
// the next call); null when it cannot be read.
std::shared_ptr<const Mesh> MeshOf(MeshCache& cache, std::uint32_t object) {
    std::shared_ptr<const Mesh> mesh = cache.Take(object);
    if (mesh) return mesh;
    std::uint64_t revision = 0;
    auto fresh = std::make_shared<Mesh>();
    if (QryObjectRevision(object, &revision) != geometry::kOk || !LoadMesh(object, fresh.get()))
        return nullptr;
    cache.Keep(object, revision, fresh);
    return fresh;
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
    const std::shared_ptr<const Mesh> meshB = MeshOf(cache, args.objectB);
    const std::shared_ptr<const Mesh> meshA = meshB ? MeshOf(cache, args.objectA) : nullptr;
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
        if (CombineBoth(args, *meshA, *meshB, true, ThreadsFor(context.ThreadCount(), patchCount),
                        made.get())) {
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
