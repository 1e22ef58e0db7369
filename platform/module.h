#pragma once

#include <platform/module_resources.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// `<directory of the running program>/../lib/plexa/plugins`: the program's
// plug-in directory, the only place modules are loaded from by name.
std::filesystem::path DefaultPluginDirectory();

// A loaded module (plug-in): its exports and its resources. Loading takes a
// bare file name ("union.so") and looks only in the plug-in directory, never
// in the current directory or the system's library path. The module is
// unloaded when its owner is destroyed.
class Module {
   public:
    // Null when the name is not a bare file name (empty, a path separator,
    // "..") or the file does not load; `error`, when given, then says why.
    static std::unique_ptr<Module> Load(std::string_view fileName,
                                        const std::filesystem::path& directory,
                                        std::string* error = nullptr);
    static std::unique_ptr<Module> Load(std::string_view fileName, std::string* error = nullptr) {
        return Load(fileName, DefaultPluginDirectory(), error);
    }

    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The module's own export of that name (not one of a library it links
    // against), or null.
    void* Export(const char* name) const;
    template <typename Function>
    Function* ExportAs(const char* name) const {
        return reinterpret_cast<Function*>(Export(name));
    }

    const std::string& FileName() const { return fileName_; }  // "union.so"
    const std::filesystem::path& Path() const { return path_; }
    // The file name without its ".so" ending: the name its resources are
    // carried under.
    std::string Name() const;
    const ModuleResources& Resources() const { return resources_; }

   private:
    Module(void* handle, std::string fileName, std::filesystem::path path);

    void* handle_;  // from dlopen; closed by the destructor
    std::string fileName_;
    std::filesystem::path path_;
    ModuleResources resources_;
};

// True for a name Load accepts: not empty, no '/', '\\' or NUL, no "..".
bool IsBareModuleName(std::string_view fileName);

}  // namespace platform
