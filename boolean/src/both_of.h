// Two parts of the operation run side by side.
#pragma once

#include <thread>

namespace boolean {

// Runs `first` on this thread and `second` beside it when `together`, or
// after it; what `second` throws stops at its thread and makes it false.
template <typename First, typename Second>
bool BothOf(bool together, First&& first, Second&& second) {
    if (!together) return first() && second();
    bool secondDone = false;
    {
        const std::jthread beside([&] {
            try {
                secondDone = second();
            } catch (...) {
                secondDone = false;
            }
        });
        if (!first()) return false;
    }
    return secondDone;
}

}  // namespace boolean
