#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The texture search path is one text of two directories separated by ";",
// each ending in a separator: the directory of the file being loaded, then
// the program's texture directory. Without a program data directory the path
// holds the file's directory alone.
std::string MakeTextureSearchPath(std::string_view loadedFile,
                                  const std::filesystem::path& programDataDir);

// The directories of a search path, in order; an empty entry means the
// current directory.
std::vector<std::string> SplitTextureSearchPath(std::string_view searchPath);

// Finds a texture named in a scene or object file. Names written on Windows
// (backslashes, drive letters, absolute paths) are tried as relative paths
// under each directory, then by their file name alone, and when no exact
// name exists, by the file name ignoring case.
std::optional<std::filesystem::path> FindTexture(std::string_view name,
                                                 std::string_view searchPath);

}  // namespace engine
