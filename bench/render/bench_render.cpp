// plexa-bench-render: whole-frame times of the renderer on three fixed
// scenes, beside a bare Embree caster that casts the same primary and shadow
// rays as streams and shades flat. One line per case:
//   S2 640x480 threads=2 frame_ms=... bare_ms=... overhead=...
// (povray_ms and povray_ratio follow when povray is on PATH).
// Options: --frames N (timed frames, 20), --scenes S1,S2,S3, --pictures DIR
// (writes each scene and the surface preview scenes as BMP files and exits),
// --povray-runs N (POV-Ray runs per case, median taken; 3), --hashes (prints
// a hash of each case's picture and vertex report at 1 and at all threads,
// and exits: a faster renderer must print the same ones).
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
constexpr float kAmbient = 0.25f;

// The scenes' materials: ground Dull, the spheres and the torus Plastic with
// a highlight exponent of about 40 (4 * shine^2).
enum : std::uint32_t { kGround = 0, kSphere = 1, kTorus = 2 };

struct BenchScene {
    std::string name;
    std::vector<RenderMesh> meshes;
    Vec eye, target;
    RenderScene scene;
};

// The layout's random numbers: a 64-bit LCG, so the scenes never change.
class Lcg {
   public:
    explicit Lcg(std::uint64_t seed) : s_(seed) {}
    double Uniform(double lo, double hi) {
        s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * (double(s_ >> 11) / double(1ull << 53));
    }

   private:
    std::uint64_t s_;
};

RenderMesh UvSphere(std::uint64_t id, double cx, double cy, double cz, double r, int nu, int nv) {
    RenderMesh m;
    m.id = id;
    m.stamp = 1;
    auto add = [&](double x, double y, double z) {
        m.positions.emplace_back(float(cx + r * x), float(cy + r * y), float(cz + r * z));
        m.normals.emplace_back(float(x), float(y), float(z));
    };
    add(0, 1, 0);
    for (int j = 1; j < nv; ++j) {
        const double th = kPi * j / nv, y = std::cos(th), s = std::sin(th);
        for (int i = 0; i < nu; ++i) {
            const double ph = 2 * kPi * i / nu;
            add(s * std::cos(ph), y, -s * std::sin(ph));
        }
    }
    add(0, -1, 0);
    const auto south = std::uint32_t(m.positions.size() - 1);
    auto ring = [&](int j, int i) { return std::uint32_t(1 + (j - 1) * nu + (i % nu)); };
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        m.triangles.push_back({{a, b, c}, {a, b, c}, kSphere, 0});
    };
    for (int i = 0; i < nu; ++i) tri(0, ring(1, i), ring(1, i + 1));
    for (int j = 1; j < nv - 1; ++j)
        for (int i = 0; i < nu; ++i) {
            tri(ring(j, i), ring(j + 1, i), ring(j + 1, i + 1));
            tri(ring(j, i), ring(j + 1, i + 1), ring(j, i + 1));
        }
    for (int i = 0; i < nu; ++i) tri(ring(nv - 1, i), south, ring(nv - 1, i + 1));
    return m;
}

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
            const double y2 = y * ct - z * st, z2 = y * st + z * ct;
            const double ny2 = ny * ct - nz * st, nz2 = ny * st + nz * ct;
            m.positions.emplace_back(float(x), float(cy + y2), float(z2));
            m.normals.emplace_back(float(nx), float(ny2), float(nz2));
        }
    }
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

BenchScene MakeScene(const std::string& name) {
    BenchScene b;
    b.name = name;
    b.meshes.push_back(Ground(1));
    if (name == "S1") {
        b.meshes.push_back(UvSphere(2, 0, 1, 0, 1, 128, 79));
        b.eye = Vec(0, 1.6f, 5);
        b.target = Vec(0, 0.8f, 0);
    } else if (name == "S2") {
        Lcg rng(20240611);
        std::uint64_t id = 2;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 6; ++col) {
                const double r = rng.Uniform(0.35, 0.55);
                const double x = -4.0 + col * 1.6 + rng.Uniform(-0.2, 0.2);
                const double z = -6.5 + row * 1.6 + rng.Uniform(-0.2, 0.2);
                b.meshes.push_back(UvSphere(id++, x, r, z, r, 64, 40));
            }
        b.eye = Vec(0, 5.5f, 9.5f);
        b.target = Vec(0, 0, -3.3f);
    } else {
        b.meshes.push_back(Torus(2, 1.8, 1.2, 0.45, 1000, 500, 50));
        b.eye = Vec(0, 2.2f, 6);
        b.target = Vec(0, 1.3f, 0);
    }
    for (const RenderMesh& m : b.meshes) b.scene.meshes.push_back(&m);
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

void SetSize(BenchScene& b, int width, int height) {
    RenderCamera& c = b.scene.camera;
    c.eye = b.eye;
    c.target = b.target;
    c.up = b.eye + Vec(0, 1, 0);
    c.hAngle = 45;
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The bare caster: one flat-shaded stream of primary rays per 16 x 16 tile,
// then one compacted stream of shadow rays for the lights the surface faces.
// It keeps a flat copy of the triangles so it reads the same geometry.
class BareCaster {
   public:
    explicit BareCaster(const BenchScene& b) : device_(rtcNewDevice(nullptr)) {
        scene_ = rtcNewScene(device_);
        for (const RenderMesh& m : b.meshes) {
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
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                   vertices_.data(), 0, 12, (vertices_.size() - 1) / 3);
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, indices_.data(),
                                   0, 12, surface_.size());
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene_, g);
        rtcReleaseGeometry(g);
        rtcCommitScene(scene_);
        for (const RenderSurface& s : b.scene.surfaces)
            colours_.push_back({s.red / 255.0f, s.green / 255.0f, s.blue / 255.0f});
        specular_ = {0.0f, 0.4f, 0.4f};
        for (const RenderLight& l : b.scene.lights)
            lights_.push_back({l.position.X(), l.position.Y(), l.position.Z(), l.intensity});
    }
    ~BareCaster() {
        rtcReleaseScene(scene_);
        rtcReleaseDevice(device_);
    }
    BareCaster(const BareCaster&) = delete;
    BareCaster& operator=(const BareCaster&) = delete;

    void Frame(const RenderCamera& c, tbb::task_arena& arena) {
        width_ = c.width;
        height_ = c.height;
        pixels_.resize(std::size_t(width_) * height_ * 3);
        Vec fwd = c.target - c.eye;
        fwd = fwd / fwd.Len();
        Vec right = fwd.Cross(c.up - c.eye);
        right = right / right.Len();
        const Vec up = right.Cross(fwd);
        const float tx = float(std::tan(c.hAngle * 0.5 * kPi / 180));
        const float ty = tx * float(height_) / float(width_);
        eye_ = c.eye;
        const int tilesX = (width_ + 15) / 16, tilesY = (height_ + 15) / 16;
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, tilesX * tilesY, 1),
                              [&](const tbb::blocked_range<int>& r) {
                                  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
                                  for (int t = r.begin(); t != r.end(); ++t)
                                      Tile((t % tilesX) * 16, (t / tilesX) * 16, fwd, right, up, tx,
                                           ty);
                              });
        });
    }

   private:
    struct Light {
        float x, y, z, intensity;
    };
    struct Colour {
        float r, g, b;
    };

    void Tile(int x0, int y0, Vec fwd, Vec right, Vec up, float tx, float ty) {
        thread_local std::vector<RTCRayHit> rh(256);
        thread_local std::vector<RTCRay> shadow(512);
        thread_local std::vector<int> shadowPixel(512);
        thread_local std::vector<float> shadowTerm(512), shadowSpecular(512);
        thread_local std::vector<Colour> colour(256), albedo(256);
        const int x1 = std::min(x0 + 16, width_), y1 = std::min(y0 + 16, height_);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                const float px = (2 * (float(x) + 0.5f) / float(width_) - 1) * tx;
                const float py = (1 - 2 * (float(y) + 0.5f) / float(height_)) * ty;
                const Vec d = fwd + right * px + up * py;
                RTCRay& ray = rh[n].ray;
                ray.org_x = eye_.X(), ray.org_y = eye_.Y(), ray.org_z = eye_.Z();
                ray.dir_x = d.X(), ray.dir_y = d.Y(), ray.dir_z = d.Z();
                ray.tnear = 0, ray.tfar = INFINITY, ray.time = 0, ray.mask = ~0u, ray.id = 0,
                ray.flags = 0;
                rh[n].hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rh[n].hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
            }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        rtcIntersect1M(scene_, &context, rh.data(), unsigned(n), sizeof(RTCRayHit));
        int ns = 0;
        for (int k = 0; k < n; ++k) {
            colour[k] = {0, 0, 0};
            const RTCRayHit& h = rh[k];
            if (h.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
            const Colour a = colours_[surface_[h.hit.primID]];
            albedo[k] = a;
            colour[k] = {kAmbient * a.r, kAmbient * a.g, kAmbient * a.b};
            float nx = h.hit.Ng_x, ny = h.hit.Ng_y, nz = h.hit.Ng_z;
            if (nx * h.ray.dir_x + ny * h.ray.dir_y + nz * h.ray.dir_z > 0)
                nx = -nx, ny = -ny, nz = -nz;
            const float inv = 1 / std::sqrt(nx * nx + ny * ny + nz * nz);
            nx *= inv, ny *= inv, nz *= inv;
            const float px = h.ray.org_x + h.ray.dir_x * h.ray.tfar + nx * 1e-4f;
            const float py = h.ray.org_y + h.ray.dir_y * h.ray.tfar + ny * 1e-4f;
            const float pz = h.ray.org_z + h.ray.dir_z * h.ray.tfar + nz * 1e-4f;
            for (const Light& l : lights_) {
                float lx = l.x - px, ly = l.y - py, lz = l.z - pz;
                const float dist = std::sqrt(lx * lx + ly * ly + lz * lz);
                lx /= dist, ly /= dist, lz /= dist;
                const float cosine = nx * lx + ny * ly + nz * lz;
                if (cosine <= 0) continue;
                RTCRay& s = shadow[ns];
                s.org_x = px, s.org_y = py, s.org_z = pz, s.dir_x = lx, s.dir_y = ly, s.dir_z = lz;
                s.tnear = 0, s.tfar = dist, s.time = 0, s.mask = ~0u, s.id = 0, s.flags = 0;
                shadowPixel[ns] = k;
                shadowTerm[ns] = l.intensity * 0.75f * cosine;
                // The view ray reflected about the normal, against the light.
                const float dl = std::sqrt(h.ray.dir_x * h.ray.dir_x + h.ray.dir_y * h.ray.dir_y +
                                           h.ray.dir_z * h.ray.dir_z);
                const float vx = h.ray.dir_x / dl, vy = h.ray.dir_y / dl, vz = h.ray.dir_z / dl;
                const float vn = vx * nx + vy * ny + vz * nz;
                const float rl =
                    (vx - 2 * vn * nx) * lx + (vy - 2 * vn * ny) * ly + (vz - 2 * vn * nz) * lz;
                const float ks = specular_[surface_[h.hit.primID]];
                shadowSpecular[ns] = ks > 0 && rl > 0 ? l.intensity * ks * std::pow(rl, 40.0f) : 0;
                ++ns;
            }
        }
        RTCIntersectContext incoherent;
        rtcInitIntersectContext(&incoherent);
        if (ns) rtcOccluded1M(scene_, &incoherent, shadow.data(), unsigned(ns), sizeof(RTCRay));
        for (int j = 0; j < ns; ++j) {
            if (shadow[j].tfar < 0) continue;
            Colour& c = colour[shadowPixel[j]];
            const Colour& a = albedo[shadowPixel[j]];
            const float sp = shadowSpecular[j];
            c.r += shadowTerm[j] * a.r + sp, c.g += shadowTerm[j] * a.g + sp,
                c.b += shadowTerm[j] * a.b + sp;
        }
        n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 3];
                p[0] = std::uint8_t(std::min(colour[n].r, 1.0f) * 255);
                p[1] = std::uint8_t(std::min(colour[n].g, 1.0f) * 255);
                p[2] = std::uint8_t(std::min(colour[n].b, 1.0f) * 255);
            }
    }

    RTCDevice device_;
    RTCScene scene_ = nullptr;
    std::vector<float> vertices_;
    std::vector<std::uint32_t> indices_, surface_;
    std::vector<Colour> colours_;
    std::vector<float> specular_;  // per surface; exponent 40
    std::vector<Light> lights_;
    Vec eye_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

bool WriteBmp(const std::string& path, const std::vector<std::uint8_t>& dib) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    const auto total = std::uint32_t(14 + dib.size());
    std::uint8_t header[14] = {'B', 'M'};
    std::memcpy(header + 2, &total, 4);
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

int WritePictures(const std::string& dir) {
    engine::render::Renderer renderer;
    std::vector<std::uint8_t> dib;
    for (const char* name : {"S1", "S2", "S3"}) {
        BenchScene b = MakeScene(name);
        SetSize(b, 640, 480);
        if (renderer.Render(b.scene, dib, nullptr) != RenderStatus::kOk) return 1;
        WriteBmp(dir + "/" + name + ".bmp", dib);
    }
    const char* typeNames[] = {"dull",     "constant", "linear",  "silver",    "gold",
                               "glass",    "brass",    "copper",  "aluminium", "iron",
                               "plastic",  "water",    "china",   "leather",   "silk",
                               "gloss100", "gloss75",  "gloss50", "gloss25"};
    std::uint64_t nextId = 100;  // past the benchmark scenes' ids
    for (const Preview& p : Previews()) {
        RenderMesh mesh;
        mesh.id = nextId++;  // each shape is a new object to the renderer
        mesh.stamp = 1;
        for (const auto& patch : p.patches) {
            const auto base = std::uint32_t(mesh.positions.size());
            for (const Vec& v : patch) mesh.positions.push_back(v - Vec(10, 10, 0));
            for (std::uint32_t i = 1; i + 1 < patch.size(); ++i)
                mesh.triangles.push_back(
                    {{base, base + i, base + i + 1}, {kNoNormal, kNoNormal, kNoNormal}, 0, 0});
        }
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

std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t h) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

int PrintHashes(const std::string& scenes) {
    for (const char* name : {"S1", "S2", "S3"}) {
        if (scenes.find(name) == std::string::npos) continue;
        BenchScene b = MakeScene(name);
        for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 960}}) {
            SetSize(b, width, height);
            std::printf("%s %dx%d", name, width, height);
            for (const unsigned threads : {1u, 0u}) {
                engine::render::Renderer renderer;
                renderer.SetThreadCount(threads);
                std::vector<std::uint8_t> dib;
                FrameReport report;
                if (renderer.Render(b.scene, dib, &report) != RenderStatus::kOk) return 1;
                std::uint64_t h = Fnv1a(dib.data(), dib.size(), 14695981039346656037ull);
                h = Fnv1a(&report.collision, 1, h);
                for (const auto& points : report.vertices)
                    for (const engine::render::ScreenPoint& p : points) {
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
    std::ofstream out(path);
    const RenderCamera& c = b.scene.camera;
    auto vec = [](const Vec& v) {
        char text[96];
        std::snprintf(text, sizeof text, "<%.6f, %.6f, %.6f>", v.X(), v.Y(), v.Z());
        return std::string(text);
    };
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
    const double diffuse[] = {0.75, 0.70, 0.70}, phong[] = {0.0, 0.40, 0.40};
    for (std::size_t i = 0; i < b.scene.surfaces.size() && i < 3; ++i) {
        const RenderSurface& s = b.scene.surfaces[i];
        out << "#declare T" << i << " = texture { pigment { rgb <" << s.red / 255.0 << ", "
            << s.green / 255.0 << ", " << s.blue / 255.0 << "> } finish { ambient " << kAmbient
            << " diffuse " << diffuse[i] << " phong " << phong[i]
            << " phong_size 40 specular 0 reflection 0 } }\n";
    }
    for (const RenderMesh& m : b.meshes) {
        out << "mesh2 {\n vertex_vectors { " << m.positions.size();
        for (const Vec& p : m.positions) out << ",\n" << vec(p);
        out << "\n }\n face_indices { " << m.triangles.size();
        for (const RenderTriangle& t : m.triangles)
            out << ",\n<" << t.vertex[0] << "," << t.vertex[1] << "," << t.vertex[2] << ">";
        out << "\n }\n texture { T" << (m.triangles.empty() ? 0 : m.triangles[0].surface)
            << " }\n}\n";
    }
}

// POV-Ray's trace time in milliseconds for one run, or a negative value
// when it failed.
double PovrayTraceMs(const std::string& pov, int width, int height, int threads) {
    const std::string log = pov + ".log";
    const std::string command = "povray +I" + pov + " -F +W" + std::to_string(width) + " +H" +
                                std::to_string(height) + " -A +Q4 +WT" + std::to_string(threads) +
                                " -D -V +GS > " + log + " 2>&1";
    if (std::system(command.c_str()) != 0) return -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    const std::string all = text.str();
    if (!std::regex_search(all, m, std::regex(R"(Trace Time:.*?\(([\d.]+) seconds\))"))) return -1;
    return std::stod(m[1]) * 1000;
}

bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 20;
    int povrayRuns = 3;
    std::string scenes = "S1,S2,S3", pictures;
    bool hashes = false;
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
        else {
            std::fprintf(stderr,
                         "usage: plexa-bench-render [--frames N] [--scenes S1,S2,S3] "
                         "[--pictures DIR] [--povray-runs N] [--hashes]\n");
            return 2;
        }
    }
    if (!pictures.empty()) return WritePictures(pictures);
    if (hashes) return PrintHashes(scenes);
    const bool povray = OnPath("povray");
    const std::filesystem::path povDir =
        std::filesystem::temp_directory_path() / ("plexa-bench-pov-" + std::to_string(getpid()));
    if (povray) std::filesystem::create_directories(povDir);

    const int allCores = tbb::info::default_concurrency();
    for (const char* name : {"S1", "S2", "S3"}) {
        if (scenes.find(name) == std::string::npos) continue;
        BenchScene b = MakeScene(name);
        BareCaster bare(b);
        for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 960}}) {
            SetSize(b, width, height);
            for (const int threads : {allCores, 2}) {
                engine::render::Renderer renderer;
                renderer.SetThreadCount(unsigned(threads));
                tbb::task_arena arena(threads);
                std::vector<std::uint8_t> dib;
                FrameReport report;
                std::vector<double> ours, theirs;
                for (int i = 0; i < frames + 2; ++i) {
                    // Alternate, so both see the same drift of the machine.
                    const double t0 = NowMs();
                    if (renderer.Render(b.scene, dib, &report) != RenderStatus::kOk) return 1;
                    const double t1 = NowMs();
                    bare.Frame(b.scene.camera, arena);
                    const double t2 = NowMs();
                    if (i >= 2) {  // the first two warm caches and threads
                        ours.push_back(t1 - t0);
                        theirs.push_back(t2 - t1);
                    }
                }
                const double frameMs = Median(ours), bareMs = Median(theirs);
                std::printf("%s %dx%d threads=%d frame_ms=%.2f bare_ms=%.2f overhead=%.2f", name,
                            width, height, threads, frameMs, bareMs, frameMs / bareMs);
                if (povray) {
                    const std::string pov = (povDir / (std::string(name) + ".pov")).string();
                    if (!std::filesystem::exists(pov)) WritePovScene(b, pov);
                    std::vector<double> runs;
                    for (int r = 0; r < povrayRuns; ++r)
                        if (const double ms = PovrayTraceMs(pov, width, height, threads); ms >= 0)
                            runs.push_back(ms);
                    if (!runs.empty())
                        std::printf(" povray_ms=%.1f povray_ratio=%.1f", Median(runs),
                                    Median(runs) / frameMs);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
    if (povray) std::filesystem::remove_all(povDir);
    return 0;
}
