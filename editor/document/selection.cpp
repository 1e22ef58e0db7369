/*
 * Applies one select or deselect operation to the scene. It walks the coordinate systems depth
 * first, marks the vertices inside the rectangle or in a picked object, derives the patch marks
 * from the vertex marks, and then updates the object's item record and list line. A mark is a
 * user-data block holding the operation's stamp. The stamp counter, the mark chains and the
 * selection total belong to the document, so they last from one operation to the next.
 */
#include "document/selection.h"

#include "document/plexa_doc.h"
#include "document/scene_lists.h"
#include "document/user_data.h"

#include <geometry/engine.h>
#include <tool/tool.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace editor {

namespace {

// A mark is a raw block from the user-data chain, so its four bytes are copied out rather than
// read through a cast pointer.
std::uint32_t ReadStamp(const void* mark) {
    std::uint32_t stamp = 0;
    std::memcpy(&stamp, mark, sizeof stamp);
    return stamp;
}

void WriteStamp(void* mark, std::uint32_t stamp) { std::memcpy(mark, &stamp, sizeof stamp); }

}  // namespace

// If root holds a and b, and a holds a1, calls starting from root give a, a1, b and then 0. The
// climb tests for root before it looks at siblings, so root's own siblings stay outside the walk.
geometry::Handle NextCoorSysInWalk(geometry::Handle coorSys, geometry::Handle root) {
    CoorSysInfotag info{};
    if (QryCoorSys(coorSys, &info) != geometry::kOk) return 0;
    const geometry::Handle firstChild = info.firstChild;
    if (firstChild != 0) return firstChild;
    geometry::Handle climb = coorSys;
    while (climb != root && climb != 0) {
        if (QryCoorSys(climb, &info) != geometry::kOk) return 0;
        const geometry::Handle sibling = info.nextSibling;
        if (sibling != 0) return sibling;
        climb = info.parent;
    }
    return 0;
}

void SelectionMarker::SelectItems(const QRect& rect, geometry::Handle onlyObject, bool deselect) {
    // Counted up even when nothing gets marked, so that consecutive operations can be told apart
    // by their stamps.
    const std::uint32_t stamp = ++document_.selectionStamp_;
    const geometry::Handle root = document_.Root();
    for (geometry::Handle c = root; c != 0; c = NextCoorSysInWalk(c, root)) {
        CoorSysInfotag info{};
        if (QryCoorSys(c, &info) != geometry::kOk) continue;
        for (geometry::Handle o = info.firstObject; o != 0;) {
            ObjectInfotag object{};
            if (QryObject(o, &object) != geometry::kOk) break;
            const geometry::Handle next = object.nextObject;
            if (onlyObject == 0 || onlyObject == o) {
                if (!MarkObject(c, o, rect, onlyObject, deselect, stamp)) return;
            }
            o = next;
        }
    }
    document_.UpdateViews(tool::RedrawOverlayAll, 0);
}

// Vertices come first because the patch pass judges the stamps they hold after this operation; the
// record comes last because it needs both counts. An object that cannot be queried returns true,
// which lets the walk go on.
bool SelectionMarker::MarkObject(geometry::Handle coorSys, geometry::Handle o, const QRect& rect,
                                 geometry::Handle onlyObject, bool deselect, std::uint32_t stamp) {
    UserDataChains& chains = document_.Chains();
    ObjectInfotag object{};
    if (QryObject(o, &object) != geometry::kOk) return true;
    const bool picked = onlyObject == o;

    std::uint32_t changed = 0;
    for (geometry::Handle v = object.firstVertex; v != 0;) {
        VertInfotag vertex{};
        geometry::Status status = QryVertex(o, v, &vertex);
        // A vertex out of view still supplies its position and next link, so it is projected
        // separately below instead of ending the walk.
        if (status != geometry::kOk && status != geometry::kErrNotVisible) break;
        const geometry::Handle next = vertex.nextVertex;
        float x = vertex.screenX;
        float y = vertex.screenY;
        if (status == geometry::kErrNotVisible) {
            status = Get3DPoint(coorSys, vertex.position, &x, &y);
        }
        // The finite test must precede the casts, since converting NaN or infinity to int is
        // undefined.
        const bool inside = status == geometry::kOk && std::isfinite(x) && std::isfinite(y) &&
                            rect.contains(static_cast<int>(x), static_cast<int>(y));
        if (picked || inside) {
            void* mark = chains.Find(o, v, HandleVertex, kEditorOwner);
            if (deselect) {
                if (mark != nullptr && chains.Remove(o, v, HandleVertex, kEditorOwner)) ++changed;
            } else {
                // A vertex marked earlier gets the new stamp but is not counted again: with 2 of 6
                // already marked, selecting all 6 adds 4.
                if (mark == nullptr) {
                    mark = chains.Add(o, v, HandleVertex, sizeof(std::uint32_t), kEditorOwner);
                    if (mark != nullptr) ++changed;
                }
                if (mark != nullptr) WriteStamp(mark, stamp);
            }
        }
        v = next;
    }

    std::uint32_t selectedPatches = 0;
    for (geometry::Handle q = object.firstPatch; q != 0;) {
        geometry::Handle vertices[kMaxPatchVertices] = {};
        PatchInfotag patch{};
        patch.vertexCount = kMaxPatchVertices;
        patch.vertices = vertices;
        const geometry::Status status = QryPatch(o, q, &patch);
        // A patch with too many vertices still gives its next link, so the walk continues past it.
        if (status != geometry::kOk && status != geometry::kErrOutTableTooSmall) break;
        const geometry::Handle patchHandle = q;
        const std::uint16_t count = patch.vertexCount;
        q = patch.nextPatch;
        void* mark = chains.Find(o, patchHandle, HandlePatch, kEditorOwner);
        // An already selected patch counts towards the object's total and keeps its old stamp.
        if (!deselect && mark != nullptr) {
            ++selectedPatches;
            continue;
        }
        if (deselect && mark == nullptr) continue;
        // A patch beyond the assumed size limit never passes.
        bool passed = status == geometry::kOk && count > 0;
        // The first vertex sets the stamp the others must match: 2, 2, 3, 3 fails at the third.
        std::uint32_t common = 0;
        for (std::uint16_t i = 0; passed && i < count; ++i) {
            const void* vertexMark = chains.Find(o, vertices[i], HandleVertex, kEditorOwner);
            if (vertexMark == nullptr) {
                passed = false;
            } else if (i == 0) {
                common = ReadStamp(vertexMark);
            } else {
                passed = ReadStamp(vertexMark) == common;
            }
        }
        if (passed) {
            if (mark == nullptr) {
                mark = chains.Add(o, patchHandle, HandlePatch, sizeof(std::uint32_t), kEditorOwner);
                if (mark == nullptr) return false;
            }
            WriteStamp(mark, stamp);
            ++selectedPatches;
        } else if (mark != nullptr && !chains.Remove(o, patchHandle, HandlePatch, kEditorOwner)) {
            return false;
        }
    }

    ItemRecord* record = document_.ObjectRecord(o);
    if (record == nullptr) return true;
    SceneLists& lists = document_.Lists();
    // The object list shows the current coordinate system, so a line index is used only for
    // objects directly in it.
    const bool listed =
        record->parent == document_.CurrentCoorSys() && record->listIndex != kNotListed;
    const std::uint32_t patchCount = object.patchCount;
    if (deselect) {
        // Limiting the subtraction to the current value keeps the unsigned counters from wrapping
        // below zero.
        record->selectedVertexCount -= std::min(record->selectedVertexCount, changed);
        document_.selectedVertexTotal_ -= std::min(document_.selectedVertexTotal_, changed);
        if (picked || (patchCount != 0 && selectedPatches < patchCount)) {
            record->selectedMark = 0;
            if (listed) lists.SetSelected(SceneLists::kObjectList, record->listIndex, false);
        }
    } else {
        record->selectedVertexCount += changed;
        document_.selectedVertexTotal_ += changed;
        // The non-zero test keeps an object without patches from counting as fully selected, since
        // 0 equals 0; it takes a pick to mark it.
        if (picked || (selectedPatches != 0 && selectedPatches == patchCount)) {
            record->selectedMark = stamp;
            if (listed) lists.SetSelected(SceneLists::kObjectList, record->listIndex, true);
        }
    }
    return true;
}

}  // namespace editor
