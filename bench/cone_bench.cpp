// Smooth patches crowding one vertex: a cone of n triangles meeting at its
// apex, made with DefPatch as a LightWave import makes them (smooth by
// surface type and by an 89.5 degree angle), then read back through
// QryNormal, for n from 1K doubling to --max (default 64K). Prints one line
// per n: the time to define the patches, the time of the first normal read
// and the total per patch, which stays level when the cost grows linearly.
#include <geometry/engine.h>

#include "bench_options.h"
#include "bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: plexa-bench-cone [--max N]\n"
    "  --max N  the largest number of triangles at the apex (default 65536)\n";

using bench::Check;
using bench::Clock;
using bench::MillisecondsSince;

struct Times {
    double define = 0, read = 0;
};

Times Cone(int n) {
    const bench::GridScene scene = bench::MakeGridScene();
    // The rim grows with n, so that its corners stay well apart.
    const double radius = std::max(1.0, n / 512.0);
    geometry::Handle apex = 0;
    Check(AddVertex(scene.object, Vec(0, 0, static_cast<float>(radius)), &apex), "AddVertex");
    std::vector<geometry::Handle> rim(static_cast<std::size_t>(n));
    const double step = 2 * 3.14159265358979 / n;
    for (int i = 0; i < n; ++i)
        Check(AddVertex(scene.object,
                        Vec(static_cast<float>(radius * std::cos(i * step)),
                            static_cast<float>(radius * std::sin(i * step)), 0),
                        &rim[static_cast<std::size_t>(i)]),
              "AddVertex");
    const std::uint16_t flags = geometry::kDefSmooth | geometry::kDefSmoothBySurf |
                                geometry::kDefSmoothByAngle | geometry::kDefAsGiven;
    const float angle = 89.5f * 3.14159265f / 180;
    geometry::Handle last = 0;
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        // Clockwise seen from outside the cone.
        const geometry::Handle tri[3] = {apex, rim[static_cast<std::size_t>((i + 1) % n)],
                                         rim[static_cast<std::size_t>(i)]};
        std::uint16_t count = 1;
        Check(DefPatch(scene.object, 3, flags, angle, tri, nullptr, scene.surface, &count, &last),
              "DefPatch");
    }
    Times t;
    t.define = MillisecondsSince(start);
    start = Clock::now();
    geometry::Handle vertices[3] = {}, normals[3] = {};
    PatchInfotag patch{};
    patch.vertexCount = 3;
    patch.vertices = vertices;
    patch.normals = normals;
    Check(QryPatch(scene.object, last, &patch), "QryPatch");
    NormInfotag normal{};
    Check(QryNormal(scene.object, normals[0], &normal), "QryNormal");
    t.read = MillisecondsSince(start);
    Check(DelCoorSys(scene.root), "DelCoorSys");
    Check(DelSurfType(scene.surface), "DelSurfType");
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int max = 65536;
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--max"))
            max = args.PositiveInt();
        else
            args.Unknown();
    }
    Check(Initialise(), "Initialise");
    for (int n = 1024; n <= max; n *= 2) {
        const Times t = Cone(n);
        std::printf("cone %6d triangles: define %9.2f ms, first read %9.2f ms, %.3f us per patch\n",
                    n, t.define, t.read, (t.define + t.read) * 1000 / n);
        std::fflush(stdout);
    }
    Check(Terminate(), "Terminate");
    return 0;
}
