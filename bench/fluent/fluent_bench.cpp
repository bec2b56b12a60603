// Parses Fluent resources of 1k to 16k entries, each followed by a broken line, so that every
// entry and every error asks for its line. The bytes per second stay the same at every length.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/fluent.hpp"

namespace {

std::string resource(int entries) {
    std::string t;
    for (int i = 0; i < entries; ++i) {
        t += "key-" + std::to_string(i) + " = Hallo { $name }, du hast { $n } Würfe\n";
        t += "    .title = Titel\n";
        t += "bad = { $x\n";
    }
    return t;
}

void BM_ParseResource(benchmark::State& state) {
    const std::string text = resource(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = platform::fluent::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseResource)->Arg(1 << 10)->Arg(1 << 12)->Arg(1 << 14)->Unit(benchmark::kMillisecond);

}  // namespace
