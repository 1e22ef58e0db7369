#include "render_scene.h"

#include "picture_file.h"

#include <geometry/engine.h>
#include <maths/angles.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render_cli {

using namespace geometry;

namespace {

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
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".vsp";
}

// The bounding box of every vertex under cs, in root's coordinates; whether
// any light was seen on the way.
struct Bounds {
    Vec low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
    Vec high{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
             -std::numeric_limits<float>::max()};
    bool empty = true;
    bool lights = false;
};

// Past this |coordinate| the scene is scaled down before it is framed: the
// squares of distances of a few times it stay well inside float range.
constexpr double kFarReach = 1e15;
// The front view is kept while its face of the bounding box is at least this
// share of the largest face.
constexpr double kFlatFace = 0.1;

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

// Opens the input without blocking (a FIFO or a device would wait for a
// writer) and only when it is a regular file; info describes what was opened.
File OpenInput(const std::string& path, struct stat& info, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? path + " is a directory, not a file"
                                      : path + " is not a regular file";
        ::close(fd);
        return nullptr;
    }
    File f(::fdopen(fd, "rb"));
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        ::close(fd);
    }
    return f;
}

// Loads the input under parent (0: a top-level system of its own) and
// answers the system its contents hang from. A scene's tables are sized
// from the file: a first try that finds them too small learns the room
// needed and reads the file again.
Status LoadInput(std::FILE* f, bool scene, Handle parent, const std::string& searchPath,
                 Handle& root) {
    if (scene) {
        std::uint32_t coorSysRoom = 1024, objectRoom = 1024;
        for (;;) {
            std::vector<Handle> coorSys(coorSysRoom), objects(objectRoom);
            std::uint32_t coorSysCount = coorSysRoom, objectCount = objectRoom;
            const Status s = LoadScene(f, parent, searchPath.c_str(), &coorSysCount, coorSys.data(),
                                       &objectCount, objects.data(), nullptr);
            if (s == kErrOutTableTooSmall &&
                (coorSysCount > coorSysRoom || objectCount > objectRoom)) {
                coorSysRoom = std::max(coorSysRoom, coorSysCount);
                objectRoom = std::max(objectRoom, objectCount);
                if (std::fseek(f, 0, SEEK_SET) != 0) return kErrFileIo;
                continue;
            }
            if (s == kOk || s == kErrTexturesMissing) root = coorSys[0];
            return s;
        }
    }
    if (parent == 0) {
        if (const Status s = AddCoorSys(0, Mat(), Mat(), kCoorSysPrivateTop, &parent); s != kOk)
            return s;
    }
    root = parent;
    Handle object = 0;
    return LoadLWObject(f, parent, searchPath.c_str(), &object, nullptr);
}

// A default view: the camera looks along -back at the centre, with up and
// side (towards the picture's right) for placing the default lights.
struct View {
    Vec back, up, side;
};

// The front unless the scene is flat seen from there: then the axis whose
// face of the bounding box is largest.
View DefaultView(const Bounds& b) {
    const double x = double(b.high.X()) - b.low.X(), y = double(b.high.Y()) - b.low.Y(),
                 z = double(b.high.Z()) - b.low.Z();
    const double front = x * y, top = x * z, side = y * z;
    const View frontView{Vec(0, 0, -1), Vec(0, 1, 0), Vec(1, 0, 0)};
    if (front >= kFlatFace * std::max(top, side)) return frontView;
    if (top >= side) return {Vec(0, 1, 0), Vec(0, 0, 1), Vec(1, 0, 0)};
    return {Vec(-1, 0, 0), Vec(0, 1, 0), Vec(0, 0, -1)};
}

// The largest |coordinate| of the bounds.
double Reach(const Bounds& b) {
    double r = 0;
    for (const Vec& v : {b.low, b.high})
        for (const float c : {v.X(), v.Y(), v.Z()}) r = std::max(r, std::fabs(double(c)));
    return r;
}

constexpr float kViewAngle = 45.0f;  // degrees, horizontal
constexpr auto kPi = static_cast<float>(maths::kPi);
constexpr float kDefaultAmbient = 0.25f;

}  // namespace

Outcome Run(const Options& o) {
    Outcome out;
    EngineSession engine;
    if (engine.status != kOk) {
        out.error = "the geometry engine does not start: " + Text(engine.status);
        return out;
    }
    struct stat inputInfo {};
    File input = OpenInput(o.input, inputInfo, out.error);
    if (!input) return out;
    struct stat outputInfo {};
    if (::stat(o.output.c_str(), &outputInfo) == 0 && outputInfo.st_dev == inputInfo.st_dev &&
        outputInfo.st_ino == inputInfo.st_ino) {
        out.error = "the output " + o.output + " is the input file; give another name";
        return out;
    }
    std::uint32_t pathSize = 0;
    MakeTexturePath(o.input.c_str(), nullptr, &pathSize);
    std::string searchPath(pathSize, '\0');
    if (const Status s = MakeTexturePath(o.input.c_str(), searchPath.data(), &pathSize); s != kOk) {
        out.error = "no texture search path for " + o.input + ": " + Text(s);
        return out;
    }
    searchPath.resize(pathSize - 1);

    const bool scene = IsScene(o.input);
    Handle world = 0;
    Status loaded = LoadInput(input.get(), scene, 0, searchPath, world);
    Bounds bounds;
    if (loaded == kOk || loaded == kErrTexturesMissing) Walk(world, Mat(), bounds);
    // The engine computes in floats: a scene far from the origin loads again
    // under a system that scales it by a power of two (exactly), so distances
    // and their squares stay finite.
    if (!bounds.empty && Reach(bounds) > kFarReach) {
        const float scale = std::ldexp(1.0f, -std::ilogb(Reach(bounds)));
        Handle top = 0, scaled = 0;
        const Status s = DelCoorSys(world) != kOk || std::fseek(input.get(), 0, SEEK_SET) != 0
                             ? kErrFileIo
                             : AddCoorSys(0, Mat(), Mat(), kCoorSysPrivateTop, &top);
        if (s == kOk) {
            AddCoorSys(top, Mat(MatScale, scale, scale, scale),
                       Mat(MatScale, 1 / scale, 1 / scale, 1 / scale), 0, &scaled);
            Handle root = 0;
            loaded = LoadInput(input.get(), scene, scaled, searchPath, root);
            world = top;
            bounds = {};
            if (loaded == kOk || loaded == kErrTexturesMissing) Walk(world, Mat(), bounds);
        } else {
            loaded = s;
        }
    }
    if (loaded == kErrTexturesMissing) {
        out.warnings.push_back("some textures of " + o.input +
                               " were not found; those surfaces render untextured");
    } else if (loaded != kOk) {
        out.error = "cannot read " + o.input + ": " + Text(loaded);
        return out;
    }

    if (bounds.empty && !o.eye) {
        out.error = o.input + " holds nothing to look at (give --eye and --target)";
        return out;
    }
    const Vec centre = bounds.empty ? Vec(0, 0, 0) : (bounds.low + bounds.high) * 0.5f;
    const float radius =
        bounds.empty ? 1.0f : std::max((bounds.high - bounds.low).Len() * 0.5f, 1e-3f);
    // Far enough back that the bounding sphere fits the narrower view angle.
    const float aspect = static_cast<float>(o.height) / static_cast<float>(o.width);
    const float halfH = kViewAngle * 0.5f * kPi / 180.0f;
    const float halfV = std::atan(std::tan(halfH) * aspect);
    const float distance = radius / std::sin(std::min(halfH, halfV));
    const View defaultView =
        o.eye ? View{Vec(0, 0, -1), Vec(0, 1, 0), Vec(1, 0, 0)} : DefaultView(bounds);
    const Vec eye = o.eye ? *o.eye : centre + defaultView.back * distance;
    const Vec target = o.target ? *o.target : centre;
    const Vec up = o.up ? *o.up : defaultView.up;
    const float reach = (eye - centre).Len() + radius;

    ViewParamstag view{};
    view.hAngle = kViewAngle;
    view.vAngle = 2.0f * halfV * 180.0f / kPi;
    view.frontClip = std::max(reach * 1e-4f, 1e-4f);
    view.backClip = reach * 2.0f + 1.0f;
    view.width = static_cast<std::uint16_t>(o.width);
    view.height = static_cast<std::uint16_t>(o.height);
    if (const Status s = SetCamera(world, eye, target, eye + up, &view); s != kOk) {
        out.error = "the camera cannot be placed there: " + Text(s);
        return out;
    }
    if (!bounds.lights) {
        // Two white lights from above, one either side of the camera, and
        // some ambient light so that what they miss is not black.
        const Vec side = defaultView.side * radius, above = defaultView.up * radius;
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
            if (const Status s = AddLight(world, &light, &h); s != kOk) {
                out.error = "cannot add a light: " + Text(s);
                return out;
            }
        }
        if (const Status s = SetAmbient(kDefaultAmbient); s != kOk) {
            out.error = "cannot set the ambient light: " + Text(s);
            return out;
        }
    }
    if (const Status s = SetRenderThreads(o.threads); s != kOk) {
        out.error = "cannot use " + std::to_string(o.threads) + " threads: " + Text(s);
        return out;
    }
    BitmapInfotag* image = nullptr;
    const Status rendered = Render(&image);
    if (rendered == kErrCameraCollision) {
        out.warnings.push_back("the camera is inside or touching an object");
    } else if (rendered != kOk) {
        out.error = "rendering failed: " + Text(rendered);
        return out;
    }
    const std::string failure = WritePicture(o.output, *image);
    DeleteRenBitmap(image);
    if (!failure.empty()) out.error = "cannot write " + o.output + ": " + failure;
    return out;
}

}  // namespace render_cli
