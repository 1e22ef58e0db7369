/*
 * Builds the texture directories into one text separated by ";" and resolves a texture name
 * against it. FindTexture splits that text and makes up to three passes over the directories in
 * order: the relative path as written, the bare file name, then the file name ignoring case. Each
 * pass covers the whole list before the next begins, so an exact name in a later directory beats a
 * differently cased one in an earlier directory.
 */
#include "texture_path.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace engine {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, so bytes above 127 must arrive as unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    // With an error code, a missing or unreadable path gives false instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

std::filesystem::path InDirectory(const std::string& directory, std::string_view name) {
    // The name must not begin with '/': joining an absolute path would drop the directory.
    return std::filesystem::path(directory.empty() ? std::string("./") : directory) /
           std::filesystem::path(std::string(name));
}

}  // namespace

std::string MakeTextureSearchPath(std::string_view loadedFile,
                                  const std::filesystem::path& programDataDir) {
    const std::size_t slash = loadedFile.find_last_of('/');
    // The slash is kept, and a bare "room.vsp" leaves the first entry empty.
    std::string path(slash == std::string_view::npos ? std::string_view()
                                                     : loadedFile.substr(0, slash + 1));
    if (programDataDir.empty()) return path;
    path += ';';
    path += (programDataDir / "textures").string();
    path += '/';
    return path;
}

std::vector<std::string> SplitTextureSearchPath(std::string_view searchPath) {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t semicolon = searchPath.find(';');
        // In the last round semicolon is npos and substr takes the rest, so "" gives one empty
        // entry and ";" gives two.
        out.emplace_back(searchPath.substr(0, semicolon));
        if (semicolon == std::string_view::npos) break;
        searchPath.remove_prefix(semicolon + 1);
    }
    return out;
}

std::optional<std::filesystem::path> FindTexture(std::string_view name,
                                                 std::string_view searchPath) {
    std::string normal(name);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (normal.empty()) return std::nullopt;
    if (normal.front() == '/' && IsFile(normal)) return std::filesystem::path(normal);

    // A drive letter or a leading separator makes the name absolute on the
    // machine that wrote it; under our directories only its relative part
    // can mean anything.
    std::string relative = normal;
    // "C:/maps/a.bmp" becomes "/maps/a.bmp" and counts as absolute below; "D:a.bmp" becomes
    // "a.bmp" and does not.
    if (relative.size() >= 2 && relative[1] == ':') relative.erase(0, 2);
    const bool wasAbsolute = !relative.empty() && relative.front() == '/';
    const std::size_t lastSlash = relative.find_last_of('/');
    const std::string fileName =
        lastSlash == std::string::npos ? relative : relative.substr(lastSlash + 1);
    if (fileName.empty()) return std::nullopt;

    const std::vector<std::string> directories = SplitTextureSearchPath(searchPath);
    if (!wasAbsolute && lastSlash != std::string::npos) {
        for (const std::string& dir : directories)
            if (const auto path = InDirectory(dir, relative); IsFile(path)) return path;
    }
    for (const std::string& dir : directories)
        if (const auto path = InDirectory(dir, fileName); IsFile(path)) return path;

    const std::string wanted = Lower(fileName);
    for (const std::string& dir : directories) {
        std::error_code ec;
        std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec);
        // The smallest matching name wins, so the answer does not depend on
        // the order the directory lists its entries in.
        std::optional<std::filesystem::path> best;
        // A directory that cannot be opened or read sets ec, which ends this loop without
        // throwing.
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            const std::filesystem::path& path = it->path();
            if (Lower(path.filename().string()) != wanted || !IsFile(path)) continue;
            if (!best || path.filename() < best->filename()) best = path;
        }
        if (best) return best;
    }
    return std::nullopt;
}

}  // namespace engine
