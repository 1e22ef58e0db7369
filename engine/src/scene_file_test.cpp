// SaveScene and LoadScene through the exported calls: round trips, the
// tables, progress, and damaged files.
#include <geometry/engine.h>

#include <gtest/gtest.h>

#include "test_support.h"

#include "scene_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace geometry;

using engine::File;
using engine::Val;

// tmpfile opens a binary stream for both writing and reading, so a test can save, rewind and load
// through one stream without any byte being translated, and the file vanishes when it is closed.
File Temp() { return File(std::tmpfile()); }

// Rewinds before handing the stream over, because the loader reads from the current position. The
// empty vector, which the truncation test passes first, skips fwrite, since its data() may be
// null.
File FromBytes(const std::vector<std::uint8_t>& bytes) {
    File f = Temp();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return f;
}

// Reads from the start wherever the stream stood and leaves it at the end, so a caller that goes
// on to load from the same stream has to rewind it. The character is held as an int because a byte
// of 0xFF stored in a char could be taken for EOF.
std::vector<std::uint8_t> AllBytes(std::FILE* f) {
    std::rewind(f);
    std::vector<std::uint8_t> out;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
        out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

// Hexadecimal floats lose no digits, so two texts are equal only when the values are. It is
// stricter than == on zero: -0.0 prints with its sign and so differs from 0.0.
std::string Hex(float f) {
    std::ostringstream s;
    s << std::hexfloat << f;
    return s.str();
}
std::string Hex(const Vec& v) { return Hex(v.X()) + "," + Hex(v.Y()) + "," + Hex(v.Z()); }
std::string Hex(const Mat& m) {
    std::string s;
    for (const auto& row : m.m)
        for (const float f : row) s += Hex(f) + " ";
    return s;
}

// Everything the records say about the subtree under root, with handles
// replaced by their place in walk order, so two scenes compare as text.
// Edges are compared as the set of vertex pairs with their patch count:
// they follow from the patches.
class Snapshot {
   public:
    // The root is written with parent 0 whatever it really hangs under, so a copy loaded below
    // another system still gives the same text as the original.
    explicit Snapshot(Handle root) { CoorSys(root, 0); }
    std::string text;
    std::vector<Handle> coorSys, objects;

   private:
    // Numbers handles from 1 in the order they are first met: two new handles get 1 and 2, and
    // meeting the first again gives 1. The size is taken before emplace runs, and emplace leaves
    // an existing entry alone. Handle 0 stays 0 and takes no number.
    std::uint32_t Index(std::map<Handle, std::uint32_t>& m, Handle h) {
        if (h == 0) return 0;
        return m.emplace(h, static_cast<std::uint32_t>(m.size() + 1)).first->second;
    }
    // Writes a surface type's line the first time it is met and returns at once after that. The
    // index surfaces are followed by recursion, and their lines land in the middle of this one;
    // that does no harm, as both snapshots being compared are built the same way.
    void Surface(Handle h) {
        if (surfaces_.count(h) != 0 || h == 0 || h == 0xFFFFFFFF) return;
        // Numbered before the recursion below, so that a type naming itself, directly or through
        // another, is found in the map and the walk ends.
        Index(surfaces_, h);
        SurfTypetag s{};
        ASSERT_EQ(QrySurfType(h, &s, nullptr, nullptr), kOk);
        std::ostringstream o;
        // The texture's system may get its number here, before the walk reaches it, because a
        // system's objects are visited ahead of its children. CoorSys later finds that same number
        // in the map.
        o << "surf " << surfaces_[h] << " " << int(s.red) << " " << int(s.green) << " "
          << int(s.blue) << " f" << s.flags << " r" << s.reflection << " " << Hex(s.shine) << " "
          << Hex(s.transmission) << " cs" << Index(coorSysIndex_, s.texCoorSys) << " "
          << Hex(Mat(s.texMatrix)) << " b" << Hex(s.bumpHeight) << " '" << s.fileName << "'";
        text += o.str();
        // Copied out into plain integers so that the two special values, 0 and 0xFFFFFFFF, can be
        // told from handles. They print as 0 and -1; a real handle prints its number, which the
        // call to Surface has just made sure exists.
        std::uint32_t indexSurf[4];
        std::memcpy(indexSurf, s.indexSurf, sizeof indexSurf);
        for (const std::uint32_t i : indexSurf) {
            Surface(i);
            text += " i" + std::to_string(i == 0xFFFFFFFF ? -1 : i == 0 ? 0 : int(surfaces_[i]));
        }
        text += "\n";
    }
    // Lists the vertices and normals first, numbering them as it goes, since the patch and edge
    // lines look those numbers up with at(), which throws for a handle that is not in the object's
    // own lists.
    void Object(Handle h) {
        objects.push_back(h);
        ObjectInfotag o{};
        ASSERT_EQ(QryObject(h, &o), kOk);
        std::ostringstream s;
        s << "object p" << Hex(o.param) << " f" << o.flags << " v" << o.vertexCount << " n"
          << o.normalCount << " p" << o.patchCount << " cs" << coorSysIndex_.at(Val(o.coorSys))
          << "\n";
        // Local to one object, so numbering starts again at 1 for each, unlike surfaces and
        // systems, which are numbered across the whole walk.
        std::map<Handle, std::uint32_t> vertices, normals;
        for (Handle v = o.firstVertex; v != 0;) {
            VertInfotag info{};
            QryVertex(h, v, &info);
            s << " v" << Index(vertices, v) << " " << Hex(Vec(info.position)) << " used"
              << info.usedBy << "\n";
            v = info.nextVertex;
        }
        for (Handle n = o.firstNormal; n != 0;) {
            NormInfotag info{};
            QryNormal(h, n, &info);
            s << " n" << Index(normals, n) << " " << Hex(Vec(info.normal)) << "\n";
            n = info.nextNormal;
        }
        for (Handle p = o.firstPatch; p != 0;) {
            // vertexCount goes in as the room in the two arrays and comes back as the number of
            // corners, so it must be set again for each patch. The limit here is 64 corners; the
            // cubes built in these tests use 4.
            std::uint32_t vs[64], ns[64];
            PatchInfotag info{};
            info.vertexCount = 64;
            info.vertices = vs;
            info.normals = ns;
            QryPatch(h, p, &info);
            // What has been gathered so far is flushed before calling Surface, which appends
            // straight to text. A surface type's line therefore comes just ahead of the first
            // patch that uses it.
            text += s.str();
            s.str("");
            Surface(info.surfType);
            s << " patch f" << int(info.patchFlags) << " s" << surfaces_.at(Val(info.surfType))
              << " " << Hex(Vec(info.normal)) << " :";
            // A corner without a normal prints 0, so a flat patch and one with normals give
            // different text even where their vertices agree.
            for (int i = 0; i < info.vertexCount; ++i)
                s << " " << vertices.at(vs[i]) << "/" << (ns[i] ? normals.at(ns[i]) : 0);
            s << "\n";
            p = info.nextPatch;
        }
        std::multiset<std::pair<std::uint32_t, std::uint32_t>> edges;
        for (Handle e = o.firstEdge; e != 0;) {
            EdgeInfotag info{};
            QryEdge(h, e, &info);
            const std::uint32_t a = vertices.at(Val(info.vertexA)),
                                b = vertices.at(Val(info.vertexB));
            // Packs the larger vertex number and the patch count into one value: the count is at
            // most 2, so it fits below the factor of 4. Vertices 3 and 5 with two patches are
            // stored as (3, 22) and print as 3-5 x2, since 22 / 4 is 5 and 22 % 4 is 2. Ordering
            // the pair makes an edge's direction irrelevant, and the sorted set does the same for
            // the order of the edge list.
            edges.insert(
                {std::min(a, b), std::max(a, b) * 4 + (info.patchA != 0) + (info.patchB != 0)});
            e = info.nextEdge;
        }
        for (const auto& [a, b] : edges)
            s << " edge " << a << "-" << b / 4 << " x" << b % 4 << "\n";
        text += s.str();
    }
    // Visits a system, then its lights, its objects and its children in turn. The handles gathered
    // on the way are compared with the tables SaveScene and LoadScene fill, so this order has to
    // stay the one those calls use.
    void CoorSys(Handle h, std::uint32_t parent) {
        coorSys.push_back(h);
        const std::uint32_t me = Index(coorSysIndex_, h);
        CoorSysInfotag c{};
        ASSERT_EQ(QryCoorSys(h, &c), kOk);
        text += "cs " + std::to_string(me) + " parent " + std::to_string(parent) + " f" +
                std::to_string(c.flags) + " " + Hex(Mat(c.toParent)) + "| " +
                Hex(Mat(c.fromParent)) + "\n";
        for (Handle l = c.firstLight; l != 0;) {
            LightDeftag d{};
            QryLight(l, &d);
            std::ostringstream s;
            s << " light " << Hex(Vec(d.position)) << " " << Hex(Vec(d.direction)) << " f"
              << d.flags << " " << Hex(d.intensity) << " " << Hex(d.spread) << " " << int(d.red)
              << "," << int(d.green) << "," << int(d.blue) << " " << Hex(d.halfDistance) << "\n";
            text += s.str();
            l = d.nextLight;
        }
        for (Handle o = c.firstObject; o != 0;) {
            Object(o);
            ObjectInfotag info{};
            QryObject(o, &info);
            o = info.nextObject;
        }
        for (Handle child = c.firstChild; child != 0;) {
            CoorSys(child, me);
            CoorSysInfotag info{};
            QryCoorSys(child, &info);
            child = info.nextSibling;
        }
    }
    // Shared by the whole walk, so a surface type used by several objects keeps one number. Two
    // scenes that share or split their types differently therefore give different text.
    std::map<Handle, std::uint32_t> coorSysIndex_, surfaces_;
};

// The trailing slash matters: callers append a file name directly, or use the result as one
// directory of a search path.
std::string TexturesDir() { return std::string(PLEXA_TESTDATA) + "/textures/"; }

// Builds a cube with one corner at the origin. Given normals are added face by face, just before
// the patch that uses them, so normals and patches interleave in the order the file has to
// preserve.
Handle Cube(Handle coorSys, float size, std::uint16_t flags, float angle, Handle surf,
            bool givenNormals) {
    Handle object = 0;
    EXPECT_EQ(AddObject(coorSys, 0.1f, &object), kOk);
    Handle v[8];
    // The three low bits of i choose x, y and z: vertex 5, binary 101, lies at (size, 0, size).
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(
            AddVertex(object, Vec(i & 1 ? size : 0, i & 2 ? size : 0, i & 4 ? size : 0), &v[i]),
            kOk);
    // Each face runs round its corners so that the right-hand rule points out of the cube. Face 4,
    // 5, 7, 6 goes along x and then y, which gives +z on the side where z is size. Neighbouring
    // faces thus cross their common edge in opposite directions.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        Handle corners[4], normals[4];
        for (int k = 0; k < 4; ++k) {
            corners[k] = v[f[k]];
            if (givenNormals) {
                EXPECT_EQ(
                    AddNormal(object, Vec(0.1f * static_cast<float>(k), 1, 0.3f), &normals[k]),
                    kOk);
            }
        }
        // Goes in as the room for patch handles, here the single variable made, so it has to be 1
        // again for each face.
        std::uint16_t count = 1;
        Handle made = 0;
        EXPECT_EQ(DefPatch(object, 4, flags, angle, corners, givenNormals ? normals : nullptr, surf,
                           &count, &made),
                  kOk);
    }
    return object;
}

// root (document) - arm (turned) - hand; root - side. Lights of every flag,
// a textured and a recursive surface type, flat, engine-smoothed and given
// normals, solid edges, and a deleted patch leaving its hole.
class RichScene : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_EQ(Initialise(), kOk);
        Build();
    }
    void TearDown() override { Terminate(); }

    void Build() {
        Mat turn;
        turn.ZRotParent(0.3f).MoveParent(Vec(1, 2, 3));
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), kCoorSysDocumentTop, &root_), kOk);
        ASSERT_EQ(AddCoorSys(root_, turn, -turn, 0, &arm_), kOk);
        // A transform and its inverse are passed as two separate matrices. The factors 2 and 0.5
        // are exact in binary, so the pair is a true inverse without rounding.
        ASSERT_EQ(
            AddCoorSys(arm_, Mat(MatScale, 2, 2, 2), Mat(MatScale, 0.5f, 0.5f, 0.5f), 0, &hand_),
            kOk);
        ASSERT_EQ(AddCoorSys(root_, Mat(), Mat(), 0, &side_), kOk);

        // One light per system, with flags 0 to 3 also picking the system. Intensity runs 0.25,
        // 0.5, 0.75, 1 and blue 30 to 33, so a light restored in the wrong system or with
        // another's fields changes the snapshot.
        const Handle lightIn[4] = {root_, arm_, hand_, side_};
        for (std::uint16_t flags = 0; flags < 4; ++flags) {
            LightDeftag l{};
            l.position = Vec(1, 2.5f, -3);
            l.direction = Vec(0, 0, 1);
            l.flags = flags;
            l.intensity = 0.25f * (flags + 1);
            l.spread = 0.5f;
            l.red = 10, l.green = 20, l.blue = static_cast<std::uint8_t>(30 + flags);
            l.halfDistance = 7.5f;
            Handle h = 0;
            ASSERT_EQ(AddLight(lightIn[flags], &l, &h), kOk);
        }

        SurfTypetag red{};
        red.red = 200;
        red.reflection = 3;
        red.shine = 2.5f;
        red.transmission = 0.25f;
        ASSERT_EQ(DefSurfType(&red, 0, &red_), kOk);
        SurfTypetag textured = red;
        textured.flags = SURF_TEXTURED | SURF_TILED | SURF_BUMPED | SURF_RECURSIVE;
        // Placing the texture in arm_ makes the type refer to a system inside the saved subtree,
        // which must come back as the loaded arm and not the original.
        textured.texCoorSys = arm_;
        textured.texMatrix = Mat(MatScale, 0.01f, 0.02f, 1);
        // With the two entries left at zero by the copy from red, this covers the three kinds of
        // index surface: another type, a hole and the type's own colour.
        textured.indexSurf[0] = red_;
        textured.indexSurf[1] = 0xFFFFFFFF;
        textured.bumpHeight = 0.125f;
        const int length = std::snprintf(textured.fileName, sizeof textured.fileName,
                                         "%spadded_rows_24.bmp", TexturesDir().c_str());
        ASSERT_LT(length, int{sizeof textured.fileName}) << "texture path too long for the record";
        ASSERT_EQ(DefSurfType(&textured, 0, &textured_), kOk);

        // Four objects in four systems, with none directly in arm_. Other tests rely on both
        // totals, so adding a cube or a system here means changing the counts and table sizes they
        // expect.
        Cube(root_, 1, kDefSolidEdges, 0, red_, false);
        Cube(root_, 2, kDefSmooth | kDefSmoothByAngle, 0.5f, textured_, false);
        const Handle smooth = Cube(hand_, 3, kDefSmooth | kDefSmoothBySurf, 0, red_, false);
        Cube(side_, 1, kDefSmooth, 0, textured_, true);
        ObjectInfotag info{};
        ASSERT_EQ(QryObject(smooth, &info), kOk);
        ASSERT_EQ(DelPatch(smooth, info.firstPatch), kOk);
    }

    // The counts go in as the room in the tables and come back as the numbers used; the handles
    // are dropped, as callers of this helper want just the bytes.
    static std::vector<std::uint8_t> Save(Handle root) {
        File f = Temp();
        std::uint32_t coorSysCount = 100, objectCount = 100;
        Handle coorSys[100], objects[100];
        EXPECT_EQ(SaveScene(f.get(), root, &coorSysCount, coorSys, &objectCount, objects, nullptr),
                  kOk);
        return AllBytes(f.get());
    }

    Handle root_ = 0, arm_ = 0, hand_ = 0, side_ = 0, red_ = 0, textured_ = 0;
};

TEST_F(RichScene, RoundTripKeepsEveryRecordAndTheFilePosition) {
    const Snapshot before(root_);
    File f = Temp();
    std::uint32_t coorSysCount = 100, objectCount = 100;
    Handle coorSys[100], objects[100];
    ASSERT_EQ(SaveScene(f.get(), root_, &coorSysCount, coorSys, &objectCount, objects, nullptr),
              kOk);
    EXPECT_EQ(std::vector<Handle>(coorSys, coorSys + coorSysCount), before.coorSys);
    EXPECT_EQ(std::vector<Handle>(objects, objects + objectCount), before.objects);
    // Written straight after the scene, at the position SaveScene left. The array has 13 bytes
    // with its closing zero, which is written and read back too, so the later string comparison
    // finds its end.
    const char names[] = "names follow";
    std::fwrite(names, 1, sizeof names, f.get());
    const std::vector<std::uint8_t> saved = AllBytes(f.get());

    // Into a fresh engine, so every surface type is made anew.
    ASSERT_EQ(Terminate(), kOk);
    ASSERT_EQ(Initialise(), kOk);
    std::rewind(f.get());
    // SaveScene replaced both counts with the numbers it used, so they are set back to the size of
    // the tables.
    coorSysCount = objectCount = 100;
    ASSERT_EQ(
        LoadScene(f.get(), 0, nullptr, &coorSysCount, coorSys, &objectCount, objects, nullptr),
        kOk);
    char tail[sizeof names] = {};
    // Succeeds only if LoadScene stopped exactly at the end of the body; reading one byte more or
    // less would shift the text.
    EXPECT_EQ(std::fread(tail, 1, sizeof tail, f.get()), sizeof tail);
    EXPECT_STREQ(tail, names);

    const Snapshot after(coorSys[0]);
    EXPECT_EQ(after.text, before.text);
    EXPECT_EQ(std::vector<Handle>(coorSys, coorSys + coorSysCount), after.coorSys);
    EXPECT_EQ(std::vector<Handle>(objects, objects + objectCount), after.objects);

    // Saving what was loaded writes the same bytes again.
    std::vector<std::uint8_t> again = Save(coorSys[0]);
    again.insert(again.end(), names, names + sizeof names);
    EXPECT_EQ(again, saved);
}

TEST_F(RichScene, LoadsUnderAParentAndSharesEqualSurfaceTypes) {
    const std::vector<std::uint8_t> saved = Save(root_);
    auto surfaceCount = [] {
        // Walks the engine's list of surface types. The record is declared in the loop head
        // because the step expression needs the nextSurfType that the body has just filled in.
        int n = 0;
        Handle h = 0;
        GetFirstSurfType(&h);
        for (SurfTypetag s{}; h != 0; h = s.nextSurfType, ++n) QrySurfType(h, &s, nullptr, nullptr);
        return n;
    };
    const int before = surfaceCount();
    Handle holder = 0;
    ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &holder), kOk);
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        File f = FromBytes(saved);
        std::uint32_t coorSysCount = 100, objectCount = 100;
        Handle coorSys[100], objects[100];
        ASSERT_EQ(LoadScene(f.get(), holder, nullptr, &coorSysCount, coorSys, &objectCount, objects,
                            nullptr),
                  kOk);
        CoorSysInfotag info{};
        ASSERT_EQ(QryCoorSys(coorSys[0], &info), kOk);
        EXPECT_EQ(Val(info.parent), holder);
        // The first load is still present during the second pass, so this also shows that loading
        // the same file twice does not mix up the two copies.
        EXPECT_EQ(Snapshot(coorSys[0]).text, Snapshot(root_).text);
        // The red type is shared; the textured one is placed in the loaded
        // arm, so each load has its own.
        EXPECT_EQ(surfaceCount(), before + load);
        ObjectInfotag object{};
        ASSERT_EQ(QryObject(objects[0], &object), kOk);
        PatchInfotag patch{};
        ASSERT_EQ(QryPatch(objects[0], object.firstPatch, &patch), kOk);
        // Compares handles, not contents: the loaded patch must use the very type defined in
        // Build, not an equal copy of it.
        EXPECT_EQ(Val(patch.surfType), red_);
    }
}

TEST_F(RichScene, TablesTooSmallWriteNothing) {
    struct Case {
        const char* name;
        std::uint32_t coorSysRoom, objectRoom;
    };
    const Case cases[] = {
        {"no room at all", 0, 0}, {"one system short", 3, 4}, {"one object short", 4, 3}};
    const std::vector<std::uint8_t> saved = Save(root_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle coorSys[8], objects[8];
        // A marker that shows up any write. The arrays hold 8 entries although less room is
        // announced, so even a call that ignored the limit and wrote all 4 handles would stay
        // inside them and be caught by the check at the end.
        std::fill(std::begin(coorSys), std::end(coorSys), 0xABCD);
        std::fill(std::begin(objects), std::end(objects), 0xABCD);
        File f = Temp();
        std::uint32_t coorSysCount = c.coorSysRoom, objectCount = c.objectRoom;
        EXPECT_EQ(SaveScene(f.get(), root_, &coorSysCount, coorSys, &objectCount, objects, nullptr),
                  kErrOutTableTooSmall);
        // Both counts come back as what is needed, including the one that was large enough, so a
        // caller can make its tables from a single failed call and try again.
        EXPECT_EQ(coorSysCount, 4u);
        EXPECT_EQ(objectCount, 4u);
        EXPECT_EQ(std::ftell(f.get()), 0);

        File in = FromBytes(saved);
        coorSysCount = c.coorSysRoom;
        objectCount = c.objectRoom;
        CoorSysInfotag rootInfo{};
        EXPECT_EQ(
            LoadScene(in.get(), 0, nullptr, &coorSysCount, coorSys, &objectCount, objects, nullptr),
            kErrOutTableTooSmall);
        EXPECT_EQ(coorSysCount, 4u);
        EXPECT_EQ(objectCount, 4u);
        ASSERT_EQ(QryCoorSys(root_, &rootInfo), kOk);
        EXPECT_EQ(Val(rootInfo.nextSibling), 0u);  // no new top-level system
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(coorSys[i], 0xABCDu);
            EXPECT_EQ(objects[i], 0xABCDu);
        }
    }
}

// Kept outside the test because Record receives nothing but a count and a kind, with no way to
// reach a test's own variables. It has to be cleared before each call that is to be observed.
std::vector<std::pair<std::uint32_t, std::uint16_t>> calls;
void Record(std::uint32_t count, std::uint16_t kind) { calls.push_back({count, kind}); }

TEST_F(RichScene, ProgressCountsBytesUpToTheWhole) {
    File f = Temp();
    std::uint32_t coorSysCount = 100, objectCount = 100;
    Handle coorSys[100], objects[100];
    calls.clear();
    ASSERT_EQ(SaveScene(f.get(), root_, &coorSysCount, coorSys, &objectCount, objects, Record),
              kOk);
    // The file began empty, so the position after saving is the size of the header and body
    // together, and the last progress count is measured against that.
    const auto size = static_cast<std::uint32_t>(std::ftell(f.get()));
    ASSERT_FALSE(calls.empty());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, kProgressSaved);
        if (i > 0) {
            EXPECT_GE(calls[i].first, calls[i - 1].first);
        }
    }
    EXPECT_EQ(calls.back().first, size);

    std::rewind(f.get());
    calls.clear();
    // The counts still hold what SaveScene returned, 4 and 4, so this load has exactly as much
    // room as it needs.
    ASSERT_EQ(LoadScene(f.get(), 0, nullptr, &coorSysCount, coorSys, &objectCount, objects, Record),
              kOk);
    ASSERT_GE(calls.size(), 2u);  // while reading and while building
    for (const auto& [count, kind] : calls) {
        EXPECT_EQ(kind, kProgressLoaded);
        EXPECT_LE(count, size);
    }
    EXPECT_EQ(calls.back().first, size);
}

TEST_F(RichScene, TexturesAreLookedForAlongTheSearchPath) {
    SurfTypetag def{};
    ASSERT_EQ(QrySurfType(textured_, &def, nullptr, nullptr), kOk);
    // The file on disk is padded_rows_24.bmp, so finding it means dropping the drive and
    // directories, with backslash as separator, and ignoring case.
    std::strcpy(def.fileName, "C:\\Scenes\\PADDED_ROWS_24.BMP");  // as written on another system
    // The status tells of the missing bitmap, yet the new name must have been taken: the cases
    // below depend on the saved file holding it.
    ASSERT_EQ(ModSurfType(textured_, &def), kErrTexturesMissing);
    const std::vector<std::uint8_t> saved = Save(root_);
    struct Case {
        const char* name;
        std::string path;
        Status want;
    };
    const Case cases[] = {
        {"no path", "", kErrTexturesMissing},
        {"found in the second directory", "/nonexistent/;" + TexturesDir(), kOk},
        {"found in neither", "/nonexistent/;/also/not/", kErrTexturesMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File f = FromBytes(saved);
        std::uint32_t coorSysCount = 100, objectCount = 100;
        Handle coorSys[100], objects[100];
        ASSERT_EQ(LoadScene(f.get(), 0, c.path.c_str(), &coorSysCount, coorSys, &objectCount,
                            objects, nullptr),
                  c.want);
        // Loaded either way, and the name kept as it was saved.
        EXPECT_EQ(coorSysCount, 4u);
        EXPECT_EQ(objectCount, 4u);
        // The scene stays in the database even when the status is kErrTexturesMissing, so it has
        // to be deleted in each case.
        ASSERT_EQ(DelCoorSys(coorSys[0]), kOk);
    }
}

// A scene small enough to cut at every byte.
class SmallScene : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_EQ(Initialise(), kOk);
        // A top-level system that outlives the scene. Load looks at what follows it in the sibling
        // list to tell whether a new root appeared.
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &sentinel_), kOk);
        Handle root = 0, child = 0, surf = 0, light = 0;
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), kCoorSysDocumentTop, &root), kOk);
        ASSERT_EQ(AddCoorSys(root, Mat(), Mat(), 0, &child), kOk);
        SurfTypetag s{};
        s.green = 255;
        s.shine = 1;
        ASSERT_EQ(DefSurfType(&s, 0, &surf), kOk);
        LightDeftag l{};
        l.intensity = 1;
        ASSERT_EQ(AddLight(child, &l, &light), kOk);
        Cube(child, 1, kDefSmooth, 0, surf, true);
        File f = Temp();
        std::uint32_t coorSysCount = 10, objectCount = 10;
        Handle coorSys[10], objects[10];
        ASSERT_EQ(SaveScene(f.get(), root, &coorSysCount, coorSys, &objectCount, objects, nullptr),
                  kOk);
        bytes_ = AllBytes(f.get());
        // Once the bytes are captured the scene itself is removed, leaving just the sentinel and
        // no surface type, which is the state Load checks for after a failure. The system goes
        // first because its cube still uses the type.
        ASSERT_EQ(DelCoorSys(root), kOk);
        ASSERT_EQ(DelSurfType(surf), kOk);
    }
    void TearDown() override { Terminate(); }

    // Loads and, when that fails, checks that nothing was left behind.
    Status Load(const std::vector<std::uint8_t>& bytes) {
        File f = FromBytes(bytes);
        std::uint32_t coorSysCount = 10, objectCount = 10;
        Handle coorSys[10], objects[10];
        const Status s =
            LoadScene(f.get(), 0, nullptr, &coorSysCount, coorSys, &objectCount, objects, nullptr);
        CoorSysInfotag info{};
        EXPECT_EQ(QryCoorSys(sentinel_, &info), kOk);
        Handle surf = 0;
        GetFirstSurfType(&surf);
        if (s != kOk) {
            EXPECT_EQ(Val(info.nextSibling), 0u);
            EXPECT_EQ(surf, 0u);
        } else {
            // The loaded root follows the sentinel and the file has one surface type, so these two
            // deletions restore the starting state. Without them the next failing Load would find
            // leftovers and blame the wrong file.
            DelCoorSys(info.nextSibling);
            DelSurfType(surf);
        }
        return s;
    }

    Handle sentinel_ = 0;
    std::vector<std::uint8_t> bytes_;
};

TEST_F(SmallScene, EveryTruncationIsRefusedAndLeavesNothing) {
    // The whole file must load first; otherwise the refusals below could come from something other
    // than the cut.
    ASSERT_EQ(Load(bytes_), kOk);
    for (std::size_t n = 0; n < bytes_.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Load(std::vector<std::uint8_t>(bytes_.begin(), bytes_.begin() + n)), kErrBadFile);
    }
}

// Overwrites four existing bytes, lowest first as the format stores them; the vector is not
// enlarged, so at + 4 must lie within it.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offset of the first chunk with this tag's payload.
std::size_t ChunkPayload(const std::vector<std::uint8_t>& b, const char* tag) {
    std::size_t at = engine::kSceneHeaderSize;
    while (at + 12 <= b.size()) {
        std::uint64_t length = 0;
        for (int i = 0; i < 8; ++i) length |= std::uint64_t{b[at + 4 + i]} << (8 * i);
        if (std::memcmp(&b[at], tag, 4) == 0) return at + 12;
        // Steps over the 4-byte tag, the 8-byte length and the payload to the next chunk.
        at += 12 + length;
    }
    // Zero can stand for not found because the earliest possible payload starts at 28, after the
    // 16-byte header and a 12-byte chunk head.
    return 0;
}

TEST_F(SmallScene, ForgedContentsAreRefused) {
    const std::size_t surfaces = ChunkPayload(bytes_, "SURF");
    const std::size_t coorSys = ChunkPayload(bytes_, "CSYS");
    const std::size_t object = ChunkPayload(bytes_, "OBJ ");
    // The product is zero as soon as one of the three chunks was not found, so a single check
    // covers them all.
    ASSERT_NE(surfaces * coorSys * object, 0u);
    // Each case overwrites four bytes at one offset. A table payload starts with its count and the
    // first record's length, so the root's parent is at coorSys + 8. In the first case the bytes
    // become Q, L, X, S, which differ from the real magic in the first letter alone; the second
    // replaces the low half of the 64-bit body length.
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    };
    // Object payload: coorSys u32, param f32, flags u16, vertex count u32,
    // stride u32, then the vertices; the first patch item follows the normals.
    const Case cases[] = {
        {"wrong magic", 0, 0x53584C51},
        {"body longer than the file", 8, 0x7FFFFFFF},
        {"surface count in the billions", surfaces, 0xFFFFFFF0},
        {"coordinate system count in the billions", coorSys, 0xFFFFFFF0},
        {"root with a parent", coorSys + 8, 1},
        {"object in a system that is not there", object, 9},
        {"vertex count past the chunk", object + 10, 0x10000000},
        {"stride below a vertex", object + 14, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy each time, so that a refusal is due to this one change and not to an
        // earlier case.
        std::vector<std::uint8_t> b = bytes_;
        PutU32(b, c.at, c.value);
        EXPECT_EQ(Load(b), kErrBadFile);
    }
}

TEST_F(SmallScene, NewerFilesAreSkippedWholeOrReadAsFarAsKnown) {
    // A later version that only adds a chunk can be read.
    std::vector<std::uint8_t> b = bytes_;
    // A complete chunk: a 4-byte tag, the length 3 in 8 bytes, then 3 bytes of payload.
    const std::uint8_t extra[] = {'N', 'E', 'W', '!', 3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    b.insert(b.end(), std::begin(extra), std::end(extra));
    b[4] = 2;  // version 2, readable by version 1
    // The header must count the 15 added bytes, or the new chunk would lie outside the body and
    // never be looked at. The upper half of the length is already zero.
    PutU32(b, 8, static_cast<std::uint32_t>(b.size() - engine::kSceneHeaderSize));
    EXPECT_EQ(Load(b), kOk);

    // One we cannot read is refused and passed over, so what follows it is
    // where the caller expects it.
    b[6] = 2;
    b.push_back('X');
    // Loaded directly and not through Load, because the stream is needed afterwards. The X was
    // added without changing the body length, so reading it next shows that the refused body was
    // skipped in full.
    File f = FromBytes(b);
    std::uint32_t coorSysCount = 10, objectCount = 10;
    Handle coorSysTable[10], objectTable[10];
    EXPECT_EQ(LoadScene(f.get(), 0, nullptr, &coorSysCount, coorSysTable, &objectCount, objectTable,
                        nullptr),
              kErrFileVersion);
    EXPECT_EQ(std::fgetc(f.get()), 'X');
}

// Loaded vertices skip the weld search; welding to them afterwards, and
// deleting them first or after, must answer as for vertices added one by
// one.
TEST(LoadedVertices, WeldAsTheSavedOnesDid) {
    const Vec kept(0, 2, 3), dropped(-4, 5, 6);
    const Vec sameAsKept(-0.0f, 2, 3);  // the same point, its zero signed the other way
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "deleted before welding" : "deleted after welding");
        ASSERT_EQ(Initialise(), kOk);
        Handle root = 0, object = 0, v = 0;
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), kCoorSysDocumentTop, &root), kOk);
        ASSERT_EQ(AddObject(root, 0, &object), kOk);
        ASSERT_EQ(AddVertex(object, kept, &v), kOk);
        ASSERT_EQ(AddVertex(object, dropped, &v), kOk);
        File f = Temp();
        std::uint32_t coorSysCount = 10, objectCount = 10;
        Handle coorSys[10], objects[10];
        ASSERT_EQ(SaveScene(f.get(), root, &coorSysCount, coorSys, &objectCount, objects, nullptr),
                  kOk);
        ASSERT_EQ(DelCoorSys(root), kOk);
        std::rewind(f.get());
        coorSysCount = objectCount = 10;
        ASSERT_EQ(
            LoadScene(f.get(), 0, nullptr, &coorSysCount, coorSys, &objectCount, objects, nullptr),
            kOk);
        ObjectInfotag info{};
        ASSERT_EQ(QryObject(objects[0], &info), kOk);
        // Relies on loaded vertices keeping their saved order: kept comes first and dropped is its
        // successor.
        const Handle loadedKept = info.firstVertex;
        VertInfotag vertex{};
        QryVertex(objects[0], loadedKept, &vertex);
        const Handle loadedDropped = vertex.nextVertex;

        Handle welded = 0, again = 0;
        if (deleteFirst) {
            ASSERT_EQ(DelVertex(objects[0], loadedDropped), kOk);
        }
        ASSERT_EQ(AddVertex(objects[0], sameAsKept, &welded), kOk);
        if (!deleteFirst) {
            // By now one weld has run with the dropped vertex still live, so this order checks
            // that a later deletion is noticed as well.
            ASSERT_EQ(DelVertex(objects[0], loadedDropped), kOk);
        }
        ASSERT_EQ(AddVertex(objects[0], dropped, &again), kOk);
        EXPECT_EQ(welded, loadedKept);
        EXPECT_NE(again, loadedDropped) << "a deleted vertex is not welded to";
        ASSERT_EQ(QryObject(objects[0], &info), kOk);
        // Two were loaded, one was deleted and one added again. Had the first AddVertex made a
        // vertex instead of welding, there would be three.
        EXPECT_EQ(info.vertexCount, 2u);
        ASSERT_EQ(Terminate(), kOk);
    }
}

// The sanitizers reserve far more address space than any limit here allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports its sanitizers through __has_feature. The check sits in an #if of its own because
// a compiler without that feature could not parse the call in a shared condition.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Copies exactly four characters of the tag, so shorter names need padding with spaces, followed
// by the 64-bit length, lowest byte first.
void PutChunk(std::vector<std::uint8_t>& b, const char* tag,
              const std::vector<std::uint8_t>& payload) {
    b.insert(b.end(), tag, tag + 4);
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(std::uint64_t{payload.size()} >> (8 * i)));
    b.insert(b.end(), payload.begin(), payload.end());
}

// A body whose table is 32 MB of zeros with a count that claims a record
// for every 4 bytes, after a root system when the table needs one.
std::vector<std::uint8_t> ForgedTable(const char* tag, bool afterCoorSys) {
    constexpr std::size_t kPayload = 32u << 20;
    std::vector<std::uint8_t> body;
    if (afterCoorSys) {
        // The record count, the record's length, then the record itself, 142 bytes in all. Both
        // numbers fit in one byte, so setting the lowest byte of each is enough.
        std::vector<std::uint8_t> root(4 + 4 + 134, 0);  // one record of 134 bytes
        root[0] = 1;
        root[4] = 134;
        PutChunk(body, "CSYS", root);
    }
    std::vector<std::uint8_t> table(kPayload, 0);
    // Gives 8,388,607 records. As each record needs at least its own 4-byte length, this count
    // just fits the payload, so comparing the count with the payload size at 4 bytes a record does
    // not expose it; the zero lengths do.
    PutU32(table, 0, static_cast<std::uint32_t>((kPayload - 4) / 4));
    PutChunk(body, tag, table);
    return body;
}

// Exits 0 when the body is refused as damaged within a 384 MB data limit.
[[noreturn]] void ParseWithinLimit(const std::vector<std::uint8_t>& body) {
    // Sets both the soft and the hard limit, which cannot be undone by an ordinary process. This
    // is harmless because EXPECT_EXIT runs the function in a child process.
    const rlimit limit{384u << 20, 384u << 20};
    setrlimit(RLIMIT_DATA, &limit);
    engine::SceneImage image;
    // Exit code 3 means the body was accepted or got another status. Running out of memory with an
    // uncaught exception ends the child by a signal, which the test's demand for a normal exit
    // with 0 rejects as well.
    std::exit(engine::ParseSceneBody(body, image) == kErrBadFile ? 0 : 3);
}

// Tables sized from such a count alone would take gigabytes before the
// first record is found short: within a 384 MB data limit the reader must
// refuse the file instead of running out of memory.
TEST(ForgedTableCounts, AreRefusedBeforeTheTablesAreMade) {
    if (kSanitized) GTEST_SKIP() << "address space limits do not apply under the sanitizers";
    struct Case {
        const char* name;
        const char* tag;
        bool afterCoorSys;
    };
    const Case cases[] = {
        {"surface types", "SURF", false},
        {"coordinate systems", "CSYS", false},
        {"lights", "LITE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the limit takes effect, so the 384 MB has to cover this body of about 32 MB
        // and whatever the parser allocates.
        const std::vector<std::uint8_t> body = ForgedTable(c.tag, c.afterCoorSys);
        EXPECT_EXIT(ParseWithinLimit(body), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
