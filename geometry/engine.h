// The geometry engine: the scene database every deliverable reads and writes
// through plain functions and 32-bit handles.
//
// Conventions of every call:
// - The answer is a status (geometry/status.h), 0 on success. On any error
//   nothing has changed and no out value has been written, except where a
//   call says otherwise.
// - Handles are issued counting up from 1, are never issued twice while the
//   engine runs, and name one item of one kind. A handle of the wrong kind, a
//   deleted one, or a patch, vertex, normal or edge given with an object it
//   does not belong to answers kErrBadHandle or kErrNotInObject.
// - Every link field of a record (siblings, children, objects, vertices,
//   normals, patches, edges, lights, surface types) runs in order of creation
//   and ends its walk with 0.
// - Out pointers and record pointers must not be null (kErrBadArgument).
// - While the deletion callback runs, queries and SetUserData work; every
//   other call that changes the scene answers kErrBusy.
// - Nothing is thread-safe: one thread calls the engine.
#pragma once

#include <geometry/records.h>
#include <geometry/status.h>
#include <maths/maths.h>

#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#define GEOMETRY_EXPORT __declspec(dllexport)
#else
#define GEOMETRY_EXPORT __attribute__((visibility("default")))
#endif

namespace geometry {

// Runs once per deleted handle whose user value is not 0, before the item is
// gone: every Qry* call on it, its parents and the rest of the deleted subtree
// still works inside. Order: a coordinate system's child systems first (each
// completely), then its objects, then its lights, then the system itself; an
// object's patches, then its normals, then its vertices, then the object.
using DelCallback = void (*)(Handle handle, HandleType kind, std::uint32_t userData);

// The most surface types that exist at once; DefSurfType answers
// kErrNoMoreSurfTypes past it.
inline constexpr std::uint32_t kMaxSurfTypes = 1024;

// DefPatch flags.
inline constexpr std::uint16_t kDefSmooth = 0x01;  // smooth normals (engine-made if none given)
inline constexpr std::uint16_t kDefSmoothBySurf =
    0x02;  // only with patches of the same surface type
inline constexpr std::uint16_t kDefSmoothByAngle = 0x04;  // only with patches within the angle
inline constexpr std::uint16_t kDefAsGiven = 0x08;        // one patch as given, never split
inline constexpr std::uint16_t kDefNoMeaning = 0x10;      // carries no meaning, ignored
inline constexpr std::uint16_t kDefSolidEdges = 0x20;     // the patch's edges are drawn solid

}  // namespace geometry

// The platform's drawing surface, for UpdateImage.
namespace platform {
class DeviceContext;
}

// First and last call. Initialise on a running engine answers
// kErrAlreadyInitialised; Terminate drops every item without callbacks.
GEOMETRY_EXPORT geometry::Status Initialise();
GEOMETRY_EXPORT geometry::Status Terminate();

GEOMETRY_EXPORT geometry::Status SetDelCallback(geometry::DelCallback fn);  // null: none
GEOMETRY_EXPORT geometry::Status SetAmbient(float ambient);                 // 0 to 1
GEOMETRY_EXPORT geometry::Status SetUserData(geometry::Handle handle, HandleType kind,
                                             std::uint32_t value);

// Coordinate systems. The two matrices are stored as given (fromParent is
// trusted to be the inverse of toParent). parent 0 makes a top-level system;
// top-level systems share one common space. DelCoorSys removes the whole
// subtree with its objects and lights.
GEOMETRY_EXPORT geometry::Status AddCoorSys(geometry::Handle parent, const Mat& toParent,
                                            const Mat& fromParent, std::uint16_t flags,
                                            geometry::Handle* out);
GEOMETRY_EXPORT geometry::Status DelCoorSys(geometry::Handle coorSys);
GEOMETRY_EXPORT geometry::Status QryCoorSys(geometry::Handle coorSys, CoorSysInfotag* out);

// Objects. ObjectInfotag.flags starts at 0.
GEOMETRY_EXPORT geometry::Status AddObject(geometry::Handle coorSys, float param,
                                           geometry::Handle* out);
GEOMETRY_EXPORT geometry::Status DelObject(geometry::Handle object);
GEOMETRY_EXPORT geometry::Status QryObject(geometry::Handle object, ObjectInfotag* out);
// The engine's own: a number that changes whenever the object's vertices,
// normals or patches change, and is never the same in two sessions
// (Initialise to Terminate), so that a reader keeping a copy of an object
// can tell whether the copy is still current.
GEOMETRY_EXPORT geometry::Status QryObjectRevision(geometry::Handle object,
                                                   std::uint64_t* revision);

// Vertices and normals. Coordinates must be finite. AddVertex welds: a
// position bit-identical to that of an existing vertex of the same object
// (-0 and +0 count as one coordinate) returns that vertex (the older one,
// should a load have made two there) and makes nothing. Any other position,
// however close, makes a vertex of its own, so a model keeps every distinct
// point at any scale; whoever makes shared corners, such as the Boolean
// engine at its seams, gives both sides the same bits.
// DelVertex and DelNormal answer kErrInUse while a patch uses the item.
// QryVertex fills the record and answers kErrNotVisible when the last render
// gave the vertex no window position (the record is then filled all the
// same, with screenX and screenY 0).
GEOMETRY_EXPORT geometry::Status AddVertex(geometry::Handle object, const Vec& position,
                                           geometry::Handle* out);
GEOMETRY_EXPORT geometry::Status AddNormal(geometry::Handle object, const Vec& direction,
                                           geometry::Handle* out);
GEOMETRY_EXPORT geometry::Status DelVertex(geometry::Handle object, geometry::Handle vertex);
GEOMETRY_EXPORT geometry::Status DelNormal(geometry::Handle object, geometry::Handle normal);
GEOMETRY_EXPORT geometry::Status QryVertex(geometry::Handle object, geometry::Handle vertex,
                                           VertInfotag* out);
GEOMETRY_EXPORT geometry::Status QryNormal(geometry::Handle object, geometry::Handle normal,
                                           NormInfotag* out);

// DefPatch makes patches of `object` from `vertexCount` vertex handles of
// that object, in outline order (clockwise seen from the side the patch
// faces). Consecutive repeats of a vertex (the last and the first included)
// count once; fewer than three distinct vertices answer kErrTooFewVertices,
// an outline without area kErrDegeneratePatch.
//
// - normals: null, or one normal handle of the object per vertex: the patch
//   is smooth with exactly those normals.
// - flags (kDef* above): with kDefSmooth and no normals the engine makes one
//   normal per corner, the average of the patch normals around the vertex
//   that the rules admit (kDefSmoothBySurf: same surface type; kDefSmoothByAngle:
//   within `angle` radians of this patch's normal), kept up to date as
//   patches around it come and go; those normals belong to the patch, are
//   listed among the object's normals and go with the patch. Without normals
//   and without kDefSmooth the patch is flat.
// - A planar outline gives one patch; a non-planar one is split into a fan
//   of triangles from its first vertex unless kDefAsGiven is set.
// - surfType must be a live surface type.
// - *count: in, the room in `out`; out, the number of patches made. When the
//   room is too small the answer is kErrOutTableTooSmall, nothing is made
//   and *count holds the room needed, so the call can be repeated.
GEOMETRY_EXPORT geometry::Status DefPatch(geometry::Handle object, std::uint16_t vertexCount,
                                          std::uint16_t flags, float angle,
                                          const geometry::Handle* vertices,
                                          const geometry::Handle* normals,
                                          geometry::Handle surfType, std::uint16_t* count,
                                          geometry::Handle* out);
GEOMETRY_EXPORT geometry::Status DelPatch(geometry::Handle object, geometry::Handle patch);
// out->vertexCount is the room in out->vertices and out->normals (either may
// be null: not wanted). Room 0 asks for no list. Room below the patch's vertex
// count answers kErrOutTableTooSmall with every field but the arrays filled,
// vertexCount holding the count needed.
GEOMETRY_EXPORT geometry::Status QryPatch(geometry::Handle object, geometry::Handle patch,
                                          PatchInfotag* out);

// Edges follow from the patches: each pair of consecutive vertices of a patch
// (the last and the first included) is an edge of the object, shared by the
// patch that made it (patchA) and at most one more patch (patchB) using the
// same two vertices in either order; a third such patch gets an edge of its
// own. An edge goes when no patch uses it any more.
GEOMETRY_EXPORT geometry::Status QryEdge(geometry::Handle object, geometry::Handle edge,
                                         EdgeInfotag* out);

// Lights. AddLight takes every field of the record but coorSys and
// nextLight, userData included; ModLight keeps the light's coordinate system
// and user value.
GEOMETRY_EXPORT geometry::Status AddLight(geometry::Handle coorSys, const LightDeftag* def,
                                          geometry::Handle* out);
GEOMETRY_EXPORT geometry::Status ModLight(geometry::Handle light, const LightDeftag* def);
GEOMETRY_EXPORT geometry::Status DelLight(geometry::Handle light);
GEOMETRY_EXPORT geometry::Status QryLight(geometry::Handle light, LightDeftag* out);

// Surface types are shared by every scene. DefSurfType takes every field but
// nextSurfType, userData included; its flags carry no meaning (0 and 1 behave
// alike). ModSurfType keeps the user value. With SURF_TEXTURED both read the
// bitmap named by fileName (BMP or ILBM; a name that is no file is looked
// for along the texture search path); when it cannot be read the type is
// stored all the same and renders untextured, and ModSurfType answers
// kErrTexturesMissing. DelSurfType answers kErrInUse
// while a patch uses the type. QrySurfType gives the number of patches using
// it and the texture bitmap's header (all 0 while no texture is loaded);
// header and usage may be null. GetFirstSurfType gives 0 when there is none.
GEOMETRY_EXPORT geometry::Status DefSurfType(const SurfTypetag* def, std::uint16_t flags,
                                             geometry::Handle* out);
GEOMETRY_EXPORT geometry::Status ModSurfType(geometry::Handle surfType, const SurfTypetag* def);
GEOMETRY_EXPORT geometry::Status DelSurfType(geometry::Handle surfType);
GEOMETRY_EXPORT geometry::Status QrySurfType(geometry::Handle surfType, SurfTypetag* out,
                                             BitmapInfotag* header, std::uint32_t* usage);
GEOMETRY_EXPORT geometry::Status GetFirstSurfType(geometry::Handle* out);

// The one current camera: eye, target and up point in coorSys, as the
// maths library's viewing transform takes them (the viewer at the eye looks
// along +Z with +Y up). A bad camera (eye on target, up point on the line of
// sight, angles outside (0, 180), clip planes not 0 < front <= back, an empty
// image) answers kErrBadCamera and keeps the previous one. Deleting the
// camera's coordinate system leaves no camera.
GEOMETRY_EXPORT geometry::Status SetCamera(geometry::Handle coorSys, const Vec& eye,
                                           const Vec& target, const Vec& up,
                                           const ViewParamstag* params);
// Window pixels of points of coorSys for the current camera: x to the right,
// y down, (0, 0) the top left corner of the image, (width / 2, height / 2)
// the line of sight. A point is visible between the clip planes and inside
// the image (its edges included); a segment is clipped to that box and its
// visible part's ends are given. kErrNotVisible when nothing is visible,
// kErrNoCamera before a camera is set.
GEOMETRY_EXPORT geometry::Status Get3DPoint(geometry::Handle coorSys, const Vec& point, float* x,
                                            float* y);
GEOMETRY_EXPORT geometry::Status Get3DLine(geometry::Handle coorSys, const Vec& from, const Vec& to,
                                           float* x0, float* y0, float* x1, float* y1);

// Renders the current camera's view of the world that holds the camera's
// coordinate system (its top-level system and everything below it; other
// top-level systems are separate worlds) into an engine-owned packed
// device-independent bitmap: the 40-byte header, no colour table, 24-bit
// bottom-up rows padded to 4 bytes (the width SetCamera was given; callers
// choose a multiple of 4). *image null makes a new image; an image of ours
// is rendered over, in place when its size is unchanged, and *image then
// names the (possibly moved) image. The image lives until DeleteRenBitmap or
// Terminate. Every vertex of the world gets its window position for
// QryVertex (the others lose theirs). kErrCameraCollision: the eye is
// inside or within the front clip depth of a patch; the picture is made all
// the same. kErrNoCamera before SetCamera; kErrBadArgument for an image
// that is not ours; kErrOutOfMemory when memory runs out anywhere on the
// way (the scene, the camera and an image given are kept, and the next
// Render tries again).
GEOMETRY_EXPORT geometry::Status Render(BitmapInfotag** image);
// The number of threads later renders use: 0 (the default) for one per
// core, at most 1024; more than the cores use one per core, and fewer when
// the address space has no room for their stacks. The picture does not
// depend on it.
GEOMETRY_EXPORT geometry::Status SetRenderThreads(std::uint32_t count);
// Frees an image of Render; null does nothing.
GEOMETRY_EXPORT geometry::Status DeleteRenBitmap(BitmapInfotag* image);
// Draws an image of Render with its top-left corner at (x, y).
GEOMETRY_EXPORT geometry::Status UpdateImage(platform::DeviceContext* dc,
                                             const BitmapInfotag* image, int x, int y);

// Scene files and LightWave objects, read and written through a file the
// caller has opened (binary mode) and keeps owning.
//
// The progress function, when not null, is told how far a call has got:
// count is the bytes read (kind kProgressLoaded), the bytes written
// (kProgressSaved) or the polygons imported (kProgressPolygons).
namespace geometry {
using ProgressFn = void (*)(std::uint32_t count, std::uint16_t kind);
inline constexpr std::uint16_t kProgressLoaded = 0;
inline constexpr std::uint16_t kProgressSaved = 1;
inline constexpr std::uint16_t kProgressPolygons = 2;
}  // namespace geometry

// Writes the engine's data of the scene under `root` at the file's position:
// the subtree's coordinate systems (root first, then depth first in sibling
// order), their lights and objects, and the surface types the patches use
// (with their texture file names, not the bitmaps). The tables receive the
// coordinate systems and the objects in file order; *coorSysCount and
// *objectCount hold their room on entry and the entries used on return.
// When a table is too small the answer is kErrOutTableTooSmall, the counts
// hold the room needed, and neither the tables nor the file are written.
// User values are not stored. On success the position is after the data.
GEOMETRY_EXPORT geometry::Status SaveScene(std::FILE* file, geometry::Handle root,
                                           std::uint32_t* coorSysCount,
                                           geometry::Handle* coorSysTable,
                                           std::uint32_t* objectCount,
                                           geometry::Handle* objectTable,
                                           geometry::ProgressFn progress);
// Reads what SaveScene wrote and rebuilds it under `parent` (0: a new
// top-level system), filling the tables as SaveScene did. The file position
// ends right after the engine's data, whatever follows it. Textures are
// looked for along `texturePath` (a search path, may be null); when one is
// missing the scene loads all the same and the answer is
// kErrTexturesMissing. A saved surface type that equals a live one (same
// colour, flags, reflection, shine, transmission, bump height and, when
// textured, the same file name and placement) is shared rather than made
// again, so loading a scene twice does not fill the surface palette. Any
// other error leaves the scene as it was: what the call made is deleted.
GEOMETRY_EXPORT geometry::Status LoadScene(std::FILE* file, geometry::Handle parent,
                                           const char* texturePath, std::uint32_t* coorSysCount,
                                           geometry::Handle* coorSysTable,
                                           std::uint32_t* objectCount,
                                           geometry::Handle* objectTable,
                                           geometry::ProgressFn progress);
// Imports a LightWave object (LWOB, layered LWOB or LWO2) from the file's
// position into one new object of `coorSys`: every layer goes into that
// object, points in LightWave's axes as they stand, polygons of more than
// 20 corners cut into pieces, surfaces shared or made as LoadScene does,
// textures named by surfaces looked for along `texturePath`
// (kErrTexturesMissing when one is missing; the object is made all the
// same). Polygons without area and curves are left out. On any other error
// nothing is made; kErrBadFile for a file that is not a readable object.
GEOMETRY_EXPORT geometry::Status LoadLWObject(std::FILE* file, geometry::Handle coorSys,
                                              const char* texturePath, geometry::Handle* out,
                                              geometry::ProgressFn progress);
// The texture search path for loading the file named `loadedFile`: the
// file's directory, then the textures directory among the running program's
// data (<program's directory>/../share/plexa/textures). Written to `buffer`
// NUL-terminated; *size holds its room on entry and the bytes used, with the
// NUL, on return. When the room is too small the answer is
// kErrOutTableTooSmall, *size holds the room needed and nothing is written
// (so a null buffer with *size 0 asks for the size). Works before Initialise.
GEOMETRY_EXPORT geometry::Status MakeTexturePath(const char* loadedFile, char* buffer,
                                                 std::uint32_t* size);

// English text of a status, NUL-terminated and cut to `size`; works before
// Initialise. Unknown codes get a text naming the number. The text of
// kErrBadFile goes on with what the last LoadScene or LoadLWObject found
// wrong and the byte of the file where it found it ("...: LightWave: PNTS
// size is not a multiple of 12 at byte 12"), when that call answered it.
GEOMETRY_EXPORT geometry::Status GetErrorText(geometry::Status code, char* buffer,
                                              std::uint32_t size);
