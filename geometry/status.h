// Status codes of the geometry engine. Every call answers one: 0 is success.
// The codes callers act on keep their fixed numbers; the rest are ours, all
// in the 0x1000000 range so that no engine code is mistaken for another
// library's. GetErrorText gives the English text of each.
#pragma once

#include <cstdint>

namespace geometry {

using Status = std::uint32_t;

inline constexpr Status kOk = 0;
inline constexpr Status kErrNotInitialised = 0x1000001;  // before Initialise, after Terminate
inline constexpr Status kErrOutOfMemory = 0x1000002;
inline constexpr Status kErrBadHandle = 0x1000003;         // never issued, deleted, or another kind
inline constexpr Status kErrOutTableTooSmall = 0x1000004;  // fixed: DefPatch, QryPatch
inline constexpr Status kErrBadArgument = 0x1000005;       // null out pointer, NaN, out of range
inline constexpr Status kErrNotInObject = 0x1000006;       // the item belongs to another object
inline constexpr Status kErrInUse = 0x1000007;             // a patch still uses it
inline constexpr Status kErrTooFewVertices = 0x1000008;    // DefPatch: < 3 distinct vertices
inline constexpr Status kErrNoMoreSurfTypes = 0x1000009;   // fixed: DefSurfType past the limit
inline constexpr Status kErrDegeneratePatch = 0x100000A;   // DefPatch: the outline has no area
inline constexpr Status kErrNoCamera = 0x100000B;          // projection before SetCamera
inline constexpr Status kErrBadCamera = 0x100000C;         // SetCamera: unusable camera
inline constexpr Status kErrNotVisible = 0x100000D;        // fixed: no window position
inline constexpr Status kErrBusy = 0x100000E;              // a change inside the deletion callback
inline constexpr Status kErrOutOfHandles = 0x100000F;      // all 2^32 - 1 handles issued
inline constexpr Status kErrAlreadyInitialised = 0x1000010;
inline constexpr Status kErrBadFile = 0x1000011;      // damaged, truncated or not of its kind
inline constexpr Status kErrFileVersion = 0x1000012;  // written by a newer version we cannot read
inline constexpr Status kErrFileIo = 0x1000013;       // the file could not be read or written
inline constexpr Status kErrTexturesMissing = 0x1000028;  // fixed: scene load, ModSurfType
inline constexpr Status kErrCameraCollision = 0x100002A;  // fixed: Render
inline constexpr Status kErrInternal = 0x10000FF;         // a fault of the engine itself

}  // namespace geometry
