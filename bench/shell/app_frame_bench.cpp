// One frame of the fully assembled application on an idle world: no client install configured,
// a hidden run drawing into its 1280 x 720 target (lavapipe where no GPU exists).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "app.hpp"
#include "boards.hpp"
#include "startup.hpp"

namespace {

void BM_AssembledAppFrame(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("vakle-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(home);
    // Settings, data and logs of this run stay in a folder of its own.
    setenv("LOCALAPPDATA", home.string().c_str(), 1);
    setenv("HOME", home.string().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").string().c_str(), 1);
    setenv("VAKLE_HIDDEN", "", 1);
    setenv("VAKLE_SHOT_SIZE", "1280 720", 1);
    {
        const auto board = vakle::start_board(vakle::BOARDS.get());
        if (!board) {
            state.SkipWithError("no built-in board");
            return;
        }
        constexpr std::uint64_t seed = 42;
        vakle::StartedMatch match = vakle::start_match(*board, seed, vakle::start_heroes(seed), true, 10, std::nullopt);
        engine::App app;
        vakle::build_app(app, vakle::StartValues{{}, std::move(match.game), std::move(match.board),
                                                 std::move(match.setup), vakle::Settings{}, seed});
        for (int i = 0; i < 30; ++i) app.update();  // start-up, the first pipelines and uploads
        for (auto _ : state) app.update();
    }
    std::error_code ec;
    fs::remove_all(home, ec);
}
// CPU: the main thread's; then the whole process's, lavapipe's drawing threads included.
BENCHMARK(BM_AssembledAppFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembledAppFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
