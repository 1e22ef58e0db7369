/*
 * Exercises the block allocator from outside, through its public calls, the size words in front of
 * callers' areas and the list visitor. The fixture's tests pass Obtain and Release as the chunk
 * functions, so the file-level records show which chunks the allocator holds and what it asked
 * for. The fixed scenarios compare exact sizes and addresses; the random soak instead walks the
 * chunks after each step and matches them against the free lists and the test's own list of
 * allocations. The last test loads two modules to show that their free lists are separate from
 * each other and from this program's.
 */
#include <support/mem_alloc.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using support::kMemTag;

// Copies the bytes out, so that tags and sizes can be read from raw storage, caller data included,
// without breaking the aliasing rules.
std::uint32_t Word(const void* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// Valid only for an allocated block, whose size word sits in the 4 bytes just before the caller's
// area. The size counts that word and the rounding, so a request of 100 reads back as 104.
std::uint32_t BlockSizeOf(const void* p) { return Word(static_cast<const std::byte*>(p) - 4); }

// Chunks handed out to the allocator under test, by start address.
std::map<const std::byte*, std::uint32_t> chunks;
// Grows with each successful request and does not shrink on release, so its length is the number
// of chunks taken since SetUp.
std::vector<std::uint32_t> obtained;
std::vector<const void*> released;
bool obtainFails = false;

void* Obtain(std::uint32_t bytes) {
    // Leaves before anything is recorded, so a refused request does not show up in chunks or
    // obtained.
    if (obtainFails) return nullptr;
    void* const chunk = MemGetChunk(bytes);
    chunks[static_cast<const std::byte*>(chunk)] = bytes;
    obtained.push_back(bytes);
    return chunk;
}

void Release(void* chunk) {
    chunks.erase(static_cast<const std::byte*>(chunk));
    released.push_back(chunk);
    MemFreeChunk(chunk);
}

std::vector<support::MemFreeBlock> FreeBlocks() {
    std::vector<support::MemFreeBlock> blocks;
    // The visitor takes a plain function pointer, which a lambda can only become without captures;
    // the result vector therefore travels through the context pointer.
    support::MemVisitFree(
        [](const support::MemFreeBlock& b, void* out) {
            static_cast<std::vector<support::MemFreeBlock>*>(out)->push_back(b);
        },
        &blocks);
    return blocks;
}

// Keeps the visitor's order, lower size classes first, and the expected lists in the tests rely on
// it: 208 (class 3) comes before a chunk's large remainder (class 7).
std::vector<std::uint32_t> FreeSizes() {
    std::vector<std::uint32_t> sizes;
    for (const support::MemFreeBlock& b : FreeBlocks()) sizes.push_back(b.size);
    return sizes;
}

// The allocator's lists and the records above are global to the process, so both are cleared
// around each test; otherwise one test's free blocks would serve the next one's requests.
class Allocator : public ::testing::Test {
   protected:
    void SetUp() override {
        MemReset();
        chunks.clear();
        obtained.clear();
        released.clear();
        obtainFails = false;
    }
    // Whatever a test left allocated goes back with its chunks.
    void TearDown() override {
        // Empties the lists first, since they may still link blocks inside the chunks about to be
        // freed.
        MemReset();
        // Calls MemFreeChunk directly because Release would erase from the map while this loop
        // iterates over it.
        for (const auto& [start, size] : chunks) MemFreeChunk(const_cast<std::byte*>(start));
        chunks.clear();
    }
    static void* Alloc(std::uint32_t size) { return MemAlloc(size, Obtain); }
    static void Free(void* p) { MemFree(p, Release); }
};

// A block is the request plus its 4-byte size word, rounded up to 8 and at least 32: 29 + 4 = 33
// becomes 40. For 0xFFFFFFFF the 32-bit sum would wrap to 3, which must not pass as a tiny block.
TEST(BlockSize, RoundsUpWithSizeWordAndMinimum) {
    struct Case {
        const char* name;
        std::uint32_t request;
        std::uint32_t block;
    };
    const Case cases[] = {
        {"nothing asked, nothing carved", 0, 0},
        {"one byte takes the smallest block", 1, 32},
        {"28 bytes fill the smallest block exactly", 28, 32},
        {"29 bytes need the next grain", 29, 40},
        {"100 bytes", 100, 104},
        {"40000 bytes", 40000, 40008},
        {"sizes that would overflow are refused", 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::MemBlockSize(c.request), c.block);
    }
}

TEST(SizeClass, BoundariesAreInclusive) {
    const std::pair<std::uint32_t, int> cases[] = {
        {24, 0},  {32, 0},  {33, 1},   {64, 1},   {65, 2},   {128, 2},  {129, 3},
        {256, 3}, {512, 4}, {1024, 5}, {1025, 6}, {2048, 6}, {2049, 7}, {32744, 7},
    };
    for (const auto& [size, cls] : cases) {
        SCOPED_TRACE(size);
        EXPECT_EQ(support::MemSizeClass(size), cls);
    }
}

TEST_F(Allocator, FirstRequestSplitsAStandardChunk) {
    void* const p = Alloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(obtained, std::vector<std::uint32_t>{32768});
    EXPECT_EQ(BlockSizeOf(p), 104u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    const auto blocks = FreeBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    // A standard chunk offers 32768 - 24 = 32744 bytes, so 32640 remain after the 104-byte block.
    EXPECT_EQ(blocks[0].size, 32744u - 104u);
    EXPECT_EQ(blocks[0].sizeClass, 7);
    // The allocated block starts 4 bytes before p and is 104 long, so the remainder's tag lies at
    // p + 100.
    EXPECT_EQ(blocks[0].block, static_cast<std::byte*>(p) + 100);
    Free(p);
    EXPECT_EQ(released.size(), 1u);
    EXPECT_TRUE(FreeBlocks().empty());
}

TEST_F(Allocator, LargeRequestTakesAWholeChunkAndGivesItBackAtOnce) {
    void* const p = Alloc(40000);
    ASSERT_NE(p, nullptr);
    // 40008 bytes do not fit a standard chunk, so one of exactly block plus overhead is requested,
    // which leaves no remainder to list.
    EXPECT_EQ(obtained, std::vector<std::uint32_t>{40008 + 24});
    EXPECT_EQ(BlockSizeOf(p), 40008u);
    EXPECT_TRUE(FreeBlocks().empty());
    Free(p);
    ASSERT_EQ(released.size(), 1u);
    // The area starts 4 bytes into its block, and the block 8 bytes into the chunk.
    EXPECT_EQ(released[0], static_cast<std::byte*>(p) - 12);
}

TEST_F(Allocator, JoiningBThenAThenCGivesTheChunkBack) {
    void* const a = Alloc(100);
    void* const b = Alloc(200);
    void* const c = Alloc(300);
    // The three requests take 104, 208 and 304 bytes with their size words, leaving 32128.
    const std::uint32_t rest = 32744 - 104 - 208 - 304;
    EXPECT_EQ(FreeSizes(), std::vector<std::uint32_t>{rest});

    Free(b);  // between two allocated blocks: listed alone
    EXPECT_EQ(FreeSizes(), (std::vector<std::uint32_t>{208, rest}));
    Free(a);  // joins the free B after it
    EXPECT_EQ(FreeSizes(), (std::vector<std::uint32_t>{104 + 208, rest}));
    EXPECT_TRUE(released.empty());
    Free(c);  // joins both sides: the whole chunk is free
    EXPECT_TRUE(FreeBlocks().empty());
    EXPECT_EQ(released.size(), 1u);
    EXPECT_TRUE(chunks.empty());
}

TEST_F(Allocator, RestShorterThanTheSmallestBlockStaysWithTheBlock) {
    // The request is 32716 bytes, 32720 with the size word. The 24 bytes left are under the 32 a
    // free block needs for its tags and links, so the block keeps them and reports 32744.
    void* const big = Alloc(32744 - 24 - 4);  // leaves 24 bytes: too short to list
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(BlockSizeOf(big), 32744u);
    EXPECT_TRUE(FreeBlocks().empty());
    Free(big);
    EXPECT_EQ(released.size(), 1u);
}

TEST_F(Allocator, FreedBlockIsFoundFirstAgain) {
    void* const keep = Alloc(64);
    void* const p = Alloc(500);
    // Stays allocated behind p, so that freeing p cannot join it to the chunk's remainder and it
    // waits as a 504-byte block of its own.
    Alloc(64);
    Free(p);
    EXPECT_EQ(Alloc(500), p);
    EXPECT_EQ(obtained.size(), 1u);
    Free(keep);
}

TEST_F(Allocator, FailuresChangeNothing) {
    void* const p = Alloc(100);
    const auto before = FreeSizes();
    EXPECT_EQ(Alloc(0), nullptr);
    obtainFails = true;
    // The 32640 bytes left in the first chunk cannot hold this, so the allocator has to call
    // Obtain, which now refuses.
    EXPECT_EQ(Alloc(40000), nullptr);
    EXPECT_EQ(FreeSizes(), before);
    Free(nullptr);
    EXPECT_EQ(FreeSizes(), before);
    obtainFails = false;
    Free(p);
    EXPECT_TRUE(chunks.empty());
}

TEST_F(Allocator, DataLikeAFooterTagDoesNotFakeAFreeNeighbour) {
    void* const a = Alloc(100);
    void* const b = Alloc(100);
    void* const guard = Alloc(100);
    // The tail of A's area where a free block's footer would be.
    auto* const tail = static_cast<std::byte*>(a) + 104 - 4 - 8;
    std::memcpy(tail, &kMemTag, 4);
    const std::uint32_t fake = 64;
    std::memcpy(tail + 4, &fake, 4);
    // Freeing B makes the allocator look at what lies before it. If the planted tag were enough, B
    // would join 64 bytes of A's data; A must be recognised as allocated by something else.
    Free(b);
    EXPECT_EQ(Word(tail), kMemTag);  // A untouched
    EXPECT_EQ(BlockSizeOf(a), 104u);
    // B is listed alone with its 104 bytes; the remainder is what three such blocks leave, 32744 -
    // 312 = 32432.
    EXPECT_EQ(FreeSizes(), (std::vector<std::uint32_t>{104, 32744 - 312}));
    Free(a);
    Free(guard);
    EXPECT_TRUE(chunks.empty());
}

// Allocations carry a pattern at both ends, where a wrong split or join
// would write tags and links.
constexpr std::uint32_t kMarked = 16;

// Depends on both size and position, cut to 8 bits, so shifted data or a neighbour's data is
// likely to show: byte 1 of a 100-byte area is 3107 mod 256 = 35.
std::byte Pattern(std::uint32_t size, std::uint32_t i) { return std::byte(size * 31 + i * 7); }

void Mark(std::byte* area, std::uint32_t size) {
    // Visits the first and last 16 bytes: for size 100, indices 0 to 15, then 84 to 99. Areas of
    // up to 32 bytes are covered completely. Intact must step the same way.
    for (std::uint32_t i = 0; i < size;
         i = (i + 1 == kMarked && size > 2 * kMarked) ? size - kMarked : i + 1) {
        area[i] = Pattern(size, i);
    }
}

bool Intact(const std::byte* area, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size;
         i = (i + 1 == kMarked && size > 2 * kMarked) ? size - kMarked : i + 1) {
        if (area[i] != Pattern(size, i)) return false;
    }
    return true;
}

// Walks every chunk block by block and checks the heap against what the test
// holds: every free block tagged at both ends and listed exactly once in its
// class, no two free neighbours, no wholly free chunk kept, allocations intact.
void CheckHeap(const std::map<std::byte*, std::uint32_t>& live) {
    std::map<const std::byte*, std::uint32_t> listed;
    for (const support::MemFreeBlock& b : FreeBlocks()) {
        const auto* block = static_cast<const std::byte*>(b.block);
        ASSERT_TRUE(listed.emplace(block, b.size).second) << "listed twice";
        ASSERT_EQ(Word(block), kMemTag);
        ASSERT_EQ(Word(block + 4), b.size);
        ASSERT_EQ(Word(block + b.size - 8), kMemTag);
        ASSERT_EQ(Word(block + b.size - 4), b.size);
        ASSERT_EQ(b.sizeClass, support::MemSizeClass(b.size));
        ASSERT_EQ(b.size % 8, 0u);
        ASSERT_GE(b.size, 32u);
    }
    std::size_t seenFree = 0;
    std::size_t seenLive = 0;
    for (const auto& [start, chunkSize] : chunks) {
        // Blocks fill the chunk between its 8 leading and 16 trailing bytes of overhead.
        const std::byte* at = start + 8;
        const std::byte* const end = start + chunkSize - 16;
        bool previousFree = false;
        while (at < end) {
            const auto f = listed.find(at);
            const bool isFree = f != listed.end();
            ASSERT_FALSE(isFree && previousFree) << "two free neighbours";
            std::uint32_t size;
            if (isFree) {
                size = f->second;
                ASSERT_LT(size, 32744u) << "wholly free chunk kept";
                ++seenFree;
            } else {
                // The live map is keyed by the caller's address, 4 bytes past the block's start.
                const auto l = live.find(const_cast<std::byte*>(at) + 4);
                ASSERT_NE(l, live.end()) << "block neither free nor allocated";
                size = Word(at);
                // Besides checking the size, this guarantees that the walk moves forward, even
                // over a damaged size word.
                ASSERT_GE(size, l->second + 4);
                ASSERT_TRUE(Intact(at + 4, l->second)) << "allocation overwritten";
                ++seenLive;
            }
            previousFree = isFree;
            at += size;
        }
        ASSERT_EQ(at, end);
    }
    // Catches listed blocks and allocations that the walk did not meet, such as one inside another
    // block or in a released chunk.
    ASSERT_EQ(seenFree, listed.size());
    ASSERT_EQ(seenLive, live.size());
}

TEST_F(Allocator, RandomSoakKeepsTheHeapSound) {
    // The fixed seed repeats the same sequence in each run with the same library, so a failing
    // step can be reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::uint32_t> smallSize(1, 3000);
    std::uniform_int_distribution<std::uint32_t> largeSize(33000, 53000);
    std::map<std::byte*, std::uint32_t> live;
    for (int step = 0; step < 6000; ++step) {
        // Allocations outnumber frees in the first half and the reverse holds in the second, so
        // the heap grows and then shrinks. The empty check comes first because the free branch
        // takes a remainder by live.size().
        const bool allocate = live.empty() || random() % 100 < (step < 3000 ? 60u : 40u);
        if (allocate) {
            const std::uint32_t size = random() % 50 == 0 ? largeSize(random) : smallSize(random);
            auto* const p = static_cast<std::byte*>(Alloc(size));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
            Mark(p, size);
            live.emplace(p, size);
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            Free(it->first);
            live.erase(it);
        }
        CheckHeap(live);
        // A fatal assertion only leaves CheckHeap itself, so the loop has to stop here.
        if (HasFatalFailure()) {
            ADD_FAILURE() << "at step " << step;
            return;
        }
    }
    for (const auto& [p, size] : live) Free(p);
    EXPECT_TRUE(chunks.empty());
    EXPECT_TRUE(FreeBlocks().empty());
}

// Each module that links the allocator keeps its own free lists.
TEST(AllocatorState, IsPrivateToEachModule) {
    struct Probe {
        void* module;
        void (*reset)();
        void* (*alloc)(unsigned);
        void (*release)(void*);
        int (*freeCount)();
    };
    auto load = [](const char* path) {
        Probe p{dlopen(path, RTLD_NOW | RTLD_LOCAL), nullptr, nullptr, nullptr, nullptr};
        // A fatal assertion cannot be used in a lambda that returns a value; a failed load returns
        // null members, which the ASSERT_TRUE below catches.
        EXPECT_NE(p.module, nullptr) << dlerror();
        if (!p.module) return p;
        p.reset = reinterpret_cast<void (*)()>(dlsym(p.module, "ProbeReset"));
        p.alloc = reinterpret_cast<void* (*)(unsigned)>(dlsym(p.module, "ProbeAlloc"));
        p.release = reinterpret_cast<void (*)(void*)>(dlsym(p.module, "ProbeFree"));
        p.freeCount = reinterpret_cast<int (*)()>(dlsym(p.module, "ProbeFreeCount"));
        EXPECT_EQ(dlsym(p.module, "MemAlloc"), nullptr) << "allocator exported";
        return p;
    };
    const Probe a = load(ALLOC_PROBE_A);
    const Probe b = load(ALLOC_PROBE_B);
    ASSERT_TRUE(a.module && b.module && a.reset && b.reset && a.alloc && b.alloc);
    MemReset();
    a.reset();
    b.reset();

    void* const inA = a.alloc(100);
    ASSERT_NE(inA, nullptr);
    EXPECT_EQ(a.freeCount(), 1);  // the rest of A's chunk
    EXPECT_EQ(b.freeCount(), 0);
    // This program's own copy saw nothing of the allocation made in module A.
    EXPECT_TRUE(FreeBlocks().empty());

    void* const inB = b.alloc(100);
    EXPECT_GT(std::abs(static_cast<std::byte*>(inB) - static_cast<std::byte*>(inA)), 32768);
    a.release(inA);
    EXPECT_EQ(a.freeCount(), 0);
    EXPECT_EQ(b.freeCount(), 1);
    b.release(inB);
    dlclose(a.module);
    dlclose(b.module);
}

}  // namespace
