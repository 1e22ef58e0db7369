// The scene view's interaction costs on the offscreen platform, through a
// real view of a real document: a View Mode pointer move (orbit, render,
// picture, overlay) against the render alone, and an Edit Mode cursor drag
// step, which must not render. One line per case:
//   S2 640x480 patches=... orbit_ms=... render_ms=... ratio=... cursor_step_ms=... picture_ms=...
// picture_ms is the engine image's copy into the window image alone.
// Scenes as the renderer's benchmark has them (a ground quad; S1 one
// smooth sphere of 128 x 79, S2 thirty of 64 x 40), scaled by 100 so that
// the view's default clip depths suit them. --size gives the spheres of
// either scene that many patches in all, keeping their proportions.
#include "bench_options.h"
#include "document/editor_parameters.h"
#include "document/engine_callbacks.h"
#include "document/plexa_doc.h"
#include "document/scene_lists.h"
#include "document/user_data.h"
#include "sphere_scene.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>
#include <platform/image_dc.h>

#include <QApplication>
#include <QMouseEvent>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Patch;
using bench::Scaled;
using bench::Sphere;
using bench::SphereShape;
using bench::Surface;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: plexa-bench-view [--size 250K|1M|4M] [--steps N] [--scenes S1,S2]\n"
    "  --size SIZE     patches of the spheres in each scene (default S1 10,112, S2 76,800)\n"
    "  --steps N       timed steps of each case (default 20)\n"
    "  --scenes LIST   the scenes to run, S1 and/or S2 (default S1,S2)\n";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct SceneSetup {
    Vec eye;
    Vec target;
};

// patches 0 keeps the spheres' own shapes.
SceneSetup BuildScene(const std::string& name, geometry::Handle object, std::size_t patches) {
    const geometry::Handle ground = Surface(204, 204, 204);
    std::vector<geometry::Handle> g(4);
    const float e = 6000;
    AddVertex(object, Vec(-e, 0, -e), &g[0]);
    AddVertex(object, Vec(-e, 0, e), &g[1]);
    AddVertex(object, Vec(e, 0, e), &g[2]);
    AddVertex(object, Vec(e, 0, -e), &g[3]);
    Patch(object, g, ground, geometry::kDefAsGiven);
    if (name == "S1") {
        const SphereShape shape = Scaled({128, 79}, patches, 1);
        Sphere(object, 0, 100, 0, 100, shape.nu, shape.nv, Surface(217, 77, 51));
        return {{0, 160, 500}, {0, 80, 0}};
    }
    std::uint32_t seed = 20240611;
    const auto uniform = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (seed >> 8) / double(1u << 24);
    };
    const geometry::Handle blue = Surface(51, 115, 217);
    const SphereShape shape = Scaled({64, 40}, patches, 30);
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 6; ++col) {
            const double r = uniform(35, 55);
            Sphere(object, -400 + col * 160 + uniform(-20, 20), r,
                   -650 + row * 160 + uniform(-20, 20), r, shape.nu, shape.nv, blue);
        }
    }
    return {{0, 550, 950}, {0, 0, -330}};
}

void Send(QWidget* view, QEvent::Type type, Qt::MouseButton button, int x, int y,
          Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(x, y), view->mapToGlobal(QPointF(x, y)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Mean milliseconds of `steps` pointer moves in a left-button drag.
double DragSteps(editor::CPlexaView* view, int steps) {
    Send(view, QEvent::MouseButtonPress, Qt::LeftButton, 300, 240, Qt::LeftButton);
    Send(view, QEvent::MouseMove, Qt::NoButton, 301, 240, Qt::LeftButton);  // warm
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < steps; ++i) {
        Send(view, QEvent::MouseMove, Qt::NoButton, 302 + i, 240, Qt::LeftButton);
        view->repaint();  // the frame reaches the window
    }
    const double ms = Ms(Clock::now() - start) / steps;
    Send(view, QEvent::MouseButtonRelease, Qt::LeftButton, 302 + steps, 240, Qt::NoButton);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int steps = 20;
    std::size_t patches = 0;
    std::string scenes = "S1,S2";
    // After QApplication, which takes the options that are Qt's.
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--size")) {
            patches = args.Size();
        } else if (args.Is("--steps")) {
            steps = args.PositiveInt();
        } else if (args.Is("--scenes")) {
            scenes = args.Value();
            if (scenes != "S1" && scenes != "S2" && scenes != "S1,S2" && scenes != "S2,S1")
                args.Fail("--scenes takes S1, S2 or S1,S2, not '" + scenes + "'");
        } else {
            args.Unknown();
        }
    }
    for (const std::string name : {"S1", "S2"}) {
        if (scenes.find(name) == std::string::npos) continue;
        if (Initialise() != geometry::kOk) return 1;
        editor::UserDataChains chains;
        editor::RouteDeletionsTo(&chains);
        SetDelCallback(&editor::OnHandleDeleted);
        editor::EditorParameters parameters;
        editor::MemorySceneLists lists;
        editor::DocumentServices services;
        services.chains = &chains;
        services.parameters = &parameters;
        services.lists = &lists;
        {
            editor::CPlexaDoc doc(QStringLiteral("Bench"), services);
            if (!doc.OnNewDocument()) return 1;
            const geometry::Handle object = doc.ObjectHandle("start");
            const SceneSetup setup = BuildScene(name, object, patches);
            ObjectInfotag info{};
            QryObject(object, &info);
            auto view = std::make_unique<editor::CPlexaView>(doc, nullptr);
            view->resize(640, 480);
            view->show();
            QApplication::processEvents();
            view->CameraState().live = {setup.eye, setup.target, setup.target + Vec(0, 100, 0)};
            view->OnCommand(editor::kIdRender);

            // The render alone, for the view's camera and image.
            BitmapInfotag* image = nullptr;
            view->EnsureCamera(true);
            Render(&image);
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < steps; ++i) Render(&image);
            const double renderMs = Ms(Clock::now() - start) / steps;
            // The picture's copy into the window image, the rest of a frame.
            QImage window(640, 480, QImage::Format_RGB32);
            platform::ImageDc dc(window);
            const Clock::time_point copyStart = Clock::now();
            for (int i = 0; i < steps; ++i) UpdateImage(&dc, image, 0, 0);
            const double pictureMs = Ms(Clock::now() - copyStart) / steps;
            DeleteRenBitmap(image);

            view->OnCommand(editor::kIdViewMode);
            const double orbitMs = DragSteps(view.get(), steps);
            view->OnCommand(editor::kIdEditMode);
            const double cursorMs = DragSteps(view.get(), steps);
            std::printf(
                "%s 640x480 patches=%u orbit_ms=%.2f render_ms=%.2f ratio=%.3f "
                "cursor_step_ms=%.4f picture_ms=%.2f\n",
                name.c_str(), static_cast<unsigned>(info.patchCount), orbitMs, renderMs,
                orbitMs / renderMs, cursorMs, pictureMs);
            std::fflush(stdout);
        }
        Terminate();
        editor::RouteDeletionsTo(nullptr);
    }
    return 0;
}
