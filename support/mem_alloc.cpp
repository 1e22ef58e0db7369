#include <support/mem_alloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

using support::kMemChunkOverhead;
using support::kMemChunkSize;
using support::kMemClassCount;
using support::kMemGrain;
using support::kMemMinBlock;
using support::kMemTag;

// A free block's layout, in bytes from its start: tag (0), size (4), previous
// free block (8), next free block (16), ..., tag (size - 8), size (size - 4).
// An allocated block keeps only its size at 0; the caller's area follows.
constexpr std::uint32_t kPrevAt = 8;
constexpr std::uint32_t kNextAt = 16;

// A free block of at least this size can only be a chunk's entire block: the
// smallest chunk's block is this long, and a larger chunk is made for one
// request that uses all of it.
constexpr std::uint32_t kWholeChunk = kMemChunkSize - kMemChunkOverhead;

// Requests above this would overflow the 32-bit block and chunk sizes.
constexpr std::uint32_t kMaxRequest = 0xFFFFFFFFu - 64;

struct FreeList {
    std::byte* head = nullptr;
    std::byte* tail = nullptr;
    // No block on the list is larger. Raised on append, made exact by a
    // search that fails, so a search known to fail is skipped; first fit
    // still picks the same block.
    std::uint32_t sizeBound = 0;
};

FreeList lists[kMemClassCount];

// The links sit 4 bytes off pointer alignment, so every word goes through
// memcpy: plain loads there would be misaligned.
std::uint32_t Word(const std::byte* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}
void SetWord(std::byte* at, std::uint32_t w) { std::memcpy(at, &w, sizeof w); }
std::byte* Link(const std::byte* at) {
    std::byte* p;
    std::memcpy(&p, at, sizeof p);
    return p;
}
void SetLink(std::byte* at, std::byte* p) { std::memcpy(at, &p, sizeof p); }

void Unlink(std::byte* block) {
    FreeList& list = lists[support::MemSizeClass(Word(block + 4))];
    std::byte* const prev = Link(block + kPrevAt);
    std::byte* const next = Link(block + kNextAt);
    if (prev) {
        SetLink(prev + kNextAt, next);
    } else {
        list.head = next;
    }
    if (next) {
        SetLink(next + kPrevAt, prev);
    } else {
        list.tail = prev;
    }
    // A stale tag must never read as a free block.
    SetWord(block, 0);
    SetWord(block + Word(block + 4) - 8, 0);
}

void Append(std::byte* block, std::uint32_t size) {
    SetWord(block, kMemTag);
    SetWord(block + 4, size);
    SetWord(block + size - 8, kMemTag);
    SetWord(block + size - 4, size);
    FreeList& list = lists[support::MemSizeClass(size)];
    if (size > list.sizeBound) list.sizeBound = size;
    SetLink(block + kPrevAt, list.tail);
    SetLink(block + kNextAt, nullptr);
    if (list.tail) {
        SetLink(list.tail + kNextAt, block);
    } else {
        list.head = block;
    }
    list.tail = block;
}

// The caller's data may overwrite an allocated block's old footer, so a tag
// just before a block is believed only when the header it points back to
// carries the tag and the same size.
bool FreeBefore(const std::byte* block) {
    if (Word(block - 8) != kMemTag) return false;
    const std::uint32_t size = Word(block - 4);
    if (size < kMemMinBlock || size % kMemGrain != 0) return false;
    const std::byte* const before = block - size;
    return Word(before) == kMemTag && Word(before + 4) == size;
}

std::byte* FirstFit(std::uint32_t n) {
    for (int c = support::MemSizeClass(n); c < kMemClassCount; ++c) {
        FreeList& list = lists[c];
        if (list.sizeBound < n) continue;
        std::uint32_t largest = 0;
        for (std::byte* b = list.head; b; b = Link(b + kNextAt)) {
            const std::uint32_t size = Word(b + 4);
            if (size >= n) {
                Unlink(b);
                return b;
            }
            if (size > largest) largest = size;
        }
        list.sizeBound = largest;
    }
    return nullptr;
}

}  // namespace

namespace support {

int MemSizeClass(std::uint32_t size) {
    int c = 0;
    for (std::uint32_t limit = 32; c < kMemClassCount - 1 && size > limit; limit *= 2) ++c;
    return c;
}

std::uint32_t MemBlockSize(std::uint32_t request) {
    if (request == 0 || request > kMaxRequest) return 0;
    const std::uint32_t n = (request + 4 + kMemGrain - 1) & ~(kMemGrain - 1);
    return n < kMemMinBlock ? kMemMinBlock : n;
}

void MemVisitFree(void (*visit)(const MemFreeBlock& block, void* context), void* context) {
    for (int c = 0; c < kMemClassCount; ++c) {
        for (const std::byte* b = lists[c].head; b; b = Link(b + kNextAt)) {
            visit(MemFreeBlock{c, b, Word(b + 4)}, context);
        }
    }
}

}  // namespace support

extern "C" {

void MemReset() {
    for (FreeList& list : lists) list = FreeList{};
}

void* MemAlloc(std::uint32_t size, MemObtainFn obtain) {
    const std::uint32_t n = support::MemBlockSize(size);
    if (n == 0) return nullptr;
    std::byte* block = FirstFit(n);
    std::uint32_t have = 0;
    if (block) {
        have = Word(block + 4);
    } else {
        const std::uint32_t chunkSize =
            n + kMemChunkOverhead > kMemChunkSize ? n + kMemChunkOverhead : kMemChunkSize;
        auto* chunk = static_cast<std::byte*>(obtain(chunkSize));
        if (!chunk) return nullptr;
        block = chunk + 8;
        have = chunkSize - kMemChunkOverhead;
        // The chunk's edges are where a neighbour's footer and header would be
        // read; zeroed, they never read as a tag.
        std::memset(chunk, 0, 8);
        std::memset(block + have, 0, 16);
    }
    if (have - n >= kMemMinBlock) {
        Append(block + n, have - n);
        have = n;
    }
    SetWord(block, have);
    return block + 4;
}

void MemFree(void* p, MemReleaseFn release) {
    if (!p) return;
    std::byte* block = static_cast<std::byte*>(p) - 4;
    std::uint32_t size = Word(block);
    std::byte* const after = block + size;
    if (FreeBefore(block)) {
        std::byte* const before = block - Word(block - 4);
        Unlink(before);
        size += Word(before + 4);
        block = before;
    }
    if (Word(after) == kMemTag) {
        const std::uint32_t afterSize = Word(after + 4);
        Unlink(after);
        size += afterSize;
    }
    if (size >= kWholeChunk) {
        release(block - 8);
        return;
    }
    Append(block, size);
}

// The heap pointer itself is the chunk's handle here; the 4 bytes before the
// chunk hold its size. Starting the chunk 4 bytes into a 16-aligned heap
// block puts every block start at 4 mod 8 and every caller's area on 8.
void* MemGetChunk(std::uint32_t bytes) {
    if (bytes > 0xFFFFFFFFu - 4) return nullptr;
    auto* raw = static_cast<std::byte*>(std::malloc(std::size_t{bytes} + 4));
    if (!raw) return nullptr;
    SetWord(raw, bytes);
    return raw + 4;
}

void MemFreeChunk(void* chunk) {
    if (chunk) std::free(static_cast<std::byte*>(chunk) - 4);
}

}  // extern "C"
