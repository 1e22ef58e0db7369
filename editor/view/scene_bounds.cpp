#include "view/scene_bounds.h"

#include "document/user_data.h"

#include <geometry/engine.h>

namespace editor {

namespace {

// `toView` takes the points of `coorSys` into the coordinates of the view.
void AddSystem(geometry::Handle coorSys, const Mat& toView, const VertexFilter& keep, Box& box,
               int depth) {
    // Coordinate systems nest as a tree the engine keeps finite; the bound
    // only guards against a corrupt chain.
    if (depth > 1000) return;
    CoorSysInfotag info{};
    if (QryCoorSys(coorSys, &info) != geometry::kOk) return;
    for (geometry::Handle object = info.firstObject; object != 0;) {
        ObjectInfotag o{};
        if (QryObject(object, &o) != geometry::kOk) break;
        for (geometry::Handle vertex = o.firstVertex; vertex != 0;) {
            VertInfotag v{};
            const geometry::Status status = QryVertex(object, vertex, &v);
            if (status != geometry::kOk && status != geometry::kErrNotVisible) break;
            if (!keep || keep(object, vertex)) box.Add(Vec(v.position) * toView);
            vertex = v.nextVertex;
        }
        object = o.nextObject;
    }
    for (geometry::Handle child = info.firstChild; child != 0;) {
        CoorSysInfotag c{};
        if (QryCoorSys(child, &c) != geometry::kOk) break;
        AddSystem(child, Mat(c.toParent) * toView, keep, box, depth + 1);
        child = c.nextSibling;
    }
}

}  // namespace

Box SceneBox(geometry::Handle coorSys, const VertexFilter& keep) {
    Box box;
    AddSystem(coorSys, Mat(), keep, box, 0);
    return box;
}

VertexFilter SelectedVertices(const UserDataChains& chains) {
    return [&chains](geometry::Handle object, geometry::Handle vertex) {
        return chains.Find(object, vertex, HandleVertex, kEditorOwner) != nullptr;
    };
}

}  // namespace editor
