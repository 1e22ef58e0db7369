#pragma once

#include <geometry/records.h>

#include <QRect>

#include <cstdint>

namespace editor {

class CPlexaDoc;

// The patch query's room for vertex handles: the engine's patch size limit
// as the editor assumes it.
inline constexpr std::uint16_t kMaxPatchVertices = 20;

// The coordinate system after `coorSys` in the depth-first walk below
// `root`: its first child, else its next sibling, else the next sibling of
// the nearest ancestor that has one; 0 when the climb reaches the root.
geometry::Handle NextCoorSysInWalk(geometry::Handle coorSys, geometry::Handle root);

// One select or deselect operation over a document: marks on vertices and
// patches (owner-0 user-data blocks holding the operation's stamp) and the
// objects' selected marks in their item records. A patch is selected only
// when all its vertices carry the same stamp, so two rectangles that
// together cover it do not select it.
class SelectionMarker {
   public:
    explicit SelectionMarker(CPlexaDoc& document) : document_(document) {}

    // Rectangle in the view's client pixels (right and bottom edges
    // outside); onlyObject 0 or the object picked as a whole.
    void SelectItems(const QRect& rect, geometry::Handle onlyObject, bool deselect);

   private:
    // False when a patch mark could not be changed: the operation stops.
    bool MarkObject(geometry::Handle coorSys, geometry::Handle object, const QRect& rect,
                    geometry::Handle onlyObject, bool deselect, std::uint32_t stamp);

    CPlexaDoc& document_;
};

}  // namespace editor
