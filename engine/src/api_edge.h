// The edge shared by the files that export the engine's functions: the one
// running database and the guard that turns exceptions into status codes.
#pragma once

#include <geometry/status.h>

#include "scene_db.h"

#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace engine {

namespace render {
struct FrameReport;
}

// The one scene database, from Initialise to Terminate.
std::unique_ptr<SceneDb>& Db();

// Drops the renderer, its cached geometry and every image (api_render.cpp);
// Terminate calls it before the database goes.
void DropRenderState() noexcept;

// The bytes of an image Render handed out, empty when it is none of ours.
std::span<const std::uint8_t> ImageBytes(const BitmapInfotag* image);
// What the last Render found (collision, meshes rebuilt), null before one.
const render::FrameReport* LastFrameReport();

// Every exported function runs its body through Guarded(): exceptions stop at
// the library edge and become a status code, so no caller ever unwinds through them.
template <typename Body>
geometry::Status Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return geometry::kErrOutOfMemory;
    } catch (...) {
        return geometry::kErrInternal;
    }
}

template <typename Body>
geometry::Status WithDb(Body&& body) noexcept {
    return Guarded([&]() -> geometry::Status {
        SceneDb* db = Db().get();
        if (db == nullptr) return geometry::kErrNotInitialised;
        return body(*db);
    });
}

}  // namespace engine
