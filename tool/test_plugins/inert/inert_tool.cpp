// A tool that overrides nothing: every event gets the base class's answer,
// which is what a tool without behaviour must look like to the editor.
#include <tool/tool.h>

#include <new>

namespace {

class InertTool final : public tool::Tool {};

}  // namespace

TOOL_PLUGIN_EXPORT tool::Tool* CreateTool() noexcept { return new (std::nothrow) InertTool; }

TOOL_PLUGIN_EXPORT void DeleteTool(tool::Tool* tool) noexcept { delete tool; }
