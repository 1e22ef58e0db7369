/*
 * Times a transform of about a million points done two ways: with the vector-times-matrix operator
 * and with MthTransVec, which works in place. Both benchmarks build the same points and matrix
 * before their timed loop, so their items per second can be compared.
 */
#include <maths/maths.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kPointCount = 1 << 20;

// A spread of points and a transform with no zero elements, so nothing is
// cheaper than the general case.
std::vector<Vec> MakePoints() {
    std::vector<Vec> points(kPointCount);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float f = static_cast<float>(i);
        points[i] = Vec(f * 0.001f, 1.0f - f * 0.002f, f * 0.0005f + 3.0f);
    }
    return points;
}

Mat MakeTransform() {
    return Mat(MatXrot, 0.3f, 0, 0) * Mat(MatYrot, -1.1f, 0, 0) * Mat(MatScale, 2, 0.5f, 3) *
           Mat(MatTransl, 4, -5, 6);
}

void BM_VecTimesMat(benchmark::State& state) {
    const std::vector<Vec> points = MakePoints();
    std::vector<Vec> out(points.size());
    const Mat m = MakeTransform();
    for (auto _ : state) {
        for (std::size_t i = 0; i < points.size(); ++i) out[i] = points[i] * m;
        // Together these make the compiler treat the output as read, so it cannot drop the stores
        // or the loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_VecTimesMat)->Unit(benchmark::kMillisecond);

void BM_MthTransVec(benchmark::State& state) {
    const std::vector<Vec> points = MakePoints();
    std::vector<Vectortag> out(points.size());
    const Mat m = MakeTransform();
    for (auto _ : state) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The copy is part of the timed work: MthTransVec overwrites its argument, and without
            // a fresh copy every pass would transform the last pass's result.
            out[i] = *points[i].AddrVec();
            MthTransVec(&out[i], m.m);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_MthTransVec)->Unit(benchmark::kMillisecond);

}  // namespace
