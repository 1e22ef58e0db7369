// libFuzzer entry for the whole LightWave import: parsing, welding, surface
// types and patches with their smoothing, so costs that grow with the
// patches around one vertex show as slow inputs. A failed import must leave
// nothing behind; a good one is deleted again.
#include <geometry/engine.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static geometry::Handle root = 0;
    static const bool started = Initialise() == geometry::kOk &&
                                AddCoorSys(0, Mat(), Mat(), 0x4000, &root) == geometry::kOk;
    if (!started) std::abort();
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    geometry::Handle object = 0;
    const geometry::Status s = LoadLWObject(file, root, "", &object, nullptr);
    std::fclose(file);
    const bool loaded = s == geometry::kOk || s == geometry::kErrTexturesMissing;
    if (loaded && DelObject(object) != geometry::kOk) std::abort();
    CoorSysInfotag info{};
    if (QryCoorSys(root, &info) != geometry::kOk || info.firstObject != 0) std::abort();
    geometry::Handle h = 0;
    while (GetFirstSurfType(&h) == geometry::kOk && h != 0) {
        if (!loaded || DelSurfType(h) != geometry::kOk) std::abort();
    }
    return 0;
}
