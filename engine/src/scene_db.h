#pragma once

#include <geometry/engine.h>

#include "cone_sums.h"
#include "handle_table.h"
#include "weld_map.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

struct Bitmap;  // files/bitmap.h

using geometry::Status;

// A doubly linked list threaded through items of one kind by handle; the
// order is the order of insertion.
struct ListHead {
    Handle first = 0;
    Handle last = 0;
    std::uint32_t count = 0;
};
struct Links {
    Handle prev = 0;
    Handle next = 0;
};

struct CoorSysItem {
    Links links;  // among the parent's children, or among the top-level systems
    Mat toParent;
    Mat fromParent;
    std::uint16_t flags = 0;
    Handle parent = 0;
    ListHead children, objects, lights;
    std::uint32_t userData = 0;
};

// One place in the ring of patch corners at a vertex: the patch by its
// place in the patch pool, which holds while it lives and spares the ring's
// walks the handle table, and its corner index.
struct CornerRef {
    std::uint32_t patchSlot = 0;  // place + 1; 0 ends the ring
    std::uint16_t index = 0;
};

struct ObjectItem {
    Links links;
    Handle coorSys = 0;
    float param = 0;
    std::uint16_t flags = 0;
    ListHead vertices, normals, patches, edges;
    std::uint32_t userData = 0;
    WeldMap weld;
    // Vertices were added without the map (AddDistinctVertex): the next
    // weld search builds it, so a load that never welds never pays for it.
    bool weldIncomplete = false;
    std::uint32_t engineNormalPatches = 0;  // patches whose normals the engine keeps
    // The database revision of the last change to its vertices, normals or
    // patches: the renderer rebuilds the object's mesh when it moves.
    std::uint64_t revision = 0;
};

struct VertexItem {
    Links links;
    Handle object = 0;
    Vec position;
    std::uint32_t usedBy = 0;       // patch corners at this vertex
    CornerRef firstCorner;          // the corners at this vertex, chained through Corner::next
    std::uint32_t screenEpoch = 0;  // render that gave screenX, screenY; 0 = none
    float screenX = 0, screenY = 0;
    std::uint32_t userData = 0;
    bool normalsStale = false;  // listed for SettleNormals
};

struct NormalItem {
    Links links;
    Handle object = 0;
    Vec direction;
    std::uint32_t usedBy = 0;
    Handle ownerPatch = 0;  // the patch that made it (engine-made), else 0
    std::uint32_t userData = 0;
};

struct Corner {
    Handle vertex = 0;
    Handle normal = 0;  // 0 for a flat patch
    Handle edge = 0;    // the edge to the next corner
    CornerRef next;     // next corner at the same vertex
};

// A patch's corners: up to kInline of them in place, more on the heap. Most
// patches are triangles and quads, so most patches cost no allocation of
// their own and their corners share the patch's cache lines.
class CornerList {
   public:
    static constexpr std::size_t kInline = 4;

    CornerList() = default;
    explicit CornerList(std::size_t n)
        : heap_(n > kInline ? std::make_unique<Corner[]>(n) : nullptr),
          size_(static_cast<std::uint32_t>(n)) {}
    CornerList(CornerList&& other) noexcept { *this = std::move(other); }
    CornerList& operator=(CornerList&& other) noexcept {
        size_ = other.size_;
        heap_ = std::move(other.heap_);
        if (!heap_) std::copy(other.inline_, other.inline_ + kInline, inline_);
        other.size_ = 0;
        return *this;
    }

    std::size_t size() const { return size_; }
    Corner* begin() { return heap_ ? heap_.get() : inline_; }
    Corner* end() { return begin() + size_; }
    const Corner* begin() const { return heap_ ? heap_.get() : inline_; }
    const Corner* end() const { return begin() + size_; }
    Corner& operator[](std::size_t i) { return begin()[i]; }
    const Corner& operator[](std::size_t i) const { return begin()[i]; }

   private:
    // The size and the heap pointer sit just before the inline corners: a
    // walk round a vertex reads all three, and together they share as few
    // cache lines as they can.
    std::unique_ptr<Corner[]> heap_;
    std::uint32_t size_ = 0;
    Corner inline_[kInline];
};

struct PatchItem {
    Links links;
    Handle object = 0;
    Handle surfType = 0;
    float angle = 0;
    std::uint32_t userData = 0;
    Vec normal;                  // unit, out of the solid
    std::uint16_t defFlags = 0;  // as given to DefPatch
    bool flat = true;
    bool engineNormals = false;  // its normals are made and kept by the engine
    CornerList corners;
};

struct EdgeItem {
    Links links;
    Handle object = 0;
    Handle vertexA = 0, vertexB = 0;
    Handle patchA = 0, patchB = 0;
};

struct LightItem {
    Links links;
    Handle coorSys = 0;
    LightDeftag def{};  // coorSys and nextLight are filled on query
};

struct SurfTypeItem {
    Links links;
    SurfTypetag def{};
    std::uint32_t usage = 0;  // patches using it
    // The bitmap read for SURF_TEXTURED, null when untextured or unreadable;
    // textureName is the fileName it was read for.
    std::shared_ptr<const Bitmap> texture;
    std::string textureName;
};

// Asks the kernel to map the pages of [at, at + bytes) in one call rather
// than a fault per page as they are first written; advice only.
void Prefault(void* at, std::size_t bytes);

// Items of one kind in blocks of about 64 KB, with the slots of deleted
// items reused. Items never move: a pool that grew by doubling one vector
// would copy every item again and again and map twice the memory it keeps.
template <typename T>
class Pool {
   public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
        for (std::size_t i = 0; i < size_; ++i) std::destroy_at(At(i));
    }

    std::uint32_t Add(T&& item) {
        if (!free_.empty()) {
            const std::uint32_t i = free_.back();
            free_.pop_back();
            (*this)[i] = std::move(item);
            return i;
        }
        if (size_ == blocks_.size() * kBlockItems) AddBlock();
        ::new (static_cast<void*>(Address(size_))) T(std::move(item));
        return static_cast<std::uint32_t>(size_++);
    }
    void Remove(std::uint32_t i) {
        (*this)[i] = T{};
        free_.push_back(i);
    }
    // Blocks for n more, mapped now.
    void Reserve(std::size_t n) {
        const std::size_t reused = std::min(n, free_.size());
        const std::size_t needed = size_ + (n - reused);
        while (blocks_.size() * kBlockItems < needed) AddBlock();
    }
    T& operator[](std::uint32_t i) { return *At(i); }
    const T& operator[](std::uint32_t i) const { return *At(i); }
    // Slots in use or free: every index handed out is below it.
    std::size_t Slots() const { return size_; }

   private:
    static constexpr std::size_t kBlockItems =
        std::bit_floor(std::max<std::size_t>(1, (std::size_t{64} << 10) / sizeof(T)));
    struct Block {
        alignas(T) std::byte bytes[sizeof(T) * kBlockItems];
    };
    std::byte* Address(std::size_t i) const {
        return blocks_[i / kBlockItems]->bytes + (i % kBlockItems) * sizeof(T);
    }
    T* At(std::size_t i) const { return std::launder(reinterpret_cast<T*>(Address(i))); }
    // A block's pages are mapped in one call: faulting them in one at a
    // time costs more than filling the items.
    void AddBlock() {
        blocks_.push_back(std::make_unique_for_overwrite<Block>());
        Prefault(blocks_.back().get(), sizeof(Block));
    }

    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t size_ = 0;  // slots made
    std::vector<std::uint32_t> free_;
};

// The camera all projections use, held as the viewing transform of its
// coordinate system and the pixel scales.
struct Camera {
    Handle coorSys = 0;
    Mat view;  // camera coordinate system into viewing coordinates (+Z ahead, +Y up)
    ViewParamstag params{};
    float scaleX = 0, scaleY = 0;  // pixels per unit of x / z and y / z
};

// The scene database: every coordinate system, object, vertex, normal,
// patch, edge, light and surface type, their handles, links and user values,
// and the current camera. It owns all items; callers hold handles.
//
// Every method validates its handles and answers a status; on an error
// nothing has changed.
class SceneDb {
    friend class RenderFeed;  // reads the items of a world for the renderer
    friend class SceneFile;   // writes and rebuilds subtrees for scene files

   public:
    SceneDb();
    SceneDb(const SceneDb&) = delete;
    SceneDb& operator=(const SceneDb&) = delete;

    void SetDelCallback(geometry::DelCallback fn) { delCallback_ = fn; }
    Status SetAmbient(float ambient);
    float Ambient() const { return ambient_; }
    Status SetUserData(Handle handle, HandleType kind, std::uint32_t value);

    Status AddCoorSys(Handle parent, const Mat& toParent, const Mat& fromParent,
                      std::uint16_t flags, Handle* out);
    Status DelCoorSys(Handle coorSys);
    Status QryCoorSys(Handle coorSys, CoorSysInfotag* out) const;

    Status AddObject(Handle coorSys, float param, Handle* out);
    Status DelObject(Handle object);
    Status QryObject(Handle object, ObjectInfotag* out) const;
    Status QryObjectRevision(Handle object, std::uint64_t* out) const;

    Status AddVertex(Handle object, const Vec& position, Handle* out);
    // AddVertex without the weld search, for vertices known to be apart
    // from the object's others, such as those of a saved object.
    Status AddDistinctVertex(Handle object, const Vec& position, Handle* out);
    // Room for what a load is about to add, so that the pools are not
    // copied as they grow; memory reserved and never touched costs no pages.
    struct LoadSizes {
        std::size_t vertices = 0, normals = 0, patches = 0, corners = 0;
    };
    void Reserve(const LoadSizes& sizes);
    Status AddNormal(Handle object, const Vec& direction, Handle* out);
    Status DelVertex(Handle object, Handle vertex);
    Status DelNormal(Handle object, Handle normal);
    Status QryVertex(Handle object, Handle vertex, VertInfotag* out) const;
    Status QryNormal(Handle object, Handle normal, NormInfotag* out) const;

    Status DefPatch(Handle object, std::uint16_t vertexCount, std::uint16_t flags, float angle,
                    const Handle* vertices, const Handle* normals, Handle surfType,
                    std::uint16_t* count, Handle* out);
    Status DelPatch(Handle object, Handle patch);
    Status QryPatch(Handle object, Handle patch, PatchInfotag* out) const;
    Status QryEdge(Handle object, Handle edge, EdgeInfotag* out) const;

    Status AddLight(Handle coorSys, const LightDeftag* def, Handle* out);
    Status ModLight(Handle light, const LightDeftag* def);
    Status DelLight(Handle light);
    Status QryLight(Handle light, LightDeftag* out) const;

    Status DefSurfType(const SurfTypetag* def, Handle* out);
    Status ModSurfType(Handle surfType, const SurfTypetag* def);
    Status DelSurfType(Handle surfType);
    Status QrySurfType(Handle surfType, SurfTypetag* out, BitmapInfotag* header,
                       std::uint32_t* usage) const;
    Handle FirstSurfType() const { return surfTypes_.first; }
    // Where relative texture names are looked for (texture_path.h); empty:
    // the names are taken as they stand.
    void SetTextureSearchPath(std::string path) { textureSearchPath_ = std::move(path); }
    const std::string& TextureSearchPath() const { return textureSearchPath_; }

    Status SetCamera(Handle coorSys, const Vec& eye, const Vec& target, const Vec& up,
                     const ViewParamstag* params);
    Status Get3DPoint(Handle coorSys, const Vec& point, float* x, float* y) const;
    Status Get3DLine(Handle coorSys, const Vec& from, const Vec& to, float* x0, float* y0,
                     float* x1, float* y1) const;
    const std::optional<Camera>& CurrentCamera() const { return camera_; }
    // Points of `from` into `to`, through their common ancestor (or the
    // space the top-level systems share). Both must be live.
    Mat Transform(Handle from, Handle to) const;

    // For the renderer: every change to the scene raises the revision, so a
    // renderer can tell whether its copy is current.
    std::uint64_t Revision() const { return revision_; }
    // A new render forgets every cached window position at once; the render
    // then records the position of each vertex it projects.
    void BeginScreenPositions() { ++screenEpoch_; }
    void SetScreenPosition(Handle vertex, float x, float y);

    // The engine-made normals follow their neighbours lazily: a change to the
    // patches lists the vertices it touches, and the first read of a normal
    // direction refreshes each listed vertex once, so building a ring of k
    // patches costs k log k, not k^3. Every reader of directions calls this.
    // The normals are derived data and a database is never const itself,
    // only seen through const references, so reading may settle them.
    void SettleNormals() const;

    // True while the deletion callback runs; changes are refused then.
    bool Busy() const { return notifying_; }

    // For tests.
    HandleTable& Handles() { return handles_; }
    const Bitmap* TextureOf(Handle surfType) const;

   private:
    template <typename T>
    T* Find(Handle h);
    template <typename T>
    const T* Find(Handle h) const;
    // `place`, when given, gets the item's index in its pool.
    template <typename T>
    Status Issue(T&& item, Handle* out, std::uint32_t* place = nullptr);
    template <typename T>
    void Free(Handle h);
    template <typename T>
    void Append(ListHead& list, Handle h);
    template <typename T>
    void Append(ListHead& list, Handle h, T& item);  // item: h's own
    template <typename T>
    void Unlink(ListHead& list, Handle h);

    // Deletion in two steps: the notifications for every doomed handle while
    // the scene is whole, then the removal.
    struct Doomed {
        Handle handle;
        HandleType kind;
        std::uint32_t userData;
    };
    void CollectCoorSys(Handle h, std::vector<Doomed>& out) const;
    void CollectObject(Handle h, std::vector<Doomed>& out) const;
    void Notify(std::span<const Doomed> doomed);
    void DestroyCoorSys(Handle h);  // no unlinking from its parent
    void DestroyObject(Handle h);   // no unlinking from its coordinate system

    // Patches (patches.cpp).
    Status CheckPatchArguments(const ObjectItem& object, Handle objectHandle,
                               std::uint16_t vertexCount, const Handle* vertices,
                               const Handle* normals, Handle surfType,
                               std::vector<Handle>& vertexList, std::vector<Handle>& normalList,
                               std::vector<Vec>& points) const;
    Handle MakePatch(Handle objectHandle, std::span<const Handle> vertexList,
                     std::span<const Handle> normalList, std::uint16_t flags, float angle,
                     Handle surfType, const Vec& normal);
    void RemovePatch(Handle patch);
    // vertices: the patch's corners' own, in order.
    void AddEdges(Handle patch, PatchItem& p, ObjectItem& o,
                  std::span<const VertexItem* const> vertices);
    Handle FreeEdge(Handle a, const VertexItem& va, Handle b, const VertexItem& vb) const;
    void RemoveEdges(Handle patch);
    void MarkNormalsStale(std::span<const Handle> vertices);
    void RefreshVertexNormals(Handle vertex);
    // Rings of up to this many corners are averaged patch against patch.
    static constexpr std::size_t kPairwiseRing = 16;
    void RefreshSmallRing();
    void UnlinkCorner(VertexItem& vertex, Handle patch, std::uint16_t index);
    const PatchItem& RingPatch(CornerRef c) const { return patchPool_[c.patchSlot - 1]; }
    std::uint32_t PatchSlot(Handle patch) const {
        return handles_.Find(patch, Kind::kPatch)->index + 1;
    }

    Status InsertVertex(ObjectItem& o, Handle object, const Vec& position, Handle* out);
    void RebuildWeld(ObjectItem& object);
    void Changed() { ++revision_; }
    void Changed(Handle object);  // a change to the object's geometry
    void Changed(ObjectItem& o) { o.revision = ++revision_; }
    bool LoadTexture(SurfTypeItem& item);

    // DefPatch's working lists, kept between calls so that defining a patch
    // allocates only what the patch itself keeps.
    struct PatchScratch {
        std::vector<Handle> vertices, normals, made;
        std::vector<Vec> points;
        std::vector<const VertexItem*> corners;
    };
    // RefreshVertexNormals' working lists: the corners at one vertex, its
    // distinct patches by surface type, and their normals' cone sums over
    // all of them and per surface type.
    struct RingCorner {
        const PatchItem* item;
        std::uint16_t corner;  // the patch's corner at the vertex
    };
    struct RingScratch {
        std::vector<RingCorner> corners;
        std::vector<const PatchItem*> patches;
        std::vector<Vec> directions;
        std::vector<Handle> groupSurfTypes;
        ConeSums all;
        std::vector<ConeSums> bySurf;
    };
    RingScratch ringScratch_;
    std::vector<Handle> staleVertices_;
    PatchScratch patchScratch_;

    HandleTable handles_;
    Pool<CoorSysItem> coorSysPool_;
    Pool<ObjectItem> objectPool_;
    Pool<VertexItem> vertexPool_;
    Pool<NormalItem> normalPool_;
    Pool<PatchItem> patchPool_;
    Pool<EdgeItem> edgePool_;
    Pool<LightItem> lightPool_;
    Pool<SurfTypeItem> surfTypePool_;

    ListHead topLevel_;
    ListHead surfTypes_;
    geometry::DelCallback delCallback_ = nullptr;
    bool notifying_ = false;
    float ambient_ = 0;
    std::optional<Camera> camera_;
    std::uint64_t revision_ = 0;
    std::uint64_t session_ = 0;  // numbers the databases of a process
    std::uint32_t screenEpoch_ = 1;
    std::string textureSearchPath_;
    // Decoded bitmaps by the file they came from, shared by every surface
    // type that names that file as it is now: six types over one image hold
    // one copy. An entry lives while some type holds its bitmap.
    struct SharedTexture {
        std::weak_ptr<const Bitmap> bitmap;
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
    };
    std::unordered_map<std::string, SharedTexture> textures_;

    // The last coordinate system projected and its matrix into viewing
    // coordinates: the overlay projects many points of one system in a row.
    // Matrices never change once made and handles are never reused, so the
    // entry holds until the camera changes.
    mutable Handle projectedCoorSys_ = 0;
    mutable Mat projectedMatrix_;
};

}  // namespace engine
