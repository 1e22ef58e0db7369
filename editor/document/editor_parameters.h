#pragma once

#include "view/view_references.h"

#include <maths/angles.h>
#include <tool/host_messages.h>

#include <array>
#include <cstdint>

namespace editor {

// The current parameters every document hands its tools, one set for the
// whole editor: the surface type chosen last, the smoothing choice and the
// editor-wide copy of the tool view data that new views start from; and the
// editor-wide view references.
struct EditorParameters {
    std::uint32_t surfaceType = 0;
    std::uint16_t smoothMode = 7;          // bit 0 any, bit 1 by surface type, bit 2 by angle
    float smoothAngle = static_cast<float>(maths::kPi) / 4;  // radians
    // The smoothing dialog's last confirmed choice, from which the two above
    // are made.
    bool smoothByAngle = true;
    bool smoothBySurfaceType = true;
    float smoothDegrees = 45.0f;
    std::array<unsigned char, tool::kToolViewDataSize> toolViewData{};
    ViewReferences views;
};

}  // namespace editor
