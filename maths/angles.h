// The system's angle constants. Angles are radians in all data and
// interfaces; dialogs show degrees, converted with these factors (a
// whole-degree display adds 0.5 and truncates). Every deliverable takes pi
// and the factors from here, so a dialog, a tool and the engine agree on
// what 45 degrees is.
#pragma once

namespace maths {

inline constexpr double kPi = 3.141592654;
inline constexpr double kHalfPi = 1.570796327;
inline constexpr double kTwoPi = 6.283185308;
inline constexpr double kDegreesToRadians = 0.017453292522222223;
inline constexpr double kRadiansToDegrees = 57.29577950560105;

}  // namespace maths
