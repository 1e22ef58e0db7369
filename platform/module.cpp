/*
 * Loads shared libraries by bare name from one directory and looks up symbols in them. Load checks
 * the name and the directory, opens the library and hands the handle to a Module, which closes it
 * when destroyed. Each refusal on the way returns null and, if the caller passed a string, leaves
 * the reason there.
 */
#include "module.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace platform {

namespace {

constexpr std::string_view kModuleSuffix = ".so";

std::string BaseName(std::string_view fileName) {
    // "union.so" becomes "union", while a name that is only ".so" stays whole instead of turning
    // empty.
    if (fileName.size() > kModuleSuffix.size() && fileName.ends_with(kModuleSuffix)) {
        fileName.remove_suffix(kModuleSuffix.size());
    }
    return std::string(fileName);
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::filesystem::path DefaultPluginDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (exe.parent_path() / ".." / PLEXA_PLUGIN_DIR).lexically_normal();
}

bool IsBareModuleName(std::string_view fileName) {
    if (fileName.empty() || fileName == ".") return false;
    // The explicit length keeps the NUL in the set; without it the view would end before that
    // character.
    if (fileName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        return false;
    }
    return fileName.find("..") == std::string_view::npos;
}

std::unique_ptr<Module> Module::Load(std::string_view fileName,
                                     const std::filesystem::path& directory, std::string* error) {
    if (!IsBareModuleName(fileName)) {
        SetError(error, "not a bare module file name");
        return nullptr;
    }
    if (directory.empty()) {
        SetError(error, "no plug-in directory");
        return nullptr;
    }
    // An absolute path keeps dlopen from searching anywhere else.
    const std::filesystem::path path = std::filesystem::absolute(directory) / fileName;
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, where the error can be reported, rather than
    // at a later call.
    void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* const why = dlerror();
        SetError(error, why != nullptr ? why : "the module does not load");
        return nullptr;
    }
    return std::unique_ptr<Module>(new Module(handle, std::string(fileName), path));
}

// resources_ reads the fileName_ member because the parameter has been moved from, so fileName_
// must stay declared before resources_.
Module::Module(void* handle, std::string fileName, std::filesystem::path path)
    : handle_(handle),
      fileName_(std::move(fileName)),
      path_(std::move(path)),
      resources_(BaseName(fileName_)) {}

// Pointers obtained from Export must not be used after this.
Module::~Module() { dlclose(handle_); }

std::string Module::Name() const { return BaseName(fileName_); }

void* Module::Export(const char* name) const {
    if (name == nullptr) return nullptr;
    void* const symbol = dlsym(handle_, name);
    if (symbol == nullptr) return nullptr;
    // dlsym also searches the libraries the module links against; a symbol
    // found there is not this module's export.
    link_map* map = nullptr;
    Dl_info info{};
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    return std::string_view(info.dli_fname) == std::string_view(map->l_name) ? symbol : nullptr;
}

}  // namespace platform
