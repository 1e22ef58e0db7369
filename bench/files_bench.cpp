// Scene files and LightWave import on one thread: a scene of about 1M
// triangle patches saved and loaded through a temporary file, and the
// largest LightWave object of the test corpus imported. Prints one line per
// phase.
#include <geometry/engine.h>

#include "bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 708;  // 2 * 707 * 707 = 999,698 patches

using bench::Check;
using bench::Clock;
using bench::MillisecondsSince;

}  // namespace

int main(int argc, char** argv) {
    Check(Initialise(), "Initialise");
    geometry::Handle root = 0, object = 0, surface = 0;
    Check(AddCoorSys(0, Mat(), Mat(), 0x8000, &root), "AddCoorSys");
    Check(AddObject(root, 0.01f, &object), "AddObject");
    SurfTypetag white{};
    white.red = white.green = white.blue = 255;
    white.shine = 1;
    Check(DefSurfType(&white, 0, &surface), "DefSurfType");
    std::vector<geometry::Handle> grid(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            Check(AddVertex(object, Vec(static_cast<float>(x), static_cast<float>(y), 0),
                            &grid[y * kSide + x]),
                  "AddVertex");
    for (int y = 0; y + 1 < kSide; ++y)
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
            }
        }
    ObjectInfotag info{};
    Check(QryObject(object, &info), "QryObject");

    std::FILE* file = std::tmpfile();
    std::vector<geometry::Handle> coorSys(16), objects(16);
    std::uint32_t coorSysCount = 16, objectCount = 16;
    auto start = Clock::now();
    Check(
        SaveScene(file, root, &coorSysCount, coorSys.data(), &objectCount, objects.data(), nullptr),
        "SaveScene");
    const double save = MillisecondsSince(start);
    const long bytes = std::ftell(file);
    std::printf("save   %u patches, %u vertices: %.0f ms, %ld bytes\n", info.patchCount,
                info.vertexCount, save, bytes);

    Check(DelCoorSys(root), "DelCoorSys");
    std::rewind(file);
    coorSysCount = objectCount = 16;
    start = Clock::now();
    Check(LoadScene(file, 0, "", &coorSysCount, coorSys.data(), &objectCount, objects.data(),
                    nullptr),
          "LoadScene");
    const double load = MillisecondsSince(start);
    Check(QryObject(objects[0], &info), "QryObject");
    std::printf("load   %u patches, %u vertices: %.0f ms\n", info.patchCount, info.vertexCount,
                load);
    std::fclose(file);
    Check(DelCoorSys(coorSys[0]), "DelCoorSys");

    const std::string lwo = argc > 1 ? argv[1] : PLEXA_TESTDATA "/lwo/LWO2/QuickDraw--Chasis.lwo";
    std::FILE* in = std::fopen(lwo.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", lwo.c_str());
        return 1;
    }
    Check(AddCoorSys(0, Mat(), Mat(), 0x4000, &root), "AddCoorSys");
    start = Clock::now();
    const geometry::Status s = LoadLWObject(in, root, "", &object, nullptr);
    const double import = MillisecondsSince(start);
    if (s != geometry::kErrTexturesMissing) Check(s, "LoadLWObject");
    std::fclose(in);
    Check(QryObject(object, &info), "QryObject");
    std::printf("import %s: %u patches, %u vertices: %.2f ms\n", lwo.c_str(), info.patchCount,
                info.vertexCount, import);
    Check(Terminate(), "Terminate");
    return 0;
}
