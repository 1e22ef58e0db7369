#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The editor's part of a scene file, behind the engine's data: a 16-bit
// marker, then per coordinate system its name and 92 reserved bytes, then
// per object its name, both in the order of the engine's tables. Names are
// length-prefixed strings; all integers are little-endian.
inline constexpr std::uint16_t kNamesMarker = 0x29AC;
inline constexpr std::size_t kCoorSysReservedBytes = 92;

struct SceneNames {
    std::vector<std::string> coorSystems;  // empty text: the entry has no name
    std::vector<std::string> objects;
};

enum class NamesResult {
    kRead,     // every entry's name was read
    kAbsent,   // no marker: a file without names
    kDamaged,  // a marker, but the entries end early or a length lies
};

// True when the path names a scene file: its part from the last "." is
// ".vsp", ignoring case. Anything else is imported as a LightWave object.
bool IsSceneFilePath(std::string_view path);

// Appends `text` in the shortest length-prefixed form that holds it.
void AppendLengthPrefixed(std::vector<std::uint8_t>& out, std::string_view text);

// The marker and every entry, as they follow the engine's data.
std::vector<std::uint8_t> FormatNamesSection(const SceneNames& names);

// Reads the section from `bytes` (all the file holds after the engine's
// data) for tables of the given counts. On anything but kRead `out` is left
// empty, so a damaged section never names part of a scene.
NamesResult ParseNamesSection(std::span<const std::uint8_t> bytes, std::size_t coorSysCount,
                              std::size_t objectCount, SceneNames& out);

}  // namespace editor
