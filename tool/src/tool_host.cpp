// The services that reach the editor through the host callback, and the
// selection walk built on them.
#include <tool/tool.h>

#include "tool_library.h"

#include <geometry/engine.h>

#include <QCoreApplication>

#include <bit>
#include <cstring>
#include <string>

namespace tool {

namespace {

// A finished walk needs a mark of its own, because an iterator of 0 starts again at the first
// item.
constexpr std::uint32_t kWalkDone = 0xFFFFFFFF;

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
// The callback answers in pointer width while handles have 32 bits; the upper bits are dropped.
std::uint32_t Low32(std::uintptr_t v) { return static_cast<std::uint32_t>(v); }
std::uint16_t Low16(std::uintptr_t v) { return static_cast<std::uint16_t>(v); }

// The next item of the same kind after `item`, 0 at the end or when the
// engine does not know it.
std::uint32_t Successor(std::uint32_t parent, std::uint32_t item, HandleType kind) {
    // Objects and lights are found by their own handle, patches and vertices only together with
    // the object that holds them.
    switch (kind) {
        case HandleObject: {
            ObjectInfotag info{};
            return QryObject(item, &info) == geometry::kOk ? info.nextObject : 0;
        }
        case HandlePatch: {
            PatchInfotag info{};  // room 0: no handle lists
            return QryPatch(parent, item, &info) == geometry::kOk ? info.nextPatch : 0;
        }
        case HandleVertex: {
            VertInfotag info{};
            const geometry::Status status = QryVertex(parent, item, &info);
            // A vertex without a window position is still filled in.
            return status == geometry::kOk || status == geometry::kErrNotVisible ? info.nextVertex
                                                                                 : 0;
        }
        case HandleLight: {
            LightDeftag info{};
            return QryLight(item, &info) == geometry::kOk ? info.nextLight : 0;
        }
        // A kind without a list here ends the walk after its current item.
        default: return 0;
    }
}

}  // namespace

// Without a callback the answer is 0, which the methods below pass on as no handle, no data or not
// selected. They can therefore be called before Initialise, but output buffers then stay
// untouched.
std::uintptr_t Tool::Send(std::uint16_t message, std::uintptr_t a, std::uintptr_t b,
                          std::uintptr_t c) noexcept {
    return hostCallback != nullptr ? hostCallback(hostContext, message, a, b, c) : 0;
}

void Tool::WriteMessage(const char* text) noexcept { Send(kMsgWriteMessage, Address(text)); }

void Tool::WriteMessage(std::uint32_t stringId) noexcept {
    try {
        // The text lives only until this block ends, so the host has to copy whatever it keeps
        // beyond the call.
        const std::string text = LoadString(instance, stringId, kWriteMessageMax);
        Send(kMsgWriteMessage, Address(text.c_str()));
    } catch (...) {
        // No memory for the text: the message pane keeps what it shows.
    }
}

// Lets pending events run in the middle of a long operation. Their handlers run before this
// returns and may call back into the same tool, so a caller must leave its members in a consistent
// state first. A null text leaves the message pane as it is and only runs the events.
void Tool::BackgroundYield(const char* text) noexcept {
    if (text != nullptr) Send(kMsgWriteMessage, Address(text));
    // Without an application object there are no events to process; the text has already been
    // sent.
    if (QCoreApplication::instance() == nullptr) return;
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } catch (...) {
        // A handler that throws has already failed on its own; the long
        // operation carries on.
    }
}

void Tool::ForceRedraw(Redraw value, std::uint32_t coorSys) noexcept {
    Send(kMsgForceRedraw, value, coorSys);
}

void Tool::ChangeMode(Mode mode) noexcept { Send(kMsgChangeMode, mode); }

void Tool::SetCursor(const Vec& position) noexcept {
    // The coordinates travel as the bit patterns of their floats, because an integer conversion
    // would lose the fraction: 0.5 is sent as 0x3F000000, not as 0. The receiver has to turn the
    // bits back the same way.
    Send(kMsgSetCursor, std::bit_cast<std::uint32_t>(position.X()),
         std::bit_cast<std::uint32_t>(position.Y()), std::bit_cast<std::uint32_t>(position.Z()));
}

void Tool::SetViewData(const void* data, std::uint16_t size) noexcept {
    Send(kMsgSetViewData, Address(data), size);
}

void Tool::ModifiedScene() noexcept { Send(kMsgModifiedScene, Address(this)); }
void Tool::PasteReceiver() noexcept { Send(kMsgPasteReceiver, Address(this)); }
void Tool::EditInThisView(std::uint32_t coorSys) noexcept { Send(kMsgEditInThisView, coorSys); }

std::uint16_t Tool::ActivateCSysWin(std::uint32_t coorSys) noexcept {
    return Low16(Send(kMsgActivateCSysWin, coorSys));
}

void Tool::MakeObjWireframe(std::uint32_t object) noexcept { Send(kMsgWireframe, object); }
// The same message as for one object, with handle 0 standing for none.
void Tool::NoneWireframe() noexcept { Send(kMsgWireframe, 0); }
void Tool::SurfaceDlg() noexcept { Send(kMsgSurfaceDlg); }
void Tool::AutosmoothDlg() noexcept { Send(kMsgAutosmoothDlg); }

std::uint32_t Tool::AddObject(std::uint32_t parent, char* name, std::uint16_t nameSize, float param,
                              std::uint32_t existing) noexcept {
    // The callback has room for three arguments, so the remaining values are packed into one
    // structure. It lies on the stack and is valid only during the call.
    const ObjectInfotag request = PackObjectRequest({parent, param, existing});
    return Low32(Send(kMsgAddObject, Address(name), nameSize, Address(&request)));
}

std::uint32_t Tool::AddCoorSys(std::uint32_t parent, char* name, std::uint16_t nameSize,
                               std::uint32_t existing, const Mat& toParent, const Mat& fromParent,
                               std::uint16_t flags, std::uint16_t openWindow) noexcept {
    const CoorSysInfotag request =
        PackCoorSysRequest({flags, toParent, fromParent, parent, existing, openWindow});
    return Low32(Send(kMsgAddCoorSys, Address(name), nameSize, Address(&request)));
}

std::uint32_t Tool::GetObjectHandle(const char* name) noexcept {
    return Low32(Send(kMsgGetObjectHandle, Address(name)));
}

// Without a host nothing is written to the buffer, so a caller that reads it afterwards should set
// it to an empty text first.
void Tool::GetObjectName(std::uint32_t object, char* buffer, std::uint16_t size) noexcept {
    Send(kMsgGetObjectName, object, Address(buffer), size);
}

std::uint32_t Tool::GetCoorSysHandle(const char* name) noexcept {
    return Low32(Send(kMsgGetCoorSysHandle, Address(name)));
}

void Tool::GetCoorSysName(std::uint32_t coorSys, char* buffer, std::uint16_t size) noexcept {
    Send(kMsgGetCoorSysName, coorSys, Address(buffer), size);
}

std::uint32_t Tool::QryNextCoorSys(std::uint32_t* iterator, CoorSysInfotag* info) noexcept {
    return Low32(Send(kMsgQryNextCoorSys, Address(iterator), Address(info)));
}

// The selection mark is kept as user data with owner 0, where a tool's own data goes under the
// tool's address. No area at all counts as not selected.
std::uint16_t Tool::IsSelected(std::uint32_t parent, std::uint32_t handle,
                               HandleType kind) noexcept {
    const ItemTriple item{parent, handle, kind};
    const std::uintptr_t area = Send(kMsgGetUserData, Address(&item), 0);
    if (area == 0) return 0;
    std::uint32_t mark = 0;
    // Copying the first four bytes avoids any assumption about the alignment or type of the host's
    // memory.
    std::memcpy(&mark, reinterpret_cast<const void*>(area), sizeof mark);
    return mark != 0 ? 1 : 0;
}

// Returns one selected item per call and 0 at the end. The iterator holds the next item to look
// at, not the one returned. With objects 4, 7 and 9 in a list and 7 not selected, the first call
// returns 4 and stores 7, the second skips 7, returns 9 and stores kWalkDone, and the third
// returns 0. The iterator must not be null and must start at 0.
std::uint32_t Tool::GetNextSelected(std::uint32_t parent, std::uint32_t* iterator,
                                    HandleType kind) noexcept {
    if (*iterator == kWalkDone) return 0;
    std::uint32_t candidate = *iterator;
    // A new walk begins at the head of the parent's list. The parent is a coordinate system for
    // objects and lights, and an object for patches and vertices. If the query fails the candidate
    // stays 0 and the walk ends at once.
    if (candidate == 0) {
        CoorSysInfotag coorSys{};
        ObjectInfotag object{};
        switch (kind) {
            case HandleObject:
            case HandleLight:
                if (QryCoorSys(parent, &coorSys) == geometry::kOk) {
                    candidate = kind == HandleObject ? coorSys.firstObject : coorSys.firstLight;
                }
                break;
            case HandlePatch:
                if (QryObject(parent, &object) == geometry::kOk) candidate = object.firstPatch;
                break;
            case HandleVertex:
                // The editor knows whether any vertex is selected; without
                // one the walk need not start.
                if (Send(kMsgHasSelectedVertices, parent) != 0 &&
                    QryObject(parent, &object) == geometry::kOk) {
                    candidate = object.firstVertex;
                }
                break;
            default: break;
        }
    }
    while (candidate != 0) {
        // Read before the item is handed out, so the caller may delete the returned item and still
        // go on. Deleting the stored next item instead can cut the walk short.
        const std::uint32_t next = Successor(parent, candidate, kind);
        if (IsSelected(parent, candidate, kind) != 0) {
            *iterator = next != 0 ? next : kWalkDone;
            return candidate;
        }
        candidate = next;
    }
    *iterator = kWalkDone;
    return 0;
}

// With the cut option the object also leaves the scene, so collect all handles from a selection
// walk before archiving the first. The archive stays the caller's to release with DeleteArchive,
// even after CreateFromArchive has used it.
Archive Tool::ArchiveObject(std::uint32_t coorSys, std::uint32_t object,
                            std::uint16_t cut) noexcept {
    return Send(kMsgArchiveObject, coorSys, object, cut);
}

std::uint32_t Tool::CreateFromArchive(Archive archive, std::uint32_t coorSys) noexcept {
    return Low32(Send(kMsgCreateFromArchive, archive, coorSys));
}

void Tool::DeleteArchive(Archive archive) noexcept { Send(kMsgDeleteArchive, archive); }

// The tool's address is the key under which the data is kept, so GetUserData and RemoveUserData
// reach it only from the same tool object. The result is null when the host answers 0.
void* Tool::AddUserData(std::uint32_t parent, std::uint32_t handle, HandleType kind,
                        std::uint32_t size) noexcept {
    const ItemTriple item{parent, handle, kind};
    return reinterpret_cast<void*>(Send(kMsgAddUserData, Address(&item), size, Address(this)));
}

void* Tool::GetUserData(std::uint32_t parent, std::uint32_t handle, HandleType kind) noexcept {
    const ItemTriple item{parent, handle, kind};
    return reinterpret_cast<void*>(Send(kMsgGetUserData, Address(&item), Address(this)));
}

std::uint16_t Tool::RemoveUserData(std::uint32_t parent, std::uint32_t handle,
                                   HandleType kind) noexcept {
    const ItemTriple item{parent, handle, kind};
    return Low16(Send(kMsgRemoveUserData, Address(&item), Address(this)));
}

}  // namespace tool
