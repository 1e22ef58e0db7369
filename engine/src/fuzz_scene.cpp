// libFuzzer entry for the scene reader: the whole LoadScene, so parsing,
// building and undoing a half-built scene are all exercised. A failed load
// must leave nothing behind; a good one is deleted again.
#include <geometry/engine.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = Initialise() == geometry::kOk;
    if (!started) std::abort();
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    std::vector<geometry::Handle> coorSys(64), objects(64);
    std::uint32_t coorSysCount = 64, objectCount = 64;
    const geometry::Status s = LoadScene(file, 0, "", &coorSysCount, coorSys.data(), &objectCount,
                                         objects.data(), nullptr);
    std::fclose(file);
    const bool loaded = s == geometry::kOk || s == geometry::kErrTexturesMissing;
    if (loaded) DelCoorSys(coorSys[0]);
    // A failed load deletes the surface types it made; a good one's are
    // unused once its scene is gone.
    geometry::Handle h = 0;
    while (GetFirstSurfType(&h) == geometry::kOk && h != 0) {
        if (!loaded || DelSurfType(h) != geometry::kOk) std::abort();
    }
    return 0;
}
