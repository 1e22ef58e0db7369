// Scene files and LightWave import on one thread: a scene of triangle
// patches (about 1M unless --size says otherwise) saved and loaded through a
// temporary file, and a LightWave object imported (by default the largest of
// the test files). Prints one line per phase. The saved scene is also
// loaded by a fresh process of this program (--load-only), which prints the
// load's time there and its peak memory per patch: the first process's
// memory would hide what a load really takes.
#include <geometry/engine.h>

#include "bench_options.h"
#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A grid of 708 points a side has 707 x 707 cells of two triangles each, which gives the 999,698.
constexpr std::size_t kDefaultPatches = 1'000'000;  // a 708 x 708 grid: 999,698

constexpr const char* kUsage =
    "usage: plexa-bench-files [--size 250K|1M|4M] [OBJECT.lwo]\n"
    "       plexa-bench-files --load-only SCENE\n"
    "  --size SIZE         patches in the saved and loaded scene (default 1M)\n"
    "  OBJECT.lwo          the object to import (default the test files' QuickDraw--Chasis.lwo)\n"
    "  --load-only SCENE   load SCENE alone and print the time and peak memory\n";

using bench::Check;
using bench::Clock;
using bench::MillisecondsSince;

// A figure of this process from /proc/self/status, in bytes; 0 if absent.
std::size_t StatusBytes(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    std::size_t kb = 0;
    // The colon tested after the name makes the match exact, so a field whose name only begins
    // with this one is passed over. strtoull skips the blanks before the number and stops at the
    // unit behind it.
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kb = std::strtoull(line + length + 1, nullptr, 10);
    std::fclose(f);
    // The kernel gives these figures in kB. With no matching line kb is still 0, and so is the
    // result.
    return kb * 1024;
}

// Measures one load in a process that has built no scene of its own. The file is opened before the
// engine starts, so a bad path ends with 1 and nothing to shut down.
int LoadOnly(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    Check(Initialise(), "Initialise");
    std::vector<geometry::Handle> coorSys(16), objects(16);
    std::uint32_t coorSysCount = 16, objectCount = 16;
    // Taken after Initialise and after the handle arrays exist, so what the engine needs merely to
    // start is not charged to the patches.
    const std::size_t before = StatusBytes("VmRSS");
    const auto start = Clock::now();
    Check(LoadScene(file, 0, "", &coorSysCount, coorSys.data(), &objectCount, objects.data(),
                    nullptr),
          "LoadScene");
    const double load = MillisecondsSince(start);
    // VmHWM is the highest resident size so far, so it also counts memory that the load has
    // already given back. Read here, before QryObject and the printing can add to it.
    const std::size_t peak = StatusBytes("VmHWM");
    ObjectInfotag info{};
    Check(QryObject(objects[0], &info), "QryObject");
    // The min keeps the unsigned subtraction from wrapping should the peak read lower than the
    // starting size. With a peak of 220 MB, 20 MB before and 1,000,000 patches, this prints 210
    // bytes per patch.
    std::printf(
        "load   %u patches in a fresh process: %.0f ms, peak %.0f MB, %.0f bytes per patch\n",
        info.patchCount, load, static_cast<double>(peak) / (1 << 20),
        static_cast<double>(peak - std::min(peak, before)) / info.patchCount);
    std::fclose(file);
    return 0;
}

// Runs this program with --load-only on the saved scene.
void LoadInFreshProcess(const char* program, std::FILE* scene) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/plexa-bench-files-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::fprintf(stderr, "cannot make a temporary file\n");
        return;
    }
    // The save left the stream at its end. Rewinding also flushes what is still buffered, which a
    // stream needs between writing and reading. The copy leaves it at the end again, so the caller
    // rewinds before its own load.
    std::rewind(scene);
    std::vector<char> buffer(1 << 20);
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), scene)) > 0;)
        if (write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) break;
    close(fd);
    // The child writes to the same output. Without the flush, the save line could come out after
    // the child's line when the output is a pipe or a file.
    std::fflush(stdout);
    char loadOnly[] = "--load-only";
    char* args[] = {const_cast<char*>(program), loadOnly, path, nullptr};
    pid_t child = 0;
    // posix_spawn returns 0 or an error number. Waiting keeps the child from running beside the
    // parent's own timed load, and keeps the file in place until the child has read it.
    if (posix_spawn(&child, program, nullptr, nullptr, args, environ) == 0)
        waitpid(child, nullptr, 0);
    else
        std::fprintf(stderr, "cannot run %s\n", program);
    unlink(path);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t patches = kDefaultPatches;
    std::string lwo = PLEXA_TESTDATA "/lwo/LWO2/QuickDraw--Chasis.lwo";
    bool lwoGiven = false;
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--load-only")) {
            // Leaves before the grid is built, which is what keeps the child's peak memory down to
            // the load.
            return LoadOnly(args.Value());
        } else if (args.Is("--size")) {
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
    // The temporary file began empty, so the position after the save is the size of the scene.
    const long bytes = std::ftell(file);
    std::printf("save   %u patches, %u vertices: %.0f ms, %ld bytes\n", info.patchCount,
                info.vertexCount, save, bytes);

    LoadInFreshProcess(argv[0], file);

    // The saved scene goes first, so the load is not timed with both scenes in the engine.
    Check(DelCoorSys(root), "DelCoorSys");
    std::rewind(file);
    // The save was given the addresses of these counts and may have changed them, so they are set
    // back to the size of the arrays.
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
    // Missing textures are accepted, since the geometry is what gets counted here. Any other
    // failure goes to Check.
    if (s != geometry::kErrTexturesMissing) Check(s, "LoadLWObject");
    std::fclose(in);
    Check(QryObject(imported, &info), "QryObject");
    std::printf("import %s: %u patches, %u vertices: %.2f ms\n", lwo.c_str(), info.patchCount,
                info.vertexCount, import);
    Check(Terminate(), "Terminate");
    return 0;
}
