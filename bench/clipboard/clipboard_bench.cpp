// Edit Copy then Paste of one object of about 100K triangle patches (a
// grid; --size for others) from one scene into another, through the
// documents' tool hosts as the Edit commands run them. Beside it, in the
// same run, the peer: the same grid built straight through the engine, the
// work a Paste cannot avoid. One line per run, then the medians:
//   run=1 patches=100352 copy_ms=... paste_ms=... total_ms=... peer_build_ms=...
#include "bench_options.h"
#include "bench_support.h"
#include "document/clipboard_holder.h"
#include "document/editor_parameters.h"
#include "document/engine_callbacks.h"
#include "document/plexa_doc.h"
#include "document/scene_lists.h"
#include "document/tool_host.h"
#include "document/user_data.h"

#include <geometry/engine.h>

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Measures how long an object takes to travel from one document to another by Copy and Paste, next
// to building the same grid directly. Both documents are given the same services, and the shared
// clipboard in them is what carries the object across. Each run copies, pastes, checks and undoes
// the paste, then builds and deletes the peer in the same target scene. The documents live in an
// inner block, so they are gone before the engine is terminated.
constexpr std::size_t kDefaultPatches = 100'000;

constexpr const char* kUsage =
    "usage: plexa-bench-clipboard [--size 250K|1M|4M] [--runs N]\n"
    "  --size SIZE  patches of the copied object (default 100K)\n"
    "  --runs N     timed Copy and Paste pairs (default 5)\n";

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. The offscreen plugin needs no display; a value already in the environment
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::size_t patches = kDefaultPatches;
    int runs = 5;
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--size")) {
            patches = args.Size();
        } else if (args.Is("--runs")) {
            runs = args.PositiveInt();
        } else {
            args.Unknown();
        }
    }
    // For the default 100,000 patches, sqrt(50,000) is about 223.6 and rounds to 224 cells a side,
    // so the side is 225 vertices and the grid has 2 x 224^2 = 100,352 patches.
    const int side = bench::GridSide(patches);
    bench::Check(Initialise(), "Initialise");
    editor::UserDataChains chains;
    editor::RouteDeletionsTo(&chains);
    SetDelCallback(&editor::OnHandleDeleted);
    editor::EditorParameters parameters;
    editor::MemorySceneLists lists;
    editor::ClipboardContents clipboard;
    editor::DocumentServices services;
    // The services hold plain pointers to the locals above, which must therefore outlive both
    // documents.
    services.chains = &chains;
    services.parameters = &parameters;
    services.lists = &lists;
    services.clipboard = &clipboard;
    std::vector<double> copies, pastes, totals, peers;
    {
        editor::CPlexaDoc from(QStringLiteral("From"), services);
        editor::CPlexaDoc into(QStringLiteral("Into"), services);
        if (!from.OnNewDocument() || !into.OnNewDocument()) return 1;
        const geometry::Handle object = from.ObjectHandle("start");
        // Filled by hand from the open document instead of by MakeGridScene, so that the grid
        // lands in the document's own object and can be selected and copied there.
        bench::GridScene scene;
        scene.root = from.Root();
        scene.object = object;
        SurfTypetag white{};
        white.red = white.green = white.blue = 255;
        bench::Check(DefSurfType(&white, 0, &scene.surface), "DefSurfType");
        const std::size_t made =
            bench::DefineGridPatches(scene, bench::AddGridVertices(object, side), side);
        from.SelectItems(QRect(), object, false);
        for (int run = 1; run <= runs; ++run) {
            auto start = bench::Clock::now();
            from.Tools().Copy();
            const double copyMs = bench::MillisecondsSince(start);
            start = bench::Clock::now();
            into.Tools().Paste();
            const double pasteMs = bench::MillisecondsSince(start);
            // Anything but one pasted object means the times belong to some other work than the
            // one asked for, so the program stops without medians.
            if (into.Tools().PastedObjects().size() != 1) {
                std::fprintf(stderr, "Paste made %zu objects\n",
                             into.Tools().PastedObjects().size());
                return 1;
            }
            into.Tools().Undo();

            // The peer goes under the same root and uses the same surface as the paste. Its empty
            // object is made before the clock starts and deleted after it stops, leaving the
            // vertices and patches in the time.
            bench::GridScene peer;
            peer.root = into.Root();
            peer.surface = scene.surface;
            bench::Check(AddObject(peer.root, 0.01f, &peer.object), "AddObject");
            start = bench::Clock::now();
            bench::DefineGridPatches(peer, bench::AddGridVertices(peer.object, side), side);
            const double peerMs = bench::MillisecondsSince(start);
            DelObject(peer.object);

            std::printf(
                "run=%d patches=%zu copy_ms=%.1f paste_ms=%.1f total_ms=%.1f "
                "peer_build_ms=%.1f\n",
                run, made, copyMs, pasteMs, copyMs + pasteMs, peerMs);
            copies.push_back(copyMs);
            pastes.push_back(pasteMs);
            totals.push_back(copyMs + pasteMs);
            peers.push_back(peerMs);
        }
    }
    // Each column has its own median, so the total need not equal copy plus paste: copies of 10,
    // 20, 30 and pastes of 10, 50, 20 have medians 20 and 20, but the totals 20, 70, 50 have 50.
    // The target is printed, not enforced.
    std::printf(
        "median copy_ms=%.1f paste_ms=%.1f total_ms=%.1f peer_build_ms=%.1f "
        "(target total < 500)\n",
        bench::Median(copies), bench::Median(pastes), bench::Median(totals), bench::Median(peers));
    Terminate();
    // Detached while chains still exists, so the routing does not keep a pointer to a local that
    // ends with main.
    editor::RouteDeletionsTo(nullptr);
    return 0;
}
