// LoadLWObject on every object of the corpus, and its textures.
#include <geometry/engine.h>

#include <gtest/gtest.h>

#include "files/iff_builder.h"
#include "test_support.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace geometry;

using engine::File;
using engine::Val;

std::string Corpus(const std::string& name) { return std::string(PLEXA_TESTDATA) + "/lwo/" + name; }
std::string TexturesDir() { return std::string(PLEXA_TESTDATA) + "/textures/"; }

class Import : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_EQ(Initialise(), kOk);
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), kCoorSysPrivateTop, &root_), kOk);
    }
    void TearDown() override { Terminate(); }

    Status Load(const std::string& name, const std::string& path, Handle* object) {
        File f(std::fopen(Corpus(name).c_str(), "rb"));
        EXPECT_TRUE(f) << "cannot open " << Corpus(name);
        if (!f) return kErrFileIo;
        lastCount = 0;
        return LoadLWObject(f.get(), root_, path.c_str(), object, Progress);
    }

    static void Progress(std::uint32_t count, std::uint16_t kind) {
        EXPECT_EQ(kind, kProgressPolygons);
        EXPECT_GE(count, lastCount);
        lastCount = count;
    }
    static inline std::uint32_t lastCount = 0;
    Handle root_ = 0;
};

// Polygons and points as the files store them; patches and vertices
// as the engine makes them: polygons over 20 corners are cut (the 66-gons
// into 4), non-planar ones split into triangles, identical points weld.
struct Want {
    const char* file;
    std::uint32_t polygons, points;
    std::uint32_t patches, vertices;
    std::uint32_t surfaceTypes;
    Status status;  // with the corpus textures on the search path
};

const Want kCorpus[] = {
    {"LWOB/ConcavePolygon.lwo", 1, 64, 4, 64, 1, kOk},
    // Its TIMG names a Windows path to a bitmap that is not in the corpus.
    {"LWOB/bluewithcylindrictexz.lwo", 6, 8, 6, 8, 1, kErrTexturesMissing},
    {"LWOB/sphere_with_mat_gloss_10pc.lwo", 288, 266, 288, 266, 1, kOk},
    {"LWOB/QuickDraw--Laserbeam.lwo", 2402, 2424, 2404, 2424, 1, kOk},
    {"LWOB/box0.5.lwo", 6, 8, 6, 8, 1, kOk},
    {"LWOB/box1.5.lwo", 6, 8, 6, 8, 6, kOk},
    {"LWO2/hierarchy.lwo", 306, 290, 306, 290, 3, kOk},
    // Each quad has points of its own, which weld with the neighbours'; the
    // 16 surfaces name uvtest.png, which is not in the corpus, so none is
    // shared.
    {"LWO2/uvtest.lwo", 16, 64, 16, 25, 16, kErrTexturesMissing},
    {"LWO2/ModoExport_vertNormals.lwo", 288, 266, 288, 266, 1, kOk},
    {"LWO2/rifle.lwo", 572, 337, 572, 337, 1, kOk},
    {"LWO2/concave_polygon.lwo", 1, 64, 4, 64, 1, kOk},
    {"LWO2/Subdivision.lwo", 24, 26, 24, 26, 1, kOk},
    {"LWO2/box_2vc_1unused.lwo", 195, 218, 195, 218, 1, kOk},
    // Up to 91-gons, cut, and non-planar polygons split; 33 points repeat
    // exactly, and another 119 lie within a few ulps to 1e-3 of one
    // another and stay apart.
    {"LWO2/QuickDraw--Chasis.lwo", 2657, 4018, 2918, 3985, 6, kOk},
    {"LWO2/box5-ngon.lwo", 7, 10, 7, 10, 3, kOk},
};

TEST_F(Import, EveryCorpusObjectHasItsDocumentedCounts) {
    for (const Want& w : kCorpus) {
        SCOPED_TRACE(w.file);
        Handle object = 0;
        EXPECT_EQ(Load(w.file, TexturesDir(), &object), w.status);
        EXPECT_EQ(lastCount, w.polygons);
        ObjectInfotag info{};
        ASSERT_EQ(QryObject(object, &info), kOk);
        EXPECT_EQ(Val(info.coorSys), root_);
        std::set<Handle> surfaces;
        std::uint32_t patches = 0;
        for (Handle p = info.firstPatch; p != 0; ++patches) {
            PatchInfotag patch{};
            ASSERT_EQ(QryPatch(object, p, &patch), kOk);
            EXPECT_LE(Val(patch.vertexCount), 20);
            surfaces.insert(patch.surfType);
            p = patch.nextPatch;
        }
        EXPECT_EQ(patches, Val(info.patchCount));
        EXPECT_EQ(Val(info.patchCount), w.patches);
        EXPECT_EQ(Val(info.vertexCount), w.vertices);
        EXPECT_LE(Val(info.vertexCount), w.points);
        EXPECT_EQ(surfaces.size(), w.surfaceTypes);
    }
}

// A UV sphere as LWO2: the poles and `rings` rings of `slices` points,
// triangles clockwise seen from outside; 2 * slices * rings triangles.
std::vector<std::uint8_t> SphereObject(double radius, int slices, int rings) {
    using engine::test::Iff;
    constexpr double kPi = 3.14159265358979323846;
    Iff points;
    const auto point = [&](double theta, double phi) {
        points.F32(static_cast<float>(radius * std::sin(theta) * std::cos(phi)))
            .F32(static_cast<float>(radius * std::cos(theta)))
            .F32(static_cast<float>(radius * std::sin(theta) * std::sin(phi)));
    };
    point(0, 0);
    for (int r = 1; r <= rings; ++r)
        for (int s = 0; s < slices; ++s) point(kPi * r / (rings + 1), 2 * kPi * s / slices);
    point(kPi, 0);
    const int south = 1 + rings * slices;
    const auto at = [&](int r, int s) {
        return static_cast<std::uint32_t>(1 + (r - 1) * slices + s % slices);
    };
    Iff polygons;
    polygons.Id("FACE");
    const auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        polygons.U16(3).U16(a).U16(b).U16(c);
    };
    for (int s = 0; s < slices; ++s) {
        triangle(0, at(1, s + 1), at(1, s));
        for (int r = 1; r < rings; ++r) {
            triangle(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            triangle(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
        triangle(static_cast<std::uint32_t>(south), at(rings, s), at(rings, s + 1));
    }
    Iff body;
    body.Chunk("PNTS", points).Chunk("POLS", polygons);
    return body.Form("LWO2");
}

// Neighbouring points of a small model lie far closer than any fixed
// tolerance: every one of them stays a vertex and every triangle a patch.
TEST_F(Import, ASphereKeepsEveryPointAndTriangleAtAnyScale) {
    constexpr int kSlices = 100, kRings = 100;
    for (const double radius : {1.0, 0.01, 0.001}) {
        SCOPED_TRACE(radius);
        std::vector<std::uint8_t> bytes = SphereObject(radius, kSlices, kRings);
        File f(fmemopen(bytes.data(), bytes.size(), "rb"));
        ASSERT_TRUE(f);
        Handle object = 0;
        lastCount = 0;
        ASSERT_EQ(LoadLWObject(f.get(), root_, "", &object, Progress), kOk);
        EXPECT_EQ(lastCount, 20000u);
        ObjectInfotag info{};
        ASSERT_EQ(QryObject(object, &info), kOk);
        EXPECT_EQ(Val(info.patchCount), 20000u);
        EXPECT_EQ(Val(info.vertexCount), 2u + kSlices * kRings);
    }
}

TEST_F(Import, TexturesSmoothingAndThePlaceAfterTheObject) {
    Handle object = 0;
    // Without the corpus textures on the path the object loads all the same.
    EXPECT_EQ(Load("LWO2/rifle.lwo", "", &object), kErrTexturesMissing);
    ObjectInfotag info{};
    ASSERT_EQ(QryObject(object, &info), kOk);
    EXPECT_EQ(Val(info.patchCount), 572u);

    ASSERT_EQ(Load("LWO2/rifle.lwo", "/nonexistent/;" + TexturesDir(), &object), kOk);
    ASSERT_EQ(QryObject(object, &info), kOk);
    PatchInfotag patch{};
    ASSERT_EQ(QryPatch(object, info.firstPatch, &patch), kOk);
    SurfTypetag surf{};
    BitmapInfotag header{};
    ASSERT_EQ(QrySurfType(patch.surfType, &surf, &header, nullptr), kOk);
    EXPECT_EQ(Val(surf.flags) & SURF_TEXTURED, SURF_TEXTURED);
    EXPECT_STREQ(surf.fileName, "../../3DS/m_rifl.bmp");  // kept as the file names it
    EXPECT_EQ(Val(header.width), 256);
    EXPECT_EQ(Val(surf.texCoorSys), root_);

    // The keyhole's surface is smoothed: its pieces get engine-made normals.
    ASSERT_EQ(Load("LWOB/ConcavePolygon.lwo", "", &object), kOk);
    ASSERT_EQ(QryObject(object, &info), kOk);
    patch = {};
    ASSERT_EQ(QryPatch(object, info.firstPatch, &patch), kOk);
    EXPECT_EQ(Val(patch.patchFlags) & kPatchFlat, 0);

    // What follows the object in the file is where the caller expects it.
    File f(std::tmpfile());
    File in(std::fopen(Corpus("LWO2/box5-ngon.lwo").c_str(), "rb"));
    ASSERT_TRUE(in) << "cannot open " << Corpus("LWO2/box5-ngon.lwo");
    for (int c = std::fgetc(in.get()); c != EOF; c = std::fgetc(in.get())) std::fputc(c, f.get());
    std::fputs("next", f.get());
    std::rewind(f.get());
    ASSERT_EQ(LoadLWObject(f.get(), root_, "", &object, nullptr), kOk);
    char tail[5] = {};
    EXPECT_EQ(std::fread(tail, 1, 4, f.get()), 4u);
    EXPECT_STREQ(tail, "next");
}

TEST_F(Import, DamagedObjectsLeaveNothingBehind) {
    File in(std::fopen(Corpus("LWO2/box5-ngon.lwo").c_str(), "rb"));
    ASSERT_TRUE(in) << "cannot open " << Corpus("LWO2/box5-ngon.lwo");
    std::vector<char> bytes;
    for (int c = std::fgetc(in.get()); c != EOF; c = std::fgetc(in.get()))
        bytes.push_back(static_cast<char>(c));
    for (std::size_t n = 0; n < bytes.size(); n += 7) {
        SCOPED_TRACE(n);
        File f(std::tmpfile());
        if (n != 0) std::fwrite(bytes.data(), 1, n, f.get());
        std::rewind(f.get());
        Handle object = 0;
        EXPECT_EQ(LoadLWObject(f.get(), root_, "", &object, nullptr), kErrBadFile);
        CoorSysInfotag info{};
        ASSERT_EQ(QryCoorSys(root_, &info), kOk);
        EXPECT_EQ(Val(info.firstObject), 0u);
        Handle surf = 0;
        EXPECT_EQ(GetFirstSurfType(&surf), kOk);
        EXPECT_EQ(surf, 0u);
    }
}

}  // namespace
