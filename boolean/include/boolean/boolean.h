// The Boolean engine: union and intersection of two closed objects of one
// coordinate system, patch by patch, and the enclosure test.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define BOOLEAN_EXPORT __declspec(dllexport)
#else
#define BOOLEAN_EXPORT __attribute__((visibility("default")))
#endif

namespace tool {
class Tool;
}

extern "C" {

// Adds to the tool's running primitive the parts of A's patches that lie
// outside B (keepOutside != 0) or inside it, as flat patches with the given
// flags (| 0x20) and smoothing angle; `reverse` lists their vertices
// backwards. Progress from percentFrom to percentTo goes to the tool's
// BackgroundYield before each patch of A. newObject is not used: the patches
// go to the primitive. 1 on success, 0 on failure; what was added before a
// failure stays in the primitive.
// State is kept per calling tool: the second call of a tool's pair (A by
// B, then B by A) reuses the objects the first one read, while the engine
// reports them unchanged; calls from other tools neither see nor drop them.
BOOLEAN_EXPORT unsigned short Boolean(std::uint32_t objectA, std::uint32_t objectB,
                                      std::uint32_t newObject, std::uint16_t keepOutside,
                                      std::uint16_t reverse, tool::Tool* tool,
                                      std::uint16_t percentFrom, std::uint16_t percentTo,
                                      std::uint16_t patchFlags, float smoothAngle) noexcept;

// 1 when every edge of the object borders two patches (an object without
// edges included), else 0.
BOOLEAN_EXPORT unsigned short FullyEnclosed(std::uint32_t object) noexcept;

}  // extern "C"
