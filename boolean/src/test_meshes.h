// Closed test solids in the engine, and measures of what the Boolean made:
// shared by the tests and the benchmark.
#pragma once

#include <maths/maths.h>

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace boolean {

// A polygon mesh with faces counter-clockwise seen from outside, as mesh
// files store them; coordinates are floats.
struct Mesh3 {
    std::vector<Vec> vertices;
    std::vector<std::vector<std::uint32_t>> faces;
};

Mesh3 BoxMesh(const Vec& min, const Vec& max);
// Radius 1: a UV sphere of `segments` x `rings` faces, and a geodesic sphere
// with each icosahedron face split into k^2 triangles. The centre is added
// in double before the coordinates are rounded to floats, as the generator
// of the shared benchmark meshes does, so a double centre gives its meshes
// bit for bit.
Mesh3 UvSphere(int segments, int rings, double cx, double cy, double cz);
Mesh3 GeodesicSphere(int k, double cx, double cy, double cz);
Mesh3 UvSphere(int segments, int rings, const Vec& centre);
Mesh3 GeodesicSphere(int k, const Vec& centre);
// An OFF file's vertices (rounded to floats) and faces; nothing, with the
// reason in *error, when it is not a well-formed OFF file.
std::optional<Mesh3> ReadOff(std::istream& in, std::string* error);
// Counter-clockwise faces; coordinates as the shortest text that reads
// back as the float's value.
void WriteOff(std::ostream& out, const Mesh3& mesh);

// Makes the mesh as an object of coorSys: faces reversed to run clockwise
// seen from outside, as the engine's patches do. 0 on failure.
std::uint32_t AddMeshObject(std::uint32_t coorSys, const Mesh3& mesh, std::uint32_t surfType);

// The object's volume, positive for a solid whose patches face out.
double SignedVolume(std::uint32_t object);
std::uint32_t PatchCountOf(std::uint32_t object);
// The object's vertices and patches in the engine's order, faces turned
// counter-clockwise seen from outside, as mesh files store them.
Mesh3 ObjectMesh(std::uint32_t object);

// Every patch of the object in the engine's order, as its corner positions.
std::vector<std::vector<std::array<float, 3>>> PatchList(std::uint32_t object);

}  // namespace boolean
