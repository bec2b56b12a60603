// Query iteration over 100,000 entities with two components against a plain std::vector loop over
// the same data. "in order": both components stored entity by entity, so the storages' dense
// orders agree; "fragmented": Velocity added in a shuffled order and half of the entities'
// components removed and added again interleaved, so the dense orders differ.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/ecs.hpp"

namespace {

// Times iteration over a World of N entities through engine::Query, and the same arithmetic over
// two plain vectors as a baseline. The query benchmarks are templates on a fill function, so one
// body runs over both storage layouts. The World is filled once before the timing loop and reused
// by the passes. The write benchmarks add a velocity to a position, the read ones sum products of
// x and y, and both report N items per pass so that their rates can be compared.
constexpr std::size_t N = 100'000;

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Velocity {
    float x = 1, y = 2, z = 3;
};

void fill_in_order(engine::World& world) {
    for (std::size_t i = 0; i < N; ++i) world.spawn(Position{}, Velocity{});
}

// Leaves each entity with both components again, so a query still matches N entities and the item
// count stays right; what differs from the in-order fill is the order in which the components were
// added.
void fill_fragmented(engine::World& world) {
    std::vector<engine::Entity> ents;
    for (std::size_t i = 0; i < N; ++i) ents.push_back(world.spawn(Position{}));
    // The fixed seed gives the same shuffle on each call, so runs measure the same layout.
    std::mt19937 rng(7);
    std::shuffle(ents.begin(), ents.end(), rng);
    for (auto e : ents) world.insert(e, Velocity{});
    // N / 2 is 50,000 and even, so an even i leads to an even partner: i = 0 takes Position from
    // ents[0] and Velocity from ents[50000], and i = 50,000 does the reverse. Over the loop the
    // even half of ents loses and regains both components, but at different moments.
    for (std::size_t i = 0; i < N; i += 2) {
        (void)world.remove<Position>(ents[i]);
        (void)world.remove<Velocity>(ents[(i + N / 2) % N]);
        world.insert(ents[i], Position{});
        world.insert(ents[(i + N / 2) % N], Velocity{});
    }
}

template <void (*Fill)(engine::World&)>
void query_each_write(benchmark::State& state) {
    engine::World world;
    Fill(world);
    for (auto _ : state) {
        // The query is built inside the loop, so its setup is part of the measured time, and each
        // pass draws a new change tick for its writes.
        engine::Query<Position, const Velocity> q(world, 0, world.increment_change_tick());
        q.each([](engine::Mut<Position> p, const Velocity& v) {
            // Dereferences the Mut once per entity and writes the three fields through the plain
            // reference, so whatever the dereference costs is paid once and not three times.
            Position& w = *p;
            w.x += v.x;
            w.y += v.y;
            w.z += v.z;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(query_each_write<fill_in_order>)->Name("query_each_write/in_order");
BENCHMARK(query_each_write<fill_fragmented>)->Name("query_each_write/fragmented");

template <void (*Fill)(engine::World&)>
void query_each_read(benchmark::State& state) {
    engine::World world;
    Fill(world);
    for (auto _ : state) {
        float sum = 0;
        engine::Query<const Position, const Velocity> q(world, 0, 1);
        q.each([&sum](const Position& p, const Velocity& v) { sum += p.x * v.x + p.y * v.y; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(query_each_read<fill_in_order>)->Name("query_each_read/in_order");
BENCHMARK(query_each_read<fill_fragmented>)->Name("query_each_read/fragmented");

template <void (*Fill)(engine::World&)>
void query_range_for_read(benchmark::State& state) {
    engine::World world;
    Fill(world);
    for (auto _ : state) {
        float sum = 0;
        // The temporary query is itself the range expression, so it lives until the loop ends.
        for (auto [p, v] : engine::Query<const Position, const Velocity>(world, 0, 1)) sum += p.x * v.x + p.y * v.y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(query_range_for_read<fill_in_order>)->Name("query_range_for_read/in_order");
BENCHMARK(query_range_for_read<fill_fragmented>)->Name("query_range_for_read/fragmented");

void plain_vectors_write(benchmark::State& state) {
    std::vector<Position> pos(N);
    std::vector<Velocity> vel(N);
    for (auto _ : state) {
        for (std::size_t i = 0; i < N; ++i) {
            pos[i].x += vel[i].x;
            pos[i].y += vel[i].y;
            pos[i].z += vel[i].z;
        }
        // Hands out the buffer's address so that the clobber below counts as a possible reader of
        // it; without the pair the compiler could drop the stores.
        benchmark::DoNotOptimize(pos.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(plain_vectors_write);


void plain_vectors_read(benchmark::State& state) {
    std::vector<Position> pos(N);
    std::vector<Velocity> vel(N);
    for (auto _ : state) {
        float sum = 0;
        for (std::size_t i = 0; i < N; ++i) sum += pos[i].x * vel[i].x + pos[i].y * vel[i].y;
        // Uses the sum, as otherwise the whole inner loop would be dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * N));
}
BENCHMARK(plain_vectors_read);



}  // namespace
