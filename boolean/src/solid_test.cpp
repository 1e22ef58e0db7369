// Unions and intersections of closed solids through the exported Boolean,
// made as the union and intersection tools make them (A by B, then B by A,
// into one new object): every result must be a closed solid, by the
// engine's edges and by FullyEnclosed, of the exact volume.
//
// A row the operation gets wrong names its known failure, which lists the
// checks that fail today: the row passes while exactly those fail, fails
// with "move the row" once the result is right, and fails too when other
// checks start or stop failing, so every change of outcome shows.
#include "test_meshes.h"
#include "testing/fake_host.h"

#include <boolean/boolean.h>
#include <geometry/engine.h>
#include <tool/tool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace boolean {
namespace {

// ---------------------------------------------------------------------------
// Checks and known failures

// What a result was checked for, each check named, and the figures to show
// when one fails.
struct Verdict {
    std::vector<std::pair<std::string, bool>> checks;
    std::string figures;

    void Check(std::string name, bool passed) { checks.emplace_back(std::move(name), passed); }
    std::vector<std::string> Failing() const {
        std::vector<std::string> failing;
        for (const auto& [name, passed] : checks) {
            if (!passed) failing.push_back(name);
        }
        std::sort(failing.begin(), failing.end());
        return failing;
    }
};

// A wrong outcome the operation is known to give: the checks that fail.
struct KnownFailure {
    const char* name;
    std::vector<std::string> failing;
};

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

void ExpectVerdict(const Verdict& verdict, const KnownFailure* known) {
    const std::vector<std::string> failing = verdict.Failing();
    if (known == nullptr) {
        EXPECT_TRUE(failing.empty()) << "failing: " << Joined(failing) << "; " << verdict.figures;
        return;
    }
    std::vector<std::string> stated = known->failing;
    std::sort(stated.begin(), stated.end());
    if (failing.empty()) {
        ADD_FAILURE() << "known failure \"" << known->name
                      << "\" is right now: move the row to the right ones (no known failure); "
                      << verdict.figures;
    } else if (failing != stated) {
        ADD_FAILURE() << "known failure \"" << known->name
                      << "\" states failing: " << Joined(stated)
                      << ", but failing: " << Joined(failing) << "; restate the row; "
                      << verdict.figures;
    }
}

// ---------------------------------------------------------------------------
// Meshes

const double kSphereShift = 0.6 / std::sqrt(3.0);  // B's centre, along the space diagonal

Mesh3 Transformed(Mesh3 mesh, const Mat& placement) {
    for (Vec& v : mesh.vertices) v = v * placement;
    return mesh;
}

Mesh3 Scaled(Mesh3 mesh, float factor) {
    for (Vec& v : mesh.vertices) v = v * factor;
    return mesh;
}

Mesh3 Moved(Mesh3 mesh, const Vec& offset) {
    for (Vec& v : mesh.vertices) v = v + offset;
    return mesh;
}

// The mirror image in the plane z = height, faces reversed to stay
// outward: a vertex in that plane maps onto itself bit for bit.
Mesh3 MirroredInZ(Mesh3 mesh, float height) {
    for (Vec& v : mesh.vertices) v = Vec(v.X(), v.Y(), 2 * height - v.Z());
    for (auto& face : mesh.faces) std::reverse(face.begin(), face.end());
    return mesh;
}

Mesh3 Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return BoxMesh(Vec(x0, y0, z0), Vec(x1, y1, z1));
}

// Volume of the mesh as given (fan triangles), in double.
double MeshVolume(const Mesh3& mesh) {
    double sum = 0;
    for (const auto& face : mesh.faces) {
        const Vec& a = mesh.vertices[face[0]];
        for (std::size_t t = 1; t + 1 < face.size(); ++t) {
            const Vec& b = mesh.vertices[face[t]];
            const Vec& c = mesh.vertices[face[t + 1]];
            const double ax = a.X(), ay = a.Y(), az = a.Z();
            const double bx = b.X(), by = b.Y(), bz = b.Z();
            const double cx = c.X(), cy = c.Y(), cz = c.Z();
            sum += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
        }
    }
    return sum / 6;
}

// ---------------------------------------------------------------------------
// Exact and reference volumes

struct Aabb {
    double min[3], max[3];
};

Aabb BoundsOf(const Mesh3& mesh) {
    Aabb box{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    for (const Vec& v : mesh.vertices) {
        const double p[3] = {v.X(), v.Y(), v.Z()};
        for (int c = 0; c < 3; ++c) {
            box.min[c] = std::min(box.min[c], p[c]);
            box.max[c] = std::max(box.max[c], p[c]);
        }
    }
    return box;
}

// Volume covered by any of the axis-aligned boxes, counted over the cells
// between their planes: exact for float coordinates up to the last
// rounding of the sum.
double BoxUnionVolume(std::span<const Aabb> boxes) {
    std::vector<double> planes[3];
    for (const Aabb& box : boxes) {
        for (int c = 0; c < 3; ++c) {
            planes[c].push_back(box.min[c]);
            planes[c].push_back(box.max[c]);
        }
    }
    for (auto& list : planes) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    double volume = 0;
    for (std::size_t i = 0; i + 1 < planes[0].size(); ++i) {
        for (std::size_t j = 0; j + 1 < planes[1].size(); ++j) {
            for (std::size_t k = 0; k + 1 < planes[2].size(); ++k) {
                const double mid[3] = {(planes[0][i] + planes[0][i + 1]) / 2,
                                       (planes[1][j] + planes[1][j + 1]) / 2,
                                       (planes[2][k] + planes[2][k + 1]) / 2};
                const bool covered = std::any_of(boxes.begin(), boxes.end(), [&](const Aabb& b) {
                    return b.min[0] < mid[0] && mid[0] < b.max[0] && b.min[1] < mid[1] &&
                           mid[1] < b.max[1] && b.min[2] < mid[2] && mid[2] < b.max[2];
                });
                if (covered) {
                    volume += (planes[0][i + 1] - planes[0][i]) *
                              (planes[1][j + 1] - planes[1][j]) * (planes[2][k + 1] - planes[2][k]);
                }
            }
        }
    }
    return volume;
}

double BoxIntersectionVolume(std::span<const Aabb> boxes) {
    double volume = 1;
    for (int c = 0; c < 3; ++c) {
        double low = -1e30, high = 1e30;
        for (const Aabb& box : boxes) {
            low = std::max(low, box.min[c]);
            high = std::min(high, box.max[c]);
        }
        volume *= std::max(0.0, high - low);
    }
    return volume;
}

using Point = std::array<double, 3>;

struct Plane {
    Point normal;   // unit, outward
    double offset;  // inside where normal . x <= offset
};

double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point Cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Point Unit(const Point& a) {
    const double length = std::sqrt(Dot(a, a));
    return {a[0] / length, a[1] / length, a[2] / length};
}

// The face planes of a convex solid: Newell normals through the centroids,
// so a quad slightly out of plane gets its mean plane.
void AddFacePlanes(const Mesh3& mesh, std::vector<Plane>* planes) {
    for (const auto& face : mesh.faces) {
        Point normal{0, 0, 0}, centre{0, 0, 0};
        for (std::size_t i = 0; i < face.size(); ++i) {
            const Vec& p = mesh.vertices[face[i]];
            const Vec& q = mesh.vertices[face[(i + 1) % face.size()]];
            normal[0] += (double(p.Y()) - q.Y()) * (double(p.Z()) + q.Z());
            normal[1] += (double(p.Z()) - q.Z()) * (double(p.X()) + q.X());
            normal[2] += (double(p.X()) - q.X()) * (double(p.Y()) + q.Y());
            centre[0] += p.X();
            centre[1] += p.Y();
            centre[2] += p.Z();
        }
        for (double& c : centre) c /= static_cast<double>(face.size());
        const Point unit = Unit(normal);
        planes->push_back({unit, Dot(unit, centre)});
    }
}

// Keeps the part of the polygon where plane.normal . x <= plane.offset.
std::vector<Point> Clipped(const std::vector<Point>& polygon, const Plane& plane) {
    std::vector<Point> kept;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % n];
        const double sp = Dot(plane.normal, p) - plane.offset;
        const double sq = Dot(plane.normal, q) - plane.offset;
        if (sp <= 0) kept.push_back(p);
        if ((sp <= 0) != (sq <= 0)) {
            const double t = sp / (sp - sq);
            kept.push_back(
                {p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t});
        }
    }
    return kept;
}

// Volume of the common part of convex solids, in double: each face is cut
// down by the face planes of the other solids, and the pieces are summed
// by the divergence theorem. Independent of the operation, and exact up to
// rounding for flat faces.
double ConvexIntersectionVolume(std::span<const Mesh3* const> solids) {
    std::vector<std::vector<Plane>> planes(solids.size());
    for (std::size_t s = 0; s < solids.size(); ++s) AddFacePlanes(*solids[s], &planes[s]);
    double volume = 0;
    for (std::size_t s = 0; s < solids.size(); ++s) {
        for (const auto& indices : solids[s]->faces) {
            std::vector<Point> face;
            for (const std::uint32_t i : indices) {
                const Vec& v = solids[s]->vertices[i];
                face.push_back({v.X(), v.Y(), v.Z()});
            }
            // A plane that keeps the whole face costs one test.
            Point mean{};
            double radius = 0;
            const auto measure = [&] {
                mean = {0, 0, 0};
                for (const Point& p : face) {
                    for (int c = 0; c < 3; ++c) mean[c] += p[c] / static_cast<double>(face.size());
                }
                radius = 0;
                for (const Point& p : face) {
                    const Point d{p[0] - mean[0], p[1] - mean[1], p[2] - mean[2]};
                    radius = std::max(radius, std::sqrt(Dot(d, d)));
                }
            };
            measure();
            for (std::size_t other = 0; other < solids.size() && !face.empty(); ++other) {
                if (other == s) continue;
                for (const Plane& plane : planes[other]) {
                    const double height = Dot(plane.normal, mean) - plane.offset;
                    if (height <= -radius * 1.000001) continue;
                    face = Clipped(face, plane);
                    if (face.empty()) break;
                    measure();
                }
            }
            for (std::size_t t = 1; t + 1 < face.size(); ++t) {
                volume += Dot(face[0], Cross(face[t], face[t + 1])) / 6;
            }
        }
    }
    return volume;
}

// ---------------------------------------------------------------------------
// The operation through the exported Boolean

// Edges by their two vertices: how many border one patch (open) and how
// many three or more (crowded); the engine makes a second edge record for
// a third patch.
struct EdgeTally {
    std::size_t edges = 0, open = 0, crowded = 0;
};

EdgeTally TallyEdges(std::uint32_t object) {
    EdgeTally tally;
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) {
        tally.open = 1;
        return tally;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> patches;
    for (std::uint32_t edge = info.firstEdge; edge != 0;) {
        EdgeInfotag record{};
        if (QryEdge(object, edge, &record) != geometry::kOk) {
            ++tally.open;
            break;
        }
        const auto key = std::minmax(record.vertexA, record.vertexB);
        patches[{key.first, key.second}] += (record.patchA != 0) + (record.patchB != 0);
        edge = record.nextEdge;
    }
    tally.edges = patches.size();
    for (const auto& [key, count] : patches) {
        if (count < 2) ++tally.open;
        if (count > 2) ++tally.crowded;
    }
    return tally;
}

bool Near(double got, double want, double tolerance) {
    return std::fabs(got - want) <= tolerance * (want == 0 ? 1 : std::fabs(want));
}

const char* OperationName(bool keepOutside) { return keepOutside ? "union" : "intersection"; }

// A combined object and what it is like.
struct Solid {
    std::uint32_t object = 0;
    bool succeeded = false;
    EdgeTally edges;
    bool enclosed = false;
    double volume = 0;
    std::uint32_t patches = 0;
};

Verdict Judge(const Solid& solid, double want, double tolerance) {
    Verdict verdict;
    verdict.Check("succeeded", solid.succeeded);
    verdict.Check("closed", solid.edges.open == 0 && solid.edges.crowded == 0);
    verdict.Check("enclosed", solid.enclosed);
    verdict.Check("volume", Near(solid.volume, want, tolerance));
    // Nothing in common is no patch at all, not faces that cancel.
    if (want == 0) verdict.Check("empty", solid.patches == 0);
    std::ostringstream figures;
    figures.precision(12);
    figures << "volume " << solid.volume << " for " << want << " (relative error "
            << (want == 0 ? solid.volume : (solid.volume - want) / want) << "), "
            << solid.edges.edges << " edges, " << solid.edges.open << " open, "
            << solid.edges.crowded << " crowded";
    verdict.figures = figures.str();
    return verdict;
}

struct PairCase {
    std::string name;
    Mesh3 a, b;
    double unionVolume, intersectionVolume;
    double tolerance;  // relative; absolute for a volume of 0
    const KnownFailure* unionKnown;
    const KnownFailure* intersectionKnown;
};

class Solids : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_EQ(::Initialise(), geometry::kOk);
        ASSERT_EQ(::AddCoorSys(0, Mat(), Mat(), 0, &coorSys_), geometry::kOk);
        SurfTypetag grey{};
        grey.red = grey.green = grey.blue = 128;
        ASSERT_EQ(DefSurfType(&grey, 0, &surf_), geometry::kOk);
        host_.Connect(tool_);
    }
    void TearDown() override { ::Terminate(); }

    std::uint32_t Make(const Mesh3& mesh) {
        const std::uint32_t object = AddMeshObject(coorSys_, mesh, surf_);
        EXPECT_NE(object, 0u);
        return object;
    }

    // Union (keepOutside) or intersection: A by B, then B by A, into one
    // new object, as the tools make them.
    Solid Combine(std::uint32_t a, std::uint32_t b, bool keepOutside) {
        Solid solid;
        if (AddObject(coorSys_, 0.0f, &solid.object) != geometry::kOk) return solid;
        if (tool_.StartPrim(solid.object, 0, 0, 0, 0, 0) != 1) return solid;
        const std::uint16_t keep = keepOutside ? 1 : 0;
        const bool first = ::Boolean(a, b, solid.object, keep, 0, &tool_, 0, 50, 0, 0.5f) == 1;
        const bool second = ::Boolean(b, a, solid.object, keep, 0, &tool_, 50, 100, 0, 0.5f) == 1;
        tool_.EndPrim();
        host_.calls.clear();
        solid.succeeded = first && second;
        solid.edges = TallyEdges(solid.object);
        solid.enclosed = FullyEnclosed(solid.object) == 1;
        solid.volume = SignedVolume(solid.object);
        solid.patches = PatchCountOf(solid.object);
        return solid;
    }
    Solid Combine(const Mesh3& a, const Mesh3& b, bool keepOutside) {
        return Combine(Make(a), Make(b), keepOutside);
    }
    void RunPairs(const std::vector<PairCase>& cases) {
        for (const PairCase& c : cases) {
            for (const bool keepOutside : {true, false}) {
                SCOPED_TRACE(c.name + " " + OperationName(keepOutside));
                const Solid solid = Combine(c.a, c.b, keepOutside);
                ExpectVerdict(
                    Judge(solid, keepOutside ? c.unionVolume : c.intersectionVolume, c.tolerance),
                    keepOutside ? c.unionKnown : c.intersectionKnown);
            }
        }
    }

    geometry::Handle coorSys_ = 0;
    geometry::Handle surf_ = 0;
    tool::FakeHost host_;
    tool::Tool tool_;
};

// ---------------------------------------------------------------------------
// Tables

// The unit box A and B moved: faces crossing, overlapping in a plane,
// identical, touching along a face; and one box inside the other.
TEST_F(Solids, BoxesGiveExactVolumes) {
    const Mesh3 a = Box(0, 0, 0, 1, 1, 1);
    const auto moved = [&](float x, float y, float z) { return Moved(a, Vec(x, y, z)); };
    const std::vector<PairCase> cases = {
        {"moved (0.5, 0.5, 0.5)", a, moved(0.5f, 0.5f, 0.5f), 1.875, 0.125, 1e-9, nullptr, nullptr},
        {"moved (0.5, 0.5, 0): two planes shared", a, moved(0.5f, 0.5f, 0), 1.75, 0.25, 1e-9,
         nullptr, nullptr},
        {"moved (0.5, 0, 0): four planes shared", a, moved(0.5f, 0, 0), 1.5, 0.5, 1e-9, nullptr,
         nullptr},
        {"identical", a, a, 1, 1, 1e-9, nullptr, nullptr},
        {"touching along a face", a, moved(1, 0, 0), 2, 0, 1e-9, nullptr, nullptr},
        {"inside the other", a, Box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f), 1, 0.125, 1e-9,
         nullptr, nullptr},
    };
    RunPairs(cases);
}

// The sphere pairs of the shared benchmark, bit for bit: radius 1, B's
// centre 0.6 along the space diagonal. Volumes computed in exact arithmetic
// by a reference tool.
TEST_F(Solids, BenchmarkSpheresGiveTheExactVolumes) {
    const double s = kSphereShift;
    const std::vector<PairCase> cases = {
        {"uv 1k", UvSphere(40, 25, 0, 0, 0), UvSphere(40, 25, s, s, s), 5.973451305379112,
         2.3368260113951336, 1e-5, nullptr, nullptr},
        {"uv 5k", UvSphere(100, 50, 0, 0, 0), UvSphere(100, 50, s, s, s), 6.0082445531697335,
         2.3555646020895913, 1e-5, nullptr, nullptr},
        {"ico 1k", GeodesicSphere(7, 0, 0, 0), GeodesicSphere(7, s, s, s), 5.956303534357709,
         2.327139366228625, 1e-5, nullptr, nullptr},
        {"ico 5k", GeodesicSphere(16, 0, 0, 0), GeodesicSphere(16, s, s, s), 6.005466283981211,
         2.3539766555126214, 1e-5, nullptr, nullptr},
    };
    RunPairs(cases);
}

// The reference that the random rows are held against reproduces the
// exact volumes of the benchmark spheres.
TEST(ConvexIntersectionVolume, ReproducesTheExactVolumes) {
    const double s = kSphereShift;
    struct Case {
        const char* name;
        Mesh3 a, b;
        double intersection;
        double tolerance;  // the UV quads are out of plane by up to 1e-7
    };
    const Case cases[] = {
        {"ico 1k", GeodesicSphere(7, 0, 0, 0), GeodesicSphere(7, s, s, s), 2.327139366228625,
         1e-12},
        {"uv 1k", UvSphere(40, 25, 0, 0, 0), UvSphere(40, 25, s, s, s), 2.3368260113951336, 1e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh3* both[] = {&c.a, &c.b};
        EXPECT_NEAR(ConvexIntersectionVolume(both) / c.intersection, 1, c.tolerance);
        const Mesh3* one[] = {&c.a};
        EXPECT_NEAR(ConvexIntersectionVolume(one) / MeshVolume(c.a), 1, c.tolerance);
    }
}

// A turn about x, y and z, each drawn in its own statement: draws inside
// the arguments of one call come in whatever order the compiler picks, and
// two compilers would build different solids from one seed.
Mat RandomTurn(std::mt19937& random) {
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    const float x = angle(random);
    const float y = angle(random);
    const float z = angle(random);
    return Mat(MatXrot, x, 0, 0) * Mat(MatYrot, y, 0, 0) * Mat(MatZrot, z, 0, 0);
}

Vec RandomDirection(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1, 1);
    for (;;) {
        const float x = unit(random);
        const float y = unit(random);
        const float z = unit(random);
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > 0.2f && length <= 1) return Vec(x / length, y / length, z / length);
    }
}

enum class Shape { kIco500, kIco980, kUv240, kUv1000 };

Mesh3 MeshOf(Shape shape) {
    switch (shape) {
        case Shape::kIco500: return GeodesicSphere(5, 0, 0, 0);
        case Shape::kIco980: return GeodesicSphere(7, 0, 0, 0);
        case Shape::kUv240: return UvSphere(20, 12, 0, 0, 0);
        case Shape::kUv1000: return UvSphere(40, 25, 0, 0, 0);
    }
    return {};
}

// Where B's centre lies from A's, with radii and direction drawn.
enum class Offset { kCrossing, kInside, kApart };

struct RandomPair {
    const char* name;
    unsigned seed;
    Shape a, b;
    Offset offset;
    const KnownFailure* unionKnown;
    const KnownFailure* intersectionKnown;
};

// Two convex solids with their volumes from the convex reference: the
// intersection directly, the union as the sum of the two less it.
PairCase ConvexPair(std::string name, Mesh3 a, Mesh3 b, const KnownFailure* unionKnown,
                    const KnownFailure* intersectionKnown) {
    const Mesh3* both[] = {&a, &b};
    const double intersection = ConvexIntersectionVolume(both);
    const double sum = MeshVolume(a) + MeshVolume(b);
    return {std::move(name), std::move(a), std::move(b), sum - intersection,
            intersection,    1e-5,         unionKnown,   intersectionKnown};
}

PairCase Draw(const RandomPair& row) {
    std::mt19937 random(row.seed);
    std::uniform_real_distribution<float> unit(0, 1);
    const float radiusA = 0.6f + 0.8f * unit(random);
    float radiusB = 0.6f + 0.8f * unit(random);
    if (row.offset == Offset::kInside) radiusB = 0.3f * radiusA;
    const float share = 0.2f + 0.6f * unit(random);
    const Vec direction = RandomDirection(random);
    const Mat turnA = RandomTurn(random);
    const Mat turnB = RandomTurn(random);
    const float gap = std::fabs(radiusA - radiusB);
    const float distance = row.offset == Offset::kCrossing ? gap + share * (radiusA + radiusB - gap)
                           : row.offset == Offset::kInside ? share * (gap - 0.1f)
                                                           : radiusA + radiusB + share;
    return ConvexPair(
        row.name, Transformed(Scaled(MeshOf(row.a), radiusA), turnA),
        Moved(Transformed(Scaled(MeshOf(row.b), radiusB), turnB), direction * distance),
        row.unionKnown, row.intersectionKnown);
}

// Pairs of the same or different spheres: radii, turns and offsets drawn
// from fixed seeds; the intersection is held against the convex reference
// and the union against the sum of the two less the intersection.
TEST_F(Solids, RandomSpherePairsGiveTheReferenceVolumes) {
    const RandomPair rows[] = {
        {"ico 500 and ico 500 crossing", 11, Shape::kIco500, Shape::kIco500, Offset::kCrossing,
         nullptr, nullptr},
        {"uv 240 and ico 980 crossing", 12, Shape::kUv240, Shape::kIco980, Offset::kCrossing,
         nullptr, nullptr},
        {"ico 980 and uv 1000 crossing", 13, Shape::kIco980, Shape::kUv1000, Offset::kCrossing,
         nullptr, nullptr},
        {"uv 1000 and uv 240 crossing", 14, Shape::kUv1000, Shape::kUv240, Offset::kCrossing,
         nullptr, nullptr},
        {"uv 240 and uv 240 crossing", 15, Shape::kUv240, Shape::kUv240, Offset::kCrossing, nullptr,
         nullptr},
        {"ico 980 with uv 240 inside", 16, Shape::kIco980, Shape::kUv240, Offset::kInside, nullptr,
         nullptr},
        {"uv 1000 and ico 500 apart", 17, Shape::kUv1000, Shape::kIco500, Offset::kApart, nullptr,
         nullptr},
    };
    std::vector<PairCase> cases;
    for (const RandomPair& row : rows) cases.push_back(Draw(row));
    RunPairs(cases);
}

// Spheres that touch: a UV sphere and its mirror image in the plane of its
// pole, which meet at that one vertex, and in the plane of one of its
// rings, which meet along that ring; both turned and moved together, so
// the shared vertices stay shared.
TEST_F(Solids, TouchingSpheresGiveTheReferenceVolumes) {
    const Mesh3 sphere = UvSphere(24, 16, 0, 0, 0);
    struct Row {
        const char* name;
        float mirrorHeight;
        unsigned seed;
        const KnownFailure* unionKnown;
        const KnownFailure* intersectionKnown;
    };
    const Row rows[] = {
        {"at the pole", sphere.vertices[0].Z(), 21, nullptr, nullptr},
        {"along a ring", sphere.vertices[1 + 4 * 24].Z(), 22, nullptr, nullptr},
    };
    std::vector<PairCase> cases;
    for (const Row& row : rows) {
        std::mt19937 random(row.seed);
        const Mat turn = RandomTurn(random);
        const Vec move = RandomDirection(random);
        const Mat placement = turn * Mat(MatTransl, move.X(), move.Y(), move.Z());
        cases.push_back(ConvexPair(row.name, Transformed(sphere, placement),
                                   Transformed(MirroredInZ(sphere, row.mirrorHeight), placement),
                                   row.unionKnown, row.intersectionKnown));
    }
    RunPairs(cases);
}

// Each result combined with the next solid, five solids in all: boxes in a
// staircase, and spheres, in a row for the union (each meets only its
// neighbours) and around one point for the intersection.
TEST_F(Solids, ChainsOfFiveGiveTheirVolumes) {
    struct Chain {
        const char* name;
        std::vector<Mesh3> solids;
        bool keepOutside;
        double volume;
        double tolerance;
        const KnownFailure* known;
    };
    std::vector<Mesh3> boxes;
    std::vector<Aabb> bounds;
    for (int i = 0; i < 5; ++i) {
        const float step = static_cast<float>(i);
        boxes.push_back(Box(0.15f * step, 0.1f * step, 0.05f * step, 1 + 0.15f * step,
                            1 + 0.1f * step, 1 + 0.05f * step));
        bounds.push_back(BoundsOf(boxes.back()));
    }
    std::mt19937 random(31);
    std::vector<Mesh3> row, cluster;
    for (int i = 0; i < 5; ++i) {
        const Mat turn = RandomTurn(random);
        row.push_back(Moved(Transformed(MeshOf(Shape::kIco500), turn),
                            Vec(1.2f * static_cast<float>(i), 0, 0)));
    }
    for (int i = 0; i < 5; ++i) {
        const Mat turn = RandomTurn(random);
        const Vec direction = RandomDirection(random);
        cluster.push_back(Moved(Transformed(MeshOf(Shape::kUv240), turn), direction * 0.3f));
    }
    double rowVolume = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        rowVolume += MeshVolume(row[i]);
        if (i + 1 < row.size()) {
            const Mesh3* neighbours[] = {&row[i], &row[i + 1]};
            rowVolume -= ConvexIntersectionVolume(neighbours);
        }
    }
    std::vector<const Mesh3*> all;
    for (const Mesh3& m : cluster) all.push_back(&m);
    const Chain chains[] = {
        {"union of boxes", boxes, true, BoxUnionVolume(bounds), 1e-9, nullptr},
        {"intersection of boxes", boxes, false, BoxIntersectionVolume(bounds), 1e-9, nullptr},
        {"union of spheres in a row", row, true, rowVolume, 1e-5, nullptr},
        {"intersection of spheres around a point", cluster, false, ConvexIntersectionVolume(all),
         1e-5, nullptr},
    };
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        Solid result;
        result.object = Make(chain.solids[0]);
        bool succeeded = true;
        for (std::size_t i = 1; i < chain.solids.size(); ++i) {
            result = Combine(result.object, Make(chain.solids[i]), chain.keepOutside);
            succeeded = succeeded && result.succeeded;
        }
        result.succeeded = succeeded;
        ExpectVerdict(Judge(result, chain.volume, chain.tolerance), chain.known);
    }
}

// Union and intersection do not depend on which operand comes first, nor
// on where the pair lies: swapped, and both moved by the same offset, the
// result has the same volume and is closed or open alike.
TEST_F(Solids, ResultsDoNotDependOnOrderOrPlace) {
    struct Row {
        const char* name;
        Mesh3 a, b;
        Vec move;
        double tolerance;
        const KnownFailure* unionKnown;
        const KnownFailure* intersectionKnown;
    };
    const Mesh3 box = Box(0, 0, 0, 1, 1, 1);
    const double s = kSphereShift;
    std::mt19937 random(41);
    const Mat turn = RandomTurn(random);
    const Row rows[] = {
        {"boxes moved (0.5, 0.5, 0.5)", box, Moved(box, Vec(0.5f, 0.5f, 0.5f)), Vec(3, -2, 5), 1e-9,
         nullptr, nullptr},
        {"boxes moved (0.5, 0, 0)", box, Moved(box, Vec(0.5f, 0, 0)), Vec(-4, 1, 2), 1e-9, nullptr,
         nullptr},
        {"box inside a box", box, Box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f), Vec(1, 1, -1),
         1e-9, nullptr, nullptr},
        {"uv 1k", UvSphere(40, 25, 0, 0, 0), UvSphere(40, 25, s, s, s), Vec(2.5f, 0.75f, -1.25f),
         1e-5, nullptr, nullptr},
        {"ico 1k turned", Transformed(GeodesicSphere(7, 0, 0, 0), turn), GeodesicSphere(7, s, s, s),
         Vec(-0.375f, 3, 1.5f), 1e-5, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        for (const bool keepOutside : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + " " + OperationName(keepOutside));
            const Solid first = Combine(row.a, row.b, keepOutside);
            const Solid swapped = Combine(row.b, row.a, keepOutside);
            const Solid moved =
                Combine(Moved(row.a, row.move), Moved(row.b, row.move), keepOutside);
            const auto closed = [](const Solid& solid) {
                return solid.edges.open == 0 && solid.edges.crowded == 0 && solid.enclosed;
            };
            Verdict verdict;
            verdict.Check("swapped volume", Near(swapped.volume, first.volume, row.tolerance));
            verdict.Check("swapped closedness", closed(swapped) == closed(first));
            verdict.Check("moved volume", Near(moved.volume, first.volume, row.tolerance));
            verdict.Check("moved closedness", closed(moved) == closed(first));
            std::ostringstream figures;
            figures.precision(12);
            figures << "volumes " << first.volume << ", swapped " << swapped.volume << ", moved "
                    << moved.volume << "; open edges " << first.edges.open << ", "
                    << swapped.edges.open << ", " << moved.edges.open;
            verdict.figures = figures.str();
            ExpectVerdict(verdict, keepOutside ? row.unionKnown : row.intersectionKnown);
        }
    }
}

// Results go to OFF files for the shared checker, which tells closed from
// open by vertex index: an object written and read back gives its
// vertices, shared as in the engine, and faces counter-clockwise again.
TEST_F(Solids, ObjectsWrittenAsOffReadBackTheSame) {
    const Mesh3 box = Box(0, 0, 0, 1, 2, 3);
    std::stringstream file;
    WriteOff(file, ObjectMesh(Make(box)));
    std::string error;
    const std::optional<Mesh3> back = ReadOff(file, &error);
    ASSERT_TRUE(back) << error;
    // The engine's patches run the other way from the box's last corner,
    // and the file's faces start where the engine's do.
    std::vector<std::vector<std::uint32_t>> faces;
    for (const auto& face : box.faces) {
        faces.push_back({face.back()});
        faces.back().insert(faces.back().end(), face.begin(), face.end() - 1);
    }
    EXPECT_EQ(back->faces, faces);
    ASSERT_EQ(back->vertices.size(), box.vertices.size());
    for (std::size_t i = 0; i < box.vertices.size(); ++i) {
        EXPECT_EQ(back->vertices[i].X(), box.vertices[i].X());
        EXPECT_EQ(back->vertices[i].Y(), box.vertices[i].Y());
        EXPECT_EQ(back->vertices[i].Z(), box.vertices[i].Z());
    }
    EXPECT_DOUBLE_EQ(MeshVolume(*back), 6);
}

TEST(ReadOff, ReadsCommentsAndFloatCoordinates) {
    std::istringstream file(
        "OFF # made by hand\n3 1 0\n0 0 0\n0.1 0 0\n# a comment line\n0 1e-3 0\n3 0 1 2\n");
    std::string error;
    const std::optional<Mesh3> mesh = ReadOff(file, &error);
    ASSERT_TRUE(mesh) << error;
    EXPECT_EQ(mesh->vertices[1].X(), 0.1f);
    EXPECT_EQ(mesh->vertices[2].Y(), 1e-3f);
    EXPECT_EQ(mesh->faces, (std::vector<std::vector<std::uint32_t>>{{0, 1, 2}}));
}

TEST(ReadOff, RejectsMalformedFilesWithTheReason) {
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "no OFF header"},
        {"other format", "ply\n", "no OFF header"},
        {"negative count", "OFF\n-3 1 0\n", "count"},
        {"missing counts", "OFF\n3\n", "count"},
        {"vertices cut short", "OFF\n3 1 0\n0 0 0\n1 0 0\n", "vertex 2"},
        {"not a number", "OFF\n1 0 0\n0 x 0\n", "vertex 0"},
        {"infinite coordinate", "OFF\n1 0 0\n0 inf 0\n", "vertex 0"},
        {"beyond float range", "OFF\n1 0 0\n0 1e300 0\n", "vertex 0"},
        {"face of two corners", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2 0 1\n", "face 0"},
        {"index out of range", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", "face 0"},
        {"faces cut short", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "face 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream file(c.text);
        std::string error;
        EXPECT_FALSE(ReadOff(file, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace boolean
