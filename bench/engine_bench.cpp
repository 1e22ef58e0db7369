// The scene database on a large object: a 1000 x 1000 grid of vertices
// (1M) split into 1,996,002 triangle patches, built, walked through the Qry
// calls and deleted on one thread. Prints one line per phase and the peak
// memory of the process.
#include <geometry/engine.h>

#include "bench_support.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 1000;

using bench::Check;
using bench::Clock;
using bench::MillisecondsSince;

}  // namespace

int main() {
    Check(Initialise(), "Initialise");
    geometry::Handle root = 0, object = 0, surface = 0;
    Check(AddCoorSys(0, Mat(), Mat(), 0x8000, &root), "AddCoorSys");
    Check(AddObject(root, 0.01f, &object), "AddObject");
    SurfTypetag white{};
    white.red = white.green = white.blue = 255;
    white.shine = 1;
    Check(DefSurfType(&white, 0, &surface), "DefSurfType");

    auto start = Clock::now();
    std::vector<geometry::Handle> grid(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            Check(AddVertex(object, Vec(static_cast<float>(x), static_cast<float>(y), 0),
                            &grid[y * kSide + x]),
                  "AddVertex");
        }
    }
    const double addVertices = MillisecondsSince(start);

    start = Clock::now();
    std::size_t patches = 0;
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            const geometry::Handle a = grid[y * kSide + x], b = grid[y * kSide + x + 1],
                                   c = grid[(y + 1) * kSide + x + 1], d = grid[(y + 1) * kSide + x];
            const geometry::Handle triangles[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& t : triangles) {
                std::uint16_t count = 1;
                geometry::Handle made = 0;
                Check(DefPatch(object, 3, geometry::kDefAsGiven, 0, t, nullptr, surface, &count,
                               &made),
                      "DefPatch");
                patches += count;
            }
        }
    }
    const double definePatches = MillisecondsSince(start);

    start = Clock::now();
    ObjectInfotag info{};
    Check(QryObject(object, &info), "QryObject");
    std::uint32_t vertices[20];
    double sum = 0;
    std::size_t walked = 0;
    for (geometry::Handle p = info.firstPatch; p != 0;) {
        PatchInfotag patch{};
        patch.vertexCount = 20;
        patch.vertices = vertices;
        Check(QryPatch(object, p, &patch), "QryPatch");
        for (int i = 0; i < patch.vertexCount; ++i) {
            VertInfotag vertex{};
            const geometry::Status s = QryVertex(object, vertices[i], &vertex);
            if (s != geometry::kOk && s != geometry::kErrNotVisible) Check(s, "QryVertex");
            sum += static_cast<Vec>(vertex.position).X();
        }
        ++walked;
        p = patch.nextPatch;
    }
    const double walkPatches = MillisecondsSince(start);

    start = Clock::now();
    std::size_t edges = 0;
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
    getrusage(RUSAGE_SELF, &usage);
    std::printf("vertices=%zu patches=%zu edges=%zu checksum=%.0f\n", grid.size(), patches, edges,
                sum);
    std::printf("add_vertices_ms=%.0f define_patches_ms=%.0f (%.0f per 1M)\n", addVertices,
                definePatches, definePatches * 1e6 / static_cast<double>(patches));
    std::printf("walk_patches_ms=%.0f (%zu patches with their vertices) walk_edges_ms=%.0f\n",
                walkPatches, walked, walkEdges);
    std::printf("delete_object_ms=%.0f peak_rss_mb=%.0f\n", deleteObject,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    Check(Terminate(), "Terminate");
    return 0;
}
