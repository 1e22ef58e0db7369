// The block allocator against the process heap on the small-block traffic of
// the Boolean engine: many arrays of 24 to 2048 bytes, made and freed in a
// churning pool.
#include <support/mem_alloc.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kPool = 4096;

struct Traffic {
    std::vector<std::uint32_t> sizes;
    std::vector<std::size_t> slots;
};

// Sizes uniform over 24..2048 bytes, or uniform in their logarithm (as many
// 24..48-byte blocks as 1024..2048-byte ones), which is closer to arrays of
// a few vertices or handles.
Traffic MakeTrafficOf(bool logUniform) {
    Traffic t;
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> size(24, 2048);
    std::uniform_real_distribution<double> exponent(std::log(24.0), std::log(2048.0));
    std::uniform_int_distribution<std::size_t> slot(0, kPool - 1);
    for (int i = 0; i < 1 << 16; ++i) {
        t.sizes.push_back(logUniform ? static_cast<std::uint32_t>(std::exp(exponent(random)))
                                     : size(random));
        t.slots.push_back(slot(random));
    }
    return t;
}

const Traffic& MakeTraffic(bool logUniform = false) {
    static const Traffic uniform = MakeTrafficOf(false);
    static const Traffic skewed = MakeTrafficOf(true);
    return logUniform ? skewed : uniform;
}

// Each step frees the block in a random slot of the pool and allocates a new
// one of a random size there.
template <typename AllocFn, typename FreeFn>
void Churn(benchmark::State& state, AllocFn alloc, FreeFn release) {
    const Traffic& t = MakeTraffic(state.range(0) != 0);
    std::vector<void*> pool(kPool, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        void*& slot = pool[t.slots[i]];
        release(slot);
        slot = alloc(t.sizes[i]);
        benchmark::DoNotOptimize(slot);
        i = (i + 1) & (t.sizes.size() - 1);
    }
    for (void* p : pool) release(p);
    state.SetItemsProcessed(state.iterations());
}

void BM_MemAllocChurn(benchmark::State& state) {
    MemReset();
    Churn(
        state, [](std::uint32_t n) { return MemAlloc(n, MemGetChunk); },
        [](void* p) { MemFree(p, MemFreeChunk); });
}
BENCHMARK(BM_MemAllocChurn)->ArgName("logUniform")->Arg(0)->Arg(1);

void BM_MallocChurn(benchmark::State& state) {
    Churn(
        state, [](std::uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_MallocChurn)->ArgName("logUniform")->Arg(0)->Arg(1);

// Allocation followed at once by its free, with nothing else live: each free
// empties the chunk, which goes back to the heap, so this measures the price
// of giving chunks back at once.
void BM_MemAllocPair(benchmark::State& state) {
    MemReset();
    const Traffic& t = MakeTraffic();
    std::size_t i = 0;
    for (auto _ : state) {
        void* p = MemAlloc(t.sizes[i], MemGetChunk);
        benchmark::DoNotOptimize(p);
        MemFree(p, MemFreeChunk);
        i = (i + 1) & (t.sizes.size() - 1);
    }
}
BENCHMARK(BM_MemAllocPair);

void BM_MallocPair(benchmark::State& state) {
    const Traffic& t = MakeTraffic();
    std::size_t i = 0;
    for (auto _ : state) {
        void* p = std::malloc(t.sizes[i]);
        benchmark::DoNotOptimize(p);
        std::free(p);
        i = (i + 1) & (t.sizes.size() - 1);
    }
}
BENCHMARK(BM_MallocPair);

}  // namespace
