// LightWave objects into the scene database.
#pragma once

#include <geometry/engine.h>

#include "files/lightwave.h"
#include "scene_db.h"

namespace engine {

// The float AddObject gets for an imported object, as for the editor's own.
inline constexpr float kImportedObjectParam = 0.01f;

struct LightWaveImport {
    Handle object = 0;
    std::uint32_t polygons = 0;  // polygons read (curves and the like included)
    std::uint32_t patches = 0;   // patches made
    std::uint32_t skipped = 0;   // polygons left out: curves, fewer than 3 corners, no area
    bool texturesMissing = false;
};

// Makes one object in coorSys from every layer of `lw`. The points become
// the object's vertices in file order (identical ones weld, as AddVertex
// does). Each surface a polygon uses becomes a surface type, shared with an
// equal live one when untextured; a textured one is placed flat along z over
// the object's extent in x and y, its bitmap's top row at the largest y.
// On an error nothing is left behind.
Status ImportLightWave(SceneDb& db, const LwObject& lw, Handle coorSys,
                       geometry::ProgressFn progress, LightWaveImport& out);

}  // namespace engine
