#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "show/ride_paths.hpp"

namespace {

namespace collision = quorvex_render::collision;
using vakle::show::Point;

// Ends 250 apart on both axes: a 199 x 199 grid, the largest square within the 40000-cell cap,
// all of it open water.
void BM_BoatCourseFullLake(benchmark::State& state) {
    spdlog::set_level(spdlog::level::off);
    quorvex_render::water::WaterLevels water;
    water.add(1, -40.0f, -40.0f, 290.0f, 290.0f, 0.0f);
    const collision::StoreHandle store;
    for (auto _ : state) {
        auto course = vakle::show::boat_course(water, store.get(), {0.0f, 0.0f, 0.0f}, {250.0f, 0.0f, 250.0f});
        if (!course.course) state.SkipWithError("no course");
        benchmark::DoNotOptimize(course);
    }
}
BENCHMARK(BM_BoatCourseFullLake)->Unit(benchmark::kMillisecond);

// A see-through wall crossing only the last tested segment: every shape runs all its tests but
// the last three before it is rejected (25 x 117 segment tests).
void BM_FindJumpAllBlocked(benchmark::State& state) {
    spdlog::set_level(spdlog::level::off);
    const collision::StoreHandle world;
    quorvex_render::sight::ViewWalls walls;
    const float x = 21.5f;
    collision::register_triangles(walls.translucent, 1,
                                  std::vector<collision::CollisionTriangle>{
                                      {{x, -100.0f, -10.0f}, {x, -100.0f, 10.0f}, {x, 200.0f, 10.0f}},
                                      {{x, -100.0f, -10.0f}, {x, 200.0f, 10.0f}, {x, 200.0f, -10.0f}}});
    for (auto _ : state) {
        const auto shape = vakle::show::find_jump(world.get(), walls, {0.0f, 0.0f, 0.0f}, {24.0f, 0.0f, 0.0f});
        if (!(shape == vakle::show::BLOCKED_JUMP)) state.SkipWithError("a shape passed");
        benchmark::DoNotOptimize(shape);
    }
}
BENCHMARK(BM_FindJumpAllBlocked)->Unit(benchmark::kMicrosecond);

}  // namespace
