#include "tool_library.h"

#include <support/mem_alloc.h>

namespace tool {

namespace {

// The library's allocator starts empty once, when the library is loaded and
// before any tool can ask it for memory.
__attribute__((constructor)) void ResetAllocatorOnLoad() { MemReset(); }

}  // namespace

const platform::ModuleResources& LibraryResources() {
    static const platform::ModuleResources resources("tool");
    return resources;
}

std::string LoadString(const platform::ModuleResources* instance, std::uint32_t id,
                       std::size_t maxBytes) {
    if (instance == nullptr) return {};
    const std::optional<std::string> text = instance->String(id);
    return text ? platform::TruncateUtf8(*text, maxBytes) : std::string();
}

}  // namespace tool
