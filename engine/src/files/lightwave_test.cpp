/*
 * Exercises three stages in turn: reading LightWave objects from corpus files and hand-built IFF
 * bytes, mapping their surfaces to engine fields, and cutting large polygons into patches. Most
 * tests load an object, then compare it with a table of expected values, using a scoped trace so a
 * failure names its row. Reader results are variants, so tests check which alternative is held
 * before taking it. The splitting tests judge pieces by geometry, through signed areas and
 * directed edges, and do not prescribe which diagonals are chosen.
 */
#include "lightwave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "iff_builder.h"
#include "lightwave_import.h"
#include "test_support.h"

namespace engine {
namespace {

using test::CorpusPath;
using test::Iff;
using test::ReadAll;
using Histogram = std::map<std::size_t, std::size_t>;

// A failed read is recorded as a test failure, but the caller still gets an empty object and keeps
// running. Callers that index into the result must therefore assert its size first.
LwObject Load(const std::string& relative) {
    const LwResult result = ReadLightWaveFile(CorpusPath("lwo/" + relative));
    if (const auto* error = std::get_if<LwError>(&result)) {
        ADD_FAILURE() << relative << ": " << error->reason;
        return {};
    }
    return std::get<LwObject>(result);
}

// Returns the first surface of that name as a pointer into the object's own vector, or null when
// there is none. The object must outlive the pointer, so never pass a temporary and keep the
// result.
const LwSurface* Surface(const LwObject& o, const std::string& name) {
    for (const LwSurface& s : o.surfaces)
        if (s.name == name) return &s;
    return nullptr;
}

struct CorpusCase {
    const char* file;
    bool lwo2;
    std::size_t points, polygons;
    // Maps a corner count to the number of polygons that have it: {{4, 5}, {5, 2}} is five quads
    // and two pentagons, 7 polygons in all.
    Histogram histogram;
    std::size_t layers;
    // Expected polygon counts by surface name. An empty list means no surface is checked by name
    // for that file.
    std::vector<std::pair<const char*, std::size_t>>
        polygonsPerSurface;  // SURF chunks, all of them
    // Bounding box over the points of all layers, in the object's own axes.
    std::array<float, 3> min, max;
};

// The columns cross-check each other: a histogram's counts add up to the polygon count, and so do
// the surface counts where they are listed. For hierarchy.lwo, 48 + 258 and 6 + 294 + 6 both give
// 306. Corner counts may exceed the point count, as in the concave polygon, whose 66 corners run
// over 64 points.
const CorpusCase kCorpus[] = {
    {"LWOB/ConcavePolygon.lwo",
     false,
     64,
     1,
     {{66, 1}},
     1,
     {{"test_Smoothing", 1}},
     {-1.146f, 1.6575f, -3.0905f},
     {-1.146f, 3.1425f, -1.6055f}},
    {"LWOB/bluewithcylindrictexz.lwo",
     false,
     8,
     6,
     {{4, 6}},
     1,
     {{"Test", 6}},
     {-1.2f, 0.0f, -1.25f},
     {1.2f, 2.35f, 1.3f}},
    {"LWOB/sphere_with_mat_gloss_10pc.lwo",
     false,
     266,
     288,
     {{3, 48}, {4, 240}},
     1,
     {{"Default", 288}},
     {-2.15f, -2.1f, -2.6f},
     {2.15f, 2.1f, 2.5f}},
    {"LWOB/QuickDraw--Laserbeam.lwo",
     false,
     2424,
     2402,
     {{4, 2400}, {24, 2}},
     1,
     {},
     {-0.020066f, 3.301267f, -4.5169f},
     {0.020066f, 3.345333f, -0.078799f}},
    {"LWOB/box0.5.lwo",
     false,
     8,
     6,
     {{4, 6}},
     1,
     {{"Default", 6}},
     {-0.5f, -0.5f, -0.5f},
     {0.5f, 0.5f, 0.5f}},
    {"LWOB/box1.5.lwo",
     false,
     8,
     6,
     {{4, 6}},
     1,
     {{"Bottom", 1}, {"Back", 1}, {"Right", 1}, {"Front", 1}, {"Left", 1}, {"Top", 1}},
     {-0.5f, -0.5f, -0.5f},
     {0.5f, 0.5f, 0.5f}},
    {"LWO2/hierarchy.lwo",
     true,
     290,
     306,
     {{3, 48}, {4, 258}},
     4,
     {{"BoxOnLayer3", 6}, {"Default", 294}, {"RedBox", 6}},
     {-2.05f, -2.1f, -1.95f},
     {2.25f, 5.05f, 1.65f}},
    {"LWO2/uvtest.lwo", true, 64, 16, {{4, 16}}, 1, {}, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
    {"LWO2/ModoExport_vertNormals.lwo",
     true,
     266,
     288,
     {{3, 48}, {4, 240}},
     1,
     {{"Default", 288}},
     {-2.15f, -2.1f, -2.6f},
     {2.15f, 2.1f, 2.5f}},
    {"LWO2/rifle.lwo",
     true,
     337,
     572,
     {{3, 572}},
     1,
     {{"acmat_0", 572}},
     {-3.522588f, -21.536905f, -71.302658f},
     {3.522622f, 20.232855f, 44.978996f}},
    {"LWO2/concave_polygon.lwo",
     true,
     64,
     1,
     {{66, 1}},
     1,
     {{"test_Smoothing", 1}},
     {-1.146f, 1.6575f, -3.0905f},
     {-1.146f, 3.1425f, -1.6055f}},
    {"LWO2/Subdivision.lwo",
     true,
     26,
     24,
     {{4, 24}},
     1,
     {{"Default", 24}},
     {-0.95f, 0.0f, -1.15f},
     {0.9f, 1.55f, 0.65f}},
    {"LWO2/box_2vc_1unused.lwo",
     true,
     218,
     195,
     {{4, 192}, {18, 3}},
     1,
     {{"Default", 195}},
     {-1.95f, 0.0f, -1.65f},
     {1.7f, 1.75f, 1.6f}},
    {"LWO2/QuickDraw--Chasis.lwo",
     true,
     4018,
     2657,
     {{3, 98}, {4, 2112}, {5, 241}, {6, 62}, {7, 18}, {8, 32},  {9, 12}, {10, 13},
      {11, 1}, {12, 4},   {13, 4},  {14, 4}, {15, 2}, {16, 17}, {18, 1}, {19, 3},
      {21, 2}, {23, 4},   {24, 5},  {26, 2}, {29, 1}, {30, 2},  {32, 1}, {34, 5},
      {35, 2}, {44, 1},   {50, 2},  {52, 2}, {54, 2}, {66, 1},  {91, 1}},
     1,
     {{"QuickDraw_Cockpit_Glass", 24},
      {"QuickDraw_Cockpit_Interior", 59},
      {"QuickDraw_Cockpit_Seat", 284},
      {"QuickDraw_Metal_Chrome", 507},
      {"QuickDraw_Plating_Dark", 457},
      {"QuickDraw_Plating_Light", 1326}},
     {-2.097639f, 0.428502f, -4.678907f},
     {2.097639f, 3.354479f, 3.0775f}},
    {"LWO2/box5-ngon.lwo",
     true,
     10,
     7,
     {{4, 5}, {5, 2}},
     1,
     {{"bottom-red", 1}, {"Default", 5}, {"top-blue", 1}},
     {-1.95f, 0.0f, -1.55f},
     {2.0f, 1.9f, 2.0f}},
};

TEST(ReadLightWave, EveryCorpusObjectHasItsDocumentedCounts) {
    for (const CorpusCase& c : kCorpus) {
        SCOPED_TRACE(c.file);
        const LwObject o = Load(c.file);
        EXPECT_EQ(o.lwo2, c.lwo2);
        EXPECT_EQ(o.points.size(), c.points);
        EXPECT_EQ(o.polygons.size(), c.polygons);
        EXPECT_EQ(o.layers.size(), c.layers);
        Histogram histogram;
        std::map<std::string, std::size_t> perSurface;
        for (const LwPolygon& p : o.polygons) {
            ++histogram[p.points.size()];
            // Guards the index on the next line and also rejects kLwNoSurface, which is larger
            // than any real index. Being an assertion, it ends the whole test, so later corpus
            // files are not checked after it fails.
            ASSERT_LT(p.surface, o.surfaces.size());
            ++perSurface[o.surfaces[p.surface].name];
        }
        EXPECT_EQ(histogram, c.histogram);
        for (const auto& [name, count] : c.polygonsPerSurface) {
            // Looking up a name no polygon used inserts a zero, so a missing surface shows up as a
            // wrong count.
            EXPECT_EQ(perSurface[name], count) << name;
            const LwSurface* s = Surface(o, name);
            // The count alone is not enough: a tag can give polygons a surface name without any
            // SURF chunk, and then defined stays false.
            EXPECT_TRUE(s && s->defined) << name;
        }
        // The seeds lie far outside any expected box, so an object without points fails the
        // comparison below instead of matching by chance.
        std::array<float, 3> low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
        for (const auto& p : o.points)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(low[k], c.min[k], 1e-5f);
            EXPECT_NEAR(high[k], c.max[k], 1e-5f);
        }
        // The layers' counts must add up to the merged totals, which catches points or polygons
        // that belong to no layer. Where each range starts is checked in the layer test.
        std::size_t layerPoints = 0, layerPolygons = 0;
        for (const LwLayer& l : o.layers) {
            layerPoints += l.pointCount;
            layerPolygons += l.polygonCount;
        }
        EXPECT_EQ(layerPoints, c.points);
        EXPECT_EQ(layerPolygons, c.polygons);
    }
}

TEST(ReadLightWave, SurfacesKeepTheirParametersAndImages) {
    // These objects stay in named locals because the table below holds pointers into their
    // surfaces.
    const LwObject blue = Load("LWOB/bluewithcylindrictexz.lwo");
    const LwObject concave = Load("LWOB/ConcavePolygon.lwo");
    const LwObject boxes = Load("LWOB/box1.5.lwo");
    const LwObject modo = Load("LWO2/ModoExport_vertNormals.lwo");
    const LwObject rifle = Load("LWO2/rifle.lwo");
    const LwObject chassis = Load("LWO2/QuickDraw--Chasis.lwo");
    const LwObject uv = Load("LWO2/uvtest.lwo");
    const LwObject white = Load("LWO2/box_2vc_1unused.lwo");
    const LwObject ngon = Load("LWO2/box5-ngon.lwo");
    // The smoothing column is in radians: 0.7854 is 45 degrees, 1.5625 about 89.5, and 0 means not
    // smoothed. An empty image name means the channel has no image.
    struct Case {
        const char* name;
        const LwSurface* surface;
        std::array<float, 3> colour;
        float diffuse, specular, reflection, transparency, smoothing;
        const char* colourImage;
        const char* reflectionImage;
    };
    const Case cases[] = {
        {"LWOB image named by TIMG",
         Surface(blue, "Test"),
         {0, 128 / 255.0f, 192 / 255.0f},
         1,
         0.3f /* VSPC over SPEC */,
         0,
         0,
         0,
         "C:\\Users\\ACG\\Desktop\\ASSIMP\\r35\\test\\models\\3DS\\IMAGE2.jpg",
         ""},
        {"LWOB smoothing flag with angle",
         Surface(concave, "test_Smoothing"),
         {36 / 255.0f, 47 / 255.0f, 105 / 255.0f},
         1,
         0,
         0,
         0,
         1.5625f,
         "",
         ""},
        {"LWOB unsmoothed", Surface(boxes, "Left"), {1, 0, 0}, 1, 0, 0, 0, 0, "", ""},
        {"LWO2 floats",
         Surface(modo, "Default"),
         {1.0f, 0.502f, 0.7529f},
         1,
         1,
         0,
         0,
         1.5626f,
         "",
         ""},
        {"LWO2 image block",
         Surface(rifle, "acmat_0"),
         {1, 1, 1},
         1,
         0,
         0,
         0,
         0.7854f,
         "../../3DS/m_rifl.bmp",
         ""},
        {"LWO2 reflection image",
         Surface(chassis, "QuickDraw_Metal_Chrome"),
         {0.6314f, 0.7373f, 0.8431f},
         0.2f,
         1,
         0.25f,
         0,
         1.5621f,
         "",
         "Images/Reflections/MTL_ChromeUniversal.JPG"},
        {"LWO2 transparency",
         Surface(chassis, "QuickDraw_Cockpit_Glass"),
         {0.3255f, 0.7882f, 0.8941f},
         1,
         0,
         0,
         0.75f,
         1.5621f,
         "",
         ""},
        {"LWO2 image of a surface without smoothing",
         Surface(uv, "surface7"),
         {1, 1, 1},
         1,
         0,
         0,
         0,
         0,
         "uvtest.png",
         ""},
        {"LWO2 image with a numbered clip",
         Surface(white, "Default"),
         {0.7843f, 0.7843f, 0.7843f},
         1,
         0,
         0,
         0,
         0,
         "white.bmp",
         ""},
        {"LWO2 one of several", Surface(ngon, "top-blue"), {0, 0, 1}, 1, 0, 0, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops before the null pointer of a surface that was not found is dereferenced.
        ASSERT_NE(c.surface, nullptr);
        // Expected values written to four decimals are off by at most 0.00005, so a tolerance of
        // 0.0001 accepts the rounding yet still tells neighbouring byte levels apart, which differ
        // by about 0.0039.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.surface->colour[k], c.colour[k], 1e-4f);
        EXPECT_NEAR(c.surface->diffuse, c.diffuse, 1e-4f);
        EXPECT_NEAR(c.surface->specular, c.specular, 1e-4f);
        EXPECT_NEAR(c.surface->reflection, c.reflection, 1e-4f);
        EXPECT_NEAR(c.surface->transparency, c.transparency, 1e-4f);
        EXPECT_NEAR(c.surface->smoothingAngle, c.smoothing, 1e-4f);
        // Names are compared exactly as stored in the file, with drive letters, backslashes and
        // relative parts left alone; the reader is not expected to resolve them.
        EXPECT_EQ(c.surface->colourImage, c.colourImage);
        EXPECT_EQ(c.surface->reflectionImage, c.reflectionImage);
    }
    // A tag no polygon uses and no SURF chunk describes is no surface.
    EXPECT_EQ(Surface(ngon, "DkBlu"), nullptr);
}

TEST(ReadLightWave, LayersKeepTheirNumbersParentsAndPivots) {
    const LwObject o = Load("LWO2/hierarchy.lwo");
    // Needed before the loop, which indexes four layers without further checks.
    ASSERT_EQ(o.layers.size(), 4u);
    struct Want {
        std::uint16_t number;
        const char* name;
        std::int32_t parent;
        std::uint32_t points, polygons;
        std::array<float, 3> pivot;
    };
    // Rows follow the order of the layers in the object, which is not sorted by number. Parents
    // are layer numbers, not positions, so the first row can name layer 4 before that layer
    // appears.
    const Want want[] = {{3, "ChildOfRoot0", 4, 8, 6, {0, 0, 0}},
                         {4, "RootOfHierarchy", -1, 266, 288, {0, 0, 0}},
                         {2, "GrandChildOfRoot0", 3, 8, 6, {0.8f, 0, 1.35f}},
                         {1, "ChildOfRoot1", 4, 8, 6, {-2.75f, 0, -0.85f}}};
    // Running total of the points in earlier layers. Each layer must start where the previous one
    // ended: 0, 8, 274 and 282, with the last ending at 290.
    std::uint32_t firstPoint = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].name);
        const LwLayer& l = o.layers[i];
        EXPECT_EQ(l.number, want[i].number);
        EXPECT_EQ(l.name, want[i].name);
        EXPECT_EQ(l.parent, want[i].parent);
        EXPECT_EQ(l.pointCount, want[i].points);
        EXPECT_EQ(l.polygonCount, want[i].polygons);
        EXPECT_EQ(l.firstPoint, firstPoint);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(l.pivot[k], want[i].pivot[k], 1e-5f);
        // Merged layers keep their polygons on their own points.
        for (std::uint32_t p = 0; p < l.polygonCount; ++p)
            for (const std::uint32_t v : o.polygons[l.firstPolygon + p].points) {
                // Indexes must have been shifted by the layer's first point during merging. The
                // second layer, for example, may only use points 8 to 273; an unshifted index of 0
                // would fail here.
                EXPECT_GE(v, l.firstPoint);
                EXPECT_LT(v, l.firstPoint + l.pointCount);
            }
        firstPoint += l.pointCount;
    }
}

TEST(ReadLightWave, SubdivisionPatchesAreMarkedAsSuch) {
    const LwObject o = Load("LWO2/Subdivision.lwo");
    for (const LwPolygon& p : o.polygons) EXPECT_EQ(p.kind, LwPolygonKind::kPatch);
    // Looping over a member of the returned temporary is valid because the range reference binds
    // to that member directly and so extends the life of the whole object. Going through an
    // accessor function would not guarantee this.
    for (const LwPolygon& p : Load("LWO2/box5-ngon.lwo").polygons)
        EXPECT_EQ(p.kind, LwPolygonKind::kFace);
}

// Payload for a PNTS chunk: the floats 0 to 8 make the points (0,1,2), (3,4,5) and (6,7,8), so
// valid indexes are 0 to 2.
Iff ThreePoints() {
    Iff p;
    for (int i = 0; i < 9; ++i) p.F32(static_cast<float>(i));
    return p;
}

TEST(ReadLightWave, ReadsFourByteVxIndexes) {
    // Two triangles over 3 points; the second triangle writes its indexes in
    // the four-byte form (0xFF, then 24 bits), as writers do above 0xFF00.
    Iff pols;
    // Each polygon is a corner count followed by its indexes. The second mixes both forms:
    // 0xFF000002 gives 2, 0xFF000001 gives 1, and a plain two-byte 0 ends it, so the reader must
    // choose the width per index, not per polygon.
    pols.Id("FACE").U16(3).U16(0).U16(1).U16(2).U16(3).U32(0xFF000002).U32(0xFF000001).U16(0);
    Iff body;
    body.Chunk("PNTS", ThreePoints()).Chunk("POLS", pols);
    const LwResult result = ReadLightWave(body.Form("LWO2"));
    // The message takes the error alternative only when the assertion fails, since the streamed
    // part is not evaluated otherwise. On success that access would throw.
    ASSERT_TRUE(std::holds_alternative<LwObject>(result)) << std::get<LwError>(result).reason;
    const LwObject& o = std::get<LwObject>(result);
    ASSERT_EQ(o.polygons.size(), 2u);
    EXPECT_EQ(o.polygons[1].points, (std::vector<std::uint32_t>{2, 1, 0}));
    // The object carries no chunk that assigns surfaces, so the polygon must keep the default
    // marker and not fall back to surface 0.
    EXPECT_EQ(o.polygons[1].surface, kLwNoSurface);
}

TEST(ReadLightWave, RefusesDamagedObjects) {
    // Index 3 is the first invalid one with three points, which tests the exact boundary.
    Iff outOfRange;
    outOfRange.Chunk("PNTS", ThreePoints())
        .Chunk("POLS", Iff().Id("FACE").U16(3).U16(0).U16(1).U16(3));
    // Two floats are 8 bytes, while a point takes 12.
    Iff oddPoints;
    oddPoints.Chunk("PNTS", Iff().F32(1).F32(2));
    // The polygon announces three corners, but the chunk ends after two.
    Iff shortPolygon;
    shortPolygon.Chunk("PNTS", ThreePoints()).Chunk("POLS", Iff().Id("FACE").U16(3).U16(0).U16(1));
    // The four letters fill the chunk completely, leaving no room for a terminator.
    Iff unterminated;
    unterminated.Chunk("TAGS", Iff().Id("abcd"));
    // LWOB polygons have no type tag and end with a surface number. Here the corner index 7 is out
    // of range, and the final 1 is that surface number.
    Iff lwobOutOfRange;
    lwobOutOfRange.Chunk("PNTS", ThreePoints())
        .Chunk("POLS", Iff().U16(3).U16(0).U16(1).U16(7).U16(1));
    // The parameter claims 40 bytes while only 4 follow it in the chunk.
    Iff badSurfaceParameter;
    badSurfaceParameter.Chunk("SURF", Iff().Id("ab\0\0").Id("COLR").U16(40).U32(0));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    // The RIFF row has a plausible length and the LWO2 type, so only its first four bytes give it
    // away.
    const Case cases[] = {
        {"empty", {}},
        {"not IFF", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'L', 'W', 'O', '2'}},
        {"other FORM", Iff().Form("ILBM")},
        {"point index past the layer", outOfRange.Form("LWO2")},
        {"LWOB point index past the layer", lwobOutOfRange.Form("LWOB")},
        {"points not whole", oddPoints.Form("LWO2")},
        {"polygon cut short", shortPolygon.Form("LWO2")},
        {"name without its NUL", unterminated.Form("LWO2")},
        {"surface parameter past its chunk", badSurfaceParameter.Form("LWOB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LwResult result = ReadLightWave(c.file);
        // Must hold before the error is taken on the next line, because asking a variant for the
        // wrong alternative throws.
        ASSERT_TRUE(std::holds_alternative<LwError>(result));
        EXPECT_FALSE(std::get<LwError>(result).reason.empty());
    }
}

TEST(ReadLightWave, RefusesEveryTruncationOfSmallObjects) {
    for (const char* name : {"LWOB/box0.5.lwo", "LWO2/box5-ngon.lwo"}) {
        SCOPED_TRACE(name);
        const auto file = ReadAll(CorpusPath(std::string("lwo/") + name));
        // An empty file would make the loop below run zero times and pass without testing
        // anything.
        ASSERT_FALSE(file.empty());
        // Tries each length from zero up to one byte short of the file, so the complete file is
        // left out. A cut that falls between two chunks must also be refused, not returned as a
        // partial object.
        for (std::size_t size = 0; size < file.size(); ++size)
            EXPECT_TRUE(std::holds_alternative<LwError>(ReadLightWave(std::span(file).first(size))))
                << "prefix of " << size << " bytes";
    }
}

TEST(MapSurface, PicksTheReflectionTypeAndScalesTheFields) {
    // All the arguments after the colour are plain floats, so a swapped pair compiles silently.
    // Keep to the order diffuse, specular, gloss, reflection, transparency, luminosity, refractive
    // index.
    auto surface = [](std::array<float, 3> colour, float diffuse, float specular, float gloss,
                      float reflection, float transparency, float luminosity, float rind) {
        LwSurface s;
        s.colour = colour;
        s.diffuse = diffuse;
        s.specular = specular;
        s.glossiness = gloss;
        s.reflection = reflection;
        s.transparency = transparency;
        s.luminosity = luminosity;
        s.refractiveIndex = rind;
        return s;
    };
    struct Case {
        const char* name;
        LwSurface in;
        std::uint16_t reflection;
        std::array<std::uint8_t, 3> rgb;
        float shine, transmission;
    };
    // Clamping turns NaN into 0, so a NaN diffuse blackens the whole colour in the last row.
    const float nan = std::nanf("");
    // The matte row scales by diffuse: 1 * 0.5 * 255 = 127.5 rounds to 128. The gold row ignores
    // its diffuse of 0.2: 0.85 * 255 = 216.75 gives 217. Chrome counts as neutral because (0.84 -
    // 0.63) / 0.84 = 0.25 is under 0.3, and is bright enough for silver; copper's green is only
    // 0.44 of its red. Shine is 1 + 9 * gloss, so 0.4 gives 4.6. The glass row also has a
    // highlight, which shows that transparency is tested first.
    const Case cases[] = {
        {"matte, half diffuse",
         surface({1, 0.5f, 0}, 0.5f, 0, 0.4f, 0, 0, 0, 1),
         kReflectDull,
         {128, 64, 0},
         4.6f,
         0},
        {"self-lit",
         surface({0, 1, 0}, 0.2f, 0, 0, 0, 0, 1, 1),
         kReflectConstant,
         {0, 255, 0},
         1,
         0},
        {"glass",
         surface({1, 1, 1}, 1, 0.5f, 1, 0, 0.9f, 0, 1.5f),
         kReflectGlass,
         {255, 255, 255},
         10,
         0.9f},
        {"water",
         surface({0, 0, 1}, 1, 0, 0, 0, 0.5f, 0, 1.333f),
         kReflectWater,
         {0, 0, 255},
         1,
         0.5f},
        {"gold keeps its tint",
         surface({1, 0.85f, 0.3f}, 0.2f, 1, 0.6f, 0.8f, 0, 0, 1),
         kReflectGold,
         {255, 217, 77},
         6.4f,
         0},
        {"copper",
         surface({0.9f, 0.4f, 0.3f}, 1, 0, 0, 0.5f, 0, 0, 1),
         kReflectCopper,
         {230, 102, 77},
         1,
         0},
        {"chrome",
         surface({0.63f, 0.74f, 0.84f}, 0.2f, 1, 0.4f, 0.25f, 0, 0, 1),
         kReflectSilver,
         {161, 189, 214},
         4.6f,
         0},
        {"dark iron",
         surface({0.2f, 0.2f, 0.2f}, 1, 0, 0, 0.5f, 0, 0, 1),
         kReflectIron,
         {51, 51, 51},
         1,
         0},
        {"full highlight",
         surface({1, 1, 1}, 1, 1, 0.2f, 0, 0, 0, 1),
         kReflectGloss100,
         {255, 255, 255},
         2.8f,
         0},
        {"faint highlight",
         surface({1, 1, 1}, 1, 0.1f, 0.2f, 0, 0, 0, 1),
         kReflectGloss25,
         {255, 255, 255},
         2.8f,
         0},
        {"out of range and NaN clamp",
         surface({2, -1, nan}, nan, 0, 7, 0, -3, 0, 1),
         kReflectDull,
         {0, 0, 0},
         10,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportedSurface got = MapSurface(c.in);
        EXPECT_EQ(got.reflection, c.reflection);
        // The outer parentheses keep the macro from splitting its argument at the commas.
        EXPECT_EQ((std::array<std::uint8_t, 3>{got.red, got.green, got.blue}), c.rgb);
        EXPECT_NEAR(got.shine, c.shine, 1e-5f);
        EXPECT_NEAR(got.transmission, c.transmission, 1e-5f);
    }
}

TEST(MapSmoothing, SmoothsWithinTheSurfaceAndAngle) {
    LwSurface s;
    // A default surface has angle 0, which must leave smoothing off altogether.
    EXPECT_EQ(MapSmoothing(s).flags, 0);
    s.smoothingAngle = 1.5625f;
    const PatchSmoothing got = MapSmoothing(s);
    EXPECT_EQ(got.flags, kPatchSmooth | kPatchSmoothBySurface | kPatchSmoothByAngle);
    // The angle is below pi, so the upper limit in the mapping leaves it unchanged.
    EXPECT_FLOAT_EQ(got.angle, 1.5625f);
}

// Twice the signed area of an outline projected on the plane that drops axis `drop`.
double Area2(const std::vector<std::uint32_t>& outline,
             const std::vector<std::array<float, 3>>& points, int drop) {
    // Taking the remaining axes in cyclic order keeps the sign consistent for every dropped axis:
    // dropping 2 leaves x and y, dropping 0 leaves y and z.
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    double sum = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const auto& a = points[outline[i]];
        const auto& b = points[outline[(i + 1) % outline.size()]];
        // Sums the cross products of successive corners. The triangle (0,0), (1,0), (0,1) gives 0
        // + 1 + 0 = 1, twice its area of 0.5; walked the other way it gives -1.
        sum += double(a[u]) * b[v] - double(b[u]) * a[v];
    }
    return sum;
}

// Cuts that cover the outline exactly: every piece within the limit and
// turning the outline's way, the pieces' areas adding up to the outline's,
// and every outline edge in exactly one piece.
void ExpectExactCover(const std::vector<std::uint32_t>& outline,
                      const std::vector<std::array<float, 3>>& points, int drop, bool exact) {
    const auto pieces = SplitPolygon(outline, points);
    const double total = Area2(outline, points, drop);
    double sum = 0;
    // Keys are directed edges. A diagonal appears once in each direction, in the two pieces it
    // separates, and so is never mistaken for an outline edge running the other way.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (const auto& piece : pieces) {
        EXPECT_GE(piece.size(), 3u);
        EXPECT_LE(piece.size(), kMaxPatchVertices);
        const double a = Area2(piece, points, drop);
        if (exact) {
            // The product is negative only when the two signs differ, so pieces of zero area are
            // accepted.
            EXPECT_GE(a * total, 0.0) << "a piece turns the other way";
        }
        sum += std::fabs(a);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            ++edges[{piece[i], piece[(i + 1) % piece.size()]}];
        }
    }
    if (exact) {
        // Cutting along chords preserves the sum of signed areas, so the absolute areas add up to
        // more than the outline only if some piece is turned over. The tolerance grows with the
        // area but never drops below 1e-6.
        EXPECT_NEAR(sum, std::fabs(total), 1e-6 * std::max(1.0, std::fabs(total)));
    }
    // An edge that no piece contains is inserted here with a count of zero and fails. This check
    // runs even when the area checks are switched off.
    for (std::size_t i = 0; i < outline.size(); ++i)
        EXPECT_GE((edges[{outline[i], outline[(i + 1) % outline.size()]}]), 1) << "edge " << i;
}

TEST(SplitPolygon, CoversConvexAndConcaveOutlinesExactly) {
    {
        SCOPED_TRACE("circle of 66");
        std::vector<std::array<float, 3>> points;
        std::vector<std::uint32_t> outline;
        for (int i = 0; i < 66; ++i) {
            points.push_back({std::cos(static_cast<float>(i) * 6.2831853f / 66),
                              std::sin(static_cast<float>(i) * 6.2831853f / 66), 0.0f});
            outline.push_back(static_cast<std::uint32_t>(i));
        }
        ExpectExactCover(outline, points, 2, true);
        // A piece of 20 corners removes 18 from the outline, leaving 48, then 30, then 12 corners,
        // and those 12 form the fourth piece.
        EXPECT_EQ(SplitPolygon(outline, points).size(), 4u);  // 64 triangles' worth in 18s
    }
    {
        SCOPED_TRACE("comb of 60, clockwise");
        // Teeth along x: a fan from any corner would leave the outline.
        std::vector<std::array<float, 3>> points;
        // The top edge zigzags between y = 0 at even x and y = 5 at odd x.
        for (int i = 0; i < 29; ++i)
            points.push_back({static_cast<float>(i), i % 2 == 0 ? 0.0f : 5.0f, 0.0f});
        // These two corners close the shape one unit below the valleys, so the teeth stay joined
        // by a strip of real width and inside diagonals exist. With 31 corners the outline is over
        // the patch limit.
        points.push_back({28, -1, 0});
        points.push_back({0, -1, 0});
        std::vector<std::uint32_t> outline;
        for (std::uint32_t i = 0; i < points.size(); ++i) outline.push_back(i);
        ExpectExactCover(outline, points, 2, true);
        // The same shape turned counter-clockwise. The first order makes the projection mirror its
        // u axis, and this one does not, so both paths are covered.
        std::vector<std::uint32_t> reversed(outline.rbegin(), outline.rend());
        ExpectExactCover(reversed, points, 2, true);
    }
    {
        SCOPED_TRACE("fits already");
        const std::vector<std::array<float, 3>> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // Three corners are within the limit, so the outline comes back as a single piece without
        // any search.
        EXPECT_EQ(SplitPolygon(std::vector<std::uint32_t>{0, 1, 2}, points).size(), 1u);
    }
}

TEST(SplitPolygon, CoversTheCorpusKeyholeExactly) {
    // 66 corners over 64 points in the plane x = -1.146, two points visited twice.
    const LwObject o = Load("LWOB/ConcavePolygon.lwo");
    // Guards the access to the first polygon, since a failed load returns an object with none.
    ASSERT_EQ(o.polygons.size(), 1u);
    // Axis 0 is dropped because x is constant here; projected along either other axis, the outline
    // would have no area and the area checks would prove nothing.
    ExpectExactCover(o.polygons[0].points, o.points, 0, true);
}

TEST(SplitPolygon, CoversEveryLargeCorpusPolygon) {
    for (const char* file : {"LWO2/QuickDraw--Chasis.lwo", "LWOB/QuickDraw--Laserbeam.lwo",
                             "LWOB/ConcavePolygon.lwo"}) {
        SCOPED_TRACE(file);
        const LwObject o = Load(file);
        for (const LwPolygon& p : o.polygons) {
            // Outlines within the limit are returned whole, so they would add nothing here.
            if (p.points.size() <= kMaxPatchVertices) continue;
            // Only piece sizes are checked, not exact cover: a degenerate outline may end up as a
            // fan, whose pieces are allowed to overlap.
            for (const auto& piece : SplitPolygon(p.points, o.points)) {
                EXPECT_GE(piece.size(), 3u);
                EXPECT_LE(piece.size(), kMaxPatchVertices);
            }
        }
    }
}

}  // namespace
}  // namespace engine
