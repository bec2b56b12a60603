// Query iteration over 100,000 entities with two components against a plain std::vector loop over
// the same data.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/ecs.hpp"

namespace {

constexpr std::size_t N = 100'000;

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Velocity {
    float x = 1, y = 2, z = 3;
};

void plain_vectors_write(benchmark::State& state) {
    std::vector<Position> pos(N);
    std::vector<Velocity> vel(N);
    for (auto _ : state) {
        for (std::size_t i = 0; i < N; ++i) {
            pos[i].x += vel[i].x;
            pos[i].y += vel[i].y;
            pos[i].z += vel[i].z;
        }
        benchmark::DoNotOptimize(pos.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(plain_vectors_write);

void query_each_write(benchmark::State& state) {
    engine::World world;
    for (std::size_t i = 0; i < N; ++i) world.spawn(Position{}, Velocity{});
    for (auto _ : state) {
        engine::Query<Position, const Velocity> q(world, 0, world.increment_change_tick());
        q.each([](engine::Mut<Position> p, const Velocity& v) {
            Position& w = *p;
            w.x += v.x;
            w.y += v.y;
            w.z += v.z;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(query_each_write);

void plain_vectors_read(benchmark::State& state) {
    std::vector<Position> pos(N);
    std::vector<Velocity> vel(N);
    for (auto _ : state) {
        float sum = 0;
        for (std::size_t i = 0; i < N; ++i) sum += pos[i].x * vel[i].x + pos[i].y * vel[i].y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(plain_vectors_read);

void query_each_read(benchmark::State& state) {
    engine::World world;
    for (std::size_t i = 0; i < N; ++i) world.spawn(Position{}, Velocity{});
    for (auto _ : state) {
        float sum = 0;
        engine::Query<const Position, const Velocity> q(world, 0, 1);
        q.each([&sum](const Position& p, const Velocity& v) { sum += p.x * v.x + p.y * v.y; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(query_each_read);

void query_range_for_read(benchmark::State& state) {
    engine::World world;
    for (std::size_t i = 0; i < N; ++i) world.spawn(Position{}, Velocity{});
    for (auto _ : state) {
        float sum = 0;
        for (auto [p, v] : engine::Query<const Position, const Velocity>(world, 0, 1)) sum += p.x * v.x + p.y * v.y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(query_range_for_read);

}  // namespace
