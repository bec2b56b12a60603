// The title menu's two searches that each run inside one frame, on a synthetic world of 200,000
// collision triangles (upright panels scattered over 400 x 400 yards), 200 wall boxes and terrain
// under the spaces:
// - title_flight_yaw: 32 directions x 5 lines, each a collision segment, its collider steps and
//   16 wall-box points;
// - find_hero_stage: 36 candidates x 24 directions around the start.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "menu/flight.hpp"
#include "menu/stage.hpp"
#include "support/board.hpp"
#include "world/statics.hpp"

namespace {

using namespace vakle;
namespace sb = support::board;

constexpr std::size_t TRIANGLES = 200000;
constexpr std::size_t WALL_BOXES = 200;

// A fixed SplitMix64 stream in [0, 1).
struct Stream {
    std::uint64_t state = 0x5EED;
    float next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<float>((z ^ (z >> 31)) >> 40) / static_cast<float>(1u << 24);
    }
};

struct World {
    sb::Zone zone;
    std::vector<glm::vec3> spaces;
    glm::vec3 start{200.0f, 0.0f, 200.0f};

    World() {
        Stream rng;
        sb::Triangles panels;
        panels.reserve(TRIANGLES);
        while (panels.size() < TRIANGLES) {
            const float x = rng.next() * 400.0f, z = rng.next() * 400.0f;
            const float h = 1.0f + rng.next() * 6.0f;
            const auto quad = rng.next() < 0.5f ? sb::wall_x(x, z, z + 2.0f, 0.0f, h) : sb::wall_z(z, x, x + 2.0f, 0.0f, h);
            panels.insert(panels.end(), quad.begin(), quad.end());
        }
        panels.resize(TRIANGLES);
        sb::ZoneBuilder builder;
        builder.terrain(0.0f, 0.0f, 400.0f, 400.0f, [](float x, float z) { return 0.01f * x + 0.02f * std::sin(z * 0.1f); });
        builder.solid(std::move(panels));
        zone = builder.build();
        start.y = quorvex_render::terrain::ground_height(zone.terrain, start.x, start.z).value_or(0.0f);

        std::vector<world::WallBox> boxes;
        for (std::size_t i = 0; i < WALL_BOXES; ++i) {
            world::WallBox b;
            b.centre_x = rng.next() * 400.0f;
            b.centre_z = rng.next() * 400.0f;
            b.half_u = 2.0f + rng.next() * 4.0f;
            b.half_v = 2.0f + rng.next() * 4.0f;
            b.bottom = 0.0f;
            b.top = 4.0f + rng.next() * 8.0f;
            boxes.push_back(b);
        }
        world::publish_wall_boxes(std::move(boxes));
        for (int i = 0; i < 60; ++i) {
            const float t = static_cast<float>(i) / 60.0f * 6.2831853f;
            spaces.emplace_back(200.0f + std::cos(t) * 80.0f, 0.0f, 200.0f + std::sin(t) * 60.0f);
        }
    }
};

World& shared_world() {
    static World w;
    return w;
}

void BM_TitleFlightYaw(benchmark::State& state) {
    World& w = shared_world();
    const menu::Obstacles obstacles{&w.zone.collision.store.get(), &w.zone.walls};
    for (auto _ : state) benchmark::DoNotOptimize(menu::title_flight_yaw(w.spaces, obstacles));
}
BENCHMARK(BM_TitleFlightYaw)->Unit(benchmark::kMillisecond);

void BM_PlaceHeroStage(benchmark::State& state) {
    World& w = shared_world();
    menu::HeroStage stage;
    for (auto _ : state) {
        stage = menu::find_hero_stage(w.start, &w.zone.terrain, &w.zone.collision.store.get(), &w.zone.walls);
        benchmark::DoNotOptimize(stage);
    }
    // The search must have found a stage away from the start (not the fallback).
    state.counters["distance"] = glm::length(glm::vec2(stage.spot.x - w.start.x, stage.spot.z - w.start.z));
    state.counters["score"] = stage.score;
}
BENCHMARK(BM_PlaceHeroStage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
