// A module that carries its own allocator and lets a test drive it.
#include <support/mem_alloc.h>

namespace {

int CountFree() {
    int count = 0;
    support::MemVisitFree([](const support::MemFreeBlock&, void* n) { ++*static_cast<int*>(n); },
                          &count);
    return count;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void ProbeReset() { MemReset(); }
__attribute__((visibility("default"))) void* ProbeAlloc(unsigned size) {
    return MemAlloc(size, MemGetChunk);
}
__attribute__((visibility("default"))) void ProbeFree(void* p) { MemFree(p, MemFreeChunk); }
__attribute__((visibility("default"))) int ProbeFreeCount() { return CountFree(); }

}  // extern "C"
