/*
 * Loads the tool plug-ins the profile names and keeps them in a list whose positions are the tool
 * indexes. Discover walks the numbered keys, passes each name to platform::Module and appends only
 * modules that export the creation function. UnloadAll, which the destructor also runs, empties
 * the list from the back.
 */
#include "app/tool_modules.h"

#include "app/commands.h"
#include "app/editor_strings.h"

#include <platform/message_box.h>
#include <platform/profile.h>

#include <string>

namespace editor {

namespace {

constexpr const char* kToolsSection = "Tools";
constexpr const char* kCreateToolExport = "CreateTool";
constexpr const char* kModuleSuffix = ".so";

}  // namespace

ToolModules::ToolModules(std::filesystem::path pluginDirectory)
    : pluginDirectory_(std::move(pluginDirectory)) {}

ToolModules::~ToolModules() { UnloadAll(); }

void ToolModules::Discover(const platform::Profile& profile, QWidget* owner,
                           const OnModuleKept& onKept) {
    for (unsigned key = 0;; ++key) {
        const std::string name = profile.GetString(kToolsSection, std::to_string(key));
        // The key and the tool index part ways after a skipped module: if key 0 fails and key 1
        // loads, the module from key 1 gets index 0.
        if (name.empty()) return;
        const std::string fileName = name + kModuleSuffix;
        std::string error;
        std::unique_ptr<platform::Module> module =
            platform::Module::Load(fileName, pluginDirectory_, &error);
        if (!module) {
            notLoaded_.push_back("The tool module " + fileName + " could not be loaded: " +
                                 (error.empty() ? std::string("no reason given") : error));
            continue;
        }
        if (module->Export(kCreateToolExport) == nullptr) {
            platform::ShowMessageBox(
                owner, FormatString(EditorString(kStrInvalidToolDll), module->FileName()),
                EditorString(kStrAppTitle), platform::kMbOk);
            continue;  // `module` unloads here
        }
        modules_.push_back(std::move(module));
        if (onKept) onKept(*modules_.back(), modules_.size() - 1);
    }
}

// Popped one by one because clear() promises no order of destruction.
void ToolModules::UnloadAll() {
    while (!modules_.empty()) modules_.pop_back();
}

}  // namespace editor
