#pragma once

#include "view/navigation.h"

#include <geometry/engine.h>

#include <cstdint>
#include <functional>

namespace editor {

class UserDataChains;

// Which vertices a bound takes: (object, vertex) handles.
using VertexFilter = std::function<bool(geometry::Handle object, geometry::Handle vertex)>;

// The box around the vertices of every object in `coorSys` and in the
// coordinate systems below it, in `coorSys`'s own coordinates; a null filter
// takes every vertex. Empty when there are none or the handle is stale.
Box SceneBox(geometry::Handle coorSys, const VertexFilter& keep = nullptr);

// The filter of the vertices the editor has marked selected.
VertexFilter SelectedVertices(const UserDataChains& chains);

}  // namespace editor
