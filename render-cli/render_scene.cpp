/*
 * Carries out one render from input file to written picture. Run starts the engine, loads the file
 * under one root coordinate system, and has Walk measure the vertices and look for lights. From
 * those bounds it derives whatever the user left out: eye, target, clipping distances and lights.
 * Camera and lights are placed in root's coordinates, the same ones the bounds are in. A failure
 * returns at once with Outcome::error set, while missing textures and a camera collision only add
 * a warning and the run goes on.
 */
#include "render_scene.h"

#include "picture_file.h"

#include <geometry/engine.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

namespace render_cli {

using namespace geometry;

namespace {

// unique_ptr calls its deleter for non-null pointers only, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Initialise to Terminate, on every path out of Run.
struct EngineSession {
    Status status = Initialise();
    ~EngineSession() {
        if (status == kOk) Terminate();
    }
};

std::string Text(Status s) {
    char text[256];
    GetErrorText(s, text, sizeof text);
    return text;
}

bool IsScene(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
    // char parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".vsp";
}

// The bounding box of every vertex under cs, in root's coordinates; whether
// any light was seen on the way.
struct Bounds {
    // The extremes start inverted, so the first vertex replaces both. high needs -max(), because a
    // float's min() is the smallest positive normal value, not the lowest.
    Vec low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
    Vec high{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
             -std::numeric_limits<float>::max()};
    // While this is true, low and high still hold their starting values and must not be used.
    bool empty = true;
    bool lights = false;
};

// Visits the objects of cs and then its child systems, depth first; a handle of 0 ends each list.
// A failed query cuts short the list it belongs to without reporting it, so the bounds cover what
// could be read. b gathers results across the whole recursion, and lights is never reset, so a
// light at any depth counts.
void Walk(Handle cs, const Mat& toRoot, Bounds& b) {
    CoorSysInfotag info{};
    if (QryCoorSys(cs, &info) != kOk) return;
    if (info.firstLight != 0) b.lights = true;
    for (Handle o = info.firstObject; o != 0;) {
        ObjectInfotag object{};
        if (QryObject(o, &object) != kOk) break;
        for (Handle v = object.firstVertex; v != 0;) {
            VertInfotag vertex{};
            // Without a render there is no window position: kErrNotVisible, record filled.
            if (const Status s = QryVertex(o, v, &vertex); s != kOk && s != kErrNotVisible) break;
            const Vec p = Vec(vertex.position) * toRoot;
            b.low = Vec(std::min(b.low.X(), p.X()), std::min(b.low.Y(), p.Y()),
                        std::min(b.low.Z(), p.Z()));
            b.high = Vec(std::max(b.high.X(), p.X()), std::max(b.high.Y(), p.Y()),
                         std::max(b.high.Z(), p.Z()));
            b.empty = false;
            v = vertex.nextVertex;
        }
        o = object.nextObject;
    }
    for (Handle child = info.firstChild; child != 0;) {
        CoorSysInfotag c{};
        if (QryCoorSys(child, &c) != kOk) break;
        // The child's points go into this system first, then on to root.
        Walk(child, Mat(c.toParent) * toRoot, b);
        child = c.nextSibling;
    }
}

constexpr float kViewAngle = 45.0f;  // degrees, horizontal
constexpr float kPi = 3.14159265f;

}  // namespace

Outcome Run(const Options& o) {
    Outcome out;
    // Declared before the input file, so it is destroyed after it: the file is closed first, then
    // the engine terminates.
    EngineSession engine;
    if (engine.status != kOk) {
        out.error = "the geometry engine does not start: " + Text(engine.status);
        return out;
    }
    File input(std::fopen(o.input.c_str(), "rb"));
    if (!input) {
        out.error = "cannot open " + o.input + ": " + std::strerror(errno);
        return out;
    }
    std::uint32_t pathSize = 0;
    // The first call has no buffer and serves to learn the size; the second fills the string. Its
    // last character, the terminating zero counted in pathSize, is cut off afterwards.
    MakeTexturePath(o.input.c_str(), nullptr, &pathSize);
    std::string searchPath(pathSize, '\0');
    if (const Status s = MakeTexturePath(o.input.c_str(), searchPath.data(), &pathSize); s != kOk) {
        out.error = "no texture search path for " + o.input + ": " + Text(s);
        return out;
    }
    searchPath.resize(pathSize - 1);

    Handle root = 0;
    Status loaded = kOk;
    if (IsScene(o.input)) {
        std::vector<Handle> coorSys(1u << 16), objects(1u << 16);
        // The counts go in holding the capacity of the arrays, 65536 handles each.
        std::uint32_t coorSysCount = static_cast<std::uint32_t>(coorSys.size());
        std::uint32_t objectCount = static_cast<std::uint32_t>(objects.size());
        loaded = LoadScene(input.get(), 0, searchPath.c_str(), &coorSysCount, coorSys.data(),
                           &objectCount, objects.data(), nullptr);
        // Missing textures still leave a usable scene. The first coordinate system becomes the
        // root for the bounds, the camera and any added lights.
        if (loaded == kOk || loaded == kErrTexturesMissing) root = coorSys[0];
    } else {
        // The object loader needs a coordinate system to put the object in, so one is made first.
        if (const Status s = AddCoorSys(0, Mat(), Mat(), kCoorSysPrivateTop, &root); s != kOk) {
            out.error = Text(s);
            return out;
        }
        Handle object = 0;
        loaded = LoadLWObject(input.get(), root, searchPath.c_str(), &object, nullptr);
    }
    if (loaded == kErrTexturesMissing) {
        out.warnings.push_back("some textures of " + o.input +
                               " were not found; those surfaces render untextured");
    } else if (loaded != kOk) {
        out.error = "cannot read " + o.input + ": " + Text(loaded);
        return out;
    }

    Bounds bounds;
    Walk(root, Mat(), bounds);
    // An empty scene can still be rendered from a given eye, since ParseArguments lets --eye
    // through only together with --target.
    if (bounds.empty && !o.eye) {
        out.error = o.input + " holds nothing to look at (give --eye and --target)";
        return out;
    }
    const Vec centre = bounds.empty ? Vec(0, 0, 0) : (bounds.low + bounds.high) * 0.5f;
    // Half the box's diagonal: a 2 x 2 x 2 box gives about 1.73. The lower limit keeps a single
    // point from putting the eye on the target.
    const float radius =
        bounds.empty ? 1.0f : std::max((bounds.high - bounds.low).Len() * 0.5f, 1e-3f);
    // Far enough back that the bounding sphere fits the narrower view angle.
    const float aspect = static_cast<float>(o.height) / static_cast<float>(o.width);
    // At 640x480 halfH is 22.5 degrees and halfV atan(0.414 * 0.75), about 17.3. The distance is
    // then radius / sin(17.3), about 3.37 radii. It takes the sine because the edge of the view
    // touches the sphere as a tangent. In a picture taller than wide, halfH is the smaller angle.
    const float halfH = kViewAngle * 0.5f * kPi / 180.0f;
    const float halfV = std::atan(std::tan(halfH) * aspect);
    const float distance = radius / std::sin(std::min(halfH, halfV));
    const Vec eye = o.eye ? *o.eye : centre - Vec(0, 0, distance);
    const Vec target = o.target ? *o.target : centre;
    // Distance from the eye to the far side of the bounding sphere. It also holds for an eye the
    // user chose, so the back clip at twice this plus 1 lies behind everything measured.
    const float reach = (eye - centre).Len() + radius;

    ViewParamstag view{};
    view.hAngle = kViewAngle;
    view.vAngle = 2.0f * halfV * 180.0f / kPi;
    view.frontClip = std::max(reach * 1e-4f, 1e-4f);
    view.backClip = reach * 2.0f + 1.0f;
    view.width = static_cast<std::uint16_t>(o.width);
    view.height = static_cast<std::uint16_t>(o.height);
    if (const Status s = SetCamera(root, eye, target, eye + o.up, &view); s != kOk) {
        out.error = "the camera cannot be placed there: " + Text(s);
        return out;
    }
    if (!bounds.lights) {
        // Two white lights from above, one either side of the camera.
        const Vec side = Vec(radius, 0, 0), above = Vec(0, radius, 0);
        // The light on the -x side stands a full radius above the eye and is the stronger one; the
        // other stands half a radius up. The offsets scale with the scene's size.
        const Vec places[2] = {eye - side + above, eye + side + above * 0.5f};
        const float intensity[2] = {0.8f, 0.5f};
        for (int i = 0; i < 2; ++i) {
            LightDeftag light{};
            light.position = places[i];
            light.direction = centre;
            light.intensity = intensity[i];
            light.red = light.green = light.blue = 255;
            light.halfDistance = 1;
            Handle h = 0;
            if (const Status s = AddLight(root, &light, &h); s != kOk) {
                out.error = "cannot add a light: " + Text(s);
                return out;
            }
        }
    }
    if (const Status s = SetRenderThreads(o.threads); s != kOk) {
        out.error = "cannot use " + std::to_string(o.threads) + " threads: " + Text(s);
        return out;
    }
    BitmapInfotag* image = nullptr;
    const Status rendered = Render(&image);
    // A collision still leaves a picture to write, so it only warns.
    if (rendered == kErrCameraCollision) {
        out.warnings.push_back("the camera is inside or touching an object");
    } else if (rendered != kOk) {
        out.error = "rendering failed: " + Text(rendered);
        return out;
    }
    const std::string failure = WritePicture(o.output, *image);
    // The bitmap belongs to the engine's allocation, so it is given back here, after the last use,
    // whether or not writing succeeded.
    DeleteRenBitmap(image);
    if (!failure.empty()) out.error = "cannot write " + o.output + ": " + failure;
    return out;
}

}  // namespace render_cli
