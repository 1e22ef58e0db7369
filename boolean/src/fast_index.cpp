#include "fast_index.h"

#include <geometry/engine.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace boolean {

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A step of the set-up that may run on another thread: what it throws (no
// memory) is noted, never let out.
template <typename Body>
auto Guarded(std::atomic<bool>& failed, Body body) {
    return [&failed, body] {
        try {
            body();
        } catch (...) {
            failed = true;
        }
    };
}

}  // namespace

PhaseClock::PhaseClock() : mark_(NowMs()) {}

void PhaseClock::Charge(double* phase) {
    const double now = NowMs();
    *phase += now - mark_;
    mark_ = now;
}

FastIndex::FastIndex(BooleanContext& context) : context_(context) {}

FastIndex::~FastIndex() {
    if (workspace_) context_.ReturnWorkspace(std::move(workspace_));
}

// Both objects come from the cache when it has them current; otherwise they
// are read, with the revision they were read at, and kept once linked. B's
// links and tree are made on two threads while A is read, then A's far
// regions and B's ring mesh, likewise side by side.
bool FastIndex::Build(const BooleanArgs& args, unsigned threads, PhaseClock& clock,
                      FastPhases& spent) {
    MeshCache& cache = context_.Meshes();
    std::shared_ptr<Mesh> freshA, freshB;
    std::uint64_t revisionA = 0, revisionB = 0;
    meshB_ = cache.Take(args.objectB);
    if (!meshB_) {
        freshB = std::make_shared<Mesh>();
        if (QryObjectRevision(args.objectB, &revisionB) != geometry::kOk ||
            !LoadMesh(args.objectB, freshB.get()))
            return false;
        meshB_ = freshB;
    }
    meshA_ = cache.Take(args.objectA);
    workspace_ = context_.TakeWorkspace();
    Workspace& workspace = *workspace_;
    std::atomic<bool> failed{false};
    bool treeBuilt = false, regionsBuilt = false;
    const auto link = Guarded(failed, [&] {
        if (freshB) LinkNeighbours(freshB.get());
    });
    const auto build = Guarded(failed, [&] {
        workspace.tree.Rebuild(*meshB_);
        treeBuilt = true;
    });
    const auto ring =
        Guarded(failed, [&] { MakeRingMesh(*meshB_, workspace.tree.Order(), &workspace.ring); });
    const auto regions = Guarded(failed, [&] {
        workspace.far.Rebuild(*meshA_, *meshB_, workspace.tree);
        regionsBuilt = true;
    });
    bool loaded = meshA_ != nullptr;
    {
        std::jthread linker, builder;
        if (threads > 1) {
            linker = std::jthread(link);
            builder = std::jthread(build);
        }
        if (!meshA_) {
            freshA = std::make_shared<Mesh>();
            loaded = QryObjectRevision(args.objectA, &revisionA) == geometry::kOk &&
                     LoadMesh(args.objectA, freshA.get());
            if (loaded) Guarded(failed, [&] { LinkNeighbours(freshA.get()); })();
            meshA_ = freshA;
        }
        clock.Charge(&spent.load);
        if (!linker.joinable() && loaded) {
            link();
            build();
        }
    }
    if (loaded && !failed && treeBuilt) {
        std::jthread ringer;
        if (threads > 1) ringer = std::jthread(ring);
        regions();
        if (!ringer.joinable()) ring();
    }
    if (!loaded || failed || !treeBuilt || !regionsBuilt) return false;
    if (freshB) cache.Keep(args.objectB, revisionB, freshB);
    if (freshA) cache.Keep(args.objectA, revisionA, freshA);
    return true;
}

}  // namespace boolean
