// Frames of the fully assembled application, hidden, drawing into its 1280 x 720 target (lavapipe
// where no GPU exists): on an idle world without a client install, and on the synthetic install in
// a board game and in a minigame. The install frames also report each frame schedule's wall time
// (RENDER includes waiting for the frame two before) and the renderer's own preparing and recording,
// then, over as many frames again, the main thread's CPU per system group (schedule and namespace);
// VAKLE_BENCH_SYSTEMS=N also lists the N dearest systems on stderr. Then the loading page's frame,
// start to the board being ready, a cold minigame's place picture and, last, the resident memory
// over a whole bot match, and over several matches played one after another in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "shell/app.hpp"
#include "common/boards.hpp"
#include "engine/audio/audio.hpp"
#include "engine/render/plugin.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/model/request.hpp"
#include "show/match.hpp"
#include "platform/os/memory.hpp"
#include "shell/startup.hpp"
#include "snapshot/shots.hpp"
#include "support/synthetic_install.hpp"
#include "world/board.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of its own for the run's settings, data and logs.
fs::path own_folder() {
    const fs::path home = fs::temp_directory_path() / ("vakle-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(home);
    setenv("LOCALAPPDATA", home.string().c_str(), 1);
    setenv("HOME", home.string().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").string().c_str(), 1);
    setenv("VAKLE_HIDDEN", "", 1);
    setenv("VAKLE_SHOT_SIZE", "1280 720", 1);
    setenv("VAKLE_NO_WEB_PICTURES", "1", 1);
    setenv("VAKLE_ONLINE", "ws://127.0.0.1:9/", 1);
    return home;
}

// The start values of a bot match on the built-in board, seed 42.
vakle::StartValues bot_match(std::uint32_t rounds = 10, vakle::Settings settings = {}) {
    const auto board = vakle::start_board(vakle::BOARDS.get());
    constexpr std::uint64_t seed = 42;
    vakle::StartedMatch match = vakle::start_match(*board, seed, vakle::start_heroes(seed), true, rounds, std::nullopt);
    return vakle::StartValues{{}, std::move(match.game), std::move(match.board), std::move(match.setup),
                              std::move(settings), seed};
}

// Writes the synthetic install into home/install and makes it the working folder; with `bots` the
// bots play the board and the round's minigame is the one the install holds the map of, reached
// quickly when `fast`. The writer's error when it cannot be written.
std::optional<std::string> enter_install(const fs::path& home, bool bots, bool fast) {
    auto written = support::install::write_install(home / "install");
    if (!written) return written.error();
    fs::current_path(home / "install");
    if (!bots) return std::nullopt;
    setenv("VAKLE_AUTO", "1", 1);
    setenv("VAKLE_MINIGAME", written->manifest.minigame.c_str(), 1);
    if (fast) setenv("VAKLE_FAST", "1", 1);
    return std::nullopt;
}

void BM_AssembledAppFrame(benchmark::State& state) {
    const fs::path home = own_folder();
    {
        if (!vakle::start_board(vakle::BOARDS.get())) {
            state.SkipWithError("no built-in board");
            return;
        }
        engine::App app;
        vakle::build_app(app, bot_match());
        for (int i = 0; i < 30; ++i) app.update();  // start-up, the first pipelines and uploads
        for (auto _ : state) app.update();
    }
    std::error_code ec;
    fs::remove_all(home, ec);
}
// CPU: the main thread's; then the whole process's, lavapipe's drawing threads included.
BENCHMARK(BM_AssembledAppFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembledAppFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The game on the synthetic install, run from the install's folder until `ready` holds (at most
// `limit` frames); then the measured frames, with each frame schedule's wall time as counters.
// The opaque orders the renderer offers, compared on the game's own frames (the bench argument).
void opaque_order(engine::World& world, std::int64_t order) {
    auto* cameras = world.storage<engine::render::Camera>();
    if (!cameras) return;
    for (engine::Entity e : cameras->entities()) {
        auto camera = world.get_mut<engine::render::Camera>(e);
        camera->front_to_back = order == 0 || order == 3;
        camera->depth_prepass = order >= 2;
    }
}

// The calling thread's CPU time.
std::chrono::nanoseconds thread_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// A system's group: its schedule and its namespace ("Update vakle::show").
std::string system_group(std::string_view schedule, std::string_view system) {
    const std::size_t end = system.find_first_of("<(");
    const std::size_t cut = system.substr(0, end).rfind("::");
    return std::string(schedule) + " " + std::string(cut == std::string_view::npos ? system : system.substr(0, cut));
}

void installed_frames(benchmark::State& state, bool minigame, const std::function<bool(engine::World&)>& ready) {
    const fs::path home = own_folder();
    const fs::path before = fs::current_path();
    {
        if (auto error = enter_install(home, true, minigame)) {
            state.SkipWithError(error->c_str());
            return;
        }
        engine::App app;
        vakle::build_app(app, bot_match());
        int frames = 0;
        while (!ready(app.world()) && ++frames < 40000) app.update();
        if (frames >= 40000) {
            state.SkipWithError("the game never got there");
        } else {
            opaque_order(app.world(), state.range(0));
            for (int i = 0; i < 20; ++i) app.update();  // its first pipelines and uploads
            std::map<std::string, double> wall;
            app.set_schedule_clock([&](std::string_view schedule, std::chrono::nanoseconds took) {
                wall[std::string(schedule)] += std::chrono::duration<double, std::milli>(took).count();
            });
            double render_cpu = 0.0;
            double covered = 0.0;
            for (auto _ : state) {
                app.update();
                if (const auto* last = app.world().resource<engine::render::LastFrame>()) {
                    render_cpu += last->stats.cpu_seconds * 1000.0;
                    covered += last->stats.covered_views;
                }
            }
            app.set_schedule_clock({});
            // The main thread's CPU per system, over as many frames again (reading the thread's
            // clock around every system costs time of its own, kept out of the measured frames).
            std::map<std::pair<std::string, std::string>, double> system_cpu;
            app.set_system_clock({thread_cpu, [&](std::string_view schedule, std::string_view system,
                                                  std::chrono::nanoseconds took) {
                                      system_cpu[{std::string(schedule), std::string(system)}] +=
                                          std::chrono::duration<double, std::milli>(took).count();
                                  }});
            for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) app.update();
            app.set_system_clock({});
            for (const auto& [schedule, ms] : wall)
                state.counters[schedule + " ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
            std::map<std::string, double> group_cpu;
            for (const auto& [key, ms] : system_cpu) group_cpu[system_group(key.first, key.second)] += ms;
            for (const auto& [group, ms] : group_cpu)
                if (ms >= 0.05 * double(state.iterations()))
                    state.counters[group + " cpu ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
            // VAKLE_BENCH_SYSTEMS=N: the N dearest systems, main-thread CPU per frame, on stderr.
            if (const char* top = std::getenv("VAKLE_BENCH_SYSTEMS")) {
                std::vector<std::pair<double, std::string>> dearest;
                for (const auto& [key, ms] : system_cpu) dearest.emplace_back(ms, key.first + " " + key.second);
                std::sort(dearest.rbegin(), dearest.rend());
                dearest.resize(std::min(dearest.size(), std::size_t(std::max(0, std::atoi(top)))));
                for (const auto& [ms, name] : dearest)
                    std::fprintf(stderr, "%s: %8.3f ms  %s\n", minigame ? "minigame" : "board", ms / double(state.iterations()),
                                 name.c_str());
            }
            state.counters["render prepare+record ms"] = benchmark::Counter(render_cpu, benchmark::Counter::kAvgIterations);
            state.counters["covered views"] = benchmark::Counter(covered, benchmark::Counter::kAvgIterations);
        }
        unsetenv("VAKLE_AUTO");
        unsetenv("VAKLE_MINIGAME");
        unsetenv("VAKLE_FAST");
    }
    fs::current_path(before);
    std::error_code ec;
    fs::remove_all(home, ec);
}

// A board frame once the bot game has begun.
void BM_BoardFrame(benchmark::State& state) {
    installed_frames(state, false, [](engine::World& w) {
        const auto* setup = w.resource<vakle::world::SetUpState>();
        return setup && setup->game_begun;
    });
}
// A minigame frame while the round's minigame is played.
void BM_MinigameFrame(benchmark::State& state) {
    installed_frames(state, true, [](engine::World& w) {
        const auto* m = w.resource<vakle::minigame::Minigame>();
        return m && m->phase == vakle::minigame::PHASE_PLAY;
    });
}
// Argument: the opaque order, 0 nearest first (the default), 1 by state, 2 by state after a depth
// prepass, 3 nearest first after a depth prepass.
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMillisecond)->Iterations(60)->Arg(0);
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMillisecond)->Iterations(60)->MeasureProcessCPUTime()->UseRealTime()->DenseRange(0, 3);
BENCHMARK(BM_MinigameFrame)->Unit(benchmark::kMillisecond)->Iterations(60)->Arg(0);
BENCHMARK(BM_MinigameFrame)->Unit(benchmark::kMillisecond)->Iterations(60)->MeasureProcessCPUTime()->UseRealTime()->DenseRange(0, 3);

// A frame of the loading page over the board's set-up (the view under it covered, settle at work).
void BM_LoadingPageFrame(benchmark::State& state) {
    installed_frames(state, false, [](engine::World& w) {
        const auto* last = w.resource<engine::render::LastFrame>();
        return last && last->stats.covered_views > 0;
    });
}
BENCHMARK(BM_LoadingPageFrame)->Unit(benchmark::kMillisecond)->Iterations(30)->Arg(0)->UseRealTime();

// Start to "the board is ready": the assembled app built on a freshly written synthetic install in
// a fresh data folder, updated until the set-up is ready; wall time, hidden at width x height (the
// arguments). Writing the install and ending the app are not timed; one start a run (repeat the run
// with --benchmark_repetitions for a spread).
void BM_StartToBoardReady(benchmark::State& state) {
    const fs::path before = fs::current_path();
    const std::string size = std::to_string(state.range(0)) + " " + std::to_string(state.range(1));
    double frames_total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path home = own_folder();
        setenv("VAKLE_SHOT_SIZE", size.c_str(), 1);
        if (auto error = enter_install(home, false, false)) {
            state.ResumeTiming();
            state.SkipWithError(error->c_str());
            break;
        }
        bool ready = false;
        {
            vakle::StartValues values = bot_match();
            const auto start = std::chrono::steady_clock::now();
            state.ResumeTiming();
            engine::App app;
            vakle::build_app(app, std::move(values));
            int frames = 0;
            while (std::chrono::steady_clock::now() - start < std::chrono::minutes(3)) {
                app.update();
                ++frames;
                const auto* setup = app.world().resource<vakle::world::SetUpState>();
                if ((ready = setup && setup->ready)) break;
            }
            state.PauseTiming();
            frames_total += frames;
        }
        fs::current_path(before);
        std::error_code ec;
        fs::remove_all(home, ec);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the board was not ready within 3 minutes");
            break;
        }
    }
    state.counters["frames"] = benchmark::Counter(frames_total, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToBoardReady)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->Args({480, 270})
    ->Args({1280, 720});

// The place picture of a cold minigame: each iteration is a whole run from a fresh install to the
// minigame's intro, whose place picture is then shot. Reported: the frames from the one before the
// shot camera first draws to the one after the picture is stored, less as many of the intro's
// frames before it (the same scene without the large camera), and how many of them drew it again
// while its pipelines compiled.
void BM_PlacePicture(benchmark::State& state) {
    using vakle::snapshot::CAPTURE_FRAME;
    using vakle::snapshot::DRAWN_FRAMES;
    const fs::path home = own_folder();
    const fs::path before = fs::current_path();
    double extra_ms = 0.0, held = 0.0, shot_frames = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(home / "install");
        if (auto error = enter_install(home, true, true)) {
            state.SkipWithError(error->c_str());
            break;
        }
        auto app = std::make_unique<engine::App>();
        vakle::build_app(*app, bot_match());
        const auto shooting = [&]() -> const vakle::snapshot::PictureShot* {
            const auto* s = app->world().resource<vakle::snapshot::Snapshots>();
            return s && !s->shots.empty() ? &s->shots.front() : nullptr;
        };
        const auto stored = [&] {
            const auto* s = app->world().resource<vakle::snapshot::Snapshots>();
            return s && !s->saved.empty();
        };
        int frames = 0;
        while (!shooting() && ++frames < 40000) app->update();
        std::vector<double> intro;  // frames of the shot before its camera draws
        double drawn_ms = 0.0;
        int drawn = 0;
        bool done = false;
        state.ResumeTiming();
        while (frames < 40000 && !done) {
            ++frames;
            const auto* shot = shooting();
            const bool near = !shot || shot->frames + 1 >= CAPTURE_FRAME - DRAWN_FRAMES;
            const bool was_stored = stored();
            if (shot) held = shot->held;
            const auto t0 = std::chrono::steady_clock::now();
            app->update();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (near) {
                drawn_ms += ms;
                ++drawn;
            } else {
                intro.push_back(ms);
            }
            done = was_stored;  // the frame after the one that stored it
            if (const auto* s = shooting()) held = s->held;
        }
        state.PauseTiming();
        if (!done || intro.empty()) {
            state.SkipWithError("the picture was never stored");
        } else {
            std::sort(intro.begin(), intro.end());
            extra_ms += drawn_ms - drawn * intro[intro.size() / 2];
            shot_frames += drawn;
        }
        app.reset();
        fs::current_path(before);
        unsetenv("VAKLE_AUTO");
        unsetenv("VAKLE_FAST");
        unsetenv("VAKLE_MINIGAME");
        state.ResumeTiming();
    }
    state.counters["picture ms"] = benchmark::Counter(extra_ms, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(shot_frames, benchmark::Counter::kAvgIterations);
    state.counters["held"] = held;
    std::error_code ec;
    fs::remove_all(home, ec);
}
BENCHMARK(BM_PlacePicture)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

constexpr double MIB = 1024.0 * 1024.0;

// Runs `measure` in a fresh data folder on the synthetic install with the bots playing the
// install's minigame quickly, hidden at 480 x 270, with the switch `ending` set (how a match ends).
void in_bot_install(benchmark::State& state, const char* ending, const std::function<void()>& measure) {
    const fs::path home = own_folder();
    const fs::path before = fs::current_path();
    setenv("VAKLE_SHOT_SIZE", "480 270", 1);
    if (auto error = enter_install(home, true, true)) {
        state.SkipWithError(error->c_str());
    } else {
        setenv(ending, "1", 1);
        measure();
        for (const char* name : {"VAKLE_AUTO", "VAKLE_FAST", "VAKLE_MINIGAME", ending}) unsetenv(name);
    }
    setenv("VAKLE_SHOT_SIZE", "1280 720", 1);
    fs::current_path(before);
    std::error_code ec;
    fs::remove_all(home, ec);
}

// The fastest pace, for the matches measured whole.
vakle::Settings fastest() {
    vakle::Settings settings;
    settings.pace = 2;
    return settings;
}

// Resident memory over a whole one-round bot match on the synthetic install, from building the app
// to its own exit: hidden at 480 x 270, the fastest pace, the install's minigame (its place picture
// shot on the way). Counters in MiB: the peak (set back to what was resident before the app was
// built), what was resident before and after.
void BM_MatchResidentMemory(benchmark::State& state) {
    in_bot_install(state, "VAKLE_QUIT_AT_END", [&] {
        for (auto _ : state) {
            vakle::StartValues values = bot_match(1, fastest());
            const auto start = platform::os::resident_bytes().value_or(0);
            if (!platform::os::reset_peak_resident_bytes()) state.SkipWithError("the peak cannot be set back here");
            int frames = 0;
            {
                engine::App app;
                vakle::build_app(app, std::move(values));
                while (!app.should_exit() && ++frames < 40000) app.update();
            }
            if (frames >= 40000) state.SkipWithError("the match never ended");
            state.counters["peak MiB"] = static_cast<double>(platform::os::peak_resident_bytes().value_or(0)) / MIB;
            state.counters["start MiB"] = static_cast<double>(start) / MIB;
            state.counters["end MiB"] = static_cast<double>(platform::os::resident_bytes().value_or(0)) / MIB;
            state.counters["frames"] = frames;
        }
    });
}
BENCHMARK(BM_MatchResidentMemory)->Unit(benchmark::kSecond)->Iterations(1);

// Several one-round bot matches in one run, each new one started by the game-over screen
// (VAKLE_DEV_RESTART): the resident memory (MiB), what the sound store holds (MiB) and the models
// cached when each match after the first begins, so that growth from match to match shows; hidden
// at 480 x 270, the fastest pace, the install's minigame. The argument: the matches measured.
void BM_MatchesResidentMemory(benchmark::State& state) {
    in_bot_install(state, "VAKLE_DEV_RESTART", [&] {
        const int matches = static_cast<int>(state.range(0));
        for (auto _ : state) {
            engine::App app;
            vakle::build_app(app, bot_match(1, fastest()));
            std::uint64_t seed = app.world().resource<vakle::show::BoardGame>()->seed;
            int begun = 1, frames = 0;
            while (begun <= matches && ++frames < 40000 * matches) {
                app.update();
                const std::uint64_t now = app.world().resource<vakle::show::BoardGame>()->seed;
                if (now == seed) continue;
                seed = now;
                ++begun;
                const auto* sounds = app.world().resource<engine::audio::AudioAssets>();
                const auto* models = app.world().resource<quorvex_render::loading::ModelCache>();
                const std::string at = "match " + std::to_string(begun) + " ";
                state.counters[at + "MiB"] = static_cast<double>(platform::os::resident_bytes().value_or(0)) / MIB;
                state.counters[at + "sound MiB"] = sounds ? static_cast<double>(sounds->held_bytes()) / MIB : 0.0;
                state.counters[at + "models"] = models ? static_cast<double>(models->loaded.size()) : 0.0;
            }
            if (begun <= matches) state.SkipWithError("the matches never ended");
            state.counters["frames"] = frames;
        }
    });
}
BENCHMARK(BM_MatchesResidentMemory)->Unit(benchmark::kSecond)->Iterations(1)->Arg(5);

}  // namespace
