// The editor's side of the host protocol: every message a tool sends
// arrives here with its document as the context.
#include "document/editor_parameters.h"
#include "document/item_record.h"
#include "document/plexa_doc.h"
#include "document/selection.h"
#include "document/tool_host.h"
#include "document/user_data.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>
#include <tool/host_messages.h>

#include <QCoreApplication>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace editor {

namespace {

template <typename T>
T* Pointer(std::uintptr_t address) {
    return reinterpret_cast<T*>(address);
}

// Handles, sizes and flags are 32-bit values inside pointer-wide parameters; the upper half is
// dropped.
std::uint32_t Low32(std::uintptr_t value) { return static_cast<std::uint32_t>(value); }

// A float travels as its bit pattern, not as a converted number: 1.0f arrives as 0x3F800000.
float FloatBits(std::uintptr_t value) { return std::bit_cast<float>(Low32(value)); }

// The item triple, copied out: the tool's record may sit at any address.
bool ReadTriple(std::uintptr_t address, tool::ItemTriple& item) {
    // A null address or a kind above HandleLight is refused, so callers can cast the kind to
    // HandleType after a true result.
    if (address == 0) return false;
    std::memcpy(&item, Pointer<const void>(address), sizeof item);
    return item.kind <= HandleLight;
}

// The name into the tool's buffer of `size` bytes, NUL-filled behind it.
void CopyNameOut(const std::string& name, std::uintptr_t buffer, std::uintptr_t size) {
    if (buffer == 0 || size == 0) return;
    char* out = Pointer<char>(buffer);
    // The size counts modulo 65536. With 8 bytes of room, "made" becomes four letters followed by
    // four zeros.
    const std::size_t room = static_cast<std::uint16_t>(size);
    const std::size_t copied = std::min(name.size(), room);
    std::memcpy(out, name.data(), copied);
    std::memset(out + copied, 0, room - copied);
}

// The meaning of a, b and c depends on the message. A result of 0 stands both for failure and for
// messages that have nothing to return, and a number without a case also gives 0.
std::uintptr_t Dispatch(CPlexaDoc& doc, std::uint16_t message, std::uintptr_t a, std::uintptr_t b,
                        std::uintptr_t c) {
    ToolHost& tools = doc.Tools();
    switch (message) {
        case tool::kMsgWriteMessage:
            if (a != 0) doc.ShowStatus(QString::fromUtf8(Pointer<const char>(a)));
            return 0;
        case tool::kMsgSetViewData: {
            auto& block = doc.Parameters().toolViewData;
            // The length is the low 16 bits of b, capped at the block, so a shorter copy keeps the
            // old bytes behind it. The views then receive the whole shared block, not just the
            // bytes that were sent.
            const std::size_t size = std::min<std::size_t>(Low32(b) & 0xFFFF, block.size());
            if (a != 0) std::memcpy(block.data(), Pointer<const void>(a), size);
            for (CPlexaView* view : doc.Views()) view->toolViewData = block;
            return 0;
        }
        case tool::kMsgAddObject: {
            if (c == 0) return 0;
            ObjectInfotag record;
            std::memcpy(&record, Pointer<const void>(c), sizeof record);
            const tool::ObjectRequest request = tool::UnpackObjectRequest(record);
            // The name buffer (a) works both ways: it brings the proposed name in and takes the
            // settled one back if its size (b) leaves room.
            return doc.AddNamedObject(request.parent, Pointer<char>(a), Low32(b) & 0xFFFF,
                                      request.param, request.existing);
        }
        case tool::kMsgAddCoorSys: {
            if (c == 0) return 0;
            CoorSysInfotag record;
            std::memcpy(&record, Pointer<const void>(c), sizeof record);
            const tool::CoorSysRequest request = tool::UnpackCoorSysRequest(record);
            return doc.AddNamedCoorSys(request.parent, Pointer<char>(a), Low32(b) & 0xFFFF,
                                       request.existing, request.toParent, request.fromParent,
                                       request.flags, request.openWindow);
        }
        case tool::kMsgGetObjectHandle:
            return a == 0 ? 0 : doc.ObjectHandle(Pointer<const char>(a));
        case tool::kMsgGetCoorSysHandle:
            return a == 0 ? 0 : doc.CoorSysHandle(Pointer<const char>(a));
        case tool::kMsgGetObjectName: CopyNameOut(doc.ObjectName(Low32(a)), b, c); return 0;
        case tool::kMsgGetCoorSysName: CopyNameOut(doc.CoorSysName(Low32(a)), b, c); return 0;
        case tool::kMsgForceRedraw: doc.UpdateViews(Low32(a), Low32(b)); return 0;
        case tool::kMsgActivateCSysWin: {
            // A true answer means the record exists, so the lookup on the next line can be
            // dereferenced without a null check.
            if (!doc.IsOwnCoorSys(Low32(a))) return 0;
            doc.ActivateCoorSysWindows(doc.FindRecord(Low32(a), HandleCoorSys)->listIndex);
            QCoreApplication::processEvents();
            return 1;
        }
        case tool::kMsgAddUserData: {
            tool::ItemTriple item{};
            // A size that doesn't fit 32 bits is refused here, because Low32 would otherwise
            // shorten it to a smaller block than the tool asked for. The last argument, c, is the
            // owner the block is filed under.
            if (!ReadTriple(a, item) || b > UINT32_MAX) return 0;
            return reinterpret_cast<std::uintptr_t>(doc.Chains().Add(
                item.parent, item.handle, static_cast<HandleType>(item.kind), Low32(b), c));
        }
        case tool::kMsgGetUserData: {
            tool::ItemTriple item{};
            if (!ReadTriple(a, item)) return 0;
            // The owner (b) is part of the key, so a tool that passes its own finds its own block
            // and not another's on the same item.
            return reinterpret_cast<std::uintptr_t>(
                doc.Chains().Find(item.parent, item.handle, static_cast<HandleType>(item.kind), b));
        }
        case tool::kMsgRemoveUserData: {
            tool::ItemTriple item{};
            if (!ReadTriple(a, item)) return 0;
            return doc.Chains().Remove(item.parent, item.handle, static_cast<HandleType>(item.kind),
                                       b)
                       ? 1
                       : 0;
        }
        case tool::kMsgQryNextCoorSys: {
            if (a == 0 || b == 0) return 0;
            std::uint32_t iterator = 0;
            std::memcpy(&iterator, Pointer<const void>(a), sizeof iterator);
            // The iterator names the system to visit now, and 0 starts at the root. The handle
            // visited is returned while its successor is written back, so a caller stops once the
            // iterator reads 0 after a call.
            const geometry::Handle h = iterator != 0 ? iterator : doc.Root();
            CoorSysInfotag info{};
            std::uint32_t next = 0;
            geometry::Handle result = 0;
            // A stale iterator ends the walk instead of naming a stranger.
            if (h != 0 && QryCoorSys(h, &info) == geometry::kOk) {
                std::memcpy(Pointer<void>(b), &info, sizeof info);
                next = NextCoorSysInWalk(h, doc.Root());
                result = h;
            }
            // Written on failure too: next is still 0 then, which ends the caller's loop, and the
            // info buffer is left as it was.
            std::memcpy(Pointer<void>(a), &next, sizeof next);
            return result;
        }
        case tool::kMsgEditInThisView: {
            // Cleared first, so that 0 or a system of another document leaves no operation view.
            // The result is also null when no view is attached to the system.
            doc.SetOperationView(nullptr);
            const geometry::Handle coorSys = Low32(a);
            if (coorSys != 0 && doc.IsOwnCoorSys(coorSys)) {
                doc.SetOperationView(doc.FindRecord(coorSys, HandleCoorSys)->view);
            }
            return 0;
        }
        case tool::kMsgWireframe:
            // 0 clears the whole list. Otherwise ObjectRecord makes a missing record for an object
            // the engine knows, so unnamed objects are accepted and unknown handles are ignored.
            if (a == 0) {
                doc.ClearWireframes();
            } else if (doc.ObjectRecord(Low32(a)) != nullptr) {
                doc.AddWireframe(Low32(a));
            }
            return 0;
        case tool::kMsgHasSelectedVertices: {
            // A plain lookup: an object without a record has no marked vertices, and asking
            // creates no record for it.
            const ItemRecord* record = doc.FindRecord(Low32(a), HandleObject);
            return record != nullptr && record->selectedVertexCount != 0 ? 1 : 0;
        }
        case tool::kMsgPasteReceiver: tools.SetPasteReceiver(Pointer<tool::Tool>(a)); return 0;
        case tool::kMsgModifiedScene: {
            // Only one of this document's tools can become the undo owner:
            // the owner is called later and must be a live tool.
            auto* sender = Pointer<tool::Tool>(a);
            if (tools.IndexOf(sender) != kNoTool) tools.RecordChange(sender);
            return 0;
        }
        case tool::kMsgAutosmoothDlg: doc.OnSmoothing(); return 0;
        case tool::kMsgSurfaceDlg: doc.OnSurfaces(); return 0;
        case tool::kMsgChangeMode:
            if (CPlexaView* view = doc.ActiveView()) view->SetMode(Low32(a));
            return 0;
        case tool::kMsgSetCursor:
            if (CPlexaView* view = doc.ActiveView()) {
                view->PlaceCursor(Vec(FloatBits(a), FloatBits(b), FloatBits(c)));
            }
            return 0;
        case tool::kMsgArchiveObject:
            // The coordinate system (a) plays no part: the object's own is used.
            return tools.ArchiveObject(Low32(b), (c & 0xFFFF) != 0);
        case tool::kMsgCreateFromArchive: return tools.CreateFromArchive(a, Low32(b));
        case tool::kMsgDeleteArchive: tools.DeleteArchive(a); return 0;
        default: return 0;
    }
}

}  // namespace

// The context must be a CPlexaDoc pointer passed as void*, since the cast can't check it. The
// function is noexcept, so an exception that got past the catch would end the program.
std::uintptr_t ToolHost::HostCallback(void* context, std::uint16_t message, std::uintptr_t a,
                                      std::uintptr_t b, std::uintptr_t c) noexcept {
    if (context == nullptr) return 0;
    try {
        return Dispatch(*static_cast<CPlexaDoc*>(context), message, a, b, c);
    } catch (...) {
        // Nothing unwinds into the tool: the message fails with 0.
        return 0;
    }
}

}  // namespace editor
