// The host protocol between a tool and the editor: message numbers, the
// records passed by address and their byte layouts. The tool library packs
// these, the editor's dispatcher unpacks them; both include this one header.
#pragma once

#include <geometry/records.h>
#include <maths/maths.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tool {

// The host's message entry. Arguments and result are pointer-sized so that
// addresses travel whole on this 64-bit platform; 32-bit values (handles,
// sizes, float bit patterns) sit in the low bits with the rest 0.
using HostCallback = std::uintptr_t (*)(void* context, std::uint16_t message, std::uintptr_t a,
                                        std::uintptr_t b, std::uintptr_t c) noexcept;

// Message numbers; "a, b, c" name the callback's arguments.
inline constexpr std::uint16_t kMsgWriteMessage = 0;      // a text
inline constexpr std::uint16_t kMsgSetViewData = 1;       // a data, b size
inline constexpr std::uint16_t kMsgAddObject = 2;         // a name, b name size, c ObjectInfotag*
inline constexpr std::uint16_t kMsgAddCoorSys = 3;        // a name, b name size, c CoorSysInfotag*
inline constexpr std::uint16_t kMsgGetObjectHandle = 4;   // a name
inline constexpr std::uint16_t kMsgGetCoorSysHandle = 5;  // a name
inline constexpr std::uint16_t kMsgGetObjectName = 6;     // a handle, b buffer, c size
inline constexpr std::uint16_t kMsgGetCoorSysName = 7;    // a handle, b buffer, c size
inline constexpr std::uint16_t kMsgForceRedraw = 8;       // a Redraw, b coordinate system
inline constexpr std::uint16_t kMsgActivateCSysWin = 9;   // a coordinate system
inline constexpr std::uint16_t kMsgAddUserData = 10;      // a ItemTriple*, b size, c owner
inline constexpr std::uint16_t kMsgGetUserData = 11;      // a ItemTriple*, b owner (0: editor)
inline constexpr std::uint16_t kMsgRemoveUserData = 12;   // a ItemTriple*, b owner
inline constexpr std::uint16_t kMsgQryNextCoorSys = 13;   // a uint32_t* iterator, b info
inline constexpr std::uint16_t kMsgEditInThisView = 14;   // a coordinate system
inline constexpr std::uint16_t kMsgWireframe = 15;        // a object, 0 empties the list
inline constexpr std::uint16_t kMsgHasSelectedVertices = 16;  // a object
inline constexpr std::uint16_t kMsgPasteReceiver = 17;        // a the tool
inline constexpr std::uint16_t kMsgModifiedScene = 18;        // a the tool
inline constexpr std::uint16_t kMsgAutosmoothDlg = 19;
inline constexpr std::uint16_t kMsgSurfaceDlg = 20;
inline constexpr std::uint16_t kMsgChangeMode = 21;         // a Mode
inline constexpr std::uint16_t kMsgSetCursor = 22;          // a, b, c float bits of x, y, z
inline constexpr std::uint16_t kMsgArchiveObject = 23;      // a coordinate system, b object, c cut
inline constexpr std::uint16_t kMsgCreateFromArchive = 24;  // a archive, b coordinate system
inline constexpr std::uint16_t kMsgDeleteArchive = 25;      // a archive
inline constexpr std::uint16_t kMsgCount = 26;  // numbers from here on are ignored, result 0

// The tool view data block: opaque to the editor, one editor-wide copy and
// one in every view.
inline constexpr std::size_t kToolViewDataSize = 50;

// Longest status-bar text loaded by WriteMessage(string number), in bytes.
inline constexpr std::size_t kWriteMessageMax = 149;

// Menu commands the active tool handles, and the room of the text buffer
// OnCommandUpdate may fill.
inline constexpr std::uint16_t kFirstToolCommand = 0x9000;  // 36864
inline constexpr std::uint16_t kLastToolCommand = 0x9009;   // 36873
inline constexpr std::uint16_t kCommandTextSize = 256;

// Names one engine item for the user-data messages 10 to 12. The parent is
// the object for patches, vertices and normals, and ignored otherwise.
struct ItemTriple {
    std::uint32_t parent;
    std::uint32_t handle;
    std::uint32_t kind;  // HandleType
};
static_assert(sizeof(ItemTriple) == 12);

// Archives are opaque values made by the editor; pointer-sized, so the
// editor may hand out an address.
using Archive = std::uintptr_t;

// The object request of kMsgAddObject: an ObjectInfotag-sized record of which
// the sender fills three fields, at fixed byte offsets.
inline constexpr std::size_t kObjectRequestParamOffset = 16;     // float
inline constexpr std::size_t kObjectRequestParentOffset = 26;    // coordinate system
inline constexpr std::size_t kObjectRequestExistingOffset = 50;  // object, 0 = create one

struct ObjectRequest {
    geometry::Handle parent = 0;
    float param = 0;
    geometry::Handle existing = 0;
};

inline ObjectInfotag PackObjectRequest(const ObjectRequest& request) {
    ObjectInfotag record{};
    auto* const bytes = reinterpret_cast<unsigned char*>(&record);
    std::memcpy(bytes + kObjectRequestParamOffset, &request.param, 4);
    std::memcpy(bytes + kObjectRequestParentOffset, &request.parent, 4);
    std::memcpy(bytes + kObjectRequestExistingOffset, &request.existing, 4);
    return record;
}

inline ObjectRequest UnpackObjectRequest(const ObjectInfotag& record) {
    ObjectRequest request;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(&record);
    std::memcpy(&request.param, bytes + kObjectRequestParamOffset, 4);
    std::memcpy(&request.parent, bytes + kObjectRequestParentOffset, 4);
    std::memcpy(&request.existing, bytes + kObjectRequestExistingOffset, 4);
    return request;
}

// The coordinate-system request of kMsgAddCoorSys, laid out as a CoorSysInfotag.
inline constexpr std::size_t kCoorSysRequestFlagsOffset = 0;         // 16 bits
inline constexpr std::size_t kCoorSysRequestToParentOffset = 2;      // Mat
inline constexpr std::size_t kCoorSysRequestFromParentOffset = 66;   // Mat
inline constexpr std::size_t kCoorSysRequestParentOffset = 130;      // 0 = top level
inline constexpr std::size_t kCoorSysRequestExistingOffset = 134;    // 0 = create one
inline constexpr std::size_t kCoorSysRequestOpenWindowOffset = 146;  // 16 bits, upper 16 are 0

struct CoorSysRequest {
    std::uint16_t flags = 0;
    Mat toParent;
    Mat fromParent;
    geometry::Handle parent = 0;
    geometry::Handle existing = 0;
    std::uint16_t openWindow = 0;
};

inline CoorSysInfotag PackCoorSysRequest(const CoorSysRequest& request) {
    CoorSysInfotag record{};
    auto* const bytes = reinterpret_cast<unsigned char*>(&record);
    const std::uint32_t openWindow = request.openWindow;
    std::memcpy(bytes + kCoorSysRequestFlagsOffset, &request.flags, 2);
    std::memcpy(bytes + kCoorSysRequestToParentOffset, request.toParent.m, 64);
    std::memcpy(bytes + kCoorSysRequestFromParentOffset, request.fromParent.m, 64);
    std::memcpy(bytes + kCoorSysRequestParentOffset, &request.parent, 4);
    std::memcpy(bytes + kCoorSysRequestExistingOffset, &request.existing, 4);
    std::memcpy(bytes + kCoorSysRequestOpenWindowOffset, &openWindow, 4);
    return record;
}

inline CoorSysRequest UnpackCoorSysRequest(const CoorSysInfotag& record) {
    CoorSysRequest request;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(&record);
    std::uint32_t openWindow = 0;
    std::memcpy(&request.flags, bytes + kCoorSysRequestFlagsOffset, 2);
    std::memcpy(request.toParent.m, bytes + kCoorSysRequestToParentOffset, 64);
    std::memcpy(request.fromParent.m, bytes + kCoorSysRequestFromParentOffset, 64);
    std::memcpy(&request.parent, bytes + kCoorSysRequestParentOffset, 4);
    std::memcpy(&request.existing, bytes + kCoorSysRequestExistingOffset, 4);
    std::memcpy(&openWindow, bytes + kCoorSysRequestOpenWindowOffset, 4);
    request.openWindow = static_cast<std::uint16_t>(openWindow);
    return request;
}

}  // namespace tool
