/*
 * Adds a test box to an object straight through the engine's calls. A surface type is found or
 * made first and the corners are added next, because each patch refers to both.
 */
#pragma once

#include <geometry/engine.h>

// A white box with its corners at `low` and `high`, made of six four-sided
// patches in `object`; false when the engine refuses a part.
inline bool AddBox(geometry::Handle object, const Vec& low, const Vec& high) {
    geometry::Handle surface = 0;
    // An existing surface type is reused, so the white one is made only when there is none yet.
    if (GetFirstSurfType(&surface) != geometry::kOk || surface == 0) {
        SurfTypetag white{};
        white.red = white.green = white.blue = 255;
        white.shine = 1.0f;
        if (DefSurfType(&white, 0, &surface) != geometry::kOk) return false;
    }
    geometry::Handle corner[8] = {};
    // Bit 0 of the index picks x, bit 1 y and bit 2 z, so corner 5 (binary 101) lies at high x,
    // low y, high z.
    for (int i = 0; i < 8; ++i) {
        const Vec at((i & 1) != 0 ? high.X() : low.X(), (i & 2) != 0 ? high.Y() : low.Y(),
                     (i & 4) != 0 ? high.Z() : low.Z());
        if (AddVertex(object, at, &corner[i]) != geometry::kOk) return false;
    }
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& face : faces) {
        const geometry::Handle outline[4] = {corner[face[0]], corner[face[1]], corner[face[2]],
                                             corner[face[3]]};
        std::uint16_t count = 1;
        geometry::Handle made = 0;
        if (DefPatch(object, 4, geometry::kDefAsGiven, 0, outline, nullptr, surface, &count,
                     &made) != geometry::kOk) {
            return false;
        }
    }
    return true;
}
