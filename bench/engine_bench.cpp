// The scene database on a large object: a grid of vertices split into
// triangle patches, built, walked through the Qry calls and deleted on one
// thread. The default grid is 1000 x 1000 vertices (1M), 1,996,002 patches.
// Prints one line per phase and the peak memory of the process.
#include <geometry/engine.h>

#include "bench_options.h"
#include "bench_support.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Times the life of one big grid object phase by phase: vertices, patches, a walk over patches, a
// walk over edges, deletion. The phases depend on their order, since each uses what the one before
// left in the scene, and the figures are printed together at the end.
constexpr int kDefaultSide = 1000;

constexpr const char* kUsage =
    "usage: plexa-bench-engine [--size 250K|1M|4M]\n"
    "  --size SIZE  patches in the grid object (default 1,996,002: 1000 x 1000 vertices)\n";

using bench::Check;
using bench::Clock;
using bench::MillisecondsSince;

}  // namespace

int main(int argc, char** argv) {
    int side = kDefaultSide;
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--size"))
            side = bench::GridSide(args.Size());
        else
            args.Unknown();
    }
    Check(Initialise(), "Initialise");
    const bench::GridScene scene = bench::MakeGridScene();
    const geometry::Handle object = scene.object;

    auto start = Clock::now();
    const std::vector<geometry::Handle> grid = bench::AddGridVertices(object, side);
    const double addVertices = MillisecondsSince(start);

    start = Clock::now();
    const std::size_t patches = bench::DefineGridPatches(scene, grid, side);
    const double definePatches = MillisecondsSince(start);

    start = Clock::now();
    std::size_t walked = 0;
    // Within a cell at column x the six triangle corners add 6x + 3, so a full walk over corners
    // still where they were placed sums to 3 (side - 1)^3, or 2,991,008,997 for side 1000. Another
    // checksum points to a wrong walk.
    const double sum = bench::ReadObjectPatches(object, &walked);
    ObjectInfotag info{};
    Check(QryObject(object, &info), "QryObject");
    const double walkPatches = MillisecondsSince(start);

    start = Clock::now();
    std::size_t edges = 0;
    // The edges form a list ended by handle 0; each query supplies the next handle, so the walk
    // must finish before the object is deleted.
    for (geometry::Handle e = info.firstEdge; e != 0; ++edges) {
        EdgeInfotag edge{};
        Check(QryEdge(object, e, &edge), "QryEdge");
        e = edge.nextEdge;
    }
    const double walkEdges = MillisecondsSince(start);

    start = Clock::now();
    Check(DelObject(object), "DelObject");
    const double deleteObject = MillisecondsSince(start);

    rusage usage{};
    // The figure is the peak since the process began, so reading it after the deletion still shows
    // the full object. Linux reports it in kilobytes, hence the division by 1024.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("vertices=%zu patches=%zu edges=%zu checksum=%.0f\n", grid.size(), patches, edges,
                sum);
    // Scaling to a million patches makes sizes comparable: 400 ms for 1,996,002 patches prints as
    // 200 per 1M.
    std::printf("add_vertices_ms=%.0f define_patches_ms=%.0f (%.0f per 1M)\n", addVertices,
                definePatches, definePatches * 1e6 / static_cast<double>(patches));
    std::printf("walk_patches_ms=%.0f (%zu patches with their vertices) walk_edges_ms=%.0f\n",
                walkPatches, walked, walkEdges);
    std::printf("delete_object_ms=%.0f peak_rss_mb=%.0f\n", deleteObject,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    Check(Terminate(), "Terminate");
    return 0;
}
