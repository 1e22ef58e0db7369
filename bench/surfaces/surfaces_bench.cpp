// The previews of 100 surface types (a third of them textured with the
// test data's 256 x 256 bitmap; --count for others) made and rendered as
// the main frame's refresh does, with every core rendering; then the
// surface type editor opened over them and cancelled. Beside them, in the
// same run, the peers: the same preview scenes rendered straight through
// the engine (the rendering a refresh cannot avoid), and the dialog opened
// with no surface type at all (the widgets alone). One line per run, then
// the medians:
//   run=1 types=100 refresh_ms=... peer_render_ms=... open_ms=... open_fresh_ms=...
//   peer_open_ms=...
// (open_fresh_ms: the dialog opened before any refresh, so it makes every
// preview itself.)
#include "bench_options.h"
#include "bench_support.h"
#include "document/editor_parameters.h"
#include "document/engine_callbacks.h"
#include "document/plexa_doc.h"
#include "document/scene_lists.h"
#include "document/user_data.h"
#include "surfaces/preview_scene.h"
#include "surfaces/surface_dialog.h"
#include "surfaces/surface_editor.h"

#include <geometry/engine.h>

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: plexa-bench-surfaces [--count N] [--runs N]\n"
    "  --count N  surface types (default 100)\n"
    "  --runs N   timed runs (default 5)\n";

std::vector<geometry::Handle> MakeSurfaceTypes(int count) {
    const std::string texture = std::string(PLEXA_TESTDATA) + "/textures/m_rifl.bmp";
    std::vector<geometry::Handle> made;
    for (int i = 0; i < count; ++i) {
        SurfTypetag def{};
        def.red = static_cast<std::uint8_t>(40 + i * 7);
        def.green = static_cast<std::uint8_t>(200 - i * 3);
        def.blue = static_cast<std::uint8_t>(i * 11);
        def.reflection = static_cast<std::uint16_t>(i % 19);
        def.shine = 1.0f + static_cast<float>(i % 10);
        if (i % 3 == 0) {
            def.flags = SURF_TEXTURED;
            std::memcpy(def.fileName, texture.c_str(), texture.size() + 1);
        }
        geometry::Handle h = 0;
        bench::Check(DefSurfType(&def, 0, &h), "DefSurfType");
        made.push_back(h);
    }
    return made;
}

// The dialog opened for the document and shown until painted, then
// cancelled; milliseconds to the painted form.
double OpenDialog(editor::SurfaceEditor& surfaces, editor::CPlexaDoc& document) {
    const auto start = bench::Clock::now();
    surfaces.BeginVisit(document);
    editor::CSurfaceDialog form(surfaces, false, nullptr);
    form.show();
    QApplication::processEvents();
    const double ms = bench::MillisecondsSince(start);
    surfaces.Cancel();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 100;
    int runs = 5;
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--count")) {
            count = args.PositiveInt();
        } else if (args.Is("--runs")) {
            runs = args.PositiveInt();
        } else {
            args.Unknown();
        }
    }
    bench::Check(Initialise(), "Initialise");
    SetRenderThreads(0);
    editor::UserDataChains chains;
    editor::RouteDeletionsTo(&chains);
    SetDelCallback(&editor::OnHandleDeleted);
    editor::EditorParameters parameters;
    editor::MemorySceneLists lists;
    editor::DocumentServices services;
    services.chains = &chains;
    services.parameters = &parameters;
    services.lists = &lists;
    std::vector<double> refreshes, peerRenders, opens, freshOpens, peerOpens;
    {
        editor::CPlexaDoc document(QStringLiteral("Plexa1"), services);
        if (!document.OnNewDocument()) return 1;
        {
            // The widgets alone: no surface type exists yet.
            editor::SurfaceEditor empty(parameters);
            OpenDialog(empty, document);
            for (int run = 0; run < runs; ++run) peerOpens.push_back(OpenDialog(empty, document));
        }
        const std::vector<geometry::Handle> types = MakeSurfaceTypes(count);
        for (int run = 1; run <= runs; ++run) {
            editor::SurfaceEditor surfaces(parameters);
            auto start = bench::Clock::now();
            surfaces.RefreshSurfaceImages();
            const double refreshMs = bench::MillisecondsSince(start);
            if (surfaces.EntryCount() != types.size()) {
                std::fprintf(stderr, "the refresh made %zu entries\n", surfaces.EntryCount());
                return 1;
            }
            const double openMs = OpenDialog(surfaces, document);
            double freshMs = 0;
            {
                // No refresh before: the form makes every entry and preview.
                editor::SurfaceEditor fresh(parameters);
                freshMs = OpenDialog(fresh, document);
            }

            // The peer: the same scenes, rendered with nothing else around.
            std::vector<BitmapInfotag*> images(types.size(), nullptr);
            start = bench::Clock::now();
            for (std::size_t i = 0; i < types.size(); ++i) {
                const editor::SurfaceEntry* entry = surfaces.FindEntry(types[i]);
                bench::Check(editor::RenderPreview(entry->preview, &images[i]), "RenderPreview");
            }
            const double peerMs = bench::MillisecondsSince(start);
            for (BitmapInfotag* image : images) DeleteRenBitmap(image);
            surfaces.ReleaseSurfaceEntries();

            std::printf(
                "run=%d types=%d refresh_ms=%.1f peer_render_ms=%.1f open_ms=%.1f "
                "open_fresh_ms=%.1f peer_open_ms=%.1f\n",
                run, count, refreshMs, peerMs, openMs, freshMs,
                peerOpens[static_cast<std::size_t>(run - 1)]);
            refreshes.push_back(refreshMs);
            peerRenders.push_back(peerMs);
            opens.push_back(openMs);
            freshOpens.push_back(freshMs);
        }
    }
    std::printf(
        "median refresh_ms=%.1f peer_render_ms=%.1f open_ms=%.1f open_fresh_ms=%.1f "
        "peer_open_ms=%.1f (targets refresh < 500, open < 300)\n",
        bench::Median(refreshes), bench::Median(peerRenders), bench::Median(opens),
        bench::Median(freshOpens), bench::Median(peerOpens));
    Terminate();
    editor::RouteDeletionsTo(nullptr);
    return 0;
}
