#include "renderer.h"

#include "files/bitmap.h"
#include "projection.h"
#include "reference_frame.h"

#include <address_limit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace engine::render {
namespace {

// Embree's device configuration for every renderer here, from the
// environment, so one test program checks the frames under each instruction
// set Embree may pick ("max_isa=sse4.2"); unset leaves Embree's choice.
const char* DeviceConfig() { return std::getenv("PLEXA_RENDER_TEST_DEVICE"); }

constexpr std::uint32_t kConstant = 1, kDull = 0;

RenderMesh Quad(std::uint64_t id, Vec a, Vec b, Vec c, Vec d, std::uint32_t surface) {
    RenderMesh m;
    m.id = id;
    m.stamp = 1;
    m.positions = {a, b, c, d};
    m.triangles = {{{0, 1, 2}, {kNoNormal, kNoNormal, kNoNormal}, surface, 1},
                   {{0, 2, 3}, {kNoNormal, kNoNormal, kNoNormal}, surface, 1}};
    return m;
}

// A floor at height y, facing up, 40 units square.
RenderMesh Floor(std::uint64_t id, float y, std::uint32_t surface) {
    return Quad(id, Vec(-20, y, -20), Vec(-20, y, 20), Vec(20, y, 20), Vec(20, y, -20), surface);
}

RenderMesh Sphere(std::uint64_t id, Vec centre, float r, std::uint32_t surface) {
    RenderMesh m;
    m.id = id;
    m.stamp = 1;
    const int around = 32, rings = 16;
    for (int j = 0; j <= rings; ++j) {
        for (int i = 0; i < around; ++i) {
            const float theta = 3.14159265f * float(j) / rings;
            const float phi = 6.2831853f * float(i) / around;
            const Vec n(std::sin(theta) * std::cos(phi), std::cos(theta),
                        std::sin(theta) * std::sin(phi));
            m.normals.push_back(n);
            m.positions.push_back(centre + n * r);
        }
    }
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < around; ++i) {
            const auto a = std::uint32_t(j * around + i);
            const auto b = std::uint32_t(j * around + (i + 1) % around);
            const std::uint32_t c = a + around, d = b + around;
            m.triangles.push_back({{a, c, d}, {a, c, d}, surface, 1});
            m.triangles.push_back({{a, d, b}, {a, d, b}, surface, 1});
        }
    }
    return m;
}

RenderSurface Surface(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t reflection) {
    RenderSurface s;
    s.red = r;
    s.green = g;
    s.blue = b;
    s.reflection = reflection;
    return s;
}

RenderLight PointLight(Vec position, std::uint8_t r = 255, std::uint8_t g = 255,
                       std::uint8_t b = 255) {
    RenderLight l;
    l.position = position;
    l.red = r;
    l.green = g;
    l.blue = b;
    return l;
}

RenderCamera Camera(Vec eye, Vec target, Vec up, std::uint16_t width = 64,
                    std::uint16_t height = 48, float hAngle = 90) {
    RenderCamera c;
    c.eye = eye;
    c.target = target;
    c.up = up;
    c.hAngle = hAngle;
    c.vAngle = float(2 * std::atan(std::tan(hAngle * 3.14159265 / 360) * height / width) * 180 /
                     3.14159265);
    c.frontClip = 0.1f;
    c.backClip = 1000;
    c.width = width;
    c.height = height;
    return c;
}

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(const std::vector<std::uint8_t>& dib, const RenderCamera& c, int x, int y) {
    const std::size_t stride = (std::size_t(c.width) * 3 + 3) & ~std::size_t(3);
    const std::uint8_t* p = &dib[kDibHeaderSize + std::size_t(c.height - 1 - y) * stride + x * 3];
    return {p[2], p[1], p[0]};
}

// The pixel that shows a point of the common space.
Rgb PixelOf(const std::vector<std::uint8_t>& dib, const RenderCamera& c, Vec p) {
    const Vec v = p * Mat(c.eye, c.target, c.up);
    float x, y;
    ProjectToWindow(MakeProjectionScale(c.hAngle, c.vAngle, c.width, c.height), v.X(), v.Y(), v.Z(),
                    &x, &y);
    EXPECT_TRUE(x >= 0 && x < c.width && y >= 0 && y < c.height) << x << ", " << y;
    return PixelAt(dib, c, std::clamp(int(x), 0, c.width - 1), std::clamp(int(y), 0, c.height - 1));
}

int Brightness(Rgb c) { return c.r + c.g + c.b; }

// A scene that owns its meshes; RenderScene only points at them.
struct OwnedScene {
    std::vector<RenderMesh> meshes;
    RenderScene scene;
    const RenderScene& Get() {
        scene.meshes.clear();
        for (const RenderMesh& m : meshes) scene.meshes.push_back(&m);
        return scene;
    }
};

std::uint32_t U32(const std::vector<std::uint8_t>& d, int offset) {
    std::uint32_t v;
    std::memcpy(&v, &d[offset], 4);
    return v;
}
std::uint16_t U16(const std::vector<std::uint8_t>& d, int offset) {
    std::uint16_t v;
    std::memcpy(&v, &d[offset], 2);
    return v;
}

TEST(Renderer, WritesAPackedBottomUpDibAndReusesItsStorage) {
    OwnedScene s;
    s.meshes.push_back(Floor(1, -1, 0));
    s.scene.surfaces = {Surface(200, 200, 200, kDull)};
    s.scene.camera = Camera(Vec(0, 2, -5), Vec(0, 0, 0), Vec(0, 3, -5), 64, 48);
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    ASSERT_EQ(dib.size(), kDibHeaderSize + 64 * 48 * 3);
    EXPECT_EQ(U32(dib, 0), 40u);
    EXPECT_EQ(U32(dib, 4), 64u);
    EXPECT_EQ(U32(dib, 8), 48u);  // positive: bottom-up
    EXPECT_EQ(U16(dib, 12), 1);
    EXPECT_EQ(U16(dib, 14), 24);
    EXPECT_EQ(U32(dib, 16), 0u);
    EXPECT_EQ(U32(dib, 20), 64u * 48 * 3);
    EXPECT_EQ(U32(dib, 32), 0u);
    // Bottom-up: the floor fills the bottom row, the black sky the top one.
    EXPECT_GT(Brightness(PixelAt(dib, s.scene.camera, 32, 47)), 0);
    EXPECT_EQ(Brightness(PixelAt(dib, s.scene.camera, 32, 0)), 0);

    const std::uint8_t* storage = dib.data();
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    EXPECT_EQ(dib.data(), storage);
}

TEST(Renderer, PadsRowsOfWidthsThatAreNoMultipleOfFour) {
    OwnedScene s;
    s.scene.background[0] = 255;
    s.scene.camera = Camera(Vec(0, 0, -5), Vec(0, 0, 0), Vec(0, 1, -5), 5, 3);
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    ASSERT_EQ(dib.size(), kDibHeaderSize + 16 * 3);
    EXPECT_EQ(U32(dib, 20), 48u);
    EXPECT_EQ(dib[kDibHeaderSize + 14], 255);  // red of the last pixel in the bottom row
    EXPECT_EQ(dib[kDibHeaderSize + 15], 0);    // padding
}

// A floor under a small blocker, lit from above: the spot under the blocker
// is in shadow, a spot to the side is lit.
TEST(Renderer, ShadowedFloorIsDarkerThanLitFloor) {
    OwnedScene s;
    s.meshes.push_back(Floor(1, -2, 0));
    s.meshes.push_back(Quad(2, Vec(-1, 0, -1), Vec(-1, 0, 1), Vec(1, 0, 1), Vec(1, 0, -1), 0));
    s.scene.surfaces = {Surface(255, 255, 255, kDull)};
    s.scene.lights = {PointLight(Vec(0, 5, 0))};
    s.scene.ambient = 0.2f;
    s.scene.camera = Camera(Vec(0, 3, -8), Vec(0, -2, 0), Vec(0, 4, -8));
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    const Rgb shadowed = PixelOf(dib, s.scene.camera, Vec(0, -2, 0));
    const Rgb lit = PixelOf(dib, s.scene.camera, Vec(3, -2, 0));
    EXPECT_GT(Brightness(lit), Brightness(shadowed) + 100);
    EXPECT_NEAR(shadowed.r, 51, 1);  // ambient alone: 0.2 of white
}

TEST(Renderer, RedLightTintsAWhiteSurfaceRed) {
    OwnedScene s;
    s.meshes.push_back(Floor(1, 0, 0));
    s.scene.surfaces = {Surface(255, 255, 255, kDull)};
    s.scene.lights = {PointLight(Vec(0, 5, 0), 255, 0, 0)};
    s.scene.ambient = 0;
    s.scene.camera = Camera(Vec(0, 5, -8), Vec(0, 0, 0), Vec(0, 6, -8));
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    const Rgb p = PixelOf(dib, s.scene.camera, Vec(0.5f, 0, 0.5f));
    EXPECT_GT(p.r, 100);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 0);
}

// A spot 10 above the floor with a 2 atan(0.5) cone lights a disc of
// radius 5; a diminishing light is dimmer at twice its half distance.
TEST(Renderer, SpotLightLightsOnlyItsCone) {
    OwnedScene s;
    s.meshes.push_back(Floor(1, 0, 0));
    s.scene.surfaces = {Surface(255, 255, 255, kDull)};
    RenderLight spot = PointLight(Vec(0, 10, 0));
    spot.flags = kLightDirected;
    spot.direction = Vec(0, 0, 0);
    spot.spread = 2 * std::atan(0.5f);
    s.scene.lights = {spot};
    s.scene.ambient = 0;
    s.scene.camera = Camera(Vec(0, 14, -10), Vec(0, 0, 0), Vec(0, 15, -10));
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    EXPECT_GT(Brightness(PixelOf(dib, s.scene.camera, Vec(4.6f, 0, 0))), 100);
    EXPECT_GT(Brightness(PixelOf(dib, s.scene.camera, Vec(0, 0, -4.6f))), 100);
    EXPECT_EQ(Brightness(PixelOf(dib, s.scene.camera, Vec(5.4f, 0, 0))), 0);
    EXPECT_EQ(Brightness(PixelOf(dib, s.scene.camera, Vec(0, 0, 5.4f))), 0);

    const int full = PixelOf(dib, s.scene.camera, Vec(0, 0, 0)).r;
    s.scene.lights[0].flags = kLightDirected | kLightDiminishing;
    s.scene.lights[0].halfDistance = 5;  // the floor is 10 away: a quarter
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    EXPECT_NEAR(PixelOf(dib, s.scene.camera, Vec(0, 0, 0)).r, full / 4.0, 1.5);
}

// A 2 x 1 palette texture over a quad facing the camera: index 1 is a hole.
TEST(Renderer, TextureHoleShowsTheBackground) {
    Bitmap bitmap;
    bitmap.width = 2;
    bitmap.height = 1;
    bitmap.bitCount = 8;
    bitmap.index = {0, 1};
    bitmap.rgb = {9, 9, 9, 9, 9, 9};
    OwnedScene s;
    s.meshes.push_back(Quad(1, Vec(-2, -1, 0), Vec(-2, 1, 0), Vec(2, 1, 0), Vec(2, -1, 0), 0));
    RenderSurface surface = Surface(0, 200, 0, kConstant);
    surface.flags = kSurfTextured;
    surface.texture = &bitmap;
    surface.indexSurf[1] = kIndexHole;
    surface.textureToWorld = Mat(MatScale, 2, 2, 1) * Mat(MatTransl, -2, -1, 0);
    s.scene.surfaces = {surface};
    s.scene.background[2] = 255;
    s.scene.camera = Camera(Vec(0, 0, -5), Vec(0, 0, 0), Vec(0, 1, -5));
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    const Rgb solid = PixelOf(dib, s.scene.camera, Vec(-1, 0, 0));  // texel 0: own colour
    const Rgb hole = PixelOf(dib, s.scene.camera, Vec(1, 0, 0));
    EXPECT_EQ(solid.g, 200);
    EXPECT_EQ(hole.b, 255);
    EXPECT_EQ(hole.g, 0);
}

// Texel (0, 0) is the bottom-left pixel of the bitmap: a 4 x 4 texture,
// red there and green elsewhere, placed at half a unit per texel from
// (1, 0.5). Outside it the surface's own blue shows.
TEST(Renderer, TextureCornerTexelLandsWhereThePlacementPutsIt) {
    Bitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 4;
    bitmap.bitCount = 24;
    for (int i = 0; i < 16; ++i) {
        const bool corner = i == 12;  // row 3 (the bottom one), column 0
        bitmap.rgb.insert(bitmap.rgb.end(),
                          {std::uint8_t(corner ? 255 : 0), std::uint8_t(corner ? 0 : 255), 0});
    }
    OwnedScene s;
    s.meshes.push_back(Quad(1, Vec(-3, -3, 0), Vec(-3, 3, 0), Vec(3, 3, 0), Vec(3, -3, 0), 0));
    RenderSurface surface = Surface(0, 0, 255, kConstant);
    surface.flags = kSurfTextured;
    surface.texture = &bitmap;
    surface.textureToWorld = Mat(MatScale, 0.5f, 0.5f, 1) * Mat(MatTransl, 1, 0.5f, 0);
    s.scene.surfaces = {surface};
    s.scene.camera = Camera(Vec(0, 0, -6), Vec(0, 0, 0), Vec(0, 1, -6), 128, 96);
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    struct Case {
        const char* name;
        Vec at;
        Rgb want;
    };
    const Case cases[] = {
        {"corner texel", Vec(1.2f, 0.7f, 0), {255, 0, 0}},
        {"its right neighbour", Vec(1.8f, 0.7f, 0), {0, 255, 0}},
        {"its upper neighbour", Vec(1.2f, 1.3f, 0), {0, 255, 0}},
        {"left of the texture", Vec(0.8f, 0.7f, 0), {0, 0, 255}},
        {"below the texture", Vec(1.2f, 0.3f, 0), {0, 0, 255}},
    };
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rgb got = PixelOf(dib, s.scene.camera, c.at);
        EXPECT_EQ(got.r, c.want.r);
        EXPECT_EQ(got.g, c.want.g);
        EXPECT_EQ(got.b, c.want.b);
    }
    // Tiled, the texture repeats to the left of its placement.
    s.scene.surfaces[0].flags |= kSurfTiled;
    ASSERT_EQ(renderer.Render(s.Get(), dib, nullptr), RenderStatus::kOk);
    EXPECT_EQ(PixelOf(dib, s.scene.camera, Vec(-0.8f, 0.7f, 0)).r, 255);
}

// Worked by hand: eye at z = -10 facing the origin with a 90 degree view,
// 64 x 48 pixels. The point (5, 0, 0) is on the viewer's left at depth 10:
// x = 32 - 0.5 * 32 = 16, y = 24. A red square around it shows there and
// not at the mirrored place.
TEST(Renderer, VertexPositionsAndPictureAgreeWithTheProjection) {
    OwnedScene s;
    s.meshes.push_back(Quad(1, Vec(4.5f, -0.5f, 0), Vec(4.5f, 0.5f, 0), Vec(5.5f, 0.5f, 0),
                            Vec(5.5f, -0.5f, 0), 0));
    s.meshes.back().positions.push_back(Vec(5, 0, 0));    // unused by triangles: still reported
    s.meshes.back().positions.push_back(Vec(0, 0, -20));  // behind the eye
    s.meshes.back().positions.push_back(Vec(50, 0, 0));   // outside the image
    s.scene.surfaces = {Surface(255, 0, 0, kConstant)};
    s.scene.camera = Camera(Vec(0, 0, -10), Vec(0, 0, 0), Vec(0, 1, -10), 64, 48, 90);
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    FrameReport report;
    ASSERT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kOk);
    ASSERT_EQ(report.vertices.size(), 1u);
    ASSERT_EQ(report.vertices[0].size(), 7u);
    const ScreenPoint centre = report.vertices[0][4];
    EXPECT_TRUE(centre.visible);
    EXPECT_NEAR(centre.x, 16, 1e-3);
    EXPECT_NEAR(centre.y, 24, 1e-3);
    EXPECT_FALSE(report.vertices[0][5].visible);
    EXPECT_FALSE(report.vertices[0][6].visible);
    // Each corner of the square is 0.5 units = 1.6 pixels from the centre.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(report.vertices[0][i].visible);
        EXPECT_NEAR(std::fabs(report.vertices[0][i].x - 16), 1.6f, 1e-3);
        EXPECT_NEAR(std::fabs(report.vertices[0][i].y - 24), 1.6f, 1e-3);
    }
    EXPECT_EQ(PixelAt(dib, s.scene.camera, 16, 24).r, 255);
    EXPECT_EQ(PixelAt(dib, s.scene.camera, 14, 22).r, 255);  // covers [14.4, 17.6)
    EXPECT_EQ(PixelAt(dib, s.scene.camera, 13, 24).r, 0);
    EXPECT_EQ(PixelAt(dib, s.scene.camera, 47, 24).r, 0);  // the mirrored place
}

// Vertices are projected four at a time with a single tail: a vertex gets
// the same point in any lane and in the tail, visible or not.
TEST(Renderer, VertexPointsDoNotDependOnTheirPlaceInTheMesh) {
    const std::vector<Vec> points = {Vec(5, 0, 0),   Vec(0, 0, -20),    Vec(50, 0, 0),
                                     Vec(-3, 2, 1),  Vec(10, 0, 0),     Vec(0, 0, -9.5f),
                                     Vec(1, -7, 40), Vec(0.3f, 0.1f, 0)};
    std::vector<std::vector<ScreenPoint>> reports;
    for (std::size_t shift = 0; shift < 4; ++shift) {
        OwnedScene s;
        RenderMesh mesh;
        mesh.id = 1;
        mesh.stamp = 1;
        mesh.positions.assign(shift, Vec(0, 0, 0));
        mesh.positions.insert(mesh.positions.end(), points.begin(), points.end());
        s.meshes.push_back(mesh);
        s.scene.camera = Camera(Vec(0, 0, -10), Vec(0, 0, 0), Vec(0, 1, -10), 64, 48, 90);
        Renderer renderer(DeviceConfig());
        std::vector<std::uint8_t> dib;
        FrameReport report;
        ASSERT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kOk);
        reports.emplace_back(report.vertices[0].begin() + std::ptrdiff_t(shift),
                             report.vertices[0].end());
    }
    EXPECT_TRUE(reports[0][0].visible);
    EXPECT_FALSE(reports[0][1].visible);
    EXPECT_FALSE(reports[0][2].visible);
    for (std::size_t shift = 1; shift < 4; ++shift)
        for (std::size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << " vertex " << i);
            const ScreenPoint a = reports[0][i], b = reports[shift][i];
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.x), std::bit_cast<std::uint32_t>(b.x));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.y), std::bit_cast<std::uint32_t>(b.y));
            EXPECT_EQ(a.visible, b.visible);
            if (!a.visible) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(a.x), 0u);
            }
        }
}

TEST(Renderer, ReportsCollisionWithinTheFrontClipDistance) {
    OwnedScene s;
    s.meshes.push_back(Quad(1, Vec(-1, -1, 0), Vec(-1, 1, 0), Vec(1, 1, 0), Vec(1, -1, 0), 0));
    s.scene.surfaces = {Surface(255, 255, 255, kDull)};
    struct Case {
        const char* name;
        Vec eye;
        bool collision;
    };
    const Case cases[] = {
        {"far in front", Vec(0, 0, -10), false},
        {"just inside the clip distance", Vec(0, 0, -0.9f), true},
        {"beside the patch, near its plane", Vec(5, 0, -0.5f), false},
        {"near its edge, off to the side", Vec(1.5f, 0, -0.3f), true},
        {"behind it", Vec(0, 0, 0.5f), true},
    };
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.scene.camera = Camera(c.eye, c.eye + Vec(0, 0, 1), c.eye + Vec(0, 1, 0));
        s.scene.camera.frontClip = 1;
        FrameReport report;
        EXPECT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kOk);
        EXPECT_EQ(report.collision, c.collision);
        EXPECT_EQ(dib.size(), kDibHeaderSize + 64 * 48 * 3);  // a picture all the same
    }
}

TEST(Renderer, MovingTheCameraRebuildsNoGeometry) {
    OwnedScene s;
    s.meshes.push_back(Floor(1, -1, 0));
    s.meshes.push_back(Sphere(2, Vec(0, 0, 0), 1, 0));
    s.scene.surfaces = {Surface(255, 255, 255, kDull)};
    s.scene.lights = {PointLight(Vec(3, 5, -3))};
    s.scene.camera = Camera(Vec(0, 1, -5), Vec(0, 0, 0), Vec(0, 2, -5));
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    FrameReport report;
    ASSERT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kOk);
    EXPECT_EQ(report.meshesBuilt, 2u);
    const Rgb sphere = PixelOf(dib, s.scene.camera, Vec(0, 0, -1));

    s.scene.camera.eye = Vec(0.5f, 1, -5);
    ASSERT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kOk);
    EXPECT_EQ(report.meshesBuilt, 0u);

    s.meshes[1].stamp = 2;
    for (Vec& p : s.meshes[1].positions) p += Vec(0, 0, 0);
    ASSERT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kOk);
    EXPECT_EQ(report.meshesBuilt, 1u);

    s.meshes.pop_back();  // the sphere is gone: the floor shows behind it
    s.scene.camera.eye = Vec(0, 1, -5);
    ASSERT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kOk);
    EXPECT_EQ(report.meshesBuilt, 0u);
    EXPECT_NE(Brightness(PixelOf(dib, s.scene.camera, Vec(0, 0, -1))), Brightness(sphere));
}

TEST(Renderer, RefusesBadMeshesAndCameras) {
    OwnedScene s;
    s.meshes.push_back(Floor(7, -1, 0));
    s.meshes.back().triangles[1].vertex[2] = 4;  // one past the last vertex
    s.scene.camera = Camera(Vec(0, 1, -5), Vec(0, 0, 0), Vec(0, 2, -5));
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> dib;
    FrameReport report;
    EXPECT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kBadMesh);
    EXPECT_EQ(report.badMesh, 7u);
    EXPECT_EQ(report.badTriangle, 1u);

    s.meshes.back().triangles[1].vertex[2] = 3;  // mended: accepted though its stamp is the same
    EXPECT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kOk);
    EXPECT_EQ(report.meshesBuilt, 1u);

    // A big mesh is checked in pieces: the first bad triangle is named even
    // when a later piece holds another.
    RenderMesh& big = s.meshes.back();
    const RenderTriangle good = big.triangles[0];
    big.triangles.assign(200000, good);
    big.triangles[150001].vertex[0] = 4;
    big.triangles[40003].normal[1] = 0;  // the mesh has no normals
    big.stamp = 2;
    EXPECT_EQ(renderer.Render(s.Get(), dib, &report), RenderStatus::kBadMesh);
    EXPECT_EQ(report.badTriangle, 40003u);

    struct Case {
        const char* name;
        void (*spoil)(RenderCamera&);
    };
    const Case cases[] = {
        {"zero width", [](RenderCamera& c) { c.width = 0; }},
        {"flat view angle", [](RenderCamera& c) { c.hAngle = 180; }},
        {"front clip 0", [](RenderCamera& c) { c.frontClip = 0; }},
        {"back clip before front", [](RenderCamera& c) { c.backClip = 0.05f; }},
        {"eye on target", [](RenderCamera& c) { c.target = c.eye; }},
        {"up point on the line of sight", [](RenderCamera& c) { c.up = Vec(0, 0.8f, -4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedScene bad;
        bad.scene.camera = Camera(Vec(0, 1, -5), Vec(0, 0, 0), Vec(0, 2, -5));
        c.spoil(bad.scene.camera);
        EXPECT_EQ(renderer.Render(bad.Get(), dib, nullptr), RenderStatus::kBadCamera);
    }
    OwnedScene thin;  // equal clip depths: a camera, seeing only that depth
    thin.scene.camera = Camera(Vec(0, 1, -5), Vec(0, 0, 0), Vec(0, 2, -5));
    thin.scene.camera.backClip = thin.scene.camera.frontClip;
    EXPECT_EQ(renderer.Render(thin.Get(), dib, nullptr), RenderStatus::kOk);
}

// A sphere on a mirror floor: every reflection type looks different.
TEST(Renderer, EveryReflectionTypeHasItsOwnLook) {
    OwnedScene s;
    s.meshes.push_back(Floor(1, -1, 1));
    s.meshes.push_back(Sphere(2, Vec(0, 0, 0), 1, 0));
    s.scene.surfaces = {Surface(200, 120, 60, 0), Surface(90, 140, 200, 15)};
    s.scene.surfaces[0].shine = 5;
    s.scene.lights = {PointLight(Vec(-3, 4, -4))};
    s.scene.background[0] = s.scene.background[1] = s.scene.background[2] = 80;
    s.scene.camera = Camera(Vec(0, 1, -4), Vec(0, 0, 0), Vec(0, 2, -4), 48, 36, 50);
    Renderer renderer(DeviceConfig());
    std::vector<std::vector<std::uint8_t>> images(kReflectionTypeCount);
    for (std::uint16_t r = 0; r < kReflectionTypeCount; ++r) {
        s.scene.surfaces[0].reflection = r;
        ASSERT_EQ(renderer.Render(s.Get(), images[r], nullptr), RenderStatus::kOk);
    }
    for (std::uint16_t a = 0; a < kReflectionTypeCount; ++a)
        for (std::uint16_t b = a + 1; b < kReflectionTypeCount; ++b)
            EXPECT_NE(images[a], images[b]) << "types " << a << " and " << b;
}

// Every feature at once, so each path must be deterministic: smooth and
// flat patches, metal and glass with see-through shadows, a bumped tiled
// texture with a hole, spot and diminishing lights.
struct AllFeatures {
    Bitmap bitmap;
    OwnedScene s;
    explicit AllFeatures(std::uint16_t width = 96, std::uint16_t height = 72) {
        bitmap.width = 3;
        bitmap.height = 2;
        bitmap.bitCount = 8;
        bitmap.index = {0, 1, 5, 5, 2, 0};
        bitmap.rgb = {10, 20, 30, 200, 100, 50, 250, 250, 250, 250, 250, 250, 0, 0, 0, 10, 20, 30};
        s.meshes.push_back(Floor(1, -1, 0));
        s.meshes.push_back(Sphere(2, Vec(-1, 0, 0), 1, 1));
        s.meshes.push_back(Sphere(3, Vec(1.2f, 0, 0.5f), 0.8f, 2));
        s.meshes.push_back(Quad(4, Vec(-3, -1, 2), Vec(-3, 2, 2), Vec(3, 2, 2), Vec(3, -1, 2), 3));
        RenderSurface textured = Surface(180, 180, 180, 12);
        textured.flags = kSurfTextured | kSurfTiled | kSurfBumped | kSurfRecursive;
        textured.texture = &bitmap;
        textured.indexSurf[1] = kIndexHole;
        textured.indexSurf[2] = 2;  // the silver surface
        textured.bumpHeight = 0.3f;
        textured.textureToWorld = Mat(MatScale, 0.4f, 0.4f, 1);
        RenderSurface glass = Surface(220, 240, 255, 5);
        glass.transmission = 0.8f;
        s.scene.surfaces = {Surface(200, 200, 200, 16), Surface(240, 200, 80, 3), glass, textured};
        RenderLight spot = PointLight(Vec(2, 5, -3), 255, 230, 200);
        spot.flags = kLightDirected | kLightDiminishing;
        spot.direction = Vec(0, -1, 0);
        spot.spread = 1.2f;
        spot.halfDistance = 8;
        s.scene.lights = {PointLight(Vec(-4, 6, -5)), spot};
        s.scene.camera = Camera(Vec(0, 1.5f, -6), Vec(0, 0, 0), Vec(0, 3, -6), width, height, 60);
    }
    AllFeatures(const AllFeatures&) = delete;
    AllFeatures& operator=(const AllFeatures&) = delete;
};

TEST(Renderer, SameBytesTwiceAndForAnyThreadCount) {
    AllFeatures a;
    Renderer renderer(DeviceConfig());
    std::vector<std::uint8_t> first, again;
    ASSERT_EQ(renderer.Render(a.s.Get(), first, nullptr), RenderStatus::kOk);
    ASSERT_EQ(renderer.Render(a.s.Get(), again, nullptr), RenderStatus::kOk);
    EXPECT_EQ(first, again);
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        Renderer other(DeviceConfig());
        other.SetThreadCount(threads);
        std::vector<std::uint8_t> dib;
        ASSERT_EQ(other.Render(a.s.Get(), dib, nullptr), RenderStatus::kOk);
        EXPECT_EQ(dib, first);
    }
}

// One frame of a fixed scene: its picture and, when the scene asks for a
// report, the screen points of its vertices.
struct FixedFrame {
    std::string stem;  // reference files are <stem>.ppm and <stem>.points
    std::vector<std::uint8_t> dib;
    std::optional<FramePoints> points;
};

FixedFrame RenderFixed(Renderer& r, std::string stem, const RenderScene& scene, bool withReport) {
    FixedFrame f{std::move(stem), {}, std::nullopt};
    FrameReport report;
    EXPECT_EQ(r.Render(scene, f.dib, withReport ? &report : nullptr), RenderStatus::kOk) << f.stem;
    if (withReport) {
        EXPECT_FALSE(report.collision) << f.stem;
        f.points = std::move(report.vertices);
    }
    return f;
}

bool SamePoints(const std::optional<FramePoints>& a, const std::optional<FramePoints>& b) {
    const auto same = [](const ScreenPoint& p, const ScreenPoint& q) {
        return p.x == q.x && p.y == q.y && p.visible == q.visible;
    };
    if (!a || !b) return !a && !b;
    if (a->size() != b->size()) return false;
    for (std::size_t m = 0; m < a->size(); ++m)
        if (!std::equal((*a)[m].begin(), (*a)[m].end(), (*b)[m].begin(), (*b)[m].end(), same))
            return false;
    return true;
}

// A blank or flat picture would match a blank reference just as well.
std::size_t ColourCount(const Picture& p) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 <= p.rgb.size(); i += 3)
        colours.insert(std::uint32_t(p.rgb[i]) << 16 | std::uint32_t(p.rgb[i + 1]) << 8 |
                       p.rgb[i + 2]);
    return colours.size();
}

// Scenes that cover the renderer's paths, each compared with the pictures
// and points stored in testdata/. Between machines and compilers a ray may
// land a hair away (Embree's kernels differ per instruction set), so the
// comparison has a tolerance: see kPictureTolerance and kPointTolerance.
// Within one machine the frames must not depend on the thread count, so
// each scene is rendered at 1 and 8 threads and those two must be equal.
//
// To regenerate the references after a deliberate change of the picture,
// run this test with PLEXA_RENDER_TEST_WRITE naming a folder; it writes the
// frames it renders there. Look at them before copying them over testdata/.
TEST(Renderer, FixedScenesMatchTheirReferenceFrames) {
    // Embree's SSE 4.2, AVX2 and AVX-512 kernels, with gcc and clang, debug
    // and optimised, stay within one level on one pixel of these frames.
    // A light moved by a hundredth of its distance, an ambient share off by
    // a hundredth or bumps a tenth higher breaks the bounds in every frame.
    constexpr PictureTolerance kPictureTolerance{1, 0.1, 0.005};
    constexpr float kPointTolerance = 0.5f;  // pixels
    struct Case {
        const char* name;
        std::function<std::vector<FixedFrame>(Renderer&)> render;
    };
    // A sphere like the benchmark's: smooth Plastic on a Dull floor, two
    // white lights, an image of partial tiles and padded rows.
    const auto plastic = [](Renderer& r) {
        OwnedScene s;
        s.meshes.push_back(Floor(1, -1, 0));
        s.meshes.push_back(Sphere(2, Vec(0, 0, 0), 1, 1));
        s.scene.surfaces = {Surface(204, 204, 204, 0), Surface(217, 77, 51, 10)};
        s.scene.surfaces[1].shine = 3.16f;
        RenderLight a = PointLight(Vec(-5, 8, -6)), b = PointLight(Vec(6, 5, -3));
        a.intensity = 0.6f;
        b.intensity = 0.4f;
        s.scene.lights = {a, b};
        s.scene.camera = Camera(Vec(0, 0.6f, -4), Vec(0, -0.2f, 0), Vec(0, 1.6f, -4), 150, 113, 60);
        return std::vector{RenderFixed(r, "plastic_sphere", s.Get(), true)};
    };
    // Six coloured lights, two of them spots and one diminishing: more
    // lights than one shadow stream holds.
    const auto manyLights = [](Renderer& r) {
        OwnedScene s;
        s.meshes.push_back(Floor(1, -1, 0));
        s.meshes.push_back(Sphere(2, Vec(-1, 0, 0), 1, 1));
        s.meshes.push_back(Sphere(3, Vec(1.3f, -0.3f, 0.5f), 0.7f, 2));
        s.scene.surfaces = {Surface(200, 200, 200, 13), Surface(90, 140, 200, 14),
                            Surface(240, 200, 80, 2)};
        s.scene.surfaces[1].shine = 7;
        s.scene.lights = {PointLight(Vec(-4, 6, -5), 255, 0, 0),
                          PointLight(Vec(4, 6, -5), 0, 255, 0), PointLight(Vec(0, 8, 3), 0, 0, 255),
                          PointLight(Vec(0, 3, -6))};
        for (const Vec at : {Vec(-2, 5, 0), Vec(2, 4, -2)}) {
            RenderLight spot = PointLight(at, 255, 200, 150);
            spot.flags = kLightDirected;
            spot.direction = Vec(0, -1, 0);
            spot.spread = 0.9f;
            s.scene.lights.push_back(spot);
        }
        s.scene.lights.back().flags |= kLightDiminishing;
        s.scene.lights.back().halfDistance = 3;
        s.scene.ambient = 0.1f;
        s.scene.camera = Camera(Vec(0, 2, -6), Vec(0, 0, 0), Vec(0, 3, -6), 128, 80, 60);
        return std::vector{RenderFixed(r, "six_lights", s.Get(), false)};
    };
    // Every reflection type on the same sphere over a mirror floor.
    const auto everyType = [](Renderer& r) {
        OwnedScene s;
        s.meshes.push_back(Floor(1, -1, 1));
        s.meshes.push_back(Sphere(2, Vec(0, 0, 0), 1, 0));
        s.scene.surfaces = {Surface(200, 120, 60, 0), Surface(90, 140, 200, 15)};
        s.scene.surfaces[0].shine = 5;
        s.scene.lights = {PointLight(Vec(-3, 4, -4)), PointLight(Vec(3, 2, -4), 120, 120, 255)};
        s.scene.environment[1] = 90;
        s.scene.camera = Camera(Vec(0, 1, -4), Vec(0, 0, 0), Vec(0, 2, -4), 64, 48, 50);
        std::vector<FixedFrame> frames;
        for (std::uint16_t type = 0; type < kReflectionTypeCount; ++type) {
            s.scene.surfaces[0].reflection = type;
            const std::string number = (type < 10 ? "0" : "") + std::to_string(type);
            frames.push_back(RenderFixed(r, "reflection_type_" + number, s.Get(), false));
        }
        return frames;
    };
    const auto features = [](Renderer& r) {
        AllFeatures a(97, 61);
        return std::vector{RenderFixed(r, "every_feature", a.s.Get(), true)};
    };
    const Case cases[] = {
        {"plastic sphere, two lights", plastic},
        {"six coloured lights", manyLights},
        {"every reflection type", everyType},
        {"every feature, odd size", features},
    };
    const std::string references = PLEXA_RENDER_REFERENCES;
    const char* const writeTo = std::getenv("PLEXA_RENDER_TEST_WRITE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer one(DeviceConfig()), eight(DeviceConfig());
        one.SetThreadCount(1);
        eight.SetThreadCount(8);
        const std::vector<FixedFrame> frames = c.render(one);
        const std::vector<FixedFrame> again = c.render(eight);
        ASSERT_EQ(frames.size(), again.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const FixedFrame& f = frames[i];
            SCOPED_TRACE(f.stem);
            EXPECT_EQ(f.dib, again[i].dib) << "1 and 8 threads";
            EXPECT_TRUE(SamePoints(f.points, again[i].points)) << "1 and 8 threads";
            const Picture got = PictureFromDib(f.dib);
            EXPECT_GT(ColourCount(got), 50u);
            if (writeTo) {
                const std::string base = std::string(writeTo) + "/" + f.stem;
                EXPECT_TRUE(WritePpm(base + ".ppm", got)) << base;
                if (f.points) {
                    EXPECT_TRUE(WritePoints(base + ".points", *f.points)) << base;
                }
            }
            std::string error;
            const std::optional<Picture> want = ReadPpm(references + "/" + f.stem + ".ppm", error);
            if (!want) {
                ADD_FAILURE() << error;
                continue;
            }
            EXPECT_EQ(ComparePictures(got, *want, kPictureTolerance), "");
            if (!f.points) continue;
            const std::optional<FramePoints> wantPoints =
                ReadPoints(references + "/" + f.stem + ".points", error);
            if (!wantPoints) {
                ADD_FAILURE() << error;
                continue;
            }
            EXPECT_EQ(ComparePoints(*f.points, *wantPoints, kPointTolerance, got.width, got.height),
                      "");
        }
    }
}

// A wavy n x n grid of vertices in the plane z = 0, two triangles a cell.
RenderMesh Grid(std::uint64_t id, int n) {
    RenderMesh m;
    m.id = id;
    m.stamp = 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m.positions.push_back(Vec(float(i) / float(n) - 0.5f, float(j) / float(n) - 0.5f,
                                      0.01f * float((i * 7 + j * 3) % 5)));
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const auto a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
            m.triangles.push_back({{a, c, d}, {kNoNormal, kNoNormal, kNoNormal}, 0, 1});
            m.triangles.push_back({{a, d, b}, {kNoNormal, kNoNormal, kNoNormal}, 0, 1});
        }
    }
    return m;
}

// Under address-space limits from tight to loose, a renderer that has
// rendered before and a new one each answer the whole picture or
// kOutOfMemory (a new one also kNoDevice), never a crash; once the limit is lifted the
// first renders the same picture as before. Empty when all held.
std::string RenderUnderLimits() {
    std::ostringstream fault;
    OwnedScene s;
    s.meshes.push_back(Grid(1, 320));
    s.scene.surfaces = {Surface(255, 255, 255, kDull)};
    s.scene.lights = {PointLight(Vec(0, 0, -3))};
    s.scene.camera = Camera(Vec(0, 0, -1.5f), Vec(0, 0, 0), Vec(0, 1, -1.5f));
    Renderer warm(DeviceConfig());
    std::vector<std::uint8_t> before, dib;
    FrameReport report;
    if (warm.Render(s.Get(), before, &report) != RenderStatus::kOk) return "no first picture";
    int outOfMemory = 0;
    for (std::size_t margin = std::size_t(1) << 20; margin <= std::size_t(256) << 20; margin *= 2) {
        ++s.meshes[0].stamp;  // copied and built again
        const std::size_t inUse = test_support::AddressSpaceInUse();
        if (!test_support::SetSoftAddressLimit(inUse + margin)) return "setrlimit refused";
        const RenderStatus again = warm.Render(s.Get(), dib, &report);
        const bool againSame = dib == before;
        RenderStatus fresh = RenderStatus::kNoDevice;
        bool freshSame = false;
        {
            Renderer cold(DeviceConfig());
            fresh = cold.Render(s.Get(), dib, nullptr);
            freshSame = dib == before;
        }
        test_support::LiftAddressLimit();
        // A picture made under the limit is the whole picture.
        const auto usable = [](RenderStatus r, bool same) {
            return (r == RenderStatus::kOk && same) || r == RenderStatus::kOutOfMemory;
        };
        if (!usable(again, againSame) ||
            !(usable(fresh, freshSame) || fresh == RenderStatus::kNoDevice))
            fault << "margin " << (margin >> 20) << " MB: " << int(again) << ", " << int(fresh)
                  << "\n";
        outOfMemory += (again == RenderStatus::kOutOfMemory) + (fresh != RenderStatus::kOk);
    }
    if (outOfMemory == 0) fault << "no limit was tight enough to fail\n";
    ++s.meshes[0].stamp;
    if (warm.Render(s.Get(), dib, &report) != RenderStatus::kOk || dib != before)
        fault << "the picture after the limits differs\n";
    return fault.str();
}

TEST(Renderer, RunsOutOfMemoryWithAStatusAndRecovers) {
    if (!test_support::kAddressLimitUsable)
        GTEST_SKIP() << "no address-space limit under sanitizers";
    test_support::ExpectNoFaultInChild([&] { return RenderUnderLimits(); });
}

}  // namespace
}  // namespace engine::render
