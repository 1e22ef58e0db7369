// Linked into every tool plug-in by add_tool_plugin: the plug-in's own
// allocator starts empty once, when the module is loaded.
#include <support/mem_alloc.h>

namespace {

__attribute__((constructor)) void ResetPluginAllocatorOnLoad() { MemReset(); }

}  // namespace
