// plexa-bench-render: whole-frame times of the renderer on three fixed
// scenes, beside a bare Embree caster: primary rays and the shadow rays of
// the lights each surface faces, as streams, shaded flat. The two alternate
// two frames at a time, the second of each pair timed, so both see the same
// drift of the machine and start from their own warm caches. One line per
// case:
//   S2 640x480 threads=2 frame_ms=... bare_ms=... overhead=...
// (povray_ms and povray_ratio follow when povray is on PATH).
// Options: --frames N (timed frames, 20), --scenes S1,S2,S3, --size WxH (one
// image size instead of 640x480 and 1280x960), --threads N (one thread count
// instead of all cores and 2), --pictures DIR (writes each scene as the
// renderer and as the bare caster draw it, and the surface preview scenes,
// as BMP files, and exits), --povray-runs N (POV-Ray runs per case, median
// taken; 3), --hashes (prints a hash of each case's picture and vertex
// report at 1 and at all threads, and exits: a faster renderer must print
// the same ones).
// POV-Ray renders the same triangles (flat, as the bare caster sees them),
// lights, ambient and materials; povray_ms is its trace time, without
// parsing and bounding, so the ratio compares rendering alone.
#include "render/renderer.h"

#include <embree3/rtcore.h>
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using engine::render::FrameReport;
using engine::render::kNoNormal;
using engine::render::RenderCamera;
using engine::render::RenderLight;
using engine::render::RenderMesh;
using engine::render::RenderScene;
using engine::render::RenderStatus;
using engine::render::RenderSurface;
using engine::render::RenderTriangle;

constexpr double kPi = 3.14159265358979323846;
// The renderer's scenes, the bare caster and the POV-Ray materials all take this value, so their
// pictures stay comparable when it changes.
constexpr float kAmbient = 0.25f;

// The scenes' materials: ground Dull, the spheres and the torus Plastic with
// a highlight exponent of about 40 (4 * shine^2).
enum : std::uint32_t { kGround = 0, kSphere = 1, kTorus = 2 };

// scene.meshes points into the meshes vector beside it. Adding a mesh later or copying the struct
// would leave those pointers aimed at the wrong storage; a move keeps them good, because the
// vector hands over its buffer.
struct BenchScene {
    std::string name;
    std::vector<RenderMesh> meshes;
    // Kept apart from the scene's camera, which SetSize fills in from them for each image size.
    Vec eye, target;
    RenderScene scene;
};

// The layout's random numbers: a 64-bit LCG, so the scenes never change.
class Lcg {
   public:
    explicit Lcg(std::uint64_t seed) : s_(seed) {}
    double Uniform(double lo, double hi) {
        // Unsigned overflow wraps, so the step is taken modulo 2^64 on every platform.
        s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
        // Uses the top 53 bits, as many as a double holds exactly, so the fraction lies in [0, 1).
        // The low bits of such a generator repeat after short periods and are dropped.
        return lo + (hi - lo) * (double(s_ >> 11) / double(1ull << 53));
    }

   private:
    std::uint64_t s_;
};

// Builds the north pole as vertex 0, then nv - 1 rings of nu vertices, then the south pole. That
// makes 2 * nu * (nv - 1) triangles: for nu = 128 and nv = 79, 9,986 vertices and 19,968
// triangles.
RenderMesh UvSphere(std::uint64_t id, double cx, double cy, double cz, double r, int nu, int nv) {
    RenderMesh m;
    m.id = id;
    m.stamp = 1;
    // The unit direction serves twice: scaled and moved it is the position, as it stands it is the
    // normal. Pushing both together keeps the two arrays in step, so one index works for both in
    // the triangles below.
    auto add = [&](double x, double y, double z) {
        m.positions.emplace_back(float(cx + r * x), float(cy + r * y), float(cz + r * z));
        m.normals.emplace_back(float(x), float(y), float(z));
    };
    add(0, 1, 0);
    for (int j = 1; j < nv; ++j) {
        const double th = kPi * j / nv, y = std::cos(th), s = std::sin(th);
        for (int i = 0; i < nu; ++i) {
            // The minus sign on z below makes the rings run so that the cross product of a
            // triangle's first two edges points out of the sphere. Changing it means reversing the
            // corner order in the triangles too.
            const double ph = 2 * kPi * i / nu;
            add(s * std::cos(ph), y, -s * std::sin(ph));
        }
    }
    add(0, -1, 0);
    const auto south = std::uint32_t(m.positions.size() - 1);
    // Takes a ring number from 1 and a step around it. The remainder closes the seam: with nu =
    // 128, ring(2, 128) is 129, the same vertex as ring(2, 0).
    auto ring = [&](int j, int i) { return std::uint32_t(1 + (j - 1) * nu + (i % nu)); };
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        m.triangles.push_back({{a, b, c}, {a, b, c}, kSphere, 0});
    };
    for (int i = 0; i < nu; ++i) tri(0, ring(1, i), ring(1, i + 1));
    // Two triangles for each cell between neighbouring rings. The caps before and after this loop
    // have one per step, as a pole is a single vertex.
    for (int j = 1; j < nv - 1; ++j)
        for (int i = 0; i < nu; ++i) {
            tri(ring(j, i), ring(j + 1, i), ring(j + 1, i + 1));
            tri(ring(j, i), ring(j + 1, i + 1), ring(j, i + 1));
        }
    for (int i = 0; i < nu; ++i) tri(ring(nv - 1, i), south, ring(nv - 1, i + 1));
    return m;
}

// Sweeps a circle of radius smallR around the y axis at distance bigR, tilts the result about the
// x axis and then lifts it by cy. It has nu * nv vertices and twice as many triangles.
RenderMesh Torus(std::uint64_t id, double cy, double bigR, double smallR, int nu, int nv,
                 double tiltDegrees) {
    RenderMesh m;
    m.id = id;
    m.stamp = 1;
    const double ct = std::cos(tiltDegrees * kPi / 180), st = std::sin(tiltDegrees * kPi / 180);
    for (int i = 0; i < nu; ++i) {
        const double u = 2 * kPi * i / nu;
        for (int j = 0; j < nv; ++j) {
            const double v = 2 * kPi * j / nv;
            const double rr = bigR + smallR * std::cos(v);
            double x = rr * std::cos(u), y = smallR * std::sin(v), z = rr * std::sin(u);
            double nx = std::cos(v) * std::cos(u), ny = std::sin(v), nz = std::cos(v) * std::sin(u);
            // Both new values need the old y and z, so they go into fresh variables. x stays as it
            // is, since the tilt is about the x axis. The normal gets the same turn but not the
            // lift.
            const double y2 = y * ct - z * st, z2 = y * st + z * ct;
            const double ny2 = ny * ct - nz * st, nz2 = ny * st + nz * ct;
            m.positions.emplace_back(float(x), float(cy + y2), float(z2));
            m.normals.emplace_back(float(nx), float(ny2), float(nz2));
        }
    }
    // Wraps in both directions, so the last row and column join the first ones. With nu = 1000 and
    // nv = 500, idx(1000, 3) is 3.
    auto idx = [&](int i, int j) { return std::uint32_t((i % nu) * nv + (j % nv)); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const std::uint32_t a = idx(i, j), b = idx(i + 1, j), c = idx(i + 1, j + 1),
                                d = idx(i, j + 1);
            m.triangles.push_back({{a, b, c}, {a, b, c}, kTorus, 0});
            m.triangles.push_back({{a, c, d}, {a, c, d}, kTorus, 0});
        }
    return m;
}

RenderMesh Ground(std::uint64_t id) {
    RenderMesh m;
    m.id = id;
    m.stamp = 1;
    const float g = 60;
    m.positions = {Vec(-g, 0, -g), Vec(g, 0, -g), Vec(g, 0, g), Vec(-g, 0, g)};
    // No normals are stored, so the corners carry kNoNormal where the other meshes have an index.
    // The square lies in y = 0, the height on which the spheres rest.
    m.triangles = {{{0, 2, 1}, {kNoNormal, kNoNormal, kNoNormal}, kGround, 0},
                   {{0, 3, 2}, {kNoNormal, kNoNormal, kNoNormal}, kGround, 0}};
    return m;
}

RenderSurface Surface(double r, double g, double b, std::uint16_t reflection, float shine) {
    RenderSurface s;
    s.red = std::uint8_t(std::lround(r * 255));
    s.green = std::uint8_t(std::lround(g * 255));
    s.blue = std::uint8_t(std::lround(b * 255));
    s.reflection = reflection;
    s.shine = shine;
    return s;
}

// Mesh ids name objects for as long as a renderer lives, so each scene has
// its own: a renderer that has drawn one scene takes another's meshes for new
// objects instead of for the ones it keeps (S1 from 100, S2 from 200, S3
// from 300).
BenchScene MakeScene(const std::string& name) {
    BenchScene b;
    b.name = name;
    // A name other than S1 or S2 gives the third scene, here and in the branches below.
    std::uint64_t id = 100 * std::uint64_t(name == "S1" ? 1 : name == "S2" ? 2 : 3);
    b.meshes.push_back(Ground(id++));
    if (name == "S1") {
        b.meshes.push_back(UvSphere(id++, 0, 1, 0, 1, 128, 79));
        b.eye = Vec(0, 1.6f, 5);
        b.target = Vec(0, 0.8f, 0);
    } else if (name == "S2") {
        Lcg rng(20240611);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 6; ++col) {
                // The radius, x and z are drawn in this order for each sphere, and changing the
                // order changes the whole layout. Centres stay at least 1.6 - 0.4 = 1.2 apart
                // along a row or column while two radii add up to at most 1.1, so the spheres
                // never meet.
                const double r = rng.Uniform(0.35, 0.55);
                const double x = -4.0 + col * 1.6 + rng.Uniform(-0.2, 0.2);
                const double z = -6.5 + row * 1.6 + rng.Uniform(-0.2, 0.2);
                b.meshes.push_back(UvSphere(id++, x, r, z, r, 64, 40));
            }
        b.eye = Vec(0, 5.5f, 9.5f);
        b.target = Vec(0, 0, -3.3f);
    } else {
        // 1000 x 500 cells of two triangles make a mesh of 1,000,000 triangles.
        b.meshes.push_back(Torus(id++, 1.8, 1.2, 0.45, 1000, 500, 50));
        b.eye = Vec(0, 2.2f, 6);
        b.target = Vec(0, 1.3f, 0);
    }
    // Taken only once the meshes are all in, because a push_back may move the vector's elements
    // and leave earlier pointers dangling.
    for (const RenderMesh& m : b.meshes) b.scene.meshes.push_back(&m);
    // The order is that of kGround, kSphere and kTorus, which the triangles hold as indices into
    // this list.
    b.scene.surfaces = {Surface(0.8, 0.8, 0.8, 0, 1), Surface(0.85, 0.30, 0.20, 10, 3.16f),
                        Surface(0.20, 0.45, 0.85, 10, 3.16f)};
    RenderLight a, c;
    a.position = Vec(-5, 8, 6);
    a.intensity = 0.6f;
    c.position = Vec(6, 5, 3);
    c.intensity = 0.4f;
    b.scene.lights = {a, c};
    b.scene.ambient = kAmbient;
    return b;
}

// Has to run after MakeScene and before a frame is drawn, since MakeScene leaves the camera unset.
// Width and height are stored in 16 bits; main keeps sizes given by the user to 8192.
void SetSize(BenchScene& b, int width, int height) {
    RenderCamera& c = b.scene.camera;
    c.eye = b.eye;
    c.target = b.target;
    // The camera's up is a point above the eye and not a direction; the bare caster subtracts the
    // eye from it to get the direction.
    c.up = b.eye + Vec(0, 1, 0);
    c.hAngle = 45;
    // Derives the vertical angle from the horizontal 45 degrees so that pixels come out square. At
    // 640x480, tan(22.5) * 0.75 is 0.311, whose angle doubled is about 34.5 degrees.
    c.vAngle = float(2 * std::atan(std::tan(22.5 * kPi / 180) * height / width) * 180 / kPi);
    c.frontClip = 1e-3f;
    c.backClip = 1e6f;
    c.width = std::uint16_t(width);
    c.height = std::uint16_t(height);
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sorts its own copy and averages the middle two of an even count, so 3, 1, 2, 10 gives 2.5. The
// list must not be empty: main times at least one frame and tests the POV-Ray runs before calling.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The flat materials the bare caster and POV-Ray shade with, per scene
// surface: diffuse share, highlight share (exponent 40).
constexpr float kFlatDiffuse[] = {0.75f, 0.70f, 0.70f};
// Indexed by surface number like the diffuse shares, and also written into the POV-Ray textures.
constexpr float kFlatSpecular[] = {0.0f, 0.40f, 0.40f};
// The POV-Ray textures have this exponent as a literal phong_size 40, so the two must be changed
// together.
constexpr float kFlatExponent = 40;

// The bare caster: the least a correct caster of these scenes does, as a
// yardstick for the renderer's overhead. One stream of primary rays per
// 16 x 16 tile, then one stream of shadow rays for the lights each surface
// faces (N.L > 0), flat shading from the geometric normal, and the light
// terms worked out only for the shadow rays that got through. It keeps a
// flat copy of the triangles, so it reads the same geometry.
class BareCaster {
   public:
    // Joins the meshes into one Embree geometry, so a hit's primID alone finds the triangle's
    // surface. The caster keeps no reference to the scene it is given, and the camera comes with
    // each frame, so one caster serves every image size.
    explicit BareCaster(const BenchScene& b) : device_(rtcNewDevice(nullptr)) {
        scene_ = rtcNewScene(device_);
        for (const RenderMesh& m : b.meshes) {
            // The mesh's own indices start at 0 and must be moved past the vertices already
            // stored. The ground has 4, so the mesh after it starts at 4.
            const auto base = std::uint32_t(vertices_.size() / 3);
            for (const Vec& p : m.positions)
                vertices_.insert(vertices_.end(), {p.X(), p.Y(), p.Z()});
            for (const RenderTriangle& t : m.triangles) {
                indices_.insert(indices_.end(),
                                {base + t.vertex[0], base + t.vertex[1], base + t.vertex[2]});
                surface_.push_back(t.surface);
            }
        }
        vertices_.push_back(0);  // Embree reads 16 bytes for the last vertex
        RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree reads these vectors in place and takes no copy. They must not grow or go away
        // while the scene lives, which is why the extra float is added first. It is left out of
        // the vertex count.
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                   vertices_.data(), 0, 12, (vertices_.size() - 1) / 3);
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, indices_.data(),
                                   0, 12, surface_.size());
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene_, g);
        // Attaching gave the scene its own reference, so this drops only ours.
        rtcReleaseGeometry(g);
        // Builds the search structure. The bounds asked for below are valid only after this.
        rtcCommitScene(scene_);
        RTCBounds bounds;
        rtcGetSceneBounds(scene_, &bounds);
        const float dx = bounds.upper_x - bounds.lower_x, dy = bounds.upper_y - bounds.lower_y,
                    dz = bounds.upper_z - bounds.lower_z;
        // The offset for shadow rays grows with the scene's diagonal. For S1, with ground of 120 x
        // 120 and a height of 2, the diagonal is about 169.7 and the offset about 0.0017.
        epsilon_ = 1e-5f * std::sqrt(dx * dx + dy * dy + dz * dz);
        for (std::size_t i = 0; i < b.scene.surfaces.size(); ++i) {
            const RenderSurface& s = b.scene.surfaces[i];
            // There are three flat materials; surfaces past the third share the last one.
            const std::size_t flat = std::min<std::size_t>(i, 2);
            materials_.push_back({{s.red / 255.0f, s.green / 255.0f, s.blue / 255.0f},
                                  kFlatDiffuse[flat],
                                  kFlatSpecular[flat]});
        }
        for (const RenderLight& l : b.scene.lights)
            lights_.push_back({{l.position.X(), l.position.Y(), l.position.Z()}, l.intensity});
    }
    // The vectors Embree reads are members, so they are destroyed after this body, when the scene
    // that used them has been released.
    ~BareCaster() {
        rtcReleaseScene(scene_);
        rtcReleaseDevice(device_);
    }
    // A copy would release the same scene and device a second time, and its scene would still read
    // the first object's vectors.
    BareCaster(const BareCaster&) = delete;
    BareCaster& operator=(const BareCaster&) = delete;

    // Sets up the view and then draws the tiles in parallel. The workers only read the members set
    // here, and each tile writes its own pixels, so no lock is needed. One frame must be done
    // before the next starts on the same object.
    void Frame(const RenderCamera& c, tbb::task_arena& arena) {
        width_ = c.width;
        height_ = c.height;
        pixels_.resize(std::size_t(width_) * height_ * 3);
        eye_ = {c.eye.X(), c.eye.Y(), c.eye.Z()};
        forward_ = Unit(F3{c.target.X(), c.target.Y(), c.target.Z()} - eye_);
        const F3 up = F3{c.up.X(), c.up.Y(), c.up.Z()} - eye_;
        right_ = Unit(Cross(forward_, up));
        // right_ and forward_ are unit length and perpendicular, so this product needs no
        // normalising.
        up_ = Cross(right_, forward_);
        tanX_ = float(std::tan(c.hAngle * 0.5 * kPi / 180));
        // Follows the shape of the image and does not read the camera's vAngle. It agrees with the
        // angle SetSize works out.
        tanY_ = tanX_ * float(height_) / float(width_);
        // Rounded up, so a part tile covers the remaining pixels. 640x480 gives 40 x 30 tiles.
        const int tilesX = (width_ + 15) / 16, tilesY = (height_ + 15) / 16;
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, tilesX * tilesY, 1),
                              [&](const tbb::blocked_range<int>& r) {
                                  // These modes belong to the thread, so they are set inside the
                                  // task, on whichever worker runs it. They keep very small
                                  // numbers from slowing the arithmetic.
                                  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
                                  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
                                  // A tile's number gives its corner: with 40 tiles across, tile
                                  // 41 starts at pixel (16, 16).
                                  for (int t = r.begin(); t != r.end(); ++t)
                                      Tile((t % tilesX) * 16, (t / tilesX) * 16);
                              });
        });
    }

    // The last frame as a bottom-up 24-bit DIB, as the renderer hands out.
    std::vector<std::uint8_t> Dib() const {
        // DIB rows are padded to a multiple of four bytes. A row 3 pixels wide takes 12 instead of
        // 9, while 640 pixels fill 1,920 exactly.
        const std::size_t stride = (std::size_t(width_) * 3 + 3) & ~std::size_t(3);
        std::vector<std::uint8_t> dib(engine::render::kDibHeaderSize + stride * height_);
        // Ten 32-bit words stand for the 40-byte header. Word 3 packs two 16-bit fields, planes in
        // the low half and bits per pixel in the high half, which relies on little-endian storage.
        std::uint32_t header[10] = {};
        header[0] = 40;  // the header's own size
        header[1] = std::uint32_t(width_);
        header[2] = std::uint32_t(height_);  // positive: bottom-up rows
        header[3] = 1 | 24 << 16;            // one plane, 24 bits per pixel
        header[5] = std::uint32_t(stride * height_);
        std::memcpy(dib.data(), header, sizeof header);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                // The rows are turned upside down, as pixels_ starts at the top and the DIB at the
                // bottom. Below, red and blue change places, because a DIB stores blue first.
                const std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 3];
                std::uint8_t* q = &dib[engine::render::kDibHeaderSize +
                                       std::size_t(height_ - 1 - y) * stride + std::size_t(x) * 3];
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
            }
        return dib;
    }

   private:
    struct F3 {
        float x = 0, y = 0, z = 0;
        F3 operator+(F3 o) const { return {x + o.x, y + o.y, z + o.z}; }
        F3 operator-(F3 o) const { return {x - o.x, y - o.y, z - o.z}; }
        F3 operator*(float s) const { return {x * s, y * s, z * s}; }
    };
    static float Dot(F3 a, F3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static F3 Cross(F3 a, F3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // The vector must not have zero length.
    static F3 Unit(F3 a) { return a * (1 / std::sqrt(Dot(a, a))); }

    struct Light {
        F3 position;
        float intensity;
    };
    struct FlatMaterial {
        F3 colour;
        float diffuse, specular;
    };
    // What a hit keeps for the light terms.
    struct Surf {
        F3 normal;  // unit, towards the eye
        F3 view;    // unit ray direction
        const FlatMaterial* material;
    };
    // Sizes the shadow arrays and caps the lights used in Tile; lights beyond the fourth are
    // ignored. The scenes here have two.
    static constexpr int kMaxLights = 4;
    // Working space for one tile of 16 x 16 = 256 pixels. The shadow arrays share one index, the
    // ray's place in the stream, and have room for 256 * 4 = 1,024 rays, the case where every
    // pixel faces four lights.
    struct Scratch {
        RTCRayHit primary[256];
        RTCRay shadow[256 * kMaxLights];
        int shadowPixel[256 * kMaxLights];
        const Light* shadowLight[256 * kMaxLights];
        F3 shadowDir[256 * kMaxLights];
        Surf surf[256];
        F3 colour[256];
    };

    void Tile(int x0, int y0) {
        // Kept by each thread from tile to tile, which saves a large stack frame and setting it up
        // anew. Old values stay in it: surf is therefore read only through shadow rays, which come
        // only from pixels hit in this tile.
        thread_local Scratch scratch;
        Scratch& s = scratch;
        // Tiles at the right and bottom edges stop at the image, so n may end below 256.
        const int x1 = std::min(x0 + 16, width_), y1 = std::min(y0 + 16, height_);
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            // Rays go through pixel centres. Across 640 pixels, x = 0 gives 1/640 - 1, about
            // -0.998; the vertical term has the opposite sign because y runs downwards from the
            // top row.
            const F3 row = forward_ + up_ * ((1 - 2 * (float(y) + 0.5f) / float(height_)) * tanY_);
            for (int x = x0; x < x1; ++x, ++n) {
                const F3 d =
                    Unit(row + right_ * ((2 * (float(x) + 0.5f) / float(width_) - 1) * tanX_));
                RTCRay& ray = s.primary[n].ray;
                ray.org_x = eye_.x, ray.org_y = eye_.y, ray.org_z = eye_.z;
                ray.dir_x = d.x, ray.dir_y = d.y, ray.dir_z = d.z;
                ray.tnear = 0, ray.tfar = INFINITY, ray.time = 0, ray.mask = ~0u, ray.id = 0,
                ray.flags = 0;
                // Embree writes the hit only when there is one, so a ray that misses is recognised
                // by this value. Left unset, it would show the previous tile's hit.
                s.primary[n].hit.geomID = RTC_INVALID_GEOMETRY_ID;
                s.primary[n].hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
            }
        }
        RTCIntersectContext coherent;
        rtcInitIntersectContext(&coherent);
        // Tells Embree that the rays run close together, which holds for rays leaving one eye
        // through neighbouring pixels.
        coherent.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        rtcIntersect1M(scene_, &coherent, s.primary, unsigned(n), sizeof(RTCRayHit));
        const std::size_t lightCount = std::min<std::size_t>(lights_.size(), kMaxLights);
        int ns = 0;
        for (int k = 0; k < n; ++k) {
            // Clears what the last tile left, so a ray that misses stays black.
            s.colour[k] = {};
            const RTCRayHit& h = s.primary[k];
            if (h.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
            Surf& surf = s.surf[k];
            surf.view = {h.ray.dir_x, h.ray.dir_y, h.ray.dir_z};
            // Embree's geometric normal is not unit length. Its side depends on the corner order,
            // so it is turned towards the eye below and both sides of a triangle shade alike.
            surf.normal = Unit(F3{h.hit.Ng_x, h.hit.Ng_y, h.hit.Ng_z});
            if (Dot(surf.normal, surf.view) > 0) surf.normal = surf.normal * -1;
            surf.material = &materials_[surface_[h.hit.primID]];
            // Ambient light is added here, once for each hit, whether or not a light reaches the
            // point.
            s.colour[k] = surf.material->colour * kAmbient;
            const F3 point = eye_ + surf.view * h.ray.tfar;
            for (std::size_t l = 0; l < lightCount; ++l) {
                const F3 to = lights_[l].position - point;
                const float distance = std::sqrt(Dot(to, to));
                const F3 dir = to * (1 / distance);
                // A light behind the surface adds nothing, so no ray is spent on it. This also
                // means the cosine worked out later is above zero.
                if (Dot(surf.normal, dir) <= 0) continue;
                // Lifted off the surface along the normal, so that rounding does not let the
                // triangle shadow itself.
                const F3 origin = point + surf.normal * epsilon_;
                RTCRay& r = s.shadow[ns];
                r.org_x = origin.x, r.org_y = origin.y, r.org_z = origin.z;
                r.dir_x = dir.x, r.dir_y = dir.y, r.dir_z = dir.z;
                // The ray ends just before the light, so geometry beyond the light casts no
                // shadow.
                r.tnear = 0, r.tfar = distance - epsilon_, r.time = 0, r.mask = ~0u, r.id = 0,
                r.flags = 0;
                s.shadowPixel[ns] = k;
                s.shadowLight[ns] = &lights_[l];
                s.shadowDir[ns] = dir;
                ++ns;
            }
        }
        RTCIntersectContext incoherent;
        rtcInitIntersectContext(&incoherent);
        if (ns) rtcOccluded1M(scene_, &incoherent, s.shadow, unsigned(ns), sizeof(RTCRay));
        for (int j = 0; j < ns; ++j) {
            // rtcOccluded1M sets tfar to minus infinity for a ray that was blocked and leaves the
            // others as they were.
            if (s.shadow[j].tfar < 0) continue;
            const Surf& surf = s.surf[s.shadowPixel[j]];
            const F3 dir = s.shadowDir[j];
            const float cosine = Dot(surf.normal, dir);
            // The view ray reflected about the normal, against the light.
            const F3 mirrored = surf.view - surf.normal * (2 * Dot(surf.view, surf.normal));
            const float rl = Dot(mirrored, dir);
            const FlatMaterial& m = *surf.material;
            // Testing rl first skips the power for surfaces turned away from the highlight. The
            // highlight has no tint from the surface: rl = 0.98 gives 0.98^40 = 0.446, times 0.40
            // about 0.18 in each channel.
            const float highlight =
                m.specular > 0 && rl > 0 ? m.specular * std::pow(rl, kFlatExponent) : 0;
            const F3 term =
                (m.colour * (m.diffuse * cosine) + F3{highlight, highlight, highlight}) *
                s.shadowLight[j]->intensity;
            // Adds to the ambient part and to what other lights have given the same pixel. The sum
            // may pass 1 and is cut off in ToByte.
            s.colour[s.shadowPixel[j]] = s.colour[s.shadowPixel[j]] + term;
        }
        // Walks the tile in the same order as the loop that made the rays, so n names the same
        // pixel again.
        n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 3];
                p[0] = ToByte(s.colour[n].x);
                p[1] = ToByte(s.colour[n].y);
                p[2] = ToByte(s.colour[n].z);
            }
    }

    static std::uint8_t ToByte(float c) {
        // Clamped first, since converting a value outside a byte's range would not be defined.
        // Adding 0.5 rounds to nearest: 0.5 becomes 128, and 1 stays 255.
        return std::uint8_t(std::min(std::max(c, 0.0f), 1.0f) * 255 + 0.5f);
    }

    RTCDevice device_;
    RTCScene scene_ = nullptr;
    std::vector<float> vertices_;
    std::vector<std::uint32_t> indices_, surface_;
    std::vector<FlatMaterial> materials_;
    std::vector<Light> lights_;
    float epsilon_ = 1e-4f;
    F3 eye_, forward_, right_, up_;
    float tanX_ = 1, tanY_ = 1;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;  // top-down RGB rows
};

// Puts the 14-byte BMP file header in front of the DIB. Returns false when the file cannot be
// opened or a write is seen to fail.
bool WriteBmp(const std::string& path, const std::vector<std::uint8_t>& dib) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    const auto total = std::uint32_t(14 + dib.size());
    std::uint8_t header[14] = {'B', 'M'};
    std::memcpy(header + 2, &total, 4);
    // The pixels start after the file header and the DIB's 40-byte header, at byte 54; a 24-bit
    // image has no palette between them.
    const std::uint32_t offset = 14 + 40;
    std::memcpy(header + 10, &offset, 4);
    out.write(reinterpret_cast<const char*>(header), 14);
    out.write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
    return bool(out);
}

// The surface editor's preview scenes: points before the (-10, -10, 0) shift.
struct Preview {
    const char* name;
    std::vector<std::vector<Vec>> patches;
    Vec eye, target, up;
    std::vector<std::pair<Vec, float>> lights;
};

std::vector<Preview> Previews() {
    const std::vector<std::vector<Vec>> faceOn = {
        {{0, 0, 0}, {0, 50, 0}, {50, 50, 0}, {50, 0, 0}},
        {{0, 50, 0}, {0, 100, 0}, {50, 100, 0}, {50, 50, 0}},
        {{50, 0, 0}, {50, 50, 0}, {100, 50, 0}, {100, 0, 0}},
        {{50, 50, 0}, {50, 100, 0}, {100, 100, 0}, {100, 50, 0}}};
    const std::vector<std::vector<Vec>> cube = {
        {{0, 100, 0}, {0, 100, 100}, {100, 100, 100}, {100, 100, 0}},
        {{100, 0, 0}, {100, 100, 0}, {100, 100, 100}, {100, 0, 100}},
        {{100, 100, 0}, {100, 0, 0}, {0, 0, 0}, {0, 100, 0}}};
    // Each row is one triangle, as three points of x, y and z.
    const float c[16][9] = {
        {50, 50, -25, 30, 30, -20, 30, 70, -20}, {50, 50, -25, 30, 70, -20, 70, 70, -20},
        {50, 50, -25, 70, 70, -20, 70, 30, -20}, {50, 50, -25, 70, 30, -20, 30, 30, -20},
        {30, 70, -20, 30, 30, -20, 0, 50, -5},   {30, 70, -20, 50, 100, -5, 70, 70, -20},
        {70, 70, -20, 100, 50, -5, 70, 30, -20}, {30, 30, -20, 70, 30, -20, 50, 0, -5},
        {0, 50, -5, 0, 100, 0, 30, 70, -20},     {0, 100, 0, 50, 100, -5, 30, 70, -20},
        {50, 100, -5, 100, 100, 0, 70, 70, -20}, {100, 100, 0, 100, 50, -5, 70, 70, -20},
        {100, 50, -5, 100, 0, 0, 70, 30, -20},   {100, 0, 0, 50, 0, -5, 70, 30, -20},
        {50, 0, -5, 0, 0, 0, 30, 30, -20},       {0, 0, 0, 0, 50, -5, 30, 30, -20}};
    std::vector<std::vector<Vec>> curve;
    for (const auto& t : c)
        curve.push_back({{t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]}});
    // The values follow the order of Preview's members: name, patches, eye, target, up, lights.
    return {
        {"Cube", cube, {115, 115, -140}, {40, 30, 50}, {40, 140, 50}, {{{790, 390, -500}, 1.0f}}},
        {"Curve",
         curve,
         {40, -15, -100},
         {40, 30, -30},
         {40, 40, -50},
         {{{60, 140, -20}, 0.8f}, {{-60, -60, -50}, 0.8f}}},
        {"Face-on", faceOn, {40, 40, -120}, {40, 40, 0}, {40, 90, 0}, {{{140, 140, -150}, 1.0f}}},
        {"Angled",
         faceOn,
         {40, -15, -120},
         {40, 30, -30},
         {40, 40, -50},
         {{{140, 140, -150}, 1.0f}}}};
}

// Draws with a single renderer throughout, which is why the mesh ids must differ between scenes
// and previews. Stops with 1 at the first frame that fails. The directory must already exist, as
// opening a file does not create it.
int WritePictures(const std::string& dir) {
    engine::render::Renderer renderer;
    std::vector<std::uint8_t> dib;
    for (const char* name : {"S1", "S2", "S3"}) {
        BenchScene b = MakeScene(name);
        SetSize(b, 640, 480);
        if (renderer.Render(b.scene, dib, nullptr) != RenderStatus::kOk) return 1;
        WriteBmp(dir + "/" + name + ".bmp", dib);
        BareCaster bare(b);
        tbb::task_arena arena;
        bare.Frame(b.scene.camera, arena);
        WriteBmp(dir + "/" + name + "-bare.bmp", bare.Dib());
    }
    // Indexed by the reflection number to name the files, so the order matters: type 3 is written
    // as silver and type 15 as gloss100.
    const char* typeNames[] = {"dull",     "constant", "linear",  "silver",    "gold",
                               "glass",    "brass",    "copper",  "aluminium", "iron",
                               "plastic",  "water",    "china",   "leather",   "silk",
                               "gloss100", "gloss75",  "gloss50", "gloss25"};
    std::uint64_t nextId = 1000;  // past the benchmark scenes' ids
    for (const Preview& p : Previews()) {
        RenderMesh mesh;
        mesh.id = nextId++;  // each shape is a new object to the renderer
        mesh.stamp = 1;
        for (const auto& patch : p.patches) {
            const auto base = std::uint32_t(mesh.positions.size());
            for (const Vec& v : patch) mesh.positions.push_back(v - Vec(10, 10, 0));
            // Cuts the patch into a fan around its first corner. Four corners give triangles 0, 1,
            // 2 and 0, 2, 3; this is right only for convex patches.
            for (std::uint32_t i = 1; i + 1 < patch.size(); ++i)
                mesh.triangles.push_back(
                    {{base, base + i, base + i + 1}, {kNoNormal, kNoNormal, kNoNormal}, 0, 0});
        }
        // The mesh keeps its id and stamp across these six pictures, since only the surface
        // changes from one to the next.
        for (const std::uint16_t type : {std::uint16_t(0), std::uint16_t(3), std::uint16_t(4),
                                         std::uint16_t(5), std::uint16_t(10), std::uint16_t(15)}) {
            RenderScene s;
            s.meshes = {&mesh};
            RenderSurface surface = Surface(0.9, 0.5, 0.3, type, 5);
            if (type == 5) surface.transmission = 0.6f;
            s.surfaces = {surface};
            for (const auto& [position, intensity] : p.lights) {
                RenderLight l;
                l.position = position - Vec(10, 10, 0);
                l.intensity = intensity;
                s.lights.push_back(l);
            }
            s.ambient = 0.25f;
            // The eye, target, up and lights get the same shift as the mesh, or the view would
            // change. up is shifted too because it is a point.
            s.camera = {p.eye - Vec(10, 10, 0),
                        p.target - Vec(10, 10, 0),
                        p.up - Vec(10, 10, 0),
                        45,
                        33.75f,
                        10,
                        4000,
                        80,
                        64};
            if (renderer.Render(s, dib, nullptr) != RenderStatus::kOk) return 1;
            WriteBmp(dir + "/preview-" + p.name + "-" + typeNames[type] + ".bmp", dib);
        }
    }
    return 0;
}

// Takes the running hash and returns the new one, so several blocks can be chained and their order
// counts.
std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t h) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

int PrintHashes(const std::string& scenes) {
    for (const char* name : {"S1", "S2", "S3"}) {
        // A plain substring search, so the list needs no parsing; PrintHashes and main choose
        // scenes the same way.
        if (scenes.find(name) == std::string::npos) continue;
        BenchScene b = MakeScene(name);
        for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 960}}) {
            SetSize(b, width, height);
            std::printf("%s %dx%d", name, width, height);
            for (const unsigned threads : {1u, 0u}) {
                // A new renderer for each thread count, so nothing kept from the first run can
                // hide a difference in the second.
                engine::render::Renderer renderer;
                renderer.SetThreadCount(threads);
                std::vector<std::uint8_t> dib;
                FrameReport report;
                if (renderer.Render(b.scene, dib, &report) != RenderStatus::kOk) return 1;
                std::uint64_t h = Fnv1a(dib.data(), dib.size(), 14695981039346656037ull);
                h = Fnv1a(&report.collision, 1, h);
                for (const auto& points : report.vertices)
                    for (const engine::render::ScreenPoint& p : points) {
                        // Hashed field by field and not as a whole struct, so padding bytes cannot
                        // change the result.
                        h = Fnv1a(&p.x, 4, h);
                        h = Fnv1a(&p.y, 4, h);
                        h = Fnv1a(&p.visible, 1, h);
                    }
                std::printf(" threads=%u hash=%016llx", renderer.ThreadCount(),
                            static_cast<unsigned long long>(h));
            }
            std::printf("\n");
        }
    }
    return 0;
}

// The scene as POV-Ray 3.7 reads it, after the peers' template: the camera
// is made to look like ours (right -x, as MthCompTransMat puts +X on the
// viewer's left), the materials are ambient + diffuse + Phong highlights.
void WritePovScene(const BenchScene& b, const std::string& path) {
    // Uses the camera as SetSize last left it, so SetSize has to come first.
    std::ofstream out(path);
    const RenderCamera& c = b.scene.camera;
    auto vec = [](const Vec& v) {
        char text[96];
        std::snprintf(text, sizeof text, "<%.6f, %.6f, %.6f>", v.X(), v.Y(), v.Z());
        return std::string(text);
    };
    // max_trace_level 1 and an assumed gamma of 1.0 keep POV-Ray to direct light in linear colour.
    // The width is cast to double below, since 640 / 480 in integers would give 1 instead of
    // 1.333.
    out << "#version 3.7;\n"
        << "global_settings { assumed_gamma 1.0 max_trace_level 1 ambient_light rgb <1, 1, 1> }\n"
        << "background { rgb <0, 0, 0> }\n"
        << "camera { perspective location " << vec(c.eye) << " look_at " << vec(c.target)
        << " sky <0, 1, 0> up y right -x*" << double(c.width) / c.height << " angle " << c.hAngle
        << " }\n";
    for (const RenderLight& l : b.scene.lights)
        out << "light_source { " << vec(l.position) << " color rgb <" << l.intensity << ", "
            << l.intensity << ", " << l.intensity << "> }\n";
    // Diffuse and highlight shares as the bare caster uses them.
    for (std::size_t i = 0; i < b.scene.surfaces.size() && i < 3; ++i) {
        const RenderSurface& s = b.scene.surfaces[i];
        out << "#declare T" << i << " = texture { pigment { rgb <" << s.red / 255.0 << ", "
            << s.green / 255.0 << ", " << s.blue / 255.0 << "> } finish { ambient " << kAmbient
            << " diffuse " << kFlatDiffuse[i] << " phong " << kFlatSpecular[i]
            << " phong_size 40 specular 0 reflection 0 } }\n";
    }
    for (const RenderMesh& m : b.meshes) {
        out << "mesh2 {\n vertex_vectors { " << m.positions.size();
        for (const Vec& p : m.positions) out << ",\n" << vec(p);
        out << "\n }\n face_indices { " << m.triangles.size();
        for (const RenderTriangle& t : m.triangles)
            out << ",\n<" << t.vertex[0] << "," << t.vertex[1] << "," << t.vertex[2] << ">";
        // One texture for the whole mesh, taken from its first triangle. That is enough because
        // each mesh built here uses a single surface.
        out << "\n }\n texture { T" << (m.triangles.empty() ? 0 : m.triangles[0].surface)
            << " }\n}\n";
    }
}

// POV-Ray's trace time in milliseconds for one run, or a negative value
// when it failed.
double PovrayTraceMs(const std::string& pov, int width, int height, int threads) {
    const std::string log = pov + ".log";
    // -F writes no picture, -A turns antialiasing off and +WT sets the threads. The console text
    // goes to the log together with the error stream, so the statistics can be searched
    // afterwards.
    const std::string command = "povray +I" + pov + " -F +W" + std::to_string(width) + " +H" +
                                std::to_string(height) + " -A +Q4 +WT" + std::to_string(threads) +
                                " -D -V +GS > " + log + " 2>&1";
    if (std::system(command.c_str()) != 0) return -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    // The match holds iterators into this string, so it needs a name and must outlive m.
    const std::string all = text.str();
    // Picks the number in brackets on the trace line: a line ending in (1.234 seconds) returns
    // 1234 ms. Without such a line the run counts as failed.
    if (!std::regex_search(all, m, std::regex(R"(Trace Time:.*?\(([\d.]+) seconds\))"))) return -1;
    return std::stod(m[1]) * 1000;
}

bool OnPath(const char* program) {
    // command -v is the shell's own lookup and ends with 0 only when the program is found.
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 20;
    int povrayRuns = 3;
    std::string scenes = "S1,S2,S3", pictures;
    bool hashes = false;
    std::vector<std::pair<int, int>> sizes = {{640, 480}, {1280, 960}};
    std::vector<int> threadCounts = {tbb::info::default_concurrency(), 2};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--scenes" && i + 1 < argc)
            scenes = argv[++i];
        else if (a == "--pictures" && i + 1 < argc)
            pictures = argv[++i];
        else if (a == "--hashes")
            hashes = true;
        else if (a == "--povray-runs" && i + 1 < argc)
            povrayRuns = std::max(1, std::atoi(argv[++i]));
        else if (int w = 0, h = 0; a == "--size" && i + 1 < argc &&
                                   std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2 && w > 0 &&
                                   h > 0 && w <= 8192 && h <= 8192) {
            // A given size replaces both defaults. The value was only looked at in the condition,
            // so i moves past it here.
            sizes = {{w, h}};
            ++i;
        } else if (a == "--threads" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            threadCounts = {std::atoi(argv[++i])};
        } else {
            // Also reached by an option whose value is missing or out of range, because the
            // conditions above test the value too.
            std::fprintf(stderr,
                         "usage: plexa-bench-render [--frames N] [--scenes S1,S2,S3] [--size WxH] "
                         "[--threads N] [--pictures DIR] [--povray-runs N] [--hashes]\n");
            return 2;
        }
    }
    if (!pictures.empty()) return WritePictures(pictures);
    if (hashes) return PrintHashes(scenes);
    const bool povray = OnPath("povray");
    // The process id in the name keeps two runs at the same time out of each other's files.
    const std::filesystem::path povDir =
        std::filesystem::temp_directory_path() / ("plexa-bench-pov-" + std::to_string(getpid()));
    if (povray) std::filesystem::create_directories(povDir);

    for (const char* name : {"S1", "S2", "S3"}) {
        if (scenes.find(name) == std::string::npos) continue;
        BenchScene b = MakeScene(name);
        // Built once per scene and outside the timing, since its geometry depends on neither the
        // size nor the thread count.
        BareCaster bare(b);
        for (const auto& [width, height] : sizes) {
            SetSize(b, width, height);
            for (const int threads : threadCounts) {
                // A fresh renderer and arena for each case, both with the same thread count, so
                // one case leaves nothing behind for the next.
                engine::render::Renderer renderer;
                renderer.SetThreadCount(unsigned(threads));
                tbb::task_arena arena(threads);
                std::vector<std::uint8_t> dib;
                FrameReport report;
                std::vector<double> ours, theirs;
                // One round more than asked for, because the first is thrown away. With 20 frames
                // there are 21 rounds, and each side draws 42 frames, of which 20 are counted.
                for (int i = 0; i < frames + 1; ++i) {
                    // Alternate, so both see the same drift of the machine,
                    // two frames at a time with the second timed: each then
                    // starts from caches its own last frame left, as frames
                    // in a row do, not from the other's.
                    double ourMs = 0, bareMs = 0;
                    for (int repeat = 0; repeat < 2; ++repeat) {
                        const double t0 = NowMs();
                        if (renderer.Render(b.scene, dib, &report) != RenderStatus::kOk) return 1;
                        // The second pass overwrites the first, which leaves only the warm frame's
                        // time.
                        ourMs = NowMs() - t0;
                    }
                    for (int repeat = 0; repeat < 2; ++repeat) {
                        const double t0 = NowMs();
                        bare.Frame(b.scene.camera, arena);
                        bareMs = NowMs() - t0;
                    }
                    if (i >= 1) {  // the first round warms threads
                        ours.push_back(ourMs);
                        theirs.push_back(bareMs);
                    }
                }
                const double frameMs = Median(ours), bareMs = Median(theirs);
                // overhead is the renderer's median over the bare caster's: 12 ms against 8 ms
                // prints 1.50.
                std::printf("%s %dx%d threads=%d frame_ms=%.2f bare_ms=%.2f overhead=%.2f", name,
                            width, height, threads, frameMs, bareMs, frameMs / bareMs);
                if (povray) {
                    const std::string pov = (povDir / (std::string(name) + ".pov")).string();
                    // Written once per scene and used again for later sizes. That works because
                    // both default sizes are 4:3 and the size itself goes on the command line;
                    // sizes of different shapes would need a file each.
                    if (!std::filesystem::exists(pov)) WritePovScene(b, pov);
                    std::vector<double> runs;
                    for (int r = 0; r < povrayRuns; ++r)
                        if (const double ms = PovrayTraceMs(pov, width, height, threads); ms >= 0)
                            runs.push_back(ms);
                    // Failed runs were left out above. If none succeeded, the line simply ends
                    // without the POV-Ray figures.
                    if (!runs.empty())
                        std::printf(" povray_ms=%.1f povray_ratio=%.1f", Median(runs),
                                    Median(runs) / frameMs);
                }
                std::printf("\n");
                // Shows each finished case at once, even when the output goes to a file or a pipe.
                std::fflush(stdout);
            }
        }
    }
    if (povray) std::filesystem::remove_all(povDir);
    return 0;
}
