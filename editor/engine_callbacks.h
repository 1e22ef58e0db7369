#pragma once

#include <geometry/records.h>

#include <cstdint>

namespace editor {

// The engine's handle-deletion notification: frees the editor's user-data
// blocks chained from the deleted handle's user value.
void OnHandleDeleted(geometry::Handle handle, HandleType kind, std::uint32_t userData);

}  // namespace editor
