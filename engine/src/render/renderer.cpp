/*
 * Renders a scene into a 24-bit bottom-up DIB with Embree, spreading the work over a TBB arena.
 * Render checks the device and camera, starts the workers and turns exceptions into status codes;
 * RenderFrame then syncs the geometry, fills a frame context and runs image tiles and vertex
 * projection as one batch. Mesh copies persist in meshes_ between frames, byGeometry_ finds them
 * by Embree geometry id, and dirty_ records that the Embree scene needs a commit before rays are
 * cast. Embree reads those copies in place, so a geometry must be detached before its copy is
 * changed or freed.
 */
#include "renderer.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <sys/mman.h>

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

namespace engine::render {

namespace {

// Vertices per projection task. Being a multiple of four, it leaves the scalar tail of
// ProjectVertices to the last chunk of a mesh.
constexpr std::size_t kVertexChunk = 16384;
// Below this many triangles in a frame, the records hits read stay in the
// caches and asking for them ahead costs more than it saves.
constexpr std::size_t kPrefetchTriangles = 256 * 1024;

// Every worker computes with denormals flushed, whichever thread it is, so
// a tile's bytes do not depend on the thread that rendered it.
class FlushDenormals {
   public:
    // 0x8000 flushes denormal results to zero and 0x0040 treats denormal inputs as zero; the other
    // control bits, such as the rounding mode, are kept. The register belongs to the thread, so
    // the object must be destroyed on the thread that made it.
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved_); }
    // A copy would restore the saved mode a second time, at a moment of its own.
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

   private:
    unsigned saved_;
};

// Refuses cameras that would make the projection or the viewing axes degenerate. Each test is
// phrased so that a NaN fails it.
bool ValidCamera(const RenderCamera& c) {
    // An angle of 0 would make MakeProjectionScale divide by zero, and from 180 degrees up the
    // tangent of the half angle describes no view.
    const auto inRange = [](float angle) { return angle > 0 && angle < 180; };
    if (c.width == 0 || c.height == 0 || !inRange(c.hAngle) || !inRange(c.vAngle)) return false;
    if (!(c.frontClip > 0 && c.frontClip <= c.backClip)) return false;
    const V3 sight = ToV3(c.target) - ToV3(c.eye);
    const V3 up = ToV3(c.up) - ToV3(c.eye);
    const V3 side = Cross(sight, up);
    // The squared cross product is |sight|^2 * |up|^2 * sin^2 of the angle between them, so the
    // lengths cancel and the bound asks for an angle of more than about 1e-6 radians. An up point
    // at the eye makes both sides 0 and fails the strict comparison.
    return Dot(sight, sight) > 0 && Dot(side, side) > 1e-12f * Dot(sight, sight) * Dot(up, up);
}

// memcpy allows any alignment and writes the host's byte order, which on x86 is the little-endian
// order a DIB uses.
void PutU32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

void WriteDibHeader(std::uint8_t* h, std::uint32_t width, std::uint32_t height,
                    std::uint32_t imageBytes) {
    // Clearing first leaves the fields not written below at zero, among them the colour counts,
    // which suits an image without a palette.
    std::memset(h, 0, kDibHeaderSize);
    PutU32(h + 0, std::uint32_t(kDibHeaderSize));
    PutU32(h + 4, width);
    PutU32(h + 8, height);  // positive: bottom-up rows
    PutU16(h + 12, 1);      // planes
    PutU16(h + 14, 24);     // bits per pixel
    PutU32(h + 16, 0);      // uncompressed
    PutU32(h + 20, imageBytes);
    // The unit is pixels per metre: 72 / 0.0254 = 2834.6, rounded up.
    PutU32(h + 24, 2835);  // 72 dots per inch
    PutU32(h + 28, 2835);
}

// Squared distance from p to the triangle abc (closest point by regions).
float DistanceSquared(V3 p, V3 a, V3 b, V3 c) {
    const V3 ab = b - a, ac = c - a, ap = p - a;
    // d1, d3 and d5 measure p along ab as seen from a, b and c, and d2, d4 and d6 do the same
    // along ac. Their signs tell whether a corner, an edge or the inside of the triangle is
    // nearest.
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    V3 q;
    if (d1 <= 0 && d2 <= 0) {
        q = a;
    } else {
        const V3 bp = p - b;
        const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
        const V3 cp = p - c;
        const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
        // These are the unscaled barycentric weights of c, b and a for p's projection onto the
        // plane. One that is zero or negative puts p on or beyond the opposite edge: vc for ab, vb
        // for ac, va for bc.
        const float vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3) {
            q = b;
        } else if (d6 >= 0 && d5 <= d6) {
            q = c;
        } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
            // For a = (0, 0, 0), b = (4, 0, 0), c = (0, 4, 0) and p = (1, -2, 0), d1 is 4, d3 is
            // -12 and vc is -128. The closest point is then a + ab * 4 / 16 = (1, 0, 0), and the
            // squared distance is 4.
            q = a + ab * (d1 / (d1 - d3));
        } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
            q = a + ac * (d2 / (d2 - d6));
        } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
            q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        } else {
            const float denom = va + vb + vc;
            // Corners on one line can bring the sum to zero; settling for corner a avoids the
            // division.
            if (!(denom != 0)) {
                q = a;
            } else {
                const float v = vb / denom, w = vc / denom;
                q = a + ab * v + ac * w;
            }
        }
    }
    const V3 d = p - q;
    return Dot(d, d);
}

struct CollisionQuery {
    // Indexed by Embree geometry id; a null slot has no geometry attached.
    const std::vector<const MeshData*>* meshes;
    bool found = false;
};

// Embree calls this for primitives that may lie within the query radius. Returning true tells it
// that the radius was changed, so only the branch that shrinks it does so.
bool CollisionCallback(RTCPointQueryFunctionArguments* args) {
    auto* q = static_cast<CollisionQuery*>(args->userPtr);
    if (q->found || args->geomID >= q->meshes->size()) return false;
    const MeshData* mesh = (*q->meshes)[args->geomID];
    if (!mesh) return false;
    const MeshData::Face& t = mesh->faces[args->primID];
    const V3 p{args->query->x, args->query->y, args->query->z};
    const float r = args->query->radius;
    // Squares are compared to spare the root. The test is strict: a triangle at exactly the radius
    // does not count.
    if (DistanceSquared(p, mesh->positions[t.vertex[0]], mesh->positions[t.vertex[1]],
                        mesh->positions[t.vertex[2]]) < r * r) {
        q->found = true;
        args->query->radius = 0;  // nothing more to look for
        return true;
    }
    return false;
}

}  // namespace

// Failure is not thrown: device_ or scene_ stays null and Render answers kNoDevice.
Renderer::Renderer(const char* deviceConfig) {
    device_.reset(rtcNewDevice(deviceConfig));
    if (device_) {
        scene_.reset(rtcNewScene(device_.get()));
        if (scene_) rtcSetSceneBuildQuality(scene_.get(), RTC_BUILD_QUALITY_MEDIUM);
    }
    SetThreadCount(0);
}

Renderer::~Renderer() = default;

// A count of 0 means all cores, and larger requests are capped at them. The replacement arena has
// no workers yet, so clearing workersStarted_ makes the next Render start them.
void Renderer::SetThreadCount(unsigned count) {
    // More threads than cores gain nothing, and the task scheduler would warn.
    const unsigned cores = unsigned(std::max(1, tbb::info::default_concurrency()));
    const unsigned wanted = count ? std::min(count, cores) : cores;
    // threadCount_ may have been lowered by StartWorkers, so repeating the original request after
    // that builds a new arena and tries the higher count again.
    if (arena_ && wanted == threadCount_) return;
    threadCount_ = wanted;
    arena_ = std::make_unique<tbb::task_arena>(int(threadCount_));
    workersStarted_ = false;
}

namespace {

// Items per task of a mesh's checks and copies: small meshes stay on one.
constexpr std::size_t kCopyGrain = 16384;

// Whether `bytes` of address space can be had now (and gives them back).
bool AddressSpaceFree(std::size_t bytes) {
    // PROT_NONE with MAP_NORESERVE claims addresses only, so even a large probe takes up no
    // memory. The answer holds for this moment, as the range is handed back before returning.
    void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    ::munmap(p, bytes);
    return true;
}

}  // namespace

// Runs at the start of each frame but does its work only once per arena.
void Renderer::StartWorkers() {
    if (workersStarted_) return;
    // A starting worker maps its stack, and its first allocation makes the C
    // library reserve a heap of its own (twice the heap's 64 MB while it
    // aligns it). Workers starting together race for the address space, and
    // a stack that loses ends the process, so a thread count whose needs do
    // not fit at once, with room to spare for the frame, is lowered until
    // they do (one thread needs no worker).
    const std::size_t stack =
        tbb::global_control::active_value(tbb::global_control::thread_stack_size);
    constexpr std::size_t kThreadHeap = std::size_t(128) << 20, kSpare = std::size_t(64) << 20;
    // The calling thread fills one slot, so one fewer worker is paid for. With a stack of 8 MB,
    // four threads ask for 3 * (8 + 128) + 64 = 472 MB.
    while (threadCount_ > 1 &&
           !AddressSpaceFree((threadCount_ - 1) * (stack + kThreadHeap) + kSpare))
        --threadCount_;
    arena_ = std::make_unique<tbb::task_arena>(int(threadCount_));
    // Every slot of the arena is taken at once, so every worker is started
    // here; the wait is bounded, as the scheduler promises no concurrency.
    std::atomic<unsigned> arrived{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    arena_->execute([&] {
        // A grain of 1 with the simple partitioner makes one task per slot. Each task holds its
        // thread until all have arrived or the deadline passes, so one thread cannot quickly run
        // through several of them while others sleep.
        tbb::parallel_for(
            tbb::blocked_range<unsigned>(0, threadCount_, 1),
            [&](const tbb::blocked_range<unsigned>&) {
                ++arrived;
                while (arrived < threadCount_ && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            },
            tbb::simple_partitioner());
    });
    // Set last, so that if starting a worker throws, the next frame tries again.
    workersStarted_ = true;
}

// Any device error, whatever its code, becomes bad_alloc, which Render reports as kOutOfMemory.
// Reading the error also clears it in Embree.
void Renderer::CheckDevice() const {
    if (rtcGetDeviceError(device_.get()) != RTC_ERROR_NONE) throw std::bad_alloc();
}

// Calls the task for the indexes 0 to taskCount - 1 and returns when all are done. Workers draw
// indexes from a shared counter instead of owning fixed ranges, so expensive tiles are evened out
// among them.
void Renderer::RunParallel(std::size_t taskCount, const std::function<void(std::size_t)>& task) {
    if (taskCount == 0) return;
    const std::size_t workers = std::min<std::size_t>(threadCount_, taskCount);
    std::atomic<std::size_t> next{0};
    arena_->execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, workers, 1),
            [&](const tbb::blocked_range<std::size_t>&) {
                // Created inside the worker's body, because the floating-point mode must be set on
                // the thread that computes; the caller's own thread can be one of them and gets
                // its mode back.
                const FlushDenormals flush;
                // The atomic increment gives an index to one worker only, and a worker that draws
                // taskCount or more stops.
                for (std::size_t t = next++; t < taskCount; t = next++) task(t);
            },
            tbb::simple_partitioner());
    });
}

// Does nothing for an entry without geometry. Otherwise the entry can be changed or erased
// afterwards, since neither the Embree scene nor byGeometry_ leads to its copy any more.
void Renderer::Detach(MeshEntry& entry) {
    if (entry.geometryId == RTC_INVALID_GEOMETRY_ID) return;
    rtcDetachGeometry(scene_.get(), entry.geometryId);
    // The id can lie past the end if BuildEntry failed after attaching but before it made the
    // slot.
    if (entry.geometryId < byGeometry_.size()) byGeometry_[entry.geometryId] = nullptr;
    entry.geometryId = RTC_INVALID_GEOMETRY_ID;
    dirty_ = true;
}

// Checks all indexes before it touches the entry, so a bad mesh returns false with the previous
// copy intact. After that point failures are thrown as bad_alloc, and the entry's stamp still says
// kUnbuilt.
bool Renderer::BuildEntry(const RenderMesh& mesh, MeshEntry& entry, FrameReport* report) {
    const std::size_t vertexCount = mesh.positions.size(), normalCount = mesh.normals.size();
    // A big mesh is checked and copied in parallel, in the caller's
    // floating-point mode so that the normals come out as on one thread; the
    // first bad triangle is the one reported, whichever thread finds it.
    const unsigned callerMode = _mm_getcsr();
    const auto inParallel = [this, callerMode](std::size_t count, const auto& body) {
        arena_->execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kCopyGrain),
                              [&](const tbb::blocked_range<std::size_t>& r) {
                                  const unsigned saved = _mm_getcsr();
                                  _mm_setcsr(callerMode);
                                  body(r.begin(), r.end());
                                  _mm_setcsr(saved);
                              });
        });
    };
    // The triangle count serves as "none found", being larger than any index.
    std::atomic<std::size_t> firstBad{mesh.triangles.size()};
    inParallel(mesh.triangles.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const RenderTriangle& t = mesh.triangles[i];
            bool ok = true;
            for (int c = 0; c < 3; ++c) {
                ok = ok && t.vertex[c] < vertexCount;
                ok = ok && (t.normal[c] == kNoNormal || t.normal[c] < normalCount);
            }
            if (ok) continue;
            std::size_t seen = firstBad.load();
            // Stores i only while it is smaller than the value held; a failed exchange reloads
            // that value and the test is made again. Threads that find 40 and 12 leave 12 in
            // either order.
            while (i < seen && !firstBad.compare_exchange_weak(seen, i)) {
            }
            // Later triangles of this range have larger indexes and cannot be the first bad one.
            return;
        }
    });
    if (firstBad.load() < mesh.triangles.size()) {
        if (report) {
            report->badMesh = mesh.id;
            report->badTriangle = std::uint32_t(firstBad.load());
        }
        return false;
    }
    // Embree still points into the old arrays, so the geometry goes before they are resized.
    Detach(entry);
    // The stamp is taken last: a copy that runs out of memory is made again.
    entry.stamp = kUnbuilt;
    dirty_ = true;
    // The extra element is padding: Embree may load a vertex as 16 bytes, and a V3 has only 12, so
    // the last one needs readable memory behind it. The count passed to Embree remains
    // vertexCount.
    entry.data.positions.resize(vertexCount + 1);
    inParallel(vertexCount, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) entry.data.positions[i] = ToV3(mesh.positions[i]);
    });
    entry.data.normals.resize(normalCount);
    // Unit from here on: shading blends them and the shadow rays' start
    // uses them as they are.
    inParallel(normalCount, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            entry.data.normals[i] = Normalized(ToV3(mesh.normals[i]));
    });
    PrepareFaces(entry.data, mesh.triangles);
    if (report) ++report->meshesBuilt;
    // With no triangles there is nothing to attach. The entry counts as built and keeps the
    // invalid geometry id.
    if (mesh.triangles.empty()) {
        entry.stamp = mesh.stamp;
        return true;
    }

    // Both buffers are shared, not copied: Embree steps through positions by the size of V3 and
    // picks the three indexes out of each Face. The arrays must keep their place for as long as
    // the geometry is attached.
    const RtcGeometryPtr geometry(rtcNewGeometry(device_.get(), RTC_GEOMETRY_TYPE_TRIANGLE));
    if (!geometry) throw std::bad_alloc();
    rtcSetSharedGeometryBuffer(geometry.get(), RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                               entry.data.positions.data(), 0, sizeof(V3), vertexCount);
    rtcSetSharedGeometryBuffer(geometry.get(), RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                               entry.data.faces.data(), offsetof(MeshData::Face, vertex),
                               sizeof(MeshData::Face), entry.data.faces.size());
    rtcCommitGeometry(geometry.get());
    CheckDevice();
    const unsigned id = rtcAttachGeometry(scene_.get(), geometry.get());
    // Held by the entry at once, so a failure from here on detaches it.
    entry.geometryId = id;
    CheckDevice();
    // The table only grows; slots of detached ids stay null until the id is used again. The
    // address stored below holds because meshes_ owns each entry through a pointer, so the entry
    // itself does not move.
    if (byGeometry_.size() <= id) byGeometry_.resize(id + 1, nullptr);
    byGeometry_[id] = &entry.data;
    entry.stamp = mesh.stamp;
    return true;
}

// Brings the Embree scene in line with this frame: unchanged meshes are skipped, new or restamped
// ones are built, and those no longer named are dropped. One commit at the end covers all of it. A
// bad mesh returns before the clean-up and the commit, leaving dirty_ set if anything had changed,
// so a later frame catches up.
RenderStatus Renderer::SyncGeometry(const RenderScene& scene, FrameReport* report) {
    for (auto& [id, entry] : meshes_) entry->seen = false;
    for (const RenderMesh* mesh : scene.meshes) {
        if (!mesh) continue;
        auto& slot = meshes_[mesh->id];
        // The match also requires the stamp to differ from kUnbuilt, so an unfinished copy is
        // rebuilt even if the caller's stamp happens to have that value.
        if (!slot) {
            slot = std::make_unique<MeshEntry>();
            slot->geometryId = RTC_INVALID_GEOMETRY_ID;
        } else if (slot->stamp == mesh->stamp && slot->stamp != kUnbuilt) {
            slot->seen = true;
            continue;
        }
        if (!BuildEntry(*mesh, *slot, report)) {
            slot->stamp = kUnbuilt;  // rebuilt once the mesh is sound again
            slot->seen = true;
            return RenderStatus::kBadMesh;
        }
        slot->seen = true;
    }
    // Entries not marked above are detached first and erased second, because the geometry's
    // buffers lie inside the entry.
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second->seen) {
            ++it;
            continue;
        }
        Detach(*it->second);
        it = meshes_.erase(it);
        dirty_ = true;
    }
    if (dirty_) {
        // Committing inside the arena keeps a build that uses TBB to the arena's threads.
        arena_->execute([&] { rtcCommitScene(scene_.get()); });
        // A failed build leaves the scene unusable for rays: nothing is
        // traced, and the next frame builds again.
        CheckDevice();
        // Reached only when the commit raised no error, so a failed one is repeated by the next
        // frame.
        dirty_ = false;
    }
    return RenderStatus::kOk;
}

// The picture in dib is complete only when the status is kOk; a failure partway through may leave
// it resized or partly written.
RenderStatus Renderer::Render(const RenderScene& scene, std::vector<std::uint8_t>& dib,
                              FrameReport* report) {
    if (!device_ || !scene_) return RenderStatus::kNoDevice;
    if (!ValidCamera(scene.camera)) return RenderStatus::kBadCamera;
    rtcGetDeviceError(device_.get());  // forget what an earlier frame left
    try {
        StartWorkers();
        return RenderFrame(scene, dib, report);
    } catch (const std::bad_alloc&) {
        return RenderStatus::kOutOfMemory;
    } catch (const std::runtime_error&) {
        // The task scheduler's answer when it cannot start a thread.
        return RenderStatus::kOutOfMemory;
    }
}

RenderStatus Renderer::RenderFrame(const RenderScene& scene, std::vector<std::uint8_t>& dib,
                                   FrameReport* report) {
    const RenderCamera& camera = scene.camera;
    // A report reused from the last frame must not carry its results over.
    if (report) {
        report->collision = false;
        report->meshesBuilt = 0;
    }
    if (const RenderStatus s = SyncGeometry(scene, report); s != RenderStatus::kOk) return s;

    FrameContext f;
    f.scene = scene_.get();
    f.meshes = &byGeometry_;
    std::size_t triangleCount = 0;
    for (const MeshData* mesh : byGeometry_)
        if (mesh) triangleCount += mesh->faces.size();
    f.prefetchHits = triangleCount >= kPrefetchTriangles;
    f.surfaces.reserve(scene.surfaces.size());
    // Surfaces are prepared one for one and in order, so a triangle's surface index fits
    // f.surfaces too. One surface that transmits or may have holes sets the shadow flag for the
    // whole frame.
    for (const RenderSurface& s : scene.surfaces) {
        f.surfaces.push_back(PrepareSurface(s));
        const PreparedSurface& p = f.surfaces.back();
        if (p.transmission > 0 || p.mayHaveHoles) f.seeThroughShadows = true;
    }
    f.lights.reserve(scene.lights.size());
    for (const RenderLight& l : scene.lights) f.lights.push_back(PrepareLight(l));
    f.ambient = std::clamp(scene.ambient, 0.0f, 1.0f);
    // Colour bytes are scaled from 0 to 255 down to 0 to 1.
    f.background =
        V3{float(scene.background[0]), float(scene.background[1]), float(scene.background[2])} *
        (1.0f / 255);
    f.environment =
        V3{float(scene.environment[0]), float(scene.environment[1]), float(scene.environment[2])} *
        (1.0f / 255);

    float view[4][4];
    MthCompTransMat(camera.eye.AddrVec(), camera.target.AddrVec(), camera.up.AddrVec(), view);
    f.eye = ToV3(camera.eye);
    // The rows of the view matrix are the viewer's axes in the common space: the dot product of a
    // row with a point relative to the eye gives its viewing coordinate.
    f.axisX = {view[0][0], view[0][1], view[0][2]};
    f.axisY = {view[1][0], view[1][1], view[1][2]};
    f.axisZ = {view[2][0], view[2][1], view[2][2]};
    f.width = camera.width;
    f.height = camera.height;
    f.projection =
        MakeProjectionScale(camera.hAngle, camera.vAngle, float(f.width), float(f.height));
    // x / z depends only on the column and y / z only on the row, so a 1920 x 1080 image needs
    // 3000 table entries instead of a calculation for each of two million pixels. The other
    // coordinate given to WindowToDirection is a filler whose result is dropped.
    f.columnDir.resize(f.width);
    f.rowDir.resize(f.height);
    for (int x = 0; x < f.width; ++x) {
        float dy;
        WindowToDirection(f.projection, float(x) + 0.5f, 0.5f, &f.columnDir[std::size_t(x)], &dy);
    }
    for (int y = 0; y < f.height; ++y) {
        float dx;
        WindowToDirection(f.projection, 0.5f, float(y) + 0.5f, &dx, &f.rowDir[std::size_t(y)]);
    }
    f.frontClip = camera.frontClip;
    f.backClip = camera.backClip;
    RTCBounds bounds;
    rtcGetSceneBounds(scene_.get(), &bounds);
    const float diagonal =
        Length(V3{bounds.upper_x - bounds.lower_x, bounds.upper_y - bounds.lower_y,
                  bounds.upper_z - bounds.lower_z});
    // The offset grows with the scene: a diagonal of 100 gives 0.002, and tiny scenes get at least
    // 1e-6. An empty scene has infinite, inverted bounds, so its diagonal is not finite and the
    // fixed 1e-4 applies.
    f.epsilon = std::isfinite(diagonal) && diagonal > 0 ? std::max(diagonal * 2e-5f, 1e-6f) : 1e-4f;

    // Rows are rounded up to four bytes: a width of 5 has 15 sample bytes and a stride of 16.
    const std::size_t stride = (std::size_t(f.width) * 3 + 3) & ~std::size_t(3);
    const std::size_t imageBytes = stride * std::size_t(f.height);
    dib.resize(kDibHeaderSize + imageBytes);
    WriteDibHeader(dib.data(), f.width, f.height, std::uint32_t(imageBytes));
    std::uint8_t* pixels = dib.data() + kDibHeaderSize;
    // resize clears only the bytes it adds, so the padding of a reused buffer would keep old
    // values and equal frames could differ in their bytes.
    if (stride != std::size_t(f.width) * 3) {
        for (int y = 0; y < f.height; ++y)
            std::memset(pixels + y * stride + f.width * 3, 0, stride - f.width * 3);
    }

    // Rounded up, so a partial tile at the right or upper end still gets a task; the std::min
    // calls below trim it to the image.
    const int tilesX = (f.width + kTileSize - 1) / kTileSize;
    const int tilesY = (f.height + kTileSize - 1) / kTileSize;
    const std::size_t tileCount = std::size_t(tilesX) * tilesY;
    // The vertex positions go in the same dispatch as the tiles, after them,
    // so a frame wakes the workers once.
    const std::vector<VertexChunk> chunks =
        report ? PlanVertexChunks(scene, *report) : std::vector<VertexChunk>{};
    // Indexes below tileCount are tiles and the rest are chunks. Chunks exist only if there is a
    // report, so dereferencing it in that branch is sound.
    RunParallel(tileCount + chunks.size(), [&](std::size_t t) {
        if (t >= tileCount) {
            ProjectVertices(scene, f, chunks[t - tileCount], *report);
            return;
        }
        // Tiles are numbered along the rows: with 10 tiles across, task 23 is column 3 of row 2.
        const int x0 = int(t % tilesX) * kTileSize, y0 = int(t / tilesX) * kTileSize;
        RenderTile(f, x0, y0, std::min(x0 + kTileSize, f.width), std::min(y0 + kTileSize, f.height),
                   pixels, stride);
    });

    if (report) {
        // The collision test asks whether any triangle comes closer to the eye than the front clip
        // distance, in any direction and not just within the view.
        CollisionQuery query{&byGeometry_};
        RTCPointQuery point;
        point.x = f.eye.x;
        point.y = f.eye.y;
        point.z = f.eye.z;
        point.time = 0;
        point.radius = camera.frontClip;
        RTCPointQueryContext context;
        rtcInitPointQueryContext(&context);
        rtcPointQuery(scene_.get(), &point, &context, CollisionCallback, &query);
        report->collision = query.found;
    }
    return RenderStatus::kOk;
}

// Gives every vertex list its final size before the tasks run, since they write into the lists at
// the same time and none may be reallocated. A null mesh gets an empty list, which keeps the
// indexes in step with scene.meshes.
std::vector<Renderer::VertexChunk> Renderer::PlanVertexChunks(const RenderScene& scene,
                                                              FrameReport& report) {
    report.vertices.resize(scene.meshes.size());
    std::vector<VertexChunk> chunks;
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        const std::size_t count = scene.meshes[m] ? scene.meshes[m]->positions.size() : 0;
        report.vertices[m].resize(count);
        // A mesh of 40000 vertices gives [0, 16384), [16384, 32768) and [32768, 40000).
        for (std::size_t b = 0; b < count; b += kVertexChunk)
            chunks.push_back({m, b, std::min(count, b + kVertexChunk)});
    }
    return chunks;
}

// Writes only the chunk's own range of the mesh's list, so chunks of one mesh need no lock between
// them.
void Renderer::ProjectVertices(const RenderScene& scene, const FrameContext& f,
                               const VertexChunk& chunk, FrameReport& report) {
    const float width = float(f.width), height = float(f.height);
    const std::vector<Vec>& positions = scene.meshes[chunk.mesh]->positions;
    std::vector<ScreenPoint>& out = report.vertices[chunk.mesh];
    // Four vertices at a time, each lane doing the scalar tail's operations
    // in its order, so both give the same bits.
    const __m128 eyeX = _mm_set1_ps(f.eye.x), eyeY = _mm_set1_ps(f.eye.y),
                 eyeZ = _mm_set1_ps(f.eye.z);
    const auto dot = [](__m128 x, __m128 y, __m128 z, V3 axis) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(axis.x)),
                                     _mm_mul_ps(y, _mm_set1_ps(axis.y))),
                          _mm_mul_ps(z, _mm_set1_ps(axis.z)));
    };
    // The same formula as ProjectToWindow, including the minus sign; a change to either must be
    // made in both.
    const auto window = [](__m128 half, __m128 along, __m128 depth, float per) {
        return _mm_sub_ps(half, _mm_mul_ps(_mm_div_ps(along, depth), _mm_set1_ps(per)));
    };
    const __m128 zero = _mm_setzero_ps();
    std::size_t i = chunk.begin;
    for (; i + 4 <= chunk.end; i += 4) {
        const Vec* p = &positions[i];
        // setr puts the first vertex into the lowest lane, so lane k, bit k of the mask and out[i
        // + k] all belong to the same vertex.
        const __m128 dx = _mm_sub_ps(_mm_setr_ps(p[0].X(), p[1].X(), p[2].X(), p[3].X()), eyeX);
        const __m128 dy = _mm_sub_ps(_mm_setr_ps(p[0].Y(), p[1].Y(), p[2].Y(), p[3].Y()), eyeY);
        const __m128 dz = _mm_sub_ps(_mm_setr_ps(p[0].Z(), p[1].Z(), p[2].Z(), p[3].Z()), eyeZ);
        const __m128 z = dot(dx, dy, dz, f.axisZ);
        const __m128 wx = window(_mm_set1_ps(f.projection.halfWidth), dot(dx, dy, dz, f.axisX), z,
                                 f.projection.perX);
        const __m128 wy = window(_mm_set1_ps(f.projection.halfHeight), dot(dx, dy, dz, f.axisY), z,
                                 f.projection.perY);
        // The division has already been done for all lanes, even for points at or behind the eye.
        // The front clip is positive, so this depth test discards those results.
        __m128 visible = _mm_and_ps(_mm_cmpge_ps(z, _mm_set1_ps(f.frontClip)),
                                    _mm_cmple_ps(z, _mm_set1_ps(f.backClip)));
        visible = _mm_and_ps(visible, _mm_and_ps(_mm_cmpge_ps(wx, zero),
                                                 _mm_cmple_ps(wx, _mm_set1_ps(width))));
        visible = _mm_and_ps(visible, _mm_and_ps(_mm_cmpge_ps(wy, zero),
                                                 _mm_cmple_ps(wy, _mm_set1_ps(height))));
        alignas(16) float xs[4], ys[4];
        // A lane of the mask is all ones or all zeros, so the AND keeps a visible position and
        // turns a hidden one into 0, 0.
        _mm_store_ps(xs, _mm_and_ps(visible, wx));
        _mm_store_ps(ys, _mm_and_ps(visible, wy));
        const int mask = _mm_movemask_ps(visible);
        for (int k = 0; k < 4; ++k) out[i + std::size_t(k)] = {xs[k], ys[k], ((mask >> k) & 1) != 0};
    }
    // Handles the up to three vertices left over.
    for (; i < chunk.end; ++i) {
        const V3 d = ToV3(positions[i]) - f.eye;
        const float z = Dot(d, f.axisZ);
        ScreenPoint s;
        if (z >= f.frontClip && z <= f.backClip) {
            ProjectToWindow(f.projection, Dot(d, f.axisX), Dot(d, f.axisY), z, &s.x, &s.y);
            // The far edges count as inside, so x equal to the width is visible although no pixel
            // starts there.
            s.visible = s.x >= 0 && s.x <= width && s.y >= 0 && s.y <= height;
            if (!s.visible) s.x = s.y = 0;
        }
        out[i] = s;
    }
}

}  // namespace engine::render
