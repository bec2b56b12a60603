#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "podium/podium.hpp"

namespace {

namespace collision = quorvex_render::collision;

// A busy collision world around the start (a field of small boxes' tops and walls, none over the
// probe's columns) and one tall tree crown standing in the last column the search tests: every
// level up to the cap is blocked, each only at its last column.
void BM_StageLevelAllBlocked(benchmark::State& state) {
    spdlog::set_level(spdlog::level::off);
    const glm::vec3 start{500.0f, 0.0f, 500.0f};
    const glm::vec3 d{0.0f, 0.0f, 1.0f};
    collision::WorldCollision world;
    std::uint64_t id = 1;
    for (int i = -20; i <= 20; ++i)
        for (int j = -20; j <= 20; ++j) {
            const float x = start.x + 1.5f * static_cast<float>(i) + 0.75f, z = start.z + 1.5f * static_cast<float>(j) + 0.6f;
            collision::register_triangles(world.store, id++,
                                          std::vector<collision::CollisionTriangle>{
                                              {{x, 0.0f, z}, {x + 0.3f, 0.0f, z}, {x, 2.0f, z}},
                                              {{x + 0.3f, 0.0f, z}, {x + 0.3f, 2.0f, z}, {x, 2.0f, z}}});
        }
    quorvex_render::sight::ViewWalls walls;
    quorvex_render::sight::Crown crown;
    const glm::vec3 s{d.z, 0.0f, -d.x};
    const glm::vec3 last = start + 9.0f * s + 16.0f * d;
    crown.centre_x = last.x;
    crown.centre_z = last.z;
    crown.radius_u = crown.radius_v = 0.5f;
    crown.bottom = crown.crown_base = -10.0f;
    crown.top = 1000.0f;
    quorvex_render::sight::add_crown(walls, 1, crown);
    const quorvex_render::terrain::TerrainHeights terrain;
    for (auto _ : state) {
        const float level = vakle::podium::stage_level(terrain, world.store.get(), walls, start, d);
        if (level != start.y + vakle::podium::LEVEL_CAP) state.SkipWithError("a level was free");
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_StageLevelAllBlocked)->Unit(benchmark::kMillisecond);

}  // namespace

