// What the renderer sees of one world of the scene database.
#pragma once

#include "render/render_scene.h"
#include "scene_db.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace engine {

// Turns the world under one top-level coordinate system into a RenderScene
// and keeps one mesh per object between frames, remade only when the
// object's revision moves, so that moving the camera alone rebuilds nothing.
// Owns those meshes and the surface numbering the meshes refer to.
//
// The common space is the top-level system's own space, mirrored in x when
// the camera's chain into it mirrors: the renderer's viewing transform is
// always the same hand, so the world is turned to match it.
class RenderFeed {
   public:
    // Fills `scene` (its mesh pointers stay valid until the next Build).
    // The camera must be set and lie in `world`.
    void Build(const SceneDb& db, Handle world, bool mirrored, render::RenderScene& scene);

    // The vertex handles of the i-th mesh of the last Build, in position order.
    std::span<const Handle> MeshVertices(std::size_t i) const { return frame_[i]->vertices; }

   private:
    struct Entry {
        std::uint64_t revision = 0;
        bool mirrored = false;
        bool seen = false;
        render::RenderMesh mesh;
        std::vector<Handle> vertices;
    };

    void BuildSurfaces(const SceneDb& db, render::RenderScene& scene);
    void Walk(const SceneDb& db, Handle coorSys, const Mat& toWorld, bool mirrored,
              render::RenderScene& scene);
    void BuildMesh(const SceneDb& db, Handle object, const Mat& toWorld, bool mirrored,
                   Entry& entry);
    std::uint32_t SurfaceIndex(Handle surfType);

    std::unordered_map<Handle, Entry> objects_;  // node-based: entries never move
    std::vector<const Entry*> frame_;
    // Surface types get a number on first sight and keep it, so a mesh stays
    // valid while types come and go.
    std::unordered_map<Handle, std::uint32_t> surfaceIndex_;
    Handle world_ = 0;
    Mat mirror_;  // the top-level space into the common space
};

}  // namespace engine
