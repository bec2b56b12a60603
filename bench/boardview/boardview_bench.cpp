/*
 * Times two parts of showing the board map: submitting one frame's lines from legs already built,
 * and rebuilding those legs along with the arrow and ride-mark meshes. Both use the same synthetic
 * ring of spaces and a default MapGround. The board is made before the loop in each, so its cost
 * is not counted.
 */
#include <cmath>
#include <numbers>

#include <benchmark/benchmark.h>

#include "boardview/map.hpp"

namespace {

using vakle::boardview::MapGround;
using vakle::world::Board;

// 200 spaces on a ring of radius 150, each leg with two route points bent outwards; every tenth
// leg a boat ride.
Board ring_board() {
    constexpr std::uint32_t N = 200;
    Board b;
    // Takes a fractional index, so route points can lie between spaces. Index 50 at radius 150 is
    // a quarter turn: x = 0, y = -2, z = 150.
    const auto at = [](float i, float r) {
        const float a = 2.0f * std::numbers::pi_v<float> * i / static_cast<float>(N);
        return glm::vec3{r * std::cos(a), 2.0f * std::sin(3.0f * a), r * std::sin(a)};
    };
    for (std::uint32_t i = 0; i < N; ++i) {
        // The lists run in parallel, one entry a space, so each pass must push to all of them.
        b.positions.push_back(at(static_cast<float>(i), 150.0f));
        b.next.push_back({(i + 1) % N});
        // Adding N first keeps the unsigned sum from wrapping below zero: space 0 gets 199.
        b.prev.push_back({(i + N - 1) % N});
        b.travel.push_back({static_cast<std::uint8_t>(i % 10 == 0 ? 1 : 0)});
        b.travel_kind.push_back({0});
        b.routes.push_back({{at(static_cast<float>(i) + 0.33f, 151.0f), at(static_cast<float>(i) + 0.66f, 151.0f)}});
    }
    return b;
}

void BM_DrawMapFrame(benchmark::State& state) {
    const Board board = ring_board();
    const auto legs = vakle::boardview::board_legs(board, MapGround{});
    const vakle::boardview::MapLineGroups groups{{5.0f, 0.0f, true}, {4.0f, -1.0f, true}};
    engine::render::Gizmos gizmos;
    for (auto _ : state) {
        // Without this the lines would pile up from one iteration to the next.
        gizmos.clear();
        vakle::boardview::submit_map_lines(gizmos, groups, legs, board.positions);
        benchmark::DoNotOptimize(gizmos.line_count());
    }
}
BENCHMARK(BM_DrawMapFrame)->Unit(benchmark::kMicrosecond);

void BM_RebuildLegsAndMarks(benchmark::State& state) {
    const Board board = ring_board();
    for (auto _ : state) {
        auto legs = vakle::boardview::board_legs(board, MapGround{});
        benchmark::DoNotOptimize(legs);
        for (const float s : {1.5f, 1.95f}) benchmark::DoNotOptimize(vakle::boardview::arrow_mesh(s));
        benchmark::DoNotOptimize(vakle::boardview::ride_mark_mesh(3.0f, false));
        benchmark::DoNotOptimize(vakle::boardview::ride_mark_mesh(3.7f, false));
        benchmark::DoNotOptimize(vakle::boardview::ride_mark_mesh(3.0f, true));
    }
}
BENCHMARK(BM_RebuildLegsAndMarks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
