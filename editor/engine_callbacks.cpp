#include "engine_callbacks.h"

namespace editor {

void OnHandleDeleted(geometry::Handle /*handle*/, HandleType /*kind*/, std::uint32_t /*userData*/) {
    // TODO: documents do not chain user-data blocks to handles yet, so there
    // is nothing to free.
}

}  // namespace editor
