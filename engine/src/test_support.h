// Small helpers shared by the engine's tests.
#pragma once

#include <cstdio>
#include <memory>

namespace engine {

// A copy of a packed record's field: gtest binds references to what it
// compares, and a reference to a misaligned field is undefined.
template <typename T>
T Val(T value) {
    return value;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace engine
