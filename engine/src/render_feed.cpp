/*
 * Translates one world of the scene database into the arrays the renderer reads. Build drives it:
 * it numbers the surface types, walks the coordinate systems from the top level down to collect
 * meshes and lights, drops the meshes of objects it did not meet, and finally sets up the camera.
 * Meshes are cached per object and store surface numbers, so the numbering has to outlive the
 * frame and a number may never pass to another type. world_ and mirror_ are set before the other
 * steps, which depend on them.
 */
#include "render_feed.h"

#include "scene_db_items.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

using namespace geometry;

namespace {

constexpr std::uint8_t kEnvironment[3] = {110, 112, 120};

// The 3 x 3 part of a point transform carries directions; normals take the
// transposed inverse so they stay perpendicular under any scale.
Vec TransformNormal(const Vec& n, const Mat& inverse) {
    // Only the 3 x 3 part is read, so translation has no effect. The length is not restored:
    // doubling x makes the inverse hold 0.5 there, and (1, 1, 0) becomes (0.5, 1, 0).
    const float(*m)[4] = inverse.m;
    return Vec(m[0][0] * n.X() + m[1][0] * n.Y() + m[2][0] * n.Z(),
               m[0][1] * n.X() + m[1][1] * n.Y() + m[2][1] * n.Z(),
               m[0][2] * n.X() + m[1][2] * n.Y() + m[2][2] * n.Z());
}

// Doubles, because the sign of a small cross product decides whether a corner is an ear, and float
// products would round more of them the wrong way.
struct P2 {
    double x, y;
};

// Twice the signed area of the triangle o, a, b, positive when they turn counter-clockwise: (0,
// 0), (1, 0), (0, 1) gives 1.
double Cross2(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Expects a, b, c in counter-clockwise order. Points on an edge or a corner count as inside.
bool InTriangle(P2 p, P2 a, P2 b, P2 c) {
    return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Scratch of Triangulate, kept across patches so that a mesh of small
// outlines allocates once.
struct TriangulateScratch {
    // p holds the projected corners and ring the indexes into p that are not clipped yet. Both are
    // resized and refilled for each outline.
    std::vector<P2> p;
    std::vector<std::uint16_t> ring;
};

// Corner triples of a planar outline by ear clipping in the plane of
// `normal`; concave outlines (Boolean results) come out right. Falls back to
// a fan for what it cannot clip (a self-touching outline).
void Triangulate(std::span<const Vec> points, const Vec& normal, TriangulateScratch& scratch,
                 std::vector<std::array<std::uint16_t, 3>>& out) {
    // Corner numbers are 16 bits wide, which bounds the size of an outline. Fewer than three
    // corners yield no triangle.
    const std::size_t n = points.size();
    if (n == 3) {
        out.push_back({0, 1, 2});
        return;
    }
    // Drop the normal's largest axis.
    const float ax = std::fabs(normal.X()), ay = std::fabs(normal.Y()), az = std::fabs(normal.Z());
    // Dropping the largest component keeps the projected outline from collapsing to a line. Ties
    // go to x, then y: a normal of (1, 1, 0) drops x.
    const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    std::vector<P2>& p = scratch.p;
    p.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec& v = points[i];
        p[i] = drop == 0 ? P2{v.Y(), v.Z()} : drop == 1 ? P2{v.Z(), v.X()} : P2{v.X(), v.Y()};
    }
    double area = 0;
    // The shoelace sum, twice the signed area; only its sign is used. A unit square gives 2 or -2
    // depending on its direction.
    for (std::size_t i = 0; i < n; ++i) area += Cross2({0, 0}, p[i], p[(i + 1) % n]);
    std::vector<std::uint16_t>& ring = scratch.ring;
    ring.resize(n);
    for (std::size_t i = 0; i < n; ++i) ring[i] = static_cast<std::uint16_t>(i);
    // Triangles cut from a reversed ring wind against the given corners, so the output order says
    // nothing about the front; BuildMesh settles that per triangle.
    if (area < 0) std::reverse(ring.begin(), ring.end());  // counter-clockwise from here on

    // Counts corners tried in a row without finding an ear and restarts at each ear. Two fruitless
    // rounds of the ring end the loop, which would otherwise never finish on an outline that
    // cannot be clipped.
    std::size_t guard = 0;
    std::size_t i = 0;
    while (ring.size() > 3 && guard < 2 * ring.size()) {
        const std::size_t m = ring.size();
        // Adding m before subtracting keeps the unsigned index from wrapping: with m = 5 and i =
        // 0, a is ring[4].
        const std::uint16_t a = ring[(i + m - 1) % m], b = ring[i % m], c = ring[(i + 1) % m];
        // Strictly greater than zero, so that reflex corners and corners on a straight line are
        // not cut off as ears.
        bool ear = Cross2(p[a], p[b], p[c]) > 0;
        for (std::size_t k = 0; ear && k < m; ++k) {
            const std::uint16_t q = ring[k];
            // Corners are skipped by number and not by position. Another corner at the same place
            // still counts as inside and blocks the ear, which is how self-touching outlines can
            // end up in the fan.
            if (q == a || q == b || q == c) continue;
            if (InTriangle(p[q], p[a], p[b], p[c])) ear = false;
        }
        if (ear) {
            out.push_back({a, b, c});
            // After the erase, i already points at the corner that followed b, so it moves only
            // when it has run off the end.
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
            guard = 0;
            if (i >= ring.size()) i = 0;
        } else {
            i = (i + 1) % m;
            ++guard;
        }
    }
    // Also emits the last triangle of a normal run: a ring of three passes once. An outline fully
    // clipped thus gives n - 2 triangles, two for a quad.
    for (std::size_t k = 1; k + 1 < ring.size(); ++k)
        out.push_back({ring[0], ring[k], ring[k + 1]});
}

}  // namespace

std::uint32_t RenderFeed::SurfaceIndex(Handle surfType) {
    // The size is taken before the insertion, so the next free number is used: with three types
    // known, a new one gets 3. A known type keeps its number, and since nothing is erased from the
    // map, no number is given out twice.
    const auto [it, added] =
        surfaceIndex_.try_emplace(surfType, static_cast<std::uint32_t>(surfaceIndex_.size()));
    return it->second;
}

// All types are numbered before the array is sized, and only then filled, because one type may
// refer to another that comes later in the list.
void RenderFeed::BuildSurfaces(const SceneDb& db, render::RenderScene& scene) {
    for (Handle h = db.surfTypes_.first; h != 0; h = db.Find<SurfTypeItem>(h)->links.next)
        SurfaceIndex(h);
    for (Handle h = db.surfTypes_.first; h != 0; h = db.Find<SurfTypeItem>(h)->links.next) {
        const SurfTypeItem& item = *db.Find<SurfTypeItem>(h);
        for (const std::uint32_t v : item.def.indexSurf)
            if (v != render::kIndexOwnColour && v != render::kIndexHole &&
                db.Find<SurfTypeItem>(v) != nullptr)
                SurfaceIndex(v);
    }
    // Sized by all numbers ever given, not by the live types. The entry of a deleted type stays at
    // its defaults, so indexes held by cached meshes remain in range.
    scene.surfaces.assign(surfaceIndex_.size(), render::RenderSurface{});
    for (Handle h = db.surfTypes_.first; h != 0; h = db.Find<SurfTypeItem>(h)->links.next) {
        const SurfTypeItem& item = *db.Find<SurfTypeItem>(h);
        const SurfTypetag& d = item.def;
        render::RenderSurface& s = scene.surfaces[surfaceIndex_.at(h)];
        s.red = d.red;
        s.green = d.green;
        s.blue = d.blue;
        s.flags = d.flags;
        s.reflection = d.reflection;
        s.shine = d.shine;
        s.transmission = d.transmission;
        s.bumpHeight = d.bumpHeight;
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t v = d.indexSurf[k];
            // The two special codes pass through unchanged. A live type is stored as its number
            // plus one, so number 0 becomes 1, and a handle that no longer resolves falls back to
            // the own colour.
            if (v == render::kIndexOwnColour || v == render::kIndexHole)
                s.indexSurf[k] = v;
            else if (db.Find<SurfTypeItem>(v) != nullptr)
                s.indexSurf[k] = surfaceIndex_.at(v) + 1;
            else
                s.indexSurf[k] = render::kIndexOwnColour;
        }
        // The scene borrows the bitmap from the surface type, so the type has to outlive the
        // frame. Without a loaded bitmap the flag is cleared below, and the renderer sees a plain
        // surface.
        if ((d.flags & SURF_TEXTURED) != 0 && item.texture) {
            s.texture = item.texture.get();
            // If the texture's coordinate system no longer exists, its matrix is taken as lying in
            // the top-level space. The mirror comes last in both cases, as it does for the
            // geometry.
            const Mat toWorld = db.Find<CoorSysItem>(d.texCoorSys) != nullptr
                                    ? db.Transform(d.texCoorSys, world_) * mirror_
                                    : mirror_;
            s.textureToWorld = Mat(d.texMatrix) * toWorld;
        } else {
            s.flags = static_cast<std::uint16_t>(s.flags & ~SURF_TEXTURED);
        }
    }
}

void RenderFeed::BuildMesh(const SceneDb& db, Handle object, const Mat& toWorld, bool mirrored,
                           Entry& entry) {
    const ObjectItem& o = *db.Find<ObjectItem>(object);
    render::RenderMesh& mesh = entry.mesh;
    mesh.id = object;
    // Revisions count every change, so (revision, mirrored) never repeats
    // for an object with other contents.
    mesh.stamp = o.revision * 2 + (mirrored ? 1 : 0);
    // The entry is refilled in place, so the mesh keeps its address and the vectors keep their
    // capacity.
    mesh.positions.clear();
    mesh.normals.clear();
    mesh.triangles.clear();
    entry.vertices.clear();
    entry.revision = o.revision;
    entry.mirrored = mirrored;

    // Mesh indices by pool slot: the object's items are all live, so the
    // handle table answers each corner without a hash of its own.
    const auto slot = [&db](Handle h, Kind kind) { return db.handles_.Find(h, kind)->index; };
    // Indexed by slot in the database-wide pools, hence sized for all slots and not for this
    // object's items.
    std::vector<std::uint32_t> vertexAt(db.vertexPool_.Slots()), normalAt(db.normalPool_.Slots());
    mesh.positions.reserve(o.vertices.count);
    entry.vertices.reserve(o.vertices.count);
    // Takes every vertex of the object, including those no patch uses, so that each gets a
    // position and through it a window position.
    for (Handle v = o.vertices.first; v != 0;) {
        const VertexItem& vertex = *db.Find<VertexItem>(v);
        vertexAt[slot(v, Kind::kVertex)] = static_cast<std::uint32_t>(mesh.positions.size());
        mesh.positions.push_back(vertex.position * toWorld);
        // Pushed in step with mesh.positions: MeshVertices promises the handles in position order.
        entry.vertices.push_back(v);
        v = vertex.links.next;
    }
    const Mat inverse = -toWorld;
    mesh.normals.reserve(o.normals.count);
    for (Handle n = o.normals.first; n != 0;) {
        const NormalItem& normal = *db.Find<NormalItem>(n);
        normalAt[slot(n, Kind::kNormal)] = static_cast<std::uint32_t>(mesh.normals.size());
        mesh.normals.push_back(TransformNormal(normal.direction, inverse));
        n = normal.links.next;
    }
    // An estimate of two triangles per patch, exact for quads. Larger outlines just make the
    // vector grow.
    mesh.triangles.reserve(2 * o.patches.count);

    std::vector<Vec> points;
    std::vector<std::uint32_t> cornerVertex;
    std::vector<std::array<std::uint16_t, 3>> triangles;
    TriangulateScratch scratch;
    Handle lastSurfType = 0;  // neighbouring patches mostly share a type
    std::uint32_t surface = 0;
    for (Handle p = o.patches.first; p != 0;) {
        const PatchItem& patch = *db.Find<PatchItem>(p);
        points.clear();
        cornerVertex.clear();
        for (const Corner& c : patch.corners) {
            const std::uint32_t s = slot(c.vertex, Kind::kVertex);
            cornerVertex.push_back(vertexAt[s]);
            // The untransformed position, because patch.normal is in the object's space too and
            // Triangulate needs both in the same one.
            points.push_back(db.vertexPool_[s].position);
        }
        triangles.clear();
        Triangulate(points, patch.normal, scratch, triangles);
        const Vec facing = TransformNormal(patch.normal, inverse);
        // The test for the first patch forces a lookup even if its type is 0, which would
        // otherwise match the initial lastSurfType and never get a number.
        if (patch.surfType != lastSurfType || p == o.patches.first) {
            lastSurfType = patch.surfType;
            surface = SurfaceIndex(patch.surfType);
        }
        for (const auto& t : triangles) {
            render::RenderTriangle tri{};
            for (int k = 0; k < 3; ++k) {
                const Corner& c = patch.corners[t[k]];
                tri.vertex[k] = cornerVertex[t[k]];
                tri.normal[k] =
                    c.normal != 0 ? normalAt[slot(c.normal, Kind::kNormal)] : render::kNoNormal;
            }
            // The renderer takes the right-handed order as the patch's front.
            const Vec& a = mesh.positions[tri.vertex[0]];
            const Vec front =
                (mesh.positions[tri.vertex[1]] - a).Cross(mesh.positions[tri.vertex[2]] - a);
            // The order can be wrong after a mirroring transform or a reversed ring. For corners
            // (0, 0, 0), (1, 0, 0), (0, 1, 0) front is (0, 0, 1); if facing is (0, 0, -1) the dot
            // product is -1 and two corners change places. Their normals have to move with them.
            if (front.Dot(facing) < 0) {
                std::swap(tri.vertex[1], tri.vertex[2]);
                std::swap(tri.normal[1], tri.normal[2]);
            }
            tri.surface = surface;
            tri.patch = p;
            mesh.triangles.push_back(tri);
        }
        p = patch.links.next;
    }
}

void RenderFeed::Walk(const SceneDb& db, Handle coorSys, const Mat& toWorld, bool mirrored,
                      render::RenderScene& scene) {
    const CoorSysItem& c = *db.Find<CoorSysItem>(coorSys);
    for (Handle o = c.objects.first; o != 0; o = db.Find<ObjectItem>(o)->links.next) {
        // Creates an empty entry on first sight. BuildMesh sets mesh.id to the object's handle, so
        // an id of 0 means it was never built.
        Entry& entry = objects_[o];
        const bool fresh = entry.mesh.id == 0;
        if (fresh || entry.revision != db.Find<ObjectItem>(o)->revision ||
            entry.mirrored != mirrored)
            BuildMesh(db, o, toWorld, mirrored, entry);
        // Keeps the entry from being erased at the end of Build. The two pushes below run in
        // parallel, so index i means the same mesh in frame_ and scene.meshes.
        entry.seen = true;
        frame_.push_back(&entry);
        scene.meshes.push_back(&entry.mesh);
    }
    for (Handle l = c.lights.first; l != 0; l = db.Find<LightItem>(l)->links.next) {
        const LightDeftag& d = db.Find<LightItem>(l)->def;
        render::RenderLight light;
        light.position = Vec(d.position) * toWorld;
        light.direction = Vec(d.direction) * toWorld;
        light.flags = d.flags;
        light.intensity = d.intensity;
        light.spread = d.spread;
        light.red = d.red;
        light.green = d.green;
        light.blue = d.blue;
        light.halfDistance = d.halfDistance;
        scene.lights.push_back(light);
    }
    for (Handle child = c.children.first; child != 0;) {
        const CoorSysItem& item = *db.Find<CoorSysItem>(child);
        // Points are multiplied from the left, so the child's own transform applies first and the
        // parent's chain after it.
        Walk(db, child, Mat(item.toParent) * toWorld, mirrored, scene);
        child = item.links.next;
    }
}

void RenderFeed::Build(const SceneDb& db, Handle world, bool mirrored, render::RenderScene& scene) {
    // Runs before the walk because BuildMesh reads the patch and corner normals.
    db.SettleNormals();
    world_ = world;
    mirror_ = Mat();
    // Negating x turns (2, 1, 0) into (-2, 1, 0). Walk starts from this matrix, so it ends every
    // object's and light's chain.
    if (mirrored) mirror_.m[0][0] = -1;
    scene.meshes.clear();
    scene.lights.clear();
    frame_.clear();
    for (auto& [handle, entry] : objects_) entry.seen = false;
    BuildSurfaces(db, scene);
    Walk(db, world, mirror_, mirrored, scene);
    // Has to follow the walk, which marks what is still there. Erasing other nodes does not move
    // the kept entries, so the pointers in frame_ and scene.meshes stay valid.
    std::erase_if(objects_, [](const auto& item) { return !item.second.seen; });
    // Patches may name types first seen in the walk.
    if (scene.surfaces.size() < surfaceIndex_.size()) scene.surfaces.resize(surfaceIndex_.size());

    scene.ambient = db.Ambient();
    // Black behind everything; mirrors show a dim grey sky instead, so that
    // metals and glossy types read as shiny rather than as dark.
    std::fill(std::begin(scene.background), std::end(scene.background), std::uint8_t(0));
    const std::uint8_t environment[3] = {kEnvironment[0], kEnvironment[1], kEnvironment[2]};
    std::copy(std::begin(environment), std::end(environment), std::begin(scene.environment));
    const Camera& cam = *db.CurrentCamera();
    // Read left to right: from view space into the camera's system, from there to the top level,
    // then the mirror.
    const Mat viewToWorld = -cam.view * db.Transform(cam.coorSys, world) * mirror_;
    render::RenderCamera& rc = scene.camera;
    // All three are points: the eye is the origin of view space, the target one unit ahead of it
    // and up one unit above it.
    rc.eye = Vec(0, 0, 0) * viewToWorld;
    rc.target = Vec(0, 0, 1) * viewToWorld;
    rc.up = Vec(0, 1, 0) * viewToWorld;
    rc.hAngle = cam.params.hAngle;
    rc.vAngle = cam.params.vAngle;
    rc.frontClip = cam.params.frontClip;
    rc.backClip = cam.params.backClip;
    rc.width = cam.params.width;
    rc.height = cam.params.height;
}

}  // namespace engine
