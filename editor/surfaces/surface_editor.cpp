#include "surfaces/surface_editor.h"

#include "document/editor_parameters.h"

#include <geometry/engine.h>
#include <support/mem_alloc.h>

namespace editor {

SurfaceEditor::SurfaceEditor(EditorParameters& parameters) : parameters_(parameters) {}

SurfaceEditor::~SurfaceEditor() { ReleaseSurfaceEntries(); }

void SurfaceEditor::RunSurfaceEditor(CPlexaDoc& /*document*/, QWidget* /*owner*/) {
    parameters_.surfaceType = current_ != nullptr ? current_->handle : 0;
}

void SurfaceEditor::SetCurrentSurface(SurfaceEntry* entry) {
    current_ = entry;
    parameters_.surfaceType = entry != nullptr ? entry->handle : 0;
}

void SurfaceEditor::RefreshSurfaceImages() {}

void SurfaceEditor::ReleaseSurfaceEntries() {
    for (auto& [handle, entry] : entries_) {
        DelCoorSys(entry->preview.coorSys);
        DeleteRenBitmap(entry->image);
        MemFree(entry, MemFreeChunk);
    }
    entries_.clear();
    current_ = nullptr;
}

geometry::Handle SurfaceEditor::CurrentSurfaceType() const { return parameters_.surfaceType; }

SurfaceEntry* SurfaceEditor::FindEntry(geometry::Handle surfType) const {
    const auto found = entries_.find(surfType);
    return found == entries_.end() ? nullptr : found->second;
}

}  // namespace editor
