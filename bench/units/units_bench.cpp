// Per-frame cost (one iteration is one frame, in microseconds) of the unit movement and the crowd separation:
//  - move_units for 2,000 walking units on a world of 200,000 collision triangles, in one thread
//    (the per-entity step in a loop) and through the system on the whole compute pool;
//  - the same with 2,000 standing units (the rest shortcut);
//  - separate_crowd's work for 2,000 bodies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/app.hpp"
#include "quorvex_render/crowd.hpp"
#include "quorvex_render/units.hpp"
#include "../common/terrain.hpp"

using namespace quorvex_render;

namespace {

constexpr float SIZE = 200.0f;
using bench_common::CHUNK;
constexpr int UNITS = 2000;
constexpr float DT = 1.0f / 60.0f;

// Rounding up counts a partly covered chunk as a whole one, so an area whose SIZE is no multiple
// of CHUNK still gets terrain out to its edge.
terrain::TerrainHeights flat_terrain() {
    const int32_t last = static_cast<int32_t>(std::ceil(SIZE / CHUNK));
    return bench_common::flat_terrain(-last, 0, -last, 0);
}

// 200,000 small triangles of random orientation over the area, in 200 entities.
collision::StoreHandle dense_store() {
    collision::StoreHandle h;
    // The fixed seed repeats the same triangles on each run with the same standard library, which
    // keeps timings comparable.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0.0f, SIZE), off(-0.7f, 0.7f), height(0.0f, 4.0f);
    for (uint64_t e = 1; e <= 200; ++e) {
        std::vector<collision::CollisionTriangle> tris;
        tris.reserve(1000);
        for (int i = 0; i < 1000; ++i) {
            const glm::vec3 a(pos(rng), height(rng), pos(rng));
            // Both other corners are offset from a, by at most 0.7 per axis, so edges stay short
            // wherever a lands. With a's height in 0 to 4, corners can reach from about -0.7 to
            // 4.7.
            tris.push_back({a, a + glm::vec3(off(rng), off(rng), off(rng)), a + glm::vec3(off(rng), off(rng), off(rng))});
        }
        collision::register_triangles(h, e, std::move(tris));
    }
    return h;
}

struct World {
    terrain::TerrainHeights terrain = flat_terrain();
    collision::StoreHandle collision = dense_store();
};

// Built on the first call and then shared by the benchmarks, so the 200,000 triangles are
// registered once per process. It is const because a change made by one benchmark would carry into
// the next.
const World& world() {
    static const World w;
    return w;
}

// Only a walking figure draws from rng. As the callers create the figures before the placements,
// walking and standing runs with the same seed stand at different positions.
units::Unit figure(std::mt19937& rng, bool walking) {
    units::Unit u;
    u.walk_speed = 2.5f;
    u.run_speed = 7.0f;
    u.back_speed = 4.5f;
    u.acceleration = 12.0f;
    u.air_control = 2.0f;
    u.step_height = 0.6f;
    u.probe_height = 0.5f;
    u.head_height = 1.8f;
    u.max_fall_speed = 50.0f;
    u.jump_speed = 7.0f;
    u.turn_rate = 8.0f;
    if (walking) {
        // An angle over the full circle gives a unit direction in the ground plane: 0 gives (1, 0,
        // 0), a quarter turn about (0, 0, 1).
        const float a = std::uniform_real_distribution<float>(0.0f, 6.2831855f)(rng);
        u.steer({std::cos(a), 0.0f, std::sin(a)}, units::GAIT_RUN);
    }
    return u;
}

std::vector<engine::Transform> placements(std::mt19937& rng) {
    std::uniform_real_distribution<float> pos(10.0f, SIZE - 10.0f);
    std::vector<engine::Transform> out;
    for (int i = 0; i < UNITS; ++i) out.push_back(engine::Transform::from_translation({pos(rng), 0.0f, pos(rng)}));
    return out;
}

// Units and transforms carry over from one iteration to the next, so each iteration continues the
// walk instead of repeating the first frame.
void one_thread(benchmark::State& state, bool walking) {
    const World& w = world();
    const units::GroundWorld ground{w.terrain, w.collision.get()};
    std::mt19937 rng(9);
    std::vector<units::Unit> us;
    for (int i = 0; i < UNITS; ++i) us.push_back(figure(rng, walking));
    std::vector<engine::Transform> ts = placements(rng);
    for (int i = 0; i < UNITS; ++i) units::move_entity(&us[i], true, ts[i], DT, ground);  // settle the caches
    for (auto _ : state) {
        for (int i = 0; i < UNITS; ++i) units::move_entity(&us[i], true, ts[i], DT, ground);
        // Forces the writes to units and transforms to count as observable, so the compiler cannot
        // drop the loop's work.
        benchmark::ClobberMemory();
    }
}

// Uses the seed and drawing order of one_thread; keep both in step, or the two timings no longer
// describe the same units at the same places.
void all_threads(benchmark::State& state, bool walking) {
    const World& w = world();
    engine::App app;
    engine::Time time;
    // The same step as one_thread passes directly, here handed to the system through the time
    // resource.
    time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(DT));
    app.insert_resource(time);
    app.insert_resource(w.terrain);
    app.insert_resource(collision::WorldCollision{w.collision});
    app.add_systems(engine::UPDATE, engine::sys<&units::move_units>());
    std::mt19937 rng(9);
    std::vector<units::Unit> us;
    for (int i = 0; i < UNITS; ++i) us.push_back(figure(rng, walking));
    const std::vector<engine::Transform> ts = placements(rng);
    for (int i = 0; i < UNITS; ++i) app.world().spawn(us[i], ts[i], units::FollowGround{});
    // The first frame runs untimed, the counterpart of the settling pass in one_thread.
    app.update();
    for (auto _ : state) app.update();
}

void BM_MoveWalkingOneThread(benchmark::State& s) { one_thread(s, true); }
void BM_MoveWalkingAllThreads(benchmark::State& s) { all_threads(s, true); }
void BM_MoveStandingOneThread(benchmark::State& s) { one_thread(s, false); }
void BM_MoveStandingAllThreads(benchmark::State& s) { all_threads(s, false); }

void BM_SeparateCrowd(benchmark::State& state) {
    std::mt19937 rng(3);
    // 2,000 bodies on 60 x 60 leave 1.8 square units each, while a circle of the mean radius 0.55
    // covers about 0.95, so many bodies overlap.
    std::uniform_real_distribution<float> pos(0.0f, 60.0f), radius(0.3f, 0.8f);
    std::vector<crowd::CrowdMember> members;
    for (int i = 0; i < UNITS; ++i)
        members.push_back({static_cast<uint64_t>(i + 1), {pos(rng), 0.0f, pos(rng)}, radius(rng), 1.0f});
    for (auto _ : state) benchmark::DoNotOptimize(crowd::separate(members, world().collision.get()));
}

}  // namespace

BENCHMARK(BM_MoveWalkingOneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveWalkingAllThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveStandingOneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveStandingAllThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeparateCrowd)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
