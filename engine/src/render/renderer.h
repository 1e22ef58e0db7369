// The renderer: ray casts a RenderScene into a packed 24-bit device-independent
// bitmap on all cores.
#pragma once

#include "render_scene.h"
#include "rtc_ptr.h"
#include "tracer.h"

#include <tbb/task_arena.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine::render {

inline constexpr std::size_t kDibHeaderSize = 40;

enum class RenderStatus {
    kOk,
    kBadCamera,  // empty image, angles outside (0, 180), clips not 0 < front <= back, no line of
                 // sight
    kBadMesh,    // a triangle names a vertex or normal its mesh does not have (see FrameReport)
    kNoDevice,   // Embree could not start
};

struct ScreenPoint {
    float x = 0, y = 0;    // window pixels, as ProjectToWindow gives them
    bool visible = false;  // between the clip planes and inside the image, edges included
};

struct FrameReport {
    // The eye is closer to some triangle than the front clip depth.
    bool collision = false;
    // One list per scene mesh, in scene order, one point per vertex.
    std::vector<std::vector<ScreenPoint>> vertices;
    std::uint32_t meshesBuilt = 0;  // meshes whose geometry was (re)made this frame
    // With kBadMesh: the offending mesh's id and triangle.
    std::uint64_t badMesh = 0;
    std::uint32_t badTriangle = 0;
};

// Owns the Embree device and scene, one geometry per mesh id with the copy of
// the mesh it was made from, and the worker arena. A mesh is rebuilt only
// when its stamp changes; meshes missing from a frame are dropped.
class Renderer {
   public:
    // `deviceConfig` is Embree's device configuration ("max_isa=avx2"); null
    // takes Embree's defaults. Embree skips settings it does not know.
    explicit Renderer(const char* deviceConfig = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Worker threads for later frames; 0 means one per core.
    void SetThreadCount(unsigned count);
    unsigned ThreadCount() const { return threadCount_; }

    // Renders the scene into `dib`: a 40-byte information header followed by
    // bottom-up BGR rows padded to 4 bytes. The vector keeps its storage
    // when the image size is unchanged. `report` may be null; vertex
    // positions are computed only when it is not.
    RenderStatus Render(const RenderScene& scene, std::vector<std::uint8_t>& dib,
                        FrameReport* report);

   private:
    // Stamp of an entry whose last copy was refused: never equal to a real one.
    static constexpr std::uint64_t kUnbuilt = ~std::uint64_t(0);

    struct MeshEntry {
        std::uint64_t stamp = 0;
        unsigned geometryId = 0;
        bool seen = false;
        MeshData data;
    };

    RenderStatus SyncGeometry(const RenderScene& scene, FrameReport* report);
    bool BuildEntry(const RenderMesh& mesh, MeshEntry& entry, FrameReport* report);
    // Vertex positions are projected in chunks of consecutive vertices of
    // one mesh, each chunk a task beside the tiles.
    struct VertexChunk {
        std::size_t mesh, begin, end;
    };
    static std::vector<VertexChunk> PlanVertexChunks(const RenderScene& scene, FrameReport& report);
    static void ProjectVertices(const RenderScene& scene, const FrameContext& frame,
                                const VertexChunk& chunk, FrameReport& report);
    void RunParallel(std::size_t taskCount, const std::function<void(std::size_t)>& task);

    RtcDevicePtr device_;
    RtcScenePtr scene_;
    std::unordered_map<std::uint64_t, std::unique_ptr<MeshEntry>> meshes_;
    std::vector<const MeshData*> byGeometry_;  // Embree geometry id -> mesh copy
    bool dirty_ = true;
    unsigned threadCount_ = 0;
    std::unique_ptr<tbb::task_arena> arena_;
};

}  // namespace engine::render
