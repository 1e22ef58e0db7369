#pragma once

#include <platform/module_resources.h>

#include <cstdint>
#include <string>

namespace tool {

// The tool library's own module: its string table (kStr* of tool.h).
const platform::ModuleResources& LibraryResources();

// String `id` of `instance` cut to `maxBytes`; empty when there is no such
// string or no instance.
std::string LoadString(const platform::ModuleResources* instance, std::uint32_t id,
                       std::size_t maxBytes);

}  // namespace tool
