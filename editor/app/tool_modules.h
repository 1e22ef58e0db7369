#pragma once

#include <platform/module.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace platform {
class Profile;
}

namespace editor {

// The tool plug-in modules the profile lists, in discovery order: the index
// of a module here is its tool's index in every document and in the tool
// palette. Owns the loaded modules; they stay loaded until UnloadAll or
// destruction, which unload the last first.
class ToolModules {
   public:
    // Called once per kept module with its index, so the caller can give it
    // a palette button.
    using OnModuleKept = std::function<void(const platform::Module& module, std::size_t index)>;

    explicit ToolModules(std::filesystem::path pluginDirectory);
    ~ToolModules();
    ToolModules(const ToolModules&) = delete;
    ToolModules& operator=(const ToolModules&) = delete;

    // Reads "Tools"/"0", "1", ... up to the first missing or empty key and
    // loads each named module (name + ".so") from the plug-in directory. A
    // module that does not load is skipped and its reason kept in
    // NotLoaded(); one without "CreateTool" is reported to the user (string
    // 1028, message boxes owned by `owner`) and unloaded. Neither takes an
    // index.
    void Discover(const platform::Profile& profile, QWidget* owner, const OnModuleKept& onKept);
    // One line per listed module that did not load: its file and why.
    const std::vector<std::string>& NotLoaded() const { return notLoaded_; }

    std::size_t Count() const { return modules_.size(); }
    const platform::Module& At(std::size_t index) const { return *modules_.at(index); }

    void UnloadAll();

   private:
    std::vector<std::string> notLoaded_;
    std::filesystem::path pluginDirectory_;
    std::vector<std::unique_ptr<platform::Module>> modules_;
};

}  // namespace editor
