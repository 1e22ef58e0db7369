// libFuzzer entry: any input must give a value or an error, never a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)engine::ReadIlbm(std::span<const std::uint8_t>(data, size));
    return 0;
}
