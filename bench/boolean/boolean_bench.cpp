// Union and intersection of the pairs of solids the peers are timed on:
// unit boxes that cross, share planes, coincide or touch, and UV and
// geodesic spheres of radius 1 whose centres are 0.6 apart along the space
// diagonal, at about 1K, 5K, 20K and 80K faces each. Each runs with one
// thread and as the library runs by default (one per core, fewer for small
// objects: "threads=all"). Prints one line per case, operation and thread
// count:
//
//   ico_20k union threads=1 ms=<median> faces=<patches> closed=yes volume=<v> volume_err=<rel>
//
// volume_err is relative to the exact volume (absolute where that is 0).
// compare_peers.sh runs this beside the peers, case by case.
#include "bench_options.h"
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
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Times two solids being joined or intersected and compares the volume of what comes out with a
// known exact value. A table of cases supplies the mesh pairs; main turns a chosen pair into two
// engine objects and reuses them for every operation, variant and repeat of that case. One
// operation is two one-sided calls, A against B and then B against A, feeding a single result
// object, so the result is measured after both. Engine objects exist between Initialise and
// Terminate, and timings are gathered per variant before a line is printed.
const char kUsage[] =
    "usage: plexa-bench-boolean [--case NAME]... [--op union|intersection] [--meshes DIR]\n"
    "                           [--out DIR] [--repeat N] [--threads N] [--reference] [--phases]\n"
    "  --case     box_xyz box_xy box_x box_same box_touch, uv_1k ... uv_80k, ico_1k ...\n"
    "             ico_80k, or all (default: the ico spheres); repeatable\n"
    "  --size S   the same as --case ico_S\n"
    "  --op       only this operation (default both)\n"
    "  --meshes   read DIR/<case>_A.off and _B.off, faces counter-clockwise seen from\n"
    "             outside (default: make the same meshes bit for bit)\n"
    "  --out      write each result of the last repeat as DIR/plexa-<case>-<op>-t<threads>.off\n"
    "  --repeat   timed runs per line (default 7; the median is printed)\n"
    "  --threads  time the fast path with N threads only (for profiling)\n"
    "  --reference  also time the reference (every patch of A against every patch of B),\n"
    "             up to 5K faces\n"
    "  --phases   add the fast path's time per phase and how many patches of A took the\n"
    "             full passes\n";

// For any pair, the union and intersection volumes add up to the volume of A plus that of B, which
// is a quick check on a new row: box_xyz has 1.875 + 0.125 = 2, two unit boxes. Both volumes must
// belong to the faceted mesh that make returns, not to the ideal sphere, or volume_err would show
// the faceting instead of the engine's error.
struct Case {
    const char* name;
    std::function<boolean::Mesh3(bool b)> make;  // A, or B with b
    double unionVolume, intersectionVolume;      // exact, of these very meshes
};

// The offset moves both corners, so the side stays 1. With x = 1 the box spans 1 to 2 and meets
// the unmoved one in the plane x = 1 alone, which is the box_touch case.
boolean::Mesh3 MovedBox(float x, float y, float z) {
    return boolean::BoxMesh(Vec(x, y, z), Vec(1 + x, 1 + y, 1 + z));
}

// Moving B by s along each axis puts the centres sqrt(3 s^2) = 0.6 apart, with s about 0.3464. The
// makers are stored in the returned table and called after this function has ended, so the inner
// lambdas must capture by value; a reference to s or to a parameter would dangle.
std::vector<Case> Cases() {
    const double s = 0.6 / std::sqrt(3.0);
    const auto box = [](float x, float y, float z) {
        return [=](bool b) { return b ? MovedBox(x, y, z) : MovedBox(0, 0, 0); };
    };
    const auto uv = [s](int segments, int rings) {
        return [=](bool b) {
            return boolean::UvSphere(segments, rings, b ? s : 0, b ? s : 0, b ? s : 0);
        };
    };
    const auto ico = [s](int k) {
        return [=](bool b) { return boolean::GeodesicSphere(k, b ? s : 0, b ? s : 0, b ? s : 0); };
    };
    // The sphere volumes come from exact rational arithmetic on these meshes.
    return {
        {"box_xyz", box(0.5f, 0.5f, 0.5f), 1.875, 0.125},
        {"box_xy", box(0.5f, 0.5f, 0), 1.75, 0.25},
        {"box_x", box(0.5f, 0, 0), 1.5, 0.5},
        {"box_same", box(0, 0, 0), 1, 1},
        {"box_touch", box(1, 0, 0), 2, 0},
        {"uv_1k", uv(40, 25), 5.973451305379112, 2.3368260113951336},
        {"uv_5k", uv(100, 50), 6.0082445531697335, 2.3555646020895913},
        {"uv_20k", uv(200, 100), 6.0149582337456104, 2.3591776721321973},
        {"uv_80k", uv(400, 200), 6.016637333289826, 2.3600818595451916},
        {"ico_1k", ico(7), 5.956303534357709, 2.327139366228625},
        {"ico_5k", ico(16), 6.005466283981211, 2.3539766555126214},
        {"ico_20k", ico(32), 6.0142610878510965, 2.358779634321819},
        {"ico_80k", ico(63), 6.016439440915644, 2.359969381342748},
    };
}

// The defaults describe a run that could not start: ok stays false and the measurements stay zero.
struct Outcome {
    double ms = 0;
    std::uint32_t faces = 0;
    bool closed = false;
    double volume = 0;
    bool ok = false;
};

// One union or intersection into a new object, timed from the first call
// to the end of the second. With `keep`, the result stays and its handle
// goes there.
Outcome RunOnce(boolean::BooleanContext& context, std::uint32_t coorSys, std::uint32_t a,
                std::uint32_t b, bool keepOutside, bool reference, boolean::FastPhases* phases,
                std::uint32_t* keep) {
    // If no result object can be made, this returns before *keep is written, so the caller's
    // handle keeps its old value and no measurement is taken.
    Outcome outcome;
    geometry::Handle result = 0;
    if (AddObject(coorSys, 0.0f, &result) != geometry::kOk) return outcome;
    tool::Tool tool;
    tool.StartPrim(result, 0, 0, 0, 0, 0);
    boolean::BooleanArgs args;
    args.keepOutside = keepOutside;
    args.tool = &tool;
    args.percentTo = 50;
    // The two calls differ in the order of the objects and in their percent range; keepOutside and
    // the tool stay the same. For a union each solid gives its part outside the other, for an
    // intersection its part inside. The reference takes neither the context nor the phases.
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
    // The call stands before && on purpose: the second half runs even when the first has failed,
    // so the time still covers both halves, while ok needs both to answer 1.
    outcome.ok = call(b, a) == 1 && outcome.ok;
    const auto end = std::chrono::steady_clock::now();
    // The primitive is closed after the clock has stopped and before the result is measured, so
    // neither this nor the checks below count in ms.
    tool.EndPrim();
    outcome.ms = std::chrono::duration<double, std::milli>(end - start).count();
    outcome.faces = boolean::PatchCountOf(result);
    outcome.closed = FullyEnclosed(result) == 1;
    outcome.volume = boolean::SignedVolume(result);
    // The caller who passes keep takes over the result and has to delete it. Otherwise it goes
    // here, so that repeated runs do not pile up objects in the scene.
    if (keep != nullptr) {
        *keep = result;
    } else {
        DelObject(result);
    }
    return outcome;
}

// An empty optional means the reason has already been printed, so callers just stop.
std::optional<boolean::Mesh3> LoadOff(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be opened\n", path.c_str());
        return std::nullopt;
    }
    std::string error;
    std::optional<boolean::Mesh3> mesh = boolean::ReadOff(in, &error);
    if (!mesh) std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return mesh;
}

bool SaveOff(const std::string& path, const boolean::Mesh3& mesh) {
    std::ofstream out(path);
    boolean::WriteOff(out, mesh);
    // Closing first flushes the buffer, and a failed flush sets the stream's state. The one test
    // below therefore covers a path that would not open, a failed write and a full disk found at
    // the end.
    out.close();
    if (!out) std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string meshes, outDir, onlyOp;
    int repeat = 7;
    bool withReference = false;
    bool showPhases = false;
    std::vector<std::string> wanted;
    // Zero stands for "not given"; PositiveInt accepts nothing below 1, so an option value cannot
    // be mistaken for it.
    unsigned onlyThreads = 0;
    // Built before the options are read, because --case is checked against these names.
    const std::vector<Case> cases = Cases();
    bool skipped = false;
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--meshes")) {
            meshes = args.Value();
        } else if (args.Is("--out")) {
            outDir = args.Value();
        } else if (args.Is("--repeat")) {
            repeat = args.PositiveInt();
        } else if (args.Is("--case") || args.Is("--size")) {
            const std::string name = (args.Is("--size") ? "ico_" : "") + std::string(args.Value());
            const bool known =
                name == "all" || std::any_of(cases.begin(), cases.end(),
                                             [&](const Case& c) { return name == c.name; });
            if (!known) args.Fail("no case named '" + name + "'");
            wanted.push_back(name);
        } else if (args.Is("--op")) {
            onlyOp = args.Value();
            if (onlyOp != "union" && onlyOp != "intersection")
                args.Fail("--op takes union or intersection, not '" + onlyOp + "'");
        } else if (args.Is("--threads")) {
            onlyThreads = static_cast<unsigned>(args.PositiveInt());
        } else if (args.Is("--reference")) {
            withReference = true;
        } else if (args.Is("--phases")) {
            showPhases = true;
        } else {
            args.Unknown();
        }
    }
    // The main loop goes over the table and asks this for each row, so a case named twice runs
    // once and the output keeps the table's order, whatever the order of the options.
    const auto isWanted = [&](const Case& c) {
        if (wanted.empty()) return std::string(c.name).starts_with("ico_");
        return std::any_of(wanted.begin(), wanted.end(),
                           [&](const std::string& w) { return w == "all" || w == c.name; });
    };
    if (Initialise() != geometry::kOk) return 1;
    geometry::Handle coorSys = 0, surf = 0;
    SurfTypetag grey{};
    grey.red = grey.green = grey.blue = 128;
    if (AddCoorSys(0, Mat(), Mat(), 0, &coorSys) != geometry::kOk ||
        DefSurfType(&grey, 0, &surf) != geometry::kOk)
        return 1;
    for (const Case& c : cases) {
        if (!isWanted(c)) continue;
        std::optional<boolean::Mesh3> meshA, meshB;
        // The exact volumes in the table belong to the generated meshes, so volume_err has a
        // meaning for loaded files only when they hold those same meshes.
        if (!meshes.empty()) {
            meshA = LoadOff(meshes + "/" + c.name + "_A.off");
            meshB = LoadOff(meshes + "/" + c.name + "_B.off");
            if (!meshA || !meshB) return 1;
        } else {
            meshA = c.make(false);
            meshB = c.make(true);
        }
        // The pair is built once and serves as input to both operations and all variants of this
        // case; it is deleted after the last of them.
        const std::uint32_t a = boolean::AddMeshObject(coorSys, *meshA, surf);
        const std::uint32_t b = boolean::AddMeshObject(coorSys, *meshB, surf);
        if (a == 0 || b == 0) {
            // The other cases still run; the status tells of the gap.
            std::fprintf(stderr, "%s: the engine refused a face of the solids: case skipped\n",
                         c.name);
            skipped = true;
            continue;
        }
        struct Variant {
            bool reference;
            unsigned threads;
        };
        // A thread count of 0 leaves the choice to the library and is printed as "all". --threads
        // replaces both fast variants with one.
        std::vector<Variant> variants = {{false, 1}, {false, 0}};
        if (onlyThreads != 0) variants = {{false, onlyThreads}};
        // The reference compares every pair of patches, so its cost grows with the product of the
        // face counts: at 5200 faces each that is already about 27 million pairs. The limit looks
        // at A alone.
        if (withReference && meshA->faces.size() <= 5200) variants.push_back({true, 1});
        for (const bool keepOutside : {true, false}) {
            const char* const op = keepOutside ? "union" : "intersection";
            if (!onlyOp.empty() && onlyOp != op) continue;
            for (const Variant& v : variants) {
                std::vector<double> times;
                Outcome last;
                // Declared outside the repeat loop, so all runs of a variant share it; the totals
                // are divided by the number of runs when printed.
                boolean::FastPhases phases;
                // A new context for each variant keeps one thread count from profiting by what
                // another left behind. Within a variant it lives on across the repeats, and
                // RunOnce clears its meshes each time.
                boolean::BooleanContext context;
                context.SetThreadCount(v.threads);
                std::uint32_t result = 0;
                for (int r = 0; r < repeat; ++r) {
                    // With the default of 7 repeats this is true at r = 6, and only with --out. In
                    // all other runs result stays 0 and nothing is saved below.
                    const bool keep = r + 1 == repeat && !outDir.empty();
                    last = RunOnce(context, coorSys, a, b, keepOutside, v.reference,
                                   showPhases ? &phases : nullptr, keep ? &result : nullptr);
                    times.push_back(last.ms);
                }
                // After sorting, the element at size / 2 is the median: index 3, the fourth
                // smallest, for 7 runs, and the upper middle for an even number. At least one run
                // is certain, since --repeat takes no 0.
                std::sort(times.begin(), times.end());
                const std::string threadsText =
                    v.threads == 0 ? std::string("all") : std::to_string(v.threads);
                if (result != 0) {
                    // The reference also runs with one thread, so without its suffix it would
                    // overwrite the file of the fast variant with t1.
                    const std::string path = outDir + "/plexa-" + c.name + "-" + op + "-t" +
                                             threadsText + (v.reference ? "-reference" : "") +
                                             ".off";
                    if (!SaveOff(path, boolean::ObjectMesh(result))) return 1;
                    DelObject(result);
                }
                const double exact = keepOutside ? c.unionVolume : c.intersectionVolume;
                // A union of box_xyz measured as 1.876 gives 0.001 / 1.875, printed as 5.3e-04.
                // The intersection of box_touch is exactly 0, where dividing would give no number,
                // so the volume itself is the error.
                const double error =
                    exact == 0 ? std::fabs(last.volume) : std::fabs(last.volume - exact) / exact;
                std::printf(
                    "%s %s%s threads=%s ms=%.3f faces=%u closed=%s volume=%.12f "
                    "volume_err=%.1e%s\n",
                    c.name, op, v.reference ? " reference" : "", threadsText.c_str(),
                    times[times.size() / 2], last.faces, last.closed ? "yes" : "no", last.volume,
                    error, last.ok ? "" : " FAILED");
                if (showPhases && !v.reference) {
                    // The phase times are means over the runs while ms is a median, so the phases
                    // need not add up to it.
                    const double n = repeat;
                    std::printf(
                        "  phases ms: load=%.1f pieces=%.1f add=%.1f seam_patches=%.0f\n",
                        phases.load / n, phases.pieces / n, phases.add / n,
                        phases.seamPatches / n);
                }
                // Output to a pipe is held back in blocks; flushing lets a reader see each line as
                // soon as its variant is done.
                std::fflush(stdout);
            }
        }
        DelObject(a);
        DelObject(b);
    }
    Terminate();
    // A skipped case turns the status to 1 although the others have printed their lines, so a
    // script can tell an incomplete table from a full one.
    return skipped ? 1 : 0;
}
