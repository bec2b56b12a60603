// Settling a ring of 60 (and of 120) spaces on a synthetic zone (flat ground with walls, hedges and
// a raised floor among the spaces) with the real budget clock: the first settling until nothing is
// left to do, frame by frame, and the frame of the calm board afterwards (one fingerprint).
#include <algorithm>
#include <chrono>
#include <cmath>

#include <benchmark/benchmark.h>

#include "support/board.hpp"
#include "world/board.hpp"
#include "world/settle.hpp"
#include "world_settle_fixture.hpp"

namespace {

namespace world = vakle::world;
namespace sb = support::board;
using Clock = std::chrono::steady_clock;

constexpr float CX = 150.0f, CZ = 150.0f;

// Space k of a ring of n, about 6.3 apart.
glm::vec2 space_point(int k, int n) {
    const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
    const float radius = static_cast<float>(n);
    return {CX + radius * std::cos(a), CZ + radius * std::sin(a)};
}

sb::Zone ring_zone(int n) {
    auto b = world::fixtures::flat(0, 0, 300, 300);
    // Something in the way of every fifth space: a wall, a hedge or a raised floor.
    for (int k = 0; k < n; k += 5) {
        const glm::vec2 p = space_point(k, n);
        switch ((k / 5) % 3) {
            case 0: b.solid(sb::wall_x(p.x + 0.6f, p.y - 2.0f, p.y + 2.0f, 0.0f, 3.0f)); break;
            case 1: b.drawn_only(sb::cuboid(p.x - 0.8f, 0.0f, p.y - 0.8f, p.x + 0.8f, 1.2f, p.y + 0.8f)); break;
            default: b.solid(sb::cuboid(p.x - 1.0f, 0.0f, p.y - 6.0f, p.x + 6.0f, 0.5f, p.y + 6.0f)); break;
        }
    }
    return b.build();
}

world::Board ring_board(int n) {
    sb::BoardBuilder b;
    b.floor(0.0f);
    for (int k = 0; k < n; ++k) b.space_at(space_point(k, n).x, space_point(k, n).y);
    for (int k = 0; k < n; ++k) {
        const glm::vec2 a = space_point(k, n), c = space_point((k + 1) % n, n);
        b.leg(static_cast<uint32_t>(k), static_cast<uint32_t>((k + 1) % n),
              {glm::vec3(0.5f * (a.x + c.x), NAN, 0.5f * (a.y + c.y))});
    }
    return world::build_board(b.build(), std::nullopt);
}

// A settle app over a ring of n spaces whose budgets run on the real clock.
struct RealApp : world::fixtures::SettleApp {
    explicit RealApp(int n) : SettleApp(ring_zone(n), ring_board(n)) {
        app().world().insert_resource(world::SettleClock{[] { return Clock::now(); }});
    }
};

void BM_FirstSettling(benchmark::State& state) {
    double frames = 0.0, longest = 0.0, total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        RealApp app(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        int n = 0;
        double most = 0.0, sum = 0.0;
        do {
            const auto t0 = Clock::now();
            app.frame();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            most = std::max(most, ms);
            sum += ms;
            ++n;
        } while ((!app.board().settled_once || app.board().rerun) && n < 2000);
        frames += n;
        longest = std::max(longest, most);
        total += sum;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames"] = frames / runs;
    state.counters["longest_frame_ms"] = longest;
    state.counters["total_ms"] = total / runs;
}
BENCHMARK(BM_FirstSettling)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CalmFrame(benchmark::State& state) {
    RealApp app(60);
    while (!app.board().settled_once || app.board().rerun) app.frame();
    for (int i = 0; i < 10; ++i) app.frame();  // retry flags of the last changing run cleared
    const float last = app.board().last_run;
    for (auto _ : state) app.frame();
    if (app.board().last_run != last) state.SkipWithError("the calm board ran");
}
BENCHMARK(BM_CalmFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
