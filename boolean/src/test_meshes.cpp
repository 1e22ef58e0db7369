/*
 * Builds closed polygon meshes, reads and writes them as OFF text, turns them into engine objects
 * and back, and measures those objects. A mesh comes from a generator or from ReadOff,
 * AddMeshObject hands it to the engine, and ObjectMesh, SignedVolume and PatchList inspect what
 * the engine then holds. Winding is the rule that ties these together: meshes run
 * counter-clockwise seen from outside and engine patches clockwise, so each crossing between the
 * two reverses the corners. Objects are walked along chains of vertex and patch handles, where
 * handle 0 ends the chain.
 */
#include "test_meshes.h"

#include <geometry/engine.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

namespace boolean {

namespace {

Vec F32(double x, double y, double z) {
    return Vec(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// Asks with room for 20 corners first. If the engine answers that the table is too small,
// vertexCount holds the size needed, and a second query with that much room fetches them. The
// callers use only nextPatch from *info afterwards; the corners come from the returned vector.
std::vector<std::uint32_t> PatchVertices(std::uint32_t object, std::uint32_t patch,
                                         PatchInfotag* info) {
    std::vector<std::uint32_t> handles(20);
    *info = PatchInfotag{};
    info->vertexCount = 20;
    info->vertices = handles.data();
    if (QryPatch(object, patch, info) == geometry::kErrOutTableTooSmall) {
        handles.resize(info->vertexCount);
        info->vertices = handles.data();
        if (QryPatch(object, patch, info) != geometry::kOk) return {};
    }
    // Cuts the 20 slots down to the corners really present: a quad leaves 4 handles, not 4
    // followed by 16 zeros.
    handles.resize(info->vertexCount);
    return handles;
}

// The status is not looked at, since a vertex not yet drawn reports kErrNotVisible although its
// record is filled.
Vec PositionOf(std::uint32_t object, std::uint32_t vertex) {
    VertInfotag info{};
    QryVertex(object, vertex, &info);
    return info.position;
}

}  // namespace

Mesh3 BoxMesh(const Vec& min, const Vec& max) {
    Mesh3 mesh;
    // The loop order gives corner (x, y, z) the index 4x + 2y + z, which the face table relies on:
    // corner 5 is max X, min Y, max Z.
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 2; ++y) {
            for (int z = 0; z < 2; ++z) {
                mesh.vertices.emplace_back(x ? max.X() : min.X(), y ? max.Y() : min.Y(),
                                           z ? max.Z() : min.Z());
            }
        }
    }
    // Pairs of opposite sides in the order X, Y, Z, the min side first. The outward winding holds
    // only while min lies below max on the axes: swapping the two on a single axis would turn the
    // faces inward.
    mesh.faces = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    return mesh;
}

// A centre passed as a Vec is already rounded to floats before the sphere's offsets are added, so
// it can give other last bits than the double overload.
Mesh3 UvSphere(int segments, int rings, const Vec& centre) {
    return UvSphere(segments, rings, centre.X(), centre.Y(), centre.Z());
}

Mesh3 GeodesicSphere(int k, const Vec& centre) {
    return GeodesicSphere(k, centre.X(), centre.Y(), centre.Z());
}

// Vertices are the north pole, rings - 1 circles from north to south, then the south pole. With 8
// segments and 4 rings that is 1 + 3 * 8 + 1 = 26 vertices and 32 faces, the south pole being
// index 25. Needs at least 2 rings, so that there is a circle for the pole fans to join, and 3
// segments to enclose a volume.
Mesh3 UvSphere(int segments, int rings, double cx, double cy, double cz) {
    const double pi = std::numbers::pi;
    Mesh3 mesh;
    mesh.vertices.push_back(F32(cx, cy, cz + 1));
    for (int i = 1; i < rings; ++i) {
        const double th = pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double ph = 2.0 * pi * j / segments;
            mesh.vertices.push_back(F32(cx + std::sin(th) * std::cos(ph),
                                        cy + std::sin(th) * std::sin(ph), cz + std::cos(th)));
        }
    }
    const auto south = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back(F32(cx, cy, cz - 1));
    // Circle i counts from 1, after the pole at index 0. The remainder closes the circle: with 8
    // segments, idx(1, 8) is idx(1, 0), which is 1, so the seam has no doubled vertices.
    const auto idx = [segments](int i, int j) {
        return static_cast<std::uint32_t>(1 + (i - 1) * segments + (j % segments));
    };
    for (int j = 0; j < segments; ++j) mesh.faces.push_back({0, idx(1, j), idx(1, j + 1)});
    for (int i = 1; i < rings - 1; ++i) {
        for (int j = 0; j < segments; ++j) {
            mesh.faces.push_back({idx(i, j), idx(i + 1, j), idx(i + 1, j + 1), idx(i, j + 1)});
        }
    }
    // The corners run against rising longitude here, the opposite of the north fan, because this
    // cap is seen from below.
    for (int j = 0; j < segments; ++j) {
        mesh.faces.push_back({south, idx(rings - 1, j + 1), idx(rings - 1, j)});
    }
    return mesh;
}

// Gives 20 * k * k triangles over 10 * k * k + 2 vertices: 80 and 42 for k = 2. A k below 1 gives
// an empty mesh.
Mesh3 GeodesicSphere(int k, double cx, double cy, double cz) {
    const double p = (1.0 + std::sqrt(5.0)) / 2.0;
    const double base[12][3] = {{-1, p, 0}, {1, p, 0}, {-1, -p, 0}, {1, -p, 0},
                                {0, -1, p}, {0, 1, p}, {0, -1, -p}, {0, 1, -p},
                                {p, 0, -1}, {p, 0, 1}, {-p, 0, -1}, {-p, 0, 1}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    Mesh3 mesh;
    // Points are keyed by their integer weights on the base vertices, so a
    // point on a shared edge is made once.
    std::map<std::vector<std::pair<int, int>>, std::uint32_t> index;
    const auto point = [&](int a, int wa, int b, int wb, int c, int wc) {
        // Zero weights are left out and the rest sorted, so each face names a shared point alike.
        // For k = 2 the middle of edge 0-5 is {(0,1), (5,1)} both from face {0, 11, 5} and from
        // face {0, 5, 1}.
        std::vector<std::pair<int, int>> key;
        if (wa) key.emplace_back(a, wa);
        if (wb) key.emplace_back(b, wb);
        if (wc) key.emplace_back(c, wc);
        std::sort(key.begin(), key.end());
        const auto found = index.find(key);
        if (found != index.end()) return found->second;
        // Summed in key order, as the generator of the shared meshes does.
        double x = 0, y = 0, z = 0;
        for (const auto& [v, w] : key) {
            x += w * base[v][0];
            y += w * base[v][1];
            z += w * base[v][2];
        }
        // Dividing by the length puts the point on the unit sphere, so neither the base vertices
        // nor the weights need scaling beforehand.
        const double n = std::sqrt(x * x + y * y + z * z);
        const auto id = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back(F32(cx + x / n, cy + y / n, cz + z / n));
        index.emplace(key, id);
        return id;
    };
    for (const auto& f : faces) {
        // Grid position (i, j) steps i towards the second corner and j towards the third; the
        // three weights always add up to k.
        const auto at = [&](int i, int j) { return point(f[0], k - i - j, f[1], i, f[2], j); };
        for (int i = 0; i < k; ++i) {
            for (int j = 0; j < k - i; ++j) {
                // A braced list is evaluated left to right, so new vertices are numbered in order
                // of first use and the numbering is repeatable.
                mesh.faces.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
                // The upside-down triangle between upright ones exists only off the last slanted
                // row. For k = 3 a face gets 6 upright and 3 inverted, 9 in all.
                if (i + j < k - 1)
                    mesh.faces.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    }
    return mesh;
}

std::optional<Mesh3> ReadOff(std::istream& in, std::string* error) {
    const auto fail = [error](const std::string& why) -> std::optional<Mesh3> {
        *error = why;
        return std::nullopt;
    };
    // Comments run from '#' to the end of the line; all else is one stream
    // of words.
    std::string text, line;
    while (std::getline(in, line)) text += line.substr(0, line.find('#')) + '\n';
    std::istringstream words(text);
    std::string tag;
    if (!(words >> tag) || tag != "OFF") return fail("not an OFF file (no OFF header)");
    // The edge count must be present and a number, but its value is not used.
    long long vertexCount = -1, faceCount = -1, edgeCount = -1;
    if (!(words >> vertexCount >> faceCount >> edgeCount) || vertexCount < 0 || faceCount < 0 ||
        vertexCount > 0xFFFFFFF || faceCount > 0xFFFFFFF)
        return fail("bad vertex, face or edge count");
    Mesh3 mesh;
    // The counts are the file's word: room grows with what is really read.
    for (long long i = 0; i < vertexCount; ++i) {
        double x = 0, y = 0, z = 0;
        const bool read = static_cast<bool>(words >> x >> y >> z);
        // Rounded before the check, so a number finite as a double but too large for a float, such
        // as 1e39, is refused as well.
        const Vec v = F32(x, y, z);
        if (!read || !std::isfinite(v.X()) || !std::isfinite(v.Y()) || !std::isfinite(v.Z()))
            return fail("vertex " + std::to_string(i) +
                        ": three finite float coordinates expected");
        mesh.vertices.push_back(v);
    }
    for (long long f = 0; f < faceCount; ++f) {
        long long corners = 0;
        // The upper limit is the largest corner count that fits the 16 bits AddMeshObject passes
        // to DefPatch.
        if (!(words >> corners) || corners < 3 || corners > 0xFFFF)
            return fail("face " + std::to_string(f) + ": bad corner count");
        std::vector<std::uint32_t> face;
        for (long long c = 0; c < corners; ++c) {
            long long index = -1;
            if (!(words >> index) || index < 0 || index >= vertexCount)
                return fail("face " + std::to_string(f) + ": vertex index out of range");
            face.push_back(static_cast<std::uint32_t>(index));
        }
        // Colours after a face's indices are not read: the next word
        // must start the next face.
        mesh.faces.push_back(std::move(face));
    }
    return mesh;
}

void WriteOff(std::ostream& out, const Mesh3& mesh) {
    // The shortest text that reads back as the float's exact value in
    // double, so a checker reading doubles sees the very coordinates.
    const auto number = [&out](float value) {
        // The shortest form of a double takes at most 24 characters, so 32 are enough. The float
        // nearest 0.1 comes out as 0.10000000149011612. to_chars adds no terminating zero, hence
        // the write by length.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value)).ptr;
        out.write(text, end - text);
    };
    out << "OFF\n" << mesh.vertices.size() << ' ' << mesh.faces.size() << " 0\n";
    for (const Vec& v : mesh.vertices) {
        number(v.X());
        out << ' ';
        number(v.Y());
        out << ' ';
        number(v.Z());
        out << '\n';
    }
    for (const auto& face : mesh.faces) {
        out << face.size();
        for (const std::uint32_t i : face) out << ' ' << i;
        out << '\n';
    }
}

// Vertices are walked first, because the faces need the map from engine handles to mesh positions.
// An object that cannot be queried gives an empty mesh.
Mesh3 ObjectMesh(std::uint32_t object) {
    Mesh3 mesh;
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return mesh;
    std::map<std::uint32_t, std::uint32_t> index;
    for (std::uint32_t vertex = info.firstVertex; vertex != 0;) {
        VertInfotag record{};
        // Not yet drawn is no failure: the record is filled all the same.
        const geometry::Status status = QryVertex(object, vertex, &record);
        if (status != geometry::kOk && status != geometry::kErrNotVisible) break;
        index.emplace(vertex, static_cast<std::uint32_t>(mesh.vertices.size()));
        mesh.vertices.push_back(record.position);
        vertex = record.nextVertex;
    }
    for (std::uint32_t patch = info.firstPatch; patch != 0;) {
        PatchInfotag record{};
        const std::vector<std::uint32_t> handles = PatchVertices(object, patch, &record);
        // Reversed from the same first corner, so that the fan triangles of
        // a face slightly out of plane stay the engine's.
        std::vector<std::uint32_t> face;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            // The first corner stays and the others run backwards: handles a, b, c, d become a, d,
            // c, b. The remainder turns the index 4 of the first step into 0.
            const auto found = index.find(handles[(handles.size() - i) % handles.size()]);
            if (found != index.end()) face.push_back(found->second);
        }
        // A face with a corner missing from the vertex chain is left out whole rather than kept
        // with fewer corners.
        if (face.size() == handles.size()) mesh.faces.push_back(std::move(face));
        patch = record.nextPatch;
    }
    return mesh;
}

// All vertices are added before the first patch, since patches name them by the handles the engine
// gave out. Face indices must lie below the vertex count; they are not checked here, though
// ReadOff does so for the meshes it reads.
std::uint32_t AddMeshObject(std::uint32_t coorSys, const Mesh3& mesh, std::uint32_t surfType) {
    geometry::Handle object = 0;
    if (AddObject(coorSys, 0.0f, &object) != geometry::kOk) return 0;
    std::vector<geometry::Handle> handles(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        if (AddVertex(object, mesh.vertices[i], &handles[i]) != geometry::kOk) return 0;
    }
    for (const auto& face : mesh.faces) {
        std::vector<geometry::Handle> corners;
        // Walks the face from its last corner to its first, so box face {0, 1, 3, 2} is defined as
        // 2, 3, 1, 0.
        for (auto it = face.rbegin(); it != face.rend(); ++it) corners.push_back(handles[*it]);
        geometry::Handle made[16];
        // Set anew for every patch, because DefPatch receives it by pointer and may change it.
        std::uint16_t room = 16;
        if (DefPatch(object, static_cast<std::uint16_t>(corners.size()), 0, 0.0f, corners.data(),
                     nullptr, surfType, &room, made) != geometry::kOk)
            return 0;
    }
    return object;
}

// Each patch is cut into a fan of triangles from its first corner, and each triangle adds six
// times the signed volume of its tetrahedron with the origin. The origin's position cancels out
// only when the surface is closed. A unit box at the origin sums to -6 with clockwise patches,
// which gives 1.
double SignedVolume(std::uint32_t object) {
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return 0;
    double sum = 0;
    for (std::uint32_t patch = info.firstPatch; patch != 0;) {
        PatchInfotag record{};
        const std::vector<std::uint32_t> handles = PatchVertices(object, patch, &record);
        std::vector<Vec> p;
        for (const std::uint32_t h : handles) p.push_back(PositionOf(object, h));
        // Written as t + 1 < size so that an empty corner list does not wrap below zero; fewer
        // than three corners add nothing.
        for (std::size_t t = 1; t + 1 < p.size(); ++t) {
            const double ax = p[0].X(), ay = p[0].Y(), az = p[0].Z();
            const double bx = p[t].X(), by = p[t].Y(), bz = p[t].Z();
            const double cx = p[t + 1].X(), cy = p[t + 1].Y(), cz = p[t + 1].Z();
            sum += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
        }
        patch = record.nextPatch;
    }
    // Clockwise outlines seen from outside give the negative of the usual sum.
    return -sum / 6.0;
}

// A result of 0 can mean either an object without patches or a failed query.
std::uint32_t PatchCountOf(std::uint32_t object) {
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return 0;
    return info.patchCount;
}

// Unlike ObjectMesh, this keeps the engine's own winding and first corner, and gives positions
// instead of handles, so lists from different objects can be compared directly.
std::vector<std::vector<std::array<float, 3>>> PatchList(std::uint32_t object) {
    std::vector<std::vector<std::array<float, 3>>> list;
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return list;
    for (std::uint32_t patch = info.firstPatch; patch != 0;) {
        PatchInfotag record{};
        std::vector<std::array<float, 3>> corners;
        for (const std::uint32_t h : PatchVertices(object, patch, &record)) {
            const Vec v = PositionOf(object, h);
            corners.push_back({v.X(), v.Y(), v.Z()});
        }
        list.push_back(corners);
        patch = record.nextPatch;
    }
    return list;
}

}  // namespace boolean
