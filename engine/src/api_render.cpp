// The engine's exported rendering calls: the renderer of each world, the
// images handed out, and the window positions Render leaves for QryVertex.
#include <geometry/engine.h>

#include "api_edge.h"
#include "render/renderer.h"
#include "render_feed.h"
#include "scene_db.h"

#include <memory>
#include <unordered_map>
#include <vector>

using namespace geometry;

namespace engine {
namespace {

// One renderer with what it has built: meshes, acceleration structure and
// the database's copy of them.
struct World {
    render::Renderer renderer;
    RenderFeed feed;
};

// Owns every renderer and every image. Each document world keeps its own
// renderer, so rendering a surface preview in between rebuilds nothing of
// the document; the private worlds (previews, imports) are small and share
// one.
struct RenderState {
    std::unordered_map<Handle, std::unique_ptr<World>> documents;  // by top-level system
    std::unique_ptr<World> privateWorlds;
    // Each image is a vector of ours, found by the address handed out.
    std::unordered_map<const void*, std::unique_ptr<std::vector<std::uint8_t>>> images;
    render::RenderScene scene;
    render::FrameReport report;
    unsigned threads = 0;  // 0: one per core
};

std::unique_ptr<RenderState>& State() {
    static std::unique_ptr<RenderState> state;
    return state;
}

float Determinant3(const Mat& m) {
    const float(*a)[4] = m.m;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

World& WorldFor(RenderState& state, const SceneDb& db, Handle world, std::uint16_t flags) {
    std::erase_if(state.documents, [&](const auto& entry) {
        CoorSysInfotag info;
        return db.QryCoorSys(entry.first, &info) != kOk;
    });
    std::unique_ptr<World>& slot =
        (flags & kCoorSysPrivateTop) != 0 ? state.privateWorlds : state.documents[world];
    if (!slot) slot = std::make_unique<World>();
    return *slot;
}

}  // namespace

void DropRenderState() noexcept { State().reset(); }

std::span<const std::uint8_t> ImageBytes(const BitmapInfotag* image) {
    const std::unique_ptr<RenderState>& state = State();
    if (!state || image == nullptr) return {};
    const auto it = state->images.find(image);
    if (it == state->images.end()) return {};
    return *it->second;
}

const render::FrameReport* LastFrameReport() { return State() ? &State()->report : nullptr; }

}  // namespace engine

Status Render(BitmapInfotag** image) {
    return engine::WithDb([&](engine::SceneDb& db) -> Status {
        if (image == nullptr) return kErrBadArgument;
        if (!db.CurrentCamera()) return kErrNoCamera;
        std::unique_ptr<engine::RenderState>& state = engine::State();
        if (!state) state = std::make_unique<engine::RenderState>();
        auto& images = state->images;
        auto found = images.end();
        if (*image != nullptr) {
            found = images.find(*image);
            if (found == images.end()) return kErrBadArgument;
        }

        const Handle cameraSys = db.CurrentCamera()->coorSys;
        Handle world = cameraSys;
        CoorSysInfotag info{};
        for (;;) {
            db.QryCoorSys(world, &info);
            if (info.parent == 0) break;
            world = info.parent;
        }
        engine::World& w = engine::WorldFor(*state, db, world, info.flags);
        const bool mirrored = engine::Determinant3(db.Transform(cameraSys, world)) < 0;
        w.feed.Build(db, world, mirrored, state->scene);

        auto fresh = std::make_unique<std::vector<std::uint8_t>>();
        std::vector<std::uint8_t>& pixels = found != images.end() ? *found->second : *fresh;
        const void* before = pixels.data();
        w.renderer.SetThreadCount(state->threads);
        const engine::render::RenderStatus rendered =
            w.renderer.Render(state->scene, pixels, &state->report);
        // A failed frame may still have moved the caller's image: it stays
        // known, and *image follows it.
        if (found != images.end() && pixels.data() != before) {
            auto owner = std::move(found->second);
            images.erase(found);
            images.emplace(owner->data(), std::move(owner));
            *image = reinterpret_cast<BitmapInfotag*>(pixels.data());
        }
        switch (rendered) {
            case engine::render::RenderStatus::kOk: break;
            case engine::render::RenderStatus::kBadCamera: return kErrBadCamera;
            case engine::render::RenderStatus::kBadMesh: return kErrInternal;
            case engine::render::RenderStatus::kNoDevice:
            case engine::render::RenderStatus::kOutOfMemory: return kErrOutOfMemory;
        }
        if (found == images.end()) images.emplace(pixels.data(), std::move(fresh));

        db.BeginScreenPositions();
        const engine::render::FrameReport& report = state->report;
        for (std::size_t m = 0; m < report.vertices.size(); ++m) {
            const std::span<const Handle> handles = w.feed.MeshVertices(m);
            const auto& points = report.vertices[m];
            for (std::size_t k = 0; k < points.size(); ++k)
                if (points[k].visible) db.SetScreenPosition(handles[k], points[k].x, points[k].y);
        }
        *image = reinterpret_cast<BitmapInfotag*>(pixels.data());
        return report.collision ? kErrCameraCollision : kOk;
    });
}

Status SetRenderThreads(std::uint32_t count) {
    return engine::WithDb([&](engine::SceneDb&) -> Status {
        if (count > 1024) return kErrBadArgument;
        std::unique_ptr<engine::RenderState>& state = engine::State();
        if (!state) state = std::make_unique<engine::RenderState>();
        state->threads = count;
        return kOk;
    });
}

Status DeleteRenBitmap(BitmapInfotag* image) {
    return engine::WithDb([&](engine::SceneDb&) -> Status {
        if (image == nullptr) return kOk;
        const std::unique_ptr<engine::RenderState>& state = engine::State();
        if (!state || state->images.erase(image) == 0) return kErrBadArgument;
        return kOk;
    });
}
