// Time spent per phase of the operation, for the benchmark.
#pragma once

#include <chrono>

namespace boolean {

// Adds the time since the last mark to one phase, in milliseconds.
class PhaseClock {
   public:
    PhaseClock() : mark_(Now()) {}
    void Charge(double* phase) {
        const double now = Now();
        *phase += now - mark_;
        mark_ = now;
    }

   private:
    static double Now() {
        return std::chrono::duration<double, std::milli>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    double mark_;
};

}  // namespace boolean
