#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace editor {

// A directory of its own for one test, removed with everything in it.
class TempDir {
   public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa_editor_XXXXXX");
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

   private:
    std::filesystem::path path_;
};

}  // namespace editor
