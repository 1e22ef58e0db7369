// Opening a scene file in the editor to its first rendered picture, through
// a real document and a real view on the offscreen platform: a smooth
// rolling terrain of quads (every vertex shared by four), or one smooth
// sphere, saved once by the editor, then opened again and again. The
// sphere's poles are shared by every patch of their ring, which the
// engine's normal averaging pays for more than once per patch. One line
// per run:
//   open patches=... file_mb=... engine_load_ms=... engine_picture_ms=... open_ms=...
//   first_picture_ms=... render_ms=...
// engine_load_ms is the engine's LoadScene of the same file alone and
// engine_picture_ms that and a first render by the same camera, the
// editor's floors; open_ms is the file read into the document (engine data
// and names); first_picture_ms adds the view and its first render;
// render_ms is a later render of the same view alone.
#include "bench_options.h"
#include "document/editor_parameters.h"
#include "document/engine_callbacks.h"
#include "document/plexa_doc.h"
#include "document/scene_lists.h"
#include "document/user_data.h"
#include "sphere_scene.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: plexa-bench-open [--size 250K|1M|4M] [--scene terrain|sphere] [--runs N] [--keep DIR]\n"
    "  --size SIZE   patches of the scene (default 1M)\n"
    "  --scene NAME  a terrain of quads or one sphere (default terrain)\n"
    "  --runs N      timed openings (default 5)\n"
    "  --keep DIR    where the scene file is written (default the temporary directory)\n";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The engine with the editor's deletion notification, for one document's life.
struct EditorSession {
    EditorSession() {
        ok = Initialise() == geometry::kOk;
        editor::RouteDeletionsTo(&chains);
        SetDelCallback(&editor::OnHandleDeleted);
        services.chains = &chains;
        services.parameters = &parameters;
        services.lists = &lists;
    }
    ~EditorSession() {
        Terminate();
        editor::RouteDeletionsTo(nullptr);
    }
    bool ok = false;
    editor::UserDataChains chains;
    editor::EditorParameters parameters;
    editor::MemorySceneLists lists;
    editor::DocumentServices services;
};

// A square of n x n smooth quads, 400 units across under the default
// camera, rolling gently so that its normals differ.
void Terrain(geometry::Handle object, std::size_t patches, geometry::Handle surf) {
    const int n = std::max(1, static_cast<int>(std::lround(std::sqrt(double(patches)))));
    std::vector<geometry::Handle> v(static_cast<std::size_t>(n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double x = -150 + 400.0 * i / n, z = -150 + 400.0 * j / n;
            const double y = 8 * std::sin(x / 25) * std::cos(z / 30);
            AddVertex(object, Vec(float(x), float(y), float(z)),
                      &v[static_cast<std::size_t>(j) * (n + 1) + i]);
        }
    }
    const auto at = [&](int i, int j) { return v[static_cast<std::size_t>(j) * (n + 1) + i]; };
    const std::uint16_t smooth = geometry::kDefSmooth | geometry::kDefAsGiven;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            bench::Patch(object, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}, surf,
                         smooth);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::size_t patches = 1'000'000;
    std::string scene = "terrain";
    int runs = 5;
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--size")) {
            patches = args.Size();
        } else if (args.Is("--scene")) {
            scene = args.Value();
            if (scene != "terrain" && scene != "sphere")
                args.Fail("--scene takes terrain or sphere, not '" + scene + "'");
        } else if (args.Is("--runs")) {
            runs = args.PositiveInt();
        } else if (args.Is("--keep")) {
            folder = args.Value();
        } else {
            args.Unknown();
        }
    }
    const std::filesystem::path path = folder / "plexa_bench_open.vsp";
    {
        EditorSession session;
        if (!session.ok) return 1;
        editor::CPlexaDoc doc(QStringLiteral("Bench"), session.services);
        if (!doc.OnNewDocument()) return 1;
        const geometry::Handle object = doc.ObjectHandle("start");
        if (scene == "sphere") {
            const bench::SphereShape shape = bench::Scaled({128, 79}, patches, 1);
            bench::Sphere(object, 50, 50, 50, 100, shape.nu, shape.nv, bench::Surface(217, 77, 51));
        } else {
            Terrain(object, patches, bench::Surface(120, 170, 90));
        }
        if (!doc.OnSaveDocument(path.string())) return 1;
    }
    const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    for (int run = 0; run < runs; ++run) {
        double engineLoadMs = 0, enginePictureMs = 0;
        {
            EditorSession session;
            if (!session.ok) return 1;
            std::vector<geometry::Handle> coorSystems(1000), objects(2000);
            std::uint32_t coorSysCount = 1000, objectCount = 2000;
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr) return 1;
            const Clock::time_point start = Clock::now();
            const geometry::Status status =
                LoadScene(file, 0, nullptr, &coorSysCount, coorSystems.data(), &objectCount,
                          objects.data(), nullptr);
            engineLoadMs = Ms(Clock::now() - start);
            std::fclose(file);
            if (status != geometry::kOk) return 1;
            // The view's first camera and picture size, as the engine takes them.
            ViewParamstag params{45.0f, 33.75f, 10.0f, 4000.0f, 640, 480};
            SetCamera(coorSystems[0], Vec(150, 150, 300), Vec(50, 50, 50), Vec(50, 150, 50),
                      &params);
            BitmapInfotag* image = nullptr;
            Render(&image);
            enginePictureMs = Ms(Clock::now() - start);
            DeleteRenBitmap(image);
            DelCoorSys(coorSystems[0]);
        }
        EditorSession session;
        if (!session.ok) return 1;
        const Clock::time_point start = Clock::now();
        editor::CPlexaDoc doc(QString{}, session.services);
        if (!doc.OnOpenDocument(path.string())) return 1;
        const Clock::time_point opened = Clock::now();
        auto view = std::make_unique<editor::CPlexaView>(doc, nullptr);
        view->resize(640, 480);
        view->show();
        while (view->RenderedImage() == nullptr) QApplication::processEvents();
        view->repaint();  // the picture reaches the window
        const Clock::time_point pictured = Clock::now();

        BitmapInfotag* image = nullptr;
        const Clock::time_point renderStart = Clock::now();
        Render(&image);
        const double renderMs = Ms(Clock::now() - renderStart);
        DeleteRenBitmap(image);
        ObjectInfotag info{};
        QryObject(doc.ObjectHandle("start"), &info);
        std::printf(
            "open patches=%u file_mb=%.1f engine_load_ms=%.1f engine_picture_ms=%.1f "
            "open_ms=%.1f first_picture_ms=%.1f render_ms=%.1f\n",
            static_cast<unsigned>(info.patchCount), fileMb, engineLoadMs, enginePictureMs,
            Ms(opened - start), Ms(pictured - start), renderMs);
        std::fflush(stdout);
        view.reset();
    }
    std::filesystem::remove(path);
    return 0;
}
