// Tight memory for tests: a soft address-space limit a little above what the
// process already uses. Set it only in a child process (a death test or a
// fork), since it cannot be raised past the hard limit again by others.
#pragma once

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

// The sanitizers map terabytes of shadow memory up front; no address-space
// limit leaves them room to work.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressLimitUsable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kAddressLimitUsable = false;
#else
inline constexpr bool kAddressLimitUsable = true;
#endif
#else
inline constexpr bool kAddressLimitUsable = true;
#endif

inline bool SetSoftAddressLimit(rlim_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? bytes : std::min(bytes, limit.rlim_max);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

inline bool LiftAddressLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The address space the process uses now: under a trial limit, the largest
// mapping that still fits is the limit less what is taken.
inline std::size_t AddressSpaceInUse() {
    constexpr std::size_t kTrial = std::size_t(1) << 44;
    if (!SetSoftAddressLimit(kTrial)) return 0;
    std::size_t fits = 0, fails = kTrial;  // fits always maps, fails never does
    while (fails - fits > (std::size_t(1) << 16)) {
        const std::size_t mid = fits + (fails - fits) / 2;
        void* p = mmap(nullptr, mid, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            fails = mid;
        } else {
            munmap(p, mid);
            fits = mid;
        }
    }
    LiftAddressLimit();
    return kTrial - fits;
}

// Runs `body` in a child process of its own (where a limit may be set) and
// expects it to answer no fault; the fault it answers is the failure's text.
template <typename Body>
void ExpectNoFaultInChild(Body&& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string fault = body();
            std::fputs(fault.c_str(), stderr);
            std::_Exit(fault.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace test_support
