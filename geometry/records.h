// The records exchanged with the geometry engine and the handle kinds.
//
// The records are exchange formats: packed, little-endian, with the byte
// offsets checked below. A packed record may sit at any address (inside a
// snapshot buffer, for instance), so its vectors and matrices are held as
// bytes (PackedVec, PackedMat) that convert to and from Vec and Mat by copy;
// a misaligned Vec or Mat object would be undefined behaviour.
#pragma once

#include <maths/maths.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace geometry {

using Handle = std::uint32_t;  // engine items are named by 32-bit handles
inline constexpr Handle kNoHandle = 0;

// Three floats x, y, z at any alignment.
class PackedVec {
   public:
    PackedVec() = default;
    PackedVec(const Vec& v) { *this = v; }  // NOLINT: converts like the Vec it holds
    PackedVec& operator=(const Vec& v) {
        const float f[3] = {v.X(), v.Y(), v.Z()};
        std::memcpy(bytes_, f, sizeof bytes_);
        return *this;
    }
    operator Vec() const {  // NOLINT
        float f[3];
        std::memcpy(f, bytes_, sizeof bytes_);
        return Vec(f[0], f[1], f[2]);
    }
    float X() const { return Vec(*this).X(); }
    float Y() const { return Vec(*this).Y(); }
    float Z() const { return Vec(*this).Z(); }

   private:
    unsigned char bytes_[12] = {};
};

// Sixteen floats in Mat's storage order at any alignment.
class PackedMat {
   public:
    PackedMat() = default;
    PackedMat(const Mat& m) { *this = m; }  // NOLINT
    PackedMat& operator=(const Mat& m) {
        std::memcpy(bytes_, m.m, sizeof bytes_);
        return *this;
    }
    operator Mat() const {  // NOLINT
        Mat m;
        std::memcpy(m.m, bytes_, sizeof bytes_);
        return m;
    }

   private:
    unsigned char bytes_[64] = {};
};

static_assert(sizeof(PackedVec) == 12 && alignof(PackedVec) == 1);
static_assert(sizeof(PackedMat) == 64 && alignof(PackedMat) == 1);

}  // namespace geometry

// The kind of a handle, for SetUserData and the deletion callback.
enum HandleType : std::uint32_t {
    HandleCoorSys = 0,
    HandleObject = 1,
    HandlePatch = 2,
    HandleVertex = 3,
    HandleNormal = 4,
    HandleSurfType = 5,
    HandleLight = 6,
};

inline constexpr std::uint16_t LIGHT_DIRECTED = 1;     // spot light aimed at `direction`
inline constexpr std::uint16_t LIGHT_DIMINISHING = 2;  // intensity halves over halfDistance

inline constexpr std::uint16_t SURF_TEXTURED = 1;
inline constexpr std::uint16_t SURF_RECURSIVE = 2;
inline constexpr std::uint16_t SURF_TILED = 4;
inline constexpr std::uint16_t SURF_BUMPED = 8;

#pragma pack(push, 1)

// CoorSysInfotag.flags values.
inline constexpr std::uint16_t kCoorSysDocumentTop = 0x8000;
inline constexpr std::uint16_t kCoorSysPrivateTop = 0x4000;  // imports, surface previews

struct CoorSysInfotag {
    std::uint16_t flags;
    geometry::PackedMat toParent;    // this system's points into its parent's
    geometry::PackedMat fromParent;  // the inverse, as given to AddCoorSys
    std::uint32_t parent;            // 0 for a top-level system
    std::uint32_t nextSibling;
    std::uint32_t firstChild;
    std::uint32_t firstLight;
    std::uint32_t firstObject;
    std::uint32_t userData;
};

struct ObjectInfotag {
    std::uint32_t vertexCount;
    std::uint32_t normalCount;
    std::uint32_t patchCount;
    std::uint8_t unused12[4];
    float param;  // as given to AddObject
    std::uint8_t unused20[4];
    std::uint16_t flags;
    std::uint32_t coorSys;
    std::uint32_t firstVertex;
    std::uint32_t firstNormal;  // ours: the object's normals, nextNormal of NormInfotag
    std::uint32_t firstPatch;
    std::uint32_t firstEdge;
    std::uint32_t userData;
    std::uint32_t nextObject;
    std::uint8_t unused54[2];
};

struct VertInfotag {
    geometry::PackedVec position;  // in the object's coordinate system
    std::uint32_t usedBy;          // number of patch corners at this vertex; 0 = unused
    std::uint8_t unused16[4];
    float screenX;  // window position in the last render, when QryVertex answers 0
    float screenY;
    std::uint32_t userData;
    std::uint32_t nextVertex;
};

struct NormInfotag {
    geometry::PackedVec normal;
    std::uint32_t userData;
    std::uint32_t nextNormal;  // ours: the object's normals in order, 0 after the last
};

// PatchInfotag.patchFlags bits.
inline constexpr std::uint8_t kPatchFlat = 0x01;        // no per-vertex normals
inline constexpr std::uint8_t kPatchSolidEdges = 0x02;  // edges drawn solid

struct PatchInfotag {
    std::uint16_t vertexCount;  // in: room in the arrays (0 = no list); out: vertices
    std::uint8_t patchFlags;
    std::uint8_t unused3;
    std::uint32_t surfType;
    std::uint32_t* vertices;     // in: caller's array or null; out: filled in patch order
    std::uint32_t* normals;      // in: caller's array or null; a flat patch gives 0s
    geometry::PackedVec normal;  // unit length, out of the solid
    std::uint32_t userData;
    std::uint32_t nextPatch;
};

struct EdgeInfotag {
    std::uint32_t vertexA;
    std::uint32_t vertexB;
    std::uint32_t patchA;  // the patch on one side (the one that made the edge), 0 if none
    std::uint32_t patchB;  // the patch on the other side, 0 if none
    std::uint32_t nextEdge;
};

struct LightDeftag {
    geometry::PackedVec position;   // in the light's coordinate system
    geometry::PackedVec direction;  // the point aimed at, with LIGHT_DIRECTED
    std::uint16_t flags;
    float intensity;  // 0 to 1
    float spread;     // radians
    std::uint8_t red, green, blue;
    std::uint8_t spare;
    float halfDistance;
    std::uint32_t coorSys;
    std::uint32_t userData;
    std::uint32_t nextLight;  // out only
};

struct SurfTypetag {
    std::uint8_t red, green, blue;
    std::uint8_t spare;
    std::uint16_t flags;  // SURF_*
    std::uint16_t reflection;
    float shine;
    float transmission;
    std::uint32_t texCoorSys;
    geometry::PackedMat texMatrix;  // texture pixels into texCoorSys
    std::uint32_t indexSurf[4];     // 0 own colour, 0xFFFFFFFF hole, else a surface type
    float bumpHeight;
    std::uint32_t userData;
    std::uint32_t nextSurfType;  // out only
    char fileName[128];          // NUL-terminated
};

struct ViewParamstag {
    float hAngle;     // whole horizontal view angle, degrees
    float vAngle;     // whole vertical view angle, degrees
    float frontClip;  // depths of the clip planes along the view direction
    float backClip;
    std::uint16_t width;  // image size, pixels
    std::uint16_t height;
};

// The header of a texture bitmap, as a packed device-independent bitmap
// starts (40-byte form).
struct BitmapInfotag {
    std::uint32_t size;
    std::int32_t width;
    std::int32_t height;  // negative: top row first
    std::uint16_t planes;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::uint32_t sizeImage;
    std::int32_t xPelsPerMeter;
    std::int32_t yPelsPerMeter;
    std::uint32_t clrUsed;
    std::uint32_t clrImportant;
};

#pragma pack(pop)

static_assert(sizeof(CoorSysInfotag) == 154);
static_assert(
    offsetof(CoorSysInfotag, toParent) == 2 && offsetof(CoorSysInfotag, fromParent) == 66 &&
    offsetof(CoorSysInfotag, parent) == 130 && offsetof(CoorSysInfotag, nextSibling) == 134 &&
    offsetof(CoorSysInfotag, firstChild) == 138 && offsetof(CoorSysInfotag, firstLight) == 142 &&
    offsetof(CoorSysInfotag, firstObject) == 146 && offsetof(CoorSysInfotag, userData) == 150);

static_assert(sizeof(ObjectInfotag) == 56);
static_assert(offsetof(ObjectInfotag, normalCount) == 4 &&
              offsetof(ObjectInfotag, patchCount) == 8 && offsetof(ObjectInfotag, param) == 16 &&
              offsetof(ObjectInfotag, flags) == 24 && offsetof(ObjectInfotag, coorSys) == 26 &&
              offsetof(ObjectInfotag, firstVertex) == 30 &&
              offsetof(ObjectInfotag, firstNormal) == 34 &&
              offsetof(ObjectInfotag, firstPatch) == 38 &&
              offsetof(ObjectInfotag, firstEdge) == 42 && offsetof(ObjectInfotag, userData) == 46 &&
              offsetof(ObjectInfotag, nextObject) == 50);

static_assert(offsetof(VertInfotag, usedBy) == 12 && offsetof(VertInfotag, screenX) == 20 &&
              offsetof(VertInfotag, screenY) == 24 && offsetof(VertInfotag, userData) == 28 &&
              offsetof(VertInfotag, nextVertex) == 32);

static_assert(offsetof(NormInfotag, normal) == 0 && offsetof(NormInfotag, userData) == 12);

// The first 8 bytes are copied into scene snapshots and keep their offsets;
// the two addresses are pointers on this platform, so the rest moves.
static_assert(offsetof(PatchInfotag, patchFlags) == 2 && offsetof(PatchInfotag, surfType) == 4 &&
              offsetof(PatchInfotag, vertices) == 8);

static_assert(sizeof(EdgeInfotag) == 20);
static_assert(offsetof(EdgeInfotag, vertexB) == 4 && offsetof(EdgeInfotag, patchA) == 8 &&
              offsetof(EdgeInfotag, patchB) == 12 && offsetof(EdgeInfotag, nextEdge) == 16);

static_assert(sizeof(LightDeftag) == 54);
static_assert(offsetof(LightDeftag, direction) == 12 && offsetof(LightDeftag, flags) == 24 &&
              offsetof(LightDeftag, intensity) == 26 && offsetof(LightDeftag, spread) == 30 &&
              offsetof(LightDeftag, red) == 34 && offsetof(LightDeftag, spare) == 37 &&
              offsetof(LightDeftag, halfDistance) == 38 && offsetof(LightDeftag, coorSys) == 42 &&
              offsetof(LightDeftag, userData) == 46 && offsetof(LightDeftag, nextLight) == 50);

static_assert(sizeof(SurfTypetag) == 240);
static_assert(offsetof(SurfTypetag, flags) == 4 && offsetof(SurfTypetag, reflection) == 6 &&
              offsetof(SurfTypetag, shine) == 8 && offsetof(SurfTypetag, transmission) == 12 &&
              offsetof(SurfTypetag, texCoorSys) == 16 && offsetof(SurfTypetag, texMatrix) == 20 &&
              offsetof(SurfTypetag, indexSurf) == 84 && offsetof(SurfTypetag, bumpHeight) == 100 &&
              offsetof(SurfTypetag, userData) == 104 &&
              offsetof(SurfTypetag, nextSurfType) == 108 && offsetof(SurfTypetag, fileName) == 112);

static_assert(sizeof(ViewParamstag) == 20);
static_assert(offsetof(ViewParamstag, vAngle) == 4 && offsetof(ViewParamstag, frontClip) == 8 &&
              offsetof(ViewParamstag, backClip) == 12 && offsetof(ViewParamstag, width) == 16 &&
              offsetof(ViewParamstag, height) == 18);

static_assert(sizeof(BitmapInfotag) == 40);
