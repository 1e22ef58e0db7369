/*
 * Carries the engine's handle deletions to the registered chains and, through them, to the
 * documents and the surface palette. The chains call OnEditorBlockGone for the editor's own
 * blocks, which picks the receiver by handle kind. Both routes are plain pointers owned elsewhere,
 * so each must be set to null before its target goes.
 */
#include "document/engine_callbacks.h"

#include "document/item_record.h"
#include "document/plexa_doc.h"
#include "document/user_data.h"
#include "surfaces/surface_palette.h"

#include <memory>

namespace editor {

namespace {

UserDataChains* routedChains = nullptr;
SurfacePalette* routedPalette = nullptr;

void OnEditorBlockGone(void* data, geometry::Handle /*handle*/, HandleType kind) {
    switch (kind) {
        case HandleCoorSys:
        case HandleObject: {
            auto* record = static_cast<ItemRecord*>(data);
            if (record->document != nullptr) {
                if (kind == HandleObject) {
                    record->document->RemoveObjectRecord(*record);
                } else {
                    record->document->RemoveCoorSysRecord(*record);
                }
            }
            // The record was constructed in place inside a chain block, so its destructor runs
            // here without a delete. The document comes first because it still reads the record's
            // name and list line.
            std::destroy_at(record);
            break;
        }
        case HandleSurfType:
            if (routedPalette != nullptr) routedPalette->OnSurfaceTypeGone(data);
            break;
        default: break;  // selection marks: nothing beyond freeing them
    }
}

}  // namespace

void RouteDeletionsTo(UserDataChains* chains) {
    routedChains = chains;
    if (chains != nullptr) chains->SetEditorBlockGone(&OnEditorBlockGone);
}

void RouteSurfaceTypeDeletionsTo(SurfacePalette* palette) { routedPalette = palette; }

void OnHandleDeleted(geometry::Handle handle, HandleType kind, std::uint32_t userData) {
    if (routedChains != nullptr) routedChains->OnHandleDeleted(handle, kind, userData);
}

}  // namespace editor
