#pragma once

#include "surfaces/surface_entry.h"

#include <geometry/records.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

// One line of the profile's "Palette" section: a surface type's fields,
// separated by ", ", in the record's order:
//
//   red, green, blue, flags, reflection, shine, transmission, x scale,
//   y scale, index surface 0 to 3, bump height[, texture file name]
//
// The scales are the x and y of the point (1, 1, 0) under texMatrix; the
// reals have six fraction digits. The name follows only for a textured
// surface type and runs to the end of the line.
//
// An index surface is 0 where the colour shows and 4294967295 for a hole.
// One that names another surface type is written "p<position>", the
// position of that surface type in the saved palette: handles are not kept
// from one run to the next. A plain number other than those two comes from a
// record of handles; it names nothing in this run and reads as 0.

// The saved position of the surface type with that handle, or nothing when
// it is not saved.
using PalettePositionOf = std::function<std::optional<std::size_t>(geometry::Handle)>;

// The record of `def`; an index surface naming a surface type that is not
// saved is written 0.
std::string FormatPaletteRecord(const SurfTypetag& def, const PalettePositionOf& positionOf);

// A record read back. `def` has texMatrix the scale by the saved x and y
// scales and 0 in texCoorSys, spare, userData and nextSurfType. Index
// surfaces written as positions are 0 in `def` and given in `positions`.
struct ParsedPaletteRecord {
    SurfTypetag def{};
    std::array<std::optional<std::size_t>, 4> positions{};
    // Index surfaces that held a handle of an earlier run and now read as 0.
    int staleHandles = 0;
};

// Nothing, with the reason in `problem`, when the line is not a whole
// record: a missing or non-numeric field, a number out of its field's
// range, a real that is not finite, text after the bump height that does
// not follow a comma, or a texture name longer than fileName holds.
std::optional<ParsedPaletteRecord> ParsePaletteRecord(std::string_view line, std::string* problem);

}  // namespace editor
