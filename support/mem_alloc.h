// The block allocator each deliverable carries for its working memory.
//
// Blocks are carved from chunks of at least 32768 bytes that the caller's
// obtain function supplies; freed blocks wait in eight size-class lists and
// join their free neighbours through boundary tags, and a chunk goes back to
// the release function as soon as all of it is free again.
//
// Every deliverable links its own copy with hidden visibility, so the editor
// and each library or plug-in keep separate free lists: a block must be freed
// by the deliverable that allocated it. There is no lock; all use is from the
// user-interface thread.
//
// On this 64-bit platform the free-list links are pointers, so a free block
// needs 32 bytes (tag, size, previous, next, then the footer's tag and size),
// and block sizes are multiples of 8: with chunks from MemGetChunk every
// caller's area is 8-byte aligned.
#pragma once

#include <cstdint>

#define SUPPORT_PRIVATE __attribute__((visibility("hidden")))

extern "C" {

using MemObtainFn = void* (*)(std::uint32_t bytes);
using MemReleaseFn = void (*)(void* chunk);

// Null for a size of 0, a size too large to carve, or when obtain fails; the
// allocator's state is then unchanged.
SUPPORT_PRIVATE void* MemAlloc(std::uint32_t size, MemObtainFn obtain);
// Null is ignored. p must come from this deliverable's MemAlloc, not yet freed.
SUPPORT_PRIVATE void MemFree(void* p, MemReleaseFn release);
// Empties every free list; called once before the first allocation.
SUPPORT_PRIVATE void MemReset();

// The obtain/release pair every module passes: non-moving blocks of the
// process heap, with the 4 bytes before the returned address belonging to
// the chunk's bookkeeping.
SUPPORT_PRIVATE void* MemGetChunk(std::uint32_t bytes);
SUPPORT_PRIVATE void MemFreeChunk(void* chunk);

}  // extern "C"

namespace support {

inline constexpr std::uint32_t kMemTag = 0xFCBB05E6;
inline constexpr std::uint32_t kMemMinBlock = 32;
inline constexpr std::uint32_t kMemGrain = 8;
inline constexpr std::uint32_t kMemChunkSize = 32768;
inline constexpr std::uint32_t kMemChunkOverhead = 24;  // 8 bytes before the block, 16 after
inline constexpr int kMemClassCount = 8;

// The size class of a block of `size` bytes: 0 up to 32, 1 up to 64, ... 6
// up to 2048, 7 above.
SUPPORT_PRIVATE int MemSizeClass(std::uint32_t size);

// The block size MemAlloc carves for a request, or 0 when it cannot.
SUPPORT_PRIVATE std::uint32_t MemBlockSize(std::uint32_t request);

struct MemFreeBlock {
    int sizeClass;
    const void* block;  // the block's first word (its tag)
    std::uint32_t size;
};

// Calls visit for every listed free block, class 0 first, each list from
// head to tail. For checks and tests; it changes nothing.
SUPPORT_PRIVATE void MemVisitFree(void (*visit)(const MemFreeBlock& block, void* context),
                                  void* context);

}  // namespace support
