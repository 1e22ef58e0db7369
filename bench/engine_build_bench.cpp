// The engine's calls as the Boolean engine makes them: a geodesic sphere of
// 81,920 triangles added corner by corner (AddVertex welds the shared
// corners) with DefPatch, flat and then smooth, a plane of planar quads, and
// the flat sphere read back through QryObject, QryPatch and QryVertex. Each
// phase runs --repeat times (default 7) and prints its median, then a
// checksum of everything the Qry calls answer, which must not change when
// only the engine's speed does. --size sets the sphere's triangle count; the
// plane keeps its share, 200 x 200 quads to the default sphere's 64^2 per face.
#include <geometry/engine.h>

#include "bench_options.h"
#include "bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDefaultFrequency = 64;

constexpr const char* kUsage =
    "usage: plexa-bench-engine-build [--size 250K|1M|4M] [--repeat N] [--flat-only]\n"
    "  --size SIZE  triangles in the sphere (default 81,920) and quads in proportion\n"
    "  --repeat N   runs of each phase, of which the median is printed (default 7)\n"
    "  --flat-only  time the flat sphere alone\n";

using bench::Check;
using bench::Clock;
using bench::MillisecondsSince;

struct Tri {
    Vec a, b, c;
};

// The icosahedron's faces cut into frequency^2 triangles each, projected
// onto the unit sphere. A corner is the same sum of the icosahedron's
// corners, in the order of their numbers, from every face it lies on, so
// the faces share its bits and it welds.
std::vector<Tri> GeodesicSphere(int frequency) {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const Vec v[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                       {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    const int f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                          {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                          {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                          {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    std::vector<Tri> out;
    const auto at = [&](const int (&face)[3], int i, int j) {
        const std::pair<int, int> terms[3] = {
            {face[0], frequency - i - j}, {face[1], i}, {face[2], j}};
        std::pair<int, int> sorted[3] = {terms[0], terms[1], terms[2]};
        std::sort(std::begin(sorted), std::end(sorted));
        Vec p;
        for (const auto& [corner, weight] : sorted)
            if (weight != 0)
                p += v[corner] * (static_cast<float>(weight) / static_cast<float>(frequency));
        return p / p.Len();
    };
    for (const auto& face : f) {
        const auto a = [&](int i, int j) { return at(face, i, j); };
        for (int i = 0; i < frequency; ++i) {
            for (int j = 0; i + j < frequency; ++j) {
                out.push_back({a(i, j), a(i + 1, j), a(i, j + 1)});
                if (i + j + 1 < frequency) out.push_back({a(i + 1, j), a(i + 1, j + 1), a(i, j + 1)});
            }
        }
    }
    return out;
}

// Corner by corner, as a result piece is added: a weld per corner, then the patch.
void AddPieces(geometry::Handle object, geometry::Handle surface, const std::vector<Tri>& tris,
               std::uint16_t flags) {
    for (const Tri& t : tris) {
        geometry::Handle v[3];
        Check(AddVertex(object, t.a, &v[0]), "AddVertex");
        Check(AddVertex(object, t.b, &v[1]), "AddVertex");
        Check(AddVertex(object, t.c, &v[2]), "AddVertex");
        geometry::Handle made[4];
        std::uint16_t count = 4;
        Check(DefPatch(object, 3, flags, 0.6f, v, nullptr, surface, &count, made), "DefPatch");
    }
}

// side x side planar quads in z = 0, each corner welded.
void AddQuads(geometry::Handle object, geometry::Handle surface, int side) {
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const Vec corners[4] = {
                {fx, fy, 0}, {fx + 1, fy, 0}, {fx + 1, fy + 1, 0}, {fx, fy + 1, 0}};
            geometry::Handle v[4];
            for (int k = 0; k < 4; ++k) Check(AddVertex(object, corners[k], &v[k]), "AddVertex");
            geometry::Handle made[4];
            std::uint16_t count = 4;
            Check(
                DefPatch(object, 4, geometry::kDefSolidEdges, 0, v, nullptr, surface, &count, made),
                "DefPatch");
        }
    }
}

struct Hash {
    std::uint64_t h = 1469598103934665603ull;
    void Add(std::uint64_t x) {
        for (int i = 0; i < 8; ++i) {
            h ^= (x >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void Add(const Vec& v) {
        for (const float f : {v.X(), v.Y(), v.Z()}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            Add(bits);
        }
    }
};

// Everything the Qry calls answer about the object.
void HashObject(geometry::Handle object, Hash& hash) {
    ObjectInfotag info{};
    Check(QryObject(object, &info), "QryObject");
    hash.Add(info.vertexCount);
    hash.Add(info.normalCount);
    hash.Add(info.patchCount);
    hash.Add(info.firstVertex);
    hash.Add(info.firstNormal);
    hash.Add(info.firstPatch);
    hash.Add(info.firstEdge);
    for (geometry::Handle v = info.firstVertex; v != 0;) {
        VertInfotag vertex{};
        const geometry::Status s = QryVertex(object, v, &vertex);
        if (s != geometry::kOk && s != geometry::kErrNotVisible) Check(s, "QryVertex");
        hash.Add(v);
        hash.Add(static_cast<Vec>(vertex.position));
        hash.Add(vertex.usedBy);
        v = vertex.nextVertex;
    }
    for (geometry::Handle n = info.firstNormal; n != 0;) {
        NormInfotag normal{};
        Check(QryNormal(object, n, &normal), "QryNormal");
        hash.Add(n);
        hash.Add(static_cast<Vec>(normal.normal));
        n = normal.nextNormal;
    }
    std::vector<std::uint32_t> vertices(64), normals(64);
    for (geometry::Handle p = info.firstPatch; p != 0;) {
        PatchInfotag patch{};
        patch.vertexCount = 64;
        patch.vertices = vertices.data();
        patch.normals = normals.data();
        Check(QryPatch(object, p, &patch), "QryPatch");
        hash.Add(p);
        hash.Add(patch.vertexCount);
        hash.Add(patch.patchFlags);
        hash.Add(patch.surfType);
        hash.Add(static_cast<Vec>(patch.normal));
        for (int i = 0; i < patch.vertexCount; ++i) {
            hash.Add(vertices[static_cast<std::size_t>(i)]);
            hash.Add(normals[static_cast<std::size_t>(i)]);
        }
        p = patch.nextPatch;
    }
    for (geometry::Handle e = info.firstEdge; e != 0;) {
        EdgeInfotag edge{};
        Check(QryEdge(object, e, &edge), "QryEdge");
        hash.Add(e);
        hash.Add(edge.vertexA);
        hash.Add(edge.vertexB);
        hash.Add(edge.patchA);
        hash.Add(edge.patchB);
        e = edge.nextEdge;
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 7;
    int frequency = kDefaultFrequency;
    bool flatOnly = false;  // for profiling the Boolean engine's case alone
    bench::ArgParser args(argc, argv, kUsage);
    while (args.Next()) {
        if (args.Is("--size"))
            // 20 faces of frequency^2 triangles each.
            frequency =
                static_cast<int>(std::lround(std::sqrt(static_cast<double>(args.Size()) / 20)));
        else if (args.Is("--repeat"))
            repeat = args.PositiveInt();
        else if (args.Is("--flat-only"))
            flatOnly = true;
        else
            args.Unknown();
    }
    const int quadSide = frequency * 200 / kDefaultFrequency;
    const std::vector<Tri> sphere = GeodesicSphere(frequency);
    std::vector<double> flat, smooth, quads, read;
    Hash hash;
    for (int r = 0; r < repeat; ++r) {
        Check(Initialise(), "Initialise");
        const bench::GridScene scene = bench::MakeGridScene();
        geometry::Handle smoothObject = 0, quadObject = 0;
        Check(AddObject(scene.root, 0, &smoothObject), "AddObject");
        Check(AddObject(scene.root, 0, &quadObject), "AddObject");

        auto start = Clock::now();
        AddPieces(scene.object, scene.surface, sphere, geometry::kDefSolidEdges);
        flat.push_back(MillisecondsSince(start));
        if (flatOnly) {
            Check(Terminate(), "Terminate");
            continue;
        }

        start = Clock::now();
        AddPieces(smoothObject, scene.surface, sphere,
                  geometry::kDefSmooth | geometry::kDefSmoothByAngle | geometry::kDefSolidEdges);
        smooth.push_back(MillisecondsSince(start));

        start = Clock::now();
        AddQuads(quadObject, scene.surface, quadSide);
        quads.push_back(MillisecondsSince(start));

        start = Clock::now();
        const double sum =
            bench::ReadObjectPatches(scene.object) + bench::ReadObjectPatches(scene.object);
        read.push_back(MillisecondsSince(start) / 2);
        if (r == 0) {
            hash.Add(static_cast<std::uint64_t>(std::llround(sum * 1000)));
            HashObject(scene.object, hash);
            HashObject(smoothObject, hash);
            HashObject(quadObject, hash);
        }
        Check(Terminate(), "Terminate");
    }
    if (flatOnly) {
        std::printf("triangles=%zu build_flat_ms=%.1f\n", sphere.size(), Median(flat));
        return 0;
    }
    std::printf(
        "triangles=%zu quads=%d build_flat_ms=%.1f build_smooth_ms=%.1f build_quads_ms=%.1f "
        "read_flat_ms=%.1f checksum=%016llx\n",
        sphere.size(), quadSide * quadSide, Median(flat), Median(smooth), Median(quads),
        Median(read), static_cast<unsigned long long>(hash.h));
    return 0;
}
