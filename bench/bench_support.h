// Helpers of the timing programs that drive the engine directly.
#pragma once

#include <geometry/engine.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle of the timed runs (the upper middle of an even count).
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A failed engine call ends the benchmark with the engine's text.
inline void Check(geometry::Status status, const char* what) {
    if (status == geometry::kOk) return;
    char text[256];
    GetErrorText(status, text, sizeof text);
    std::fprintf(stderr, "%s failed: %s\n", what, text);
    std::exit(1);
}

// A white surface type and an empty object in a new top-level system.
struct GridScene {
    geometry::Handle root = 0, object = 0, surface = 0;
};

inline GridScene MakeGridScene() {
    GridScene scene;
    Check(AddCoorSys(0, Mat(), Mat(), 0x8000, &scene.root), "AddCoorSys");
    Check(AddObject(scene.root, 0.01f, &scene.object), "AddObject");
    SurfTypetag white{};
    white.red = white.green = white.blue = 255;
    white.shine = 1;
    Check(DefSurfType(&white, 0, &scene.surface), "DefSurfType");
    return scene;
}

// The side of a vertex grid whose 2 (side - 1)^2 triangle patches come
// closest to `patches`.
inline int GridSide(std::size_t patches) {
    return 1 + static_cast<int>(std::lround(std::sqrt(static_cast<double>(patches) / 2)));
}

// side x side vertices on the unit grid of the z = 0 plane, row after row.
inline std::vector<geometry::Handle> AddGridVertices(geometry::Handle object, int side) {
    std::vector<geometry::Handle> grid(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            Check(AddVertex(object, Vec(static_cast<float>(x), static_cast<float>(y), 0),
                            &grid[static_cast<std::size_t>(y) * side + x]),
                  "AddVertex");
        }
    }
    return grid;
}

// Two triangle patches per grid cell, 2 (side - 1)^2 in all; answers the
// number made.
inline std::size_t DefineGridPatches(const GridScene& scene,
                                     const std::vector<geometry::Handle>& grid, int side) {
    std::size_t patches = 0;
    const auto at = [&](int x, int y) { return grid[static_cast<std::size_t>(y) * side + x]; };
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const geometry::Handle a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1),
                                   d = at(x, y + 1);
            const geometry::Handle triangles[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& t : triangles) {
                std::uint16_t count = 1;
                geometry::Handle made = 0;
                Check(DefPatch(scene.object, 3, geometry::kDefAsGiven, 0, t, nullptr, scene.surface,
                               &count, &made),
                      "DefPatch");
                patches += count;
            }
        }
    }
    return patches;
}

// Walks the object's patches as the Boolean engine reads its inputs: each
// patch and its vertices through the Qry calls. Answers the sum of the
// vertices' x (so that nothing is optimised away); *walked counts the patches.
inline double ReadObjectPatches(geometry::Handle object, std::size_t* walked = nullptr) {
    ObjectInfotag info{};
    Check(QryObject(object, &info), "QryObject");
    std::uint32_t vertices[20];
    double sum = 0;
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
        if (walked != nullptr) ++*walked;
        p = patch.nextPatch;
    }
    return sum;
}

}  // namespace bench
