// The engine's exported functions: each checks that the engine runs, passes
// the call to the scene database and stops every exception at this edge.
#include <geometry/engine.h>

#include "api_edge.h"
#include "error_text.h"
#include "scene_db.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using namespace geometry;

using engine::Guarded;
using engine::WithDb;

// The static pointer is created empty on the first call. It is returned by reference so that
// Initialise can fill it and Terminate can empty it, and its being null is how WithDb knows that
// the engine is not running.
std::unique_ptr<engine::SceneDb>& engine::Db() {
    static std::unique_ptr<engine::SceneDb> db;
    return db;
}

// Uses Guarded and not WithDb, which would refuse while no database exists. A second call leaves
// the running database alone. If construction throws, the pointer is still empty, so the caller
// gets an error status and may try again.
Status Initialise() {
    return Guarded([]() -> Status {
        if (engine::Db()) return kErrAlreadyInitialised;
        engine::Db() = std::make_unique<engine::SceneDb>();
        return kOk;
    });
}

Status Terminate() {
    return WithDb([](engine::SceneDb& db) -> Status {
        // Checked before anything is dropped, so a refused call leaves the engine running with its
        // render state intact.
        if (db.Busy()) return kErrBusy;
        engine::DropRenderState();
        // `db` refers to the object destroyed here and must not be used afterwards. Later calls
        // through WithDb return kErrNotInitialised, until Initialise runs again.
        engine::Db().reset();
        return kOk;
    });
}

Status SetDelCallback(DelCallback fn) {
    return WithDb([&](engine::SceneDb& db) {
        db.SetDelCallback(fn);
        return kOk;
    });
}

// This and the similar forwards below check no argument themselves: handles and pointers go to
// SceneDb as they came, and its status goes back unchanged. A new check on them therefore belongs
// in SceneDb. With no database running, the arguments are not looked at.
Status SetAmbient(float ambient) {
    return WithDb([&](engine::SceneDb& db) { return db.SetAmbient(ambient); });
}

Status SetUserData(Handle handle, HandleType kind, std::uint32_t value) {
    return WithDb([&](engine::SceneDb& db) { return db.SetUserData(handle, kind, value); });
}

Status AddCoorSys(Handle parent, const Mat& toParent, const Mat& fromParent, std::uint16_t flags,
                  Handle* out) {
    return WithDb([&](engine::SceneDb& db) {
        return db.AddCoorSys(parent, toParent, fromParent, flags, out);
    });
}

Status DelCoorSys(Handle coorSys) {
    return WithDb([&](engine::SceneDb& db) { return db.DelCoorSys(coorSys); });
}

Status QryCoorSys(Handle coorSys, CoorSysInfotag* out) {
    return WithDb([&](engine::SceneDb& db) { return db.QryCoorSys(coorSys, out); });
}

Status AddObject(Handle coorSys, float param, Handle* out) {
    return WithDb([&](engine::SceneDb& db) { return db.AddObject(coorSys, param, out); });
}

Status DelObject(Handle object) {
    return WithDb([&](engine::SceneDb& db) { return db.DelObject(object); });
}

Status QryObject(Handle object, ObjectInfotag* out) {
    return WithDb([&](engine::SceneDb& db) { return db.QryObject(object, out); });
}

Status QryObjectRevision(Handle object, std::uint64_t* revision) {
    return WithDb([&](engine::SceneDb& db) { return db.QryObjectRevision(object, revision); });
}

Status AddVertex(Handle object, const Vec& position, Handle* out) {
    return WithDb([&](engine::SceneDb& db) { return db.AddVertex(object, position, out); });
}

Status AddNormal(Handle object, const Vec& direction, Handle* out) {
    return WithDb([&](engine::SceneDb& db) { return db.AddNormal(object, direction, out); });
}

Status DelVertex(Handle object, Handle vertex) {
    return WithDb([&](engine::SceneDb& db) { return db.DelVertex(object, vertex); });
}

Status DelNormal(Handle object, Handle normal) {
    return WithDb([&](engine::SceneDb& db) { return db.DelNormal(object, normal); });
}

Status QryVertex(Handle object, Handle vertex, VertInfotag* out) {
    return WithDb([&](engine::SceneDb& db) { return db.QryVertex(object, vertex, out); });
}

Status QryNormal(Handle object, Handle normal, NormInfotag* out) {
    return WithDb([&](engine::SceneDb& db) { return db.QryNormal(object, normal, out); });
}

Status DefPatch(Handle object, std::uint16_t vertexCount, std::uint16_t flags, float angle,
                const Handle* vertices, const Handle* normals, Handle surfType,
                std::uint16_t* count, Handle* out) {
    return WithDb([&](engine::SceneDb& db) {
        return db.DefPatch(object, vertexCount, flags, angle, vertices, normals, surfType, count,
                           out);
    });
}

Status DelPatch(Handle object, Handle patch) {
    return WithDb([&](engine::SceneDb& db) { return db.DelPatch(object, patch); });
}

Status QryPatch(Handle object, Handle patch, PatchInfotag* out) {
    return WithDb([&](engine::SceneDb& db) { return db.QryPatch(object, patch, out); });
}

Status QryEdge(Handle object, Handle edge, EdgeInfotag* out) {
    return WithDb([&](engine::SceneDb& db) { return db.QryEdge(object, edge, out); });
}

Status AddLight(Handle coorSys, const LightDeftag* def, Handle* out) {
    return WithDb([&](engine::SceneDb& db) { return db.AddLight(coorSys, def, out); });
}

Status ModLight(Handle light, const LightDeftag* def) {
    return WithDb([&](engine::SceneDb& db) { return db.ModLight(light, def); });
}

Status DelLight(Handle light) {
    return WithDb([&](engine::SceneDb& db) { return db.DelLight(light); });
}

Status QryLight(Handle light, LightDeftag* out) {
    return WithDb([&](engine::SceneDb& db) { return db.QryLight(light, out); });
}

// The flags are accepted and dropped, so every value gives the same result.
Status DefSurfType(const SurfTypetag* def, std::uint16_t /*flags: no meaning*/, Handle* out) {
    return WithDb([&](engine::SceneDb& db) { return db.DefSurfType(def, out); });
}

Status ModSurfType(Handle surfType, const SurfTypetag* def) {
    return WithDb([&](engine::SceneDb& db) { return db.ModSurfType(surfType, def); });
}

Status DelSurfType(Handle surfType) {
    return WithDb([&](engine::SceneDb& db) { return db.DelSurfType(surfType); });
}

Status QrySurfType(Handle surfType, SurfTypetag* out, BitmapInfotag* header, std::uint32_t* usage) {
    return WithDb(
        [&](engine::SceneDb& db) { return db.QrySurfType(surfType, out, header, usage); });
}

Status GetFirstSurfType(Handle* out) {
    return WithDb([&](engine::SceneDb& db) -> Status {
        // FirstSurfType returns the handle itself and no status, so the pointer has to be checked
        // here before it is written through.
        if (out == nullptr) return kErrBadArgument;
        *out = db.FirstSurfType();
        return kOk;
    });
}

Status SetCamera(Handle coorSys, const Vec& eye, const Vec& target, const Vec& up,
                 const ViewParamstag* params) {
    return WithDb(
        [&](engine::SceneDb& db) { return db.SetCamera(coorSys, eye, target, up, params); });
}

Status Get3DPoint(Handle coorSys, const Vec& point, float* x, float* y) {
    return WithDb([&](engine::SceneDb& db) { return db.Get3DPoint(coorSys, point, x, y); });
}

Status Get3DLine(Handle coorSys, const Vec& from, const Vec& to, float* x0, float* y0, float* x1,
                 float* y1) {
    return WithDb(
        [&](engine::SceneDb& db) { return db.Get3DLine(coorSys, from, to, x0, y0, x1, y1); });
}

// Needs no database, so a caller can get the text for kErrNotInitialised before Initialise or
// after Terminate.
Status GetErrorText(Status code, char* buffer, std::uint32_t size) {
    return Guarded([&]() -> Status {
        if (buffer == nullptr || size == 0) return kErrBadArgument;
        // `text` may point into this buffer until the copy at the end, so it is declared outside
        // the branch that fills it; `detailed` is for the same reason. The longest message takes
        // 40 characters and a terminator.
        char unknown[64];
        const char* text = engine::ErrorText(code);
        if (text == nullptr) {
            std::snprintf(unknown, sizeof unknown, "Unknown geometry engine error 0x%08X", code);
            text = unknown;
        }
        std::string detailed;
        // The reason comes from the engine's state and not from the code passed in, so the text
        // for kErrBadFile can differ between calls.
        if (code == kErrBadFile && !engine::BadFileReason().empty()) {
            detailed = std::string(text) + ": " + engine::BadFileReason();
            text = detailed.c_str();
        }
        // Keeps one byte for the terminator; size 0 was refused above, so the subtraction cannot
        // wrap. A longer text is cut and still gives kOk: with size 8 the unknown-error message
        // becomes "Unknown", 7 characters and the terminator.
        const std::size_t n = std::min<std::size_t>(std::strlen(text), size - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        return kOk;
    });
}
