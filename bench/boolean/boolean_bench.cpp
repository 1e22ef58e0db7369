// Union and intersection of two spheres of radius 1 whose centres are 0.6
// apart, at about 1K, 5K, 20K and 80K triangles each, with one thread and
// as the library runs by default (one per core, fewer for small objects:
// "threads=all"). Prints one line per case:
//
//   ico20k union threads=1 ms=<median> faces=<patches> closed=yes volume=<v> volume_err=<rel>
//
// Usage: plexa-bench-boolean [--meshes DIR] [--repeat N] [--size 1k|5k|20k|80k] [--threads N]
//                            [--reference] [--phases]
// With --meshes, reads DIR/ico_<size>_A.obj and _B.obj (counter-clockwise
// seen from outside; reversed on loading), otherwise makes the same spheres.
// --reference also times the reference implementation (slow: every patch of
// A against every patch of B), at the sizes up to 5K. --threads N times the
// fast path with N threads only (for profiling). --phases adds, per case,
// the fast path's time per phase (averaged over the repeats) and how many
// patches of A needed the full passes.
#include "context.h"
#include "operation.h"
#include "test_meshes.h"

#include <boolean/boolean.h>
#include <geometry/engine.h>
#include <tool/tool.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Size {
    const char* name;
    int k;                                   // geodesic frequency
    double unionVolume, intersectionVolume;  // exact volumes of the inscribed meshes
};

const Size kSizes[] = {
    {"1k", 7, 5.956303534358, 2.327139366229},
    {"5k", 16, 6.005466283981, 2.353976655513},
    {"20k", 32, 6.014261087851, 2.358779634322},
    {"80k", 63, 6.016439440916, 2.359969381343},
};

struct Outcome {
    double ms = 0;
    std::uint32_t faces = 0;
    bool closed = false;
    double volume = 0;
    bool ok = false;
};

Outcome RunOnce(boolean::BooleanContext& context, std::uint32_t coorSys, std::uint32_t a,
                std::uint32_t b, bool keepOutside, bool reference, boolean::FastPhases* phases) {
    Outcome outcome;
    geometry::Handle result = 0;
    if (AddObject(coorSys, 0.0f, &result) != geometry::kOk) return outcome;
    tool::Tool tool;
    tool.StartPrim(result, 0, 0, 0, 0, 0);
    boolean::BooleanArgs args;
    args.keepOutside = keepOutside;
    args.tool = &tool;
    args.percentTo = 50;
    const auto call = [&](std::uint32_t from, std::uint32_t by) {
        args.objectA = from;
        args.objectB = by;
        return reference ? boolean::BooleanReference(args)
                         : boolean::BooleanFast(context, args, phases);
    };
    // Each operation reads both objects afresh: the second call of the
    // pair finds them read by the first.
    context.Meshes().Clear();
    const auto start = std::chrono::steady_clock::now();
    outcome.ok = call(a, b) == 1;
    args.percentFrom = 50;
    args.percentTo = 100;
    outcome.ok = call(b, a) == 1 && outcome.ok;
    const auto end = std::chrono::steady_clock::now();
    tool.EndPrim();
    outcome.ms = std::chrono::duration<double, std::milli>(end - start).count();
    outcome.faces = boolean::PatchCountOf(result);
    outcome.closed = FullyEnclosed(result) == 1;
    outcome.volume = boolean::SignedVolume(result);
    DelObject(result);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    std::string meshes;
    int repeat = 7;
    bool withReference = false;
    bool showPhases = false;
    std::string only;
    unsigned onlyThreads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--meshes" && i + 1 < argc) {
            meshes = argv[++i];
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--size" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--threads" && i + 1 < argc) {
            onlyThreads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (arg == "--reference") {
            withReference = true;
        } else if (arg == "--phases") {
            showPhases = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--meshes DIR] [--repeat N] [--size S] [--threads N] "
                         "[--reference] [--phases]\n",
                         argv[0]);
            return 2;
        }
    }
    if (Initialise() != geometry::kOk) return 1;
    geometry::Handle coorSys = 0, surf = 0;
    SurfTypetag grey{};
    grey.red = grey.green = grey.blue = 128;
    if (AddCoorSys(0, Mat(), Mat(), 0, &coorSys) != geometry::kOk ||
        DefSurfType(&grey, 0, &surf) != geometry::kOk)
        return 1;
    const float c = 0.6f / std::sqrt(3.0f);
    for (const Size& size : kSizes) {
        if (!only.empty() && only != size.name) continue;
        boolean::Mesh3 meshA, meshB;
        if (!meshes.empty()) {
            meshA = boolean::ReadObj(meshes + "/ico_" + size.name + "_A.obj");
            meshB = boolean::ReadObj(meshes + "/ico_" + size.name + "_B.obj");
        } else {
            meshA = boolean::GeodesicSphere(size.k, Vec(0, 0, 0));
            meshB = boolean::GeodesicSphere(size.k, Vec(c, c, c));
        }
        const std::uint32_t a = boolean::AddMeshObject(coorSys, meshA, surf);
        const std::uint32_t b = boolean::AddMeshObject(coorSys, meshB, surf);
        if (a == 0 || b == 0) {
            std::fprintf(stderr, "ico%s: the spheres could not be made\n", size.name);
            return 1;
        }
        struct Variant {
            bool reference;
            unsigned threads;
        };
        std::vector<Variant> variants = {{false, 1}, {false, 0}};
        if (onlyThreads != 0) variants = {{false, onlyThreads}};
        if (withReference && size.k <= 16) variants.push_back({true, 1});
        for (const bool keepOutside : {true, false}) {
            for (const Variant& v : variants) {
                std::vector<double> times;
                Outcome last;
                boolean::FastPhases phases;
                boolean::BooleanContext context;
                context.SetThreadCount(v.threads);
                for (int r = 0; r < repeat; ++r) {
                    last = RunOnce(context, coorSys, a, b, keepOutside, v.reference,
                                   showPhases ? &phases : nullptr);
                    times.push_back(last.ms);
                }
                std::sort(times.begin(), times.end());
                const double exact = keepOutside ? size.unionVolume : size.intersectionVolume;
                const std::string threadsText =
                    v.threads == 0 ? std::string("all") : std::to_string(v.threads);
                std::printf(
                    "ico%s %s%s threads=%s ms=%.2f faces=%u closed=%s volume=%.9f "
                    "volume_err=%.1e%s\n",
                    size.name, keepOutside ? "union" : "intersection",
                    v.reference ? " reference" : "", threadsText.c_str(), times[times.size() / 2],
                    last.faces, last.closed ? "yes" : "no", last.volume,
                    std::fabs(last.volume - exact) / exact, last.ok ? "" : " FAILED");
                if (showPhases && !v.reference) {
                    const double n = repeat;
                    std::printf(
                        "  phases ms: load=%.1f pieces=%.1f add=%.1f seam_patches=%.0f\n",
                        phases.load / n, phases.pieces / n, phases.add / n,
                        phases.seamPatches / n);
                }
                std::fflush(stdout);
            }
        }
        DelObject(a);
        DelObject(b);
    }
    Terminate();
    return 0;
}
