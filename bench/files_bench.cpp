// Scene files and LightWave import on one thread: a scene of triangle
// patches (about 1M unless --size says otherwise) saved and loaded through a
// temporary file, and a LightWave object imported (by default the largest of
// the test files). Prints one line per phase.
#include <geometry/engine.h>

#include "bench_options.h"
#include "bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kDefaultPatches = 1'000'000;  // a 708 x 708 grid: 999,698

constexpr const char* kUsage =
    "usage: plexa-bench-files [--size 250K|1M|4M] [OBJECT.lwo]\n"
    "  --size SIZE  patches in the saved and loaded scene (default 1M)\n"
    "  OBJECT.lwo   the object to import (default the test files' QuickDraw--Chasis.lwo)\n";

using bench::Check;
using bench::Clock;
using bench::MillisecondsSince;

}  // namespace

int main(int argc, char** argv) {
    std::size_t patches = kDefaultPatches;
    std::string lwo = PLEXA_TESTDATA "/lwo/LWO2/QuickDraw--Chasis.lwo";
    bool lwoGiven = false;
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--size")) {
            patches = args.Size();
        } else if (args.IsPositional() && !lwoGiven) {
            lwo = args.Current();
            lwoGiven = true;
        } else if (args.IsPositional()) {
            args.Fail(std::string("one object only, not also ") + args.Current());
        } else {
            args.Unknown();
        }
    }
    const int side = bench::GridSide(patches);
    Check(Initialise(), "Initialise");
    const bench::GridScene scene = bench::MakeGridScene();
    const geometry::Handle root = scene.root;
    bench::DefineGridPatches(scene, bench::AddGridVertices(scene.object, side), side);
    ObjectInfotag info{};
    Check(QryObject(scene.object, &info), "QryObject");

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

    std::FILE* in = std::fopen(lwo.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", lwo.c_str());
        return 1;
    }
    geometry::Handle importRoot = 0, imported = 0;
    Check(AddCoorSys(0, Mat(), Mat(), 0x4000, &importRoot), "AddCoorSys");
    start = Clock::now();
    const geometry::Status s = LoadLWObject(in, importRoot, "", &imported, nullptr);
    const double import = MillisecondsSince(start);
    if (s != geometry::kErrTexturesMissing) Check(s, "LoadLWObject");
    std::fclose(in);
    Check(QryObject(imported, &info), "QryObject");
    std::printf("import %s: %u patches, %u vertices: %.2f ms\n", lwo.c_str(), info.patchCount,
                info.vertexCount, import);
    Check(Terminate(), "Terminate");
    return 0;
}
