// The engine's part of a scene file: the bytes SaveScene writes and
// LoadScene reads, and the rebuilding of a subtree from them.
//
// Layout, all little-endian:
//   header  "PLXS", u16 version, u16 oldest version that can read the file,
//           u64 length of the body that follows
//   body    chunks: 4-byte tag, u64 payload length, payload
// Chunks of version 1, in this order: "SURF" (surface types), "CSYS"
// (coordinate systems, root first, each parent before its children), "LITE"
// (lights), then one "OBJ " per object. Every record inside a chunk starts
// with its own u32 length, so a later version can append fields to a record
// or add chunks, and this reader skips what it does not know. A file whose
// oldest readable version is above ours is refused.
//
// Indexes in the file are 1-based into the file's own tables (0: none), so
// no handle is ever stored; user values are not stored either.
#pragma once

#include <geometry/engine.h>

#include "scene_db.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

inline constexpr std::array<std::uint8_t, 4> kSceneMagic = {'P', 'L', 'X', 'S'};
inline constexpr std::uint16_t kSceneVersion = 1;
inline constexpr std::size_t kSceneHeaderSize = 16;

// indexSurf values in the file besides 1-based surface indexes.
inline constexpr std::uint32_t kIndexSurfOwnColour = 0;
inline constexpr std::uint32_t kIndexSurfHole = 0xFFFFFFFF;

struct SavedSurface {
    SurfTypetag def{};  // texCoorSys and indexSurf hold file indexes; userData 0
};

struct SavedCoorSys {
    std::uint32_t parent = 0;  // 0: the parent given to the load (the root only)
    std::uint16_t flags = 0;
    Mat toParent, fromParent;
};

struct SavedLight {
    std::uint32_t coorSys = 1;
    LightDeftag def{};  // coorSys, userData and nextLight unused
};

struct SavedPatch {
    std::uint16_t flags = 0;  // as given to DefPatch
    float angle = 0;
    std::uint32_t surface = 0;      // 1-based
    std::uint32_t firstCorner = 0;  // into SavedObject::cornerVertices
    std::uint16_t corners = 0;
    bool hasNormals = false;  // cornerNormals holds its normals (0-based), else engine-made or flat
};

// One object. Normals and patches are listed in the order they were made,
// interleaved as they were made, so that the engine-made normals come back
// in the same places among the given ones.
struct SavedObject {
    std::uint32_t coorSys = 1;
    float param = 0;
    std::uint16_t flags = 0;
    std::vector<Vec> vertices;
    std::vector<Vec> normals;
    std::vector<SavedPatch> patches;
    std::vector<bool> patchOrder;               // one per normal (false) and patch (true), in order
    std::vector<std::uint32_t> cornerVertices;  // 0-based into vertices
    std::vector<std::uint32_t> cornerNormals;   // 0-based into normals, for patches with normals
    std::uint64_t startOffset = 0, endOffset = 0;  // file offsets of its chunk, for progress
};

struct SceneImage {
    std::vector<SavedSurface> surfaces;
    std::vector<SavedCoorSys> coorSys;
    std::vector<SavedLight> lights;
    std::vector<SavedObject> objects;
};

// A live surface type that a new definition may share instead of making
// another: the same colour, flags, reflection, shine, transmission and bump
// height, and when textured the same file name and placement, and when
// also recursive the same index surfaces. 0 when none.
Handle FindSameSurfType(const SceneDb& db, const SurfTypetag& def);

// Parses and checks a whole body, so that nothing is built from a file that
// turns out to be damaged further on. kErrBadFile for any damage.
Status ParseSceneBody(std::span<const std::uint8_t> body, SceneImage& image);

// Parses a header: the body length, or kErrBadFile / kErrFileVersion.
Status ParseSceneHeader(std::span<const std::uint8_t, kSceneHeaderSize> header,
                        std::uint64_t& bodyLength);

// Keeps the database's texture search path for the length of one load.
class SearchPathScope {
   public:
    SearchPathScope(SceneDb& db, std::string path) : db_(db), saved_(db.TextureSearchPath()) {
        db_.SetTextureSearchPath(std::move(path));
    }
    SearchPathScope(const SearchPathScope&) = delete;
    SearchPathScope& operator=(const SearchPathScope&) = delete;
    ~SearchPathScope() { db_.SetTextureSearchPath(std::move(saved_)); }

   private:
    SceneDb& db_;
    std::string saved_;
};

// Reads and writes subtrees of the database: a friend, for the items'
// own fields (which normals the engine made, the flags given to DefPatch).
class SceneFile {
   public:
    // The coordinate systems and objects under root, in file order.
    static void ListSubtree(const SceneDb& db, Handle root, std::vector<Handle>& coorSys,
                            std::vector<Handle>& objects);

    // Header and body of the subtree under root (which must be live).
    static std::vector<std::uint8_t> Write(const SceneDb& db, Handle root,
                                           geometry::ProgressFn progress);

    // Builds an image under parent; on any error deletes what it made and
    // answers kErrBadFile for contents the engine refuses. texturesMissing
    // tells whether a textured surface type has no bitmap.
    static Status Build(SceneDb& db, const SceneImage& image, Handle parent,
                        std::vector<Handle>& coorSys, std::vector<Handle>& objects,
                        bool& texturesMissing, geometry::ProgressFn progress);
};

}  // namespace engine
