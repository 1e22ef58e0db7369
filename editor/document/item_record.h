#pragma once

#include <geometry/records.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace editor {

class CPlexaDoc;
class CPlexaView;

inline constexpr std::uint16_t kNotListed = 0xFFFF;
inline constexpr std::size_t kNameSize = 36;  // at most 35 characters and the NUL
inline constexpr std::size_t kMaxNameLength = kNameSize - 1;

// The child frame windows that show one coordinate system. A window that
// has gone reads as null.
using WindowList = std::vector<QPointer<QWidget>>;

// The editor's record of a named coordinate system or object: the data area
// of the owner-0 user-data block on its handle. Made in place by the document
// and destroyed by it when the engine deletes the handle.
struct ItemRecord {
    std::uint32_t selectedMark = 0;         // 0, or the stamp that selected the object
    std::uint32_t selectedVertexCount = 0;  // the object's vertices carrying a mark
    geometry::Handle handle = 0;
    char name[kNameSize] = {};
    geometry::Handle parent = 0;          // an object's coordinate system, a system's parent
    CPlexaView* view = nullptr;           // coordinate systems: the view attached last
    std::unique_ptr<WindowList> windows;  // coordinate systems only
    CPlexaDoc* document = nullptr;        // the document that registered the item
    std::uint16_t listIndex = kNotListed;
    std::uint16_t depth = 0;  // below the top level; 0 for objects
};

}  // namespace editor
