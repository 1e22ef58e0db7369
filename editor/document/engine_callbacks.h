#pragma once

#include <geometry/records.h>

#include <cstdint>

namespace editor {

class SurfacePalette;
class UserDataChains;

// Routes the engine's handle-deletion notifications to `chains` (null:
// nowhere) and hands the editor's item records in them to their documents.
// The engine's callback carries no context, so the one set of chains of the
// running program is remembered here; the application sets it at start-up
// and clears it before the chains go.
void RouteDeletionsTo(UserDataChains* chains);

// Where the surface types' palette blocks go when the engine deletes a
// surface type (null: nowhere); the main frame sets it while its surface
// palette lives.
void RouteSurfaceTypeDeletionsTo(SurfacePalette* palette);

// The function registered with SetDelCallback.
void OnHandleDeleted(geometry::Handle handle, HandleType kind, std::uint32_t userData);

}  // namespace editor
