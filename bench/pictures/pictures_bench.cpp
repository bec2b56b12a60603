// The picture shots' halving: one 3200 x 1800 RGBA capture reduced by 2 x 2 boxes in linear light
// into the 1600 x 900 picture, as on_picture_captured does it on the frame thread (which shares the
// rows out over the compute pool and waits); wall time per capture in milliseconds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "snapshot/shots.hpp"

namespace {

using namespace vakle::snapshot;

void BM_HalveCapture(benchmark::State& state) {
    std::vector<std::uint8_t> capture(SHOT_BYTES);
    std::mt19937 rng(7);
    for (auto& b : capture) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> picture(PICTURE_BYTES);
    halve_capture(capture.data(), picture.data());  // the tables are built once, outside the timing
    for (auto _ : state) {
        halve_capture(capture.data(), picture.data());
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(SHOT_BYTES));
}
BENCHMARK(BM_HalveCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
