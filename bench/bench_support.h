// Helpers of the timing programs that drive the engine directly.
#pragma once

#include <geometry/engine.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A failed engine call ends the benchmark with the engine's text.
inline void Check(geometry::Status status, const char* what) {
    if (status == geometry::kOk) return;
    char text[256];
    GetErrorText(status, text, sizeof text);
    std::fprintf(stderr, "%s failed: %s\n", what, text);
    std::exit(1);
}

}  // namespace bench
