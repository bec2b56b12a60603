/*
 * Times the ambient::live system on a synthetic board world, once with the prop cells kept from
 * frame to frame and once with them emptied before each frame. Board's constructor puts every
 * resource into one engine::World, runs a first frame to spawn the creatures, hands them models
 * and then runs 300 more frames, all before timing begins. run_frames drives the same frame()
 * under the benchmark loop and afterwards counts the creatures.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "ambient/life.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "support/board.hpp"
#include "world/board.hpp"

namespace {

using glm::vec3;
namespace sb = support::board;
namespace ambient = vakle::ambient;

constexpr float SIDE = 300.0f;

// Fills only the four fields the records here share. The callers that need a place, a rest list or
// another kind set those on the returned value before storing it.
vakle::files::Ambient record(std::vector<std::uint32_t> displays, std::size_t count, float walk, float run) {
    vakle::files::Ambient r;
    r.displays = std::move(displays);
    r.count = count;
    r.walk = walk;
    r.run = run;
    return r;
}

// A 300-yard square board world: flat terrain, 200,000 collision triangles (floor tiles, with
// walls and roofs among them), drawn roofs and tree crowns, a pond, 300 placed props, a loop of
// twelve spaces with walks, the built-in board's three records and 25 more creatures, a camera.
struct Board {
    engine::World world;
    double clock = 0.0;

    // The order matters: resources first, then one frame that spawns the critters, then their
    // models, then the long run.
    Board() {
        sb::ZoneBuilder zone;
        zone.terrain(0, 0, SIDE, SIDE, [](float, float) { return 0.0f; });
        sb::Triangles tiles;
        tiles.reserve(200000);
        // 316 x 316 tiles of 0.95 yards: 199,712 triangles, then houses of 12 each.
        for (int i = 0; i < 316; ++i)
            for (int j = 0; j < 316; ++j) {
                const float x = 0.95f * static_cast<float>(i), z = 0.95f * static_cast<float>(j);
                const auto quad = sb::floor_quad(x, z, x + 0.95f, z + 0.95f, 0.0f);
                tiles.insert(tiles.end(), quad.begin(), quad.end());
            }
        // Bounded by the triangle count, not by k: the 288 triangles still wanted make 24 houses
        // of 12, so the list ends at exactly the 200,000 reserved. They stand seven to a row, the
        // last (k = 23) at x = 94, z = 138.
        for (int k = 0; tiles.size() < 200000; ++k) {
            const float x = 20.0f + 37.0f * static_cast<float>(k % 7), z = 15.0f + 41.0f * static_cast<float>(k / 7);
            const auto house = sb::cuboid(x, 0.0f, z, x + 4.0f, 3.0f, z + 4.0f);
            tiles.insert(tiles.end(), house.begin(), house.end());
        }
        zone.solid(std::move(tiles));
        for (int k = 0; k < 20; ++k) {
            const float x = 12.0f + 14.0f * static_cast<float>(k), z = 260.0f - 9.0f * static_cast<float>(k);
            zone.drawn_only(sb::cuboid(x, 2.5f, z, x + 5.0f, 3.0f, z + 5.0f));
            quorvex_render::sight::Crown crown;
            crown.centre_x = z;
            crown.centre_z = x;
            crown.radius_u = crown.radius_v = 3.0f;
            crown.bottom = 0.0f;
            crown.crown_base = 2.0f;
            crown.top = 7.0f;
            zone.crown(crown);
        }
        zone.water(200, 200, 240, 240, -0.5f);
        const sb::Zone z = zone.build();
        world.insert_resource(z.terrain);
        world.insert_resource(z.collision);
        world.insert_resource(z.walls);
        world.insert_resource(z.water);

        sb::BoardBuilder layout;
        layout.id("bench").floor(0.0f);
        for (int k = 0; k < 12; ++k) {
            // Twelve spaces, 30 degrees apart, on a circle of radius 90 around the middle of the
            // square; k = 3 lands at about (150, 240).
            const float a = 6.2831853f * static_cast<float>(k) / 12.0f;
            layout.space_at(150.0f + 90.0f * std::cos(a), 150.0f + 90.0f * std::sin(a));
        }
        // The modulo closes the loop: space 11 leads back to space 0.
        for (std::uint32_t k = 0; k < 12; ++k) layout.leg(k, (k + 1) % 12);
        world.insert_resource(vakle::world::build_board(layout.build(), std::nullopt));

        vakle::show::BoardGame game;
        game.rules.board.id = "bench";
        // A reference into game, so game may only be moved into the world after the last
        // push_back.
        auto& records = game.rules.board.ambient;
        records.push_back(record({1560, 328, 4626}, 5, 1.4f, 6.0f));
        records.push_back(record({134}, 4, 1.1f, 5.5f));
        auto pond = record({5554, 5556}, 2, 1.0f, 5.0f);
        // The water square runs from 200 to 240 on both axes, so its middle is (220, 220); these
        // points are written with the signs flipped.
        pond.near = {{-220.0f, -220.0f}, {-215.0f, -230.0f}};  // by the pond
        pond.radius = 30.0f;
        pond.rest = {97, 100};
        records.push_back(pond);
        // This record and the two after it ask for 12 + 12 + 1 = 25 creatures.
        records.push_back(record({1, 2}, 12, 1.2f, 4.5f));
        auto birds = record({3}, 12, 1.0f, 4.0f);
        birds.kind = vakle::files::AmbientKind::Bird;
        records.push_back(birds);
        auto soar = record({4}, 1, 1.0f, 4.0f);
        soar.kind = vakle::files::AmbientKind::Soar;
        records.push_back(soar);
        world.insert_resource(std::move(game));
        world.insert_resource(vakle::show::Stage{});
        vakle::world::SetUpState setup;
        // frame() runs nothing but ambient::live, so no other system would raise this flag.
        setup.ready = true;
        world.insert_resource(setup);
        world.insert_resource(ambient::Life{});

        // 300 props of 1.5 x 1.5 x 2 yards.
        auto crate = std::make_shared<quorvex_render::model::LoadedModel>();
        // One model shared by all the props. Only its name and bounds are filled in here, with z
        // as the height.
        crate->name = "world/props/crate.m2";
        crate->m2.bounds_min = {-0.75f, -0.75f, 0.0f};
        crate->m2.bounds_max = {0.75f, 0.75f, 2.0f};
        for (int k = 0; k < 300; ++k) {
            engine::GlobalTransform at;
            // 37 and 91 share no factor with 290, so the first 290 props stand on different spots
            // and the last ten repeat the first ten. For example, k = 1 stands at (42, 96).
            at.matrix[3] = glm::vec4(5.0f + static_cast<float>((k * 37) % 290), 0.0f,
                                     5.0f + static_cast<float>((k * 91) % 290), 1.0f);
            world.spawn(quorvex_render::spawn::M2Model{crate}, at);
        }
        quorvex_render::camera::OrbitCamera orbit;
        orbit.target = {150, 0, 150};
        engine::GlobalTransform eye;
        eye.matrix[3] = glm::vec4(150, 20, 185, 1);
        world.spawn(std::move(orbit), eye);

        // Spawn, then models for every creature, then long enough for the placements.
        frame();
        // One model serves all creatures, each through an animator of its own.
        auto m = std::make_shared<quorvex_render::model::LoadedModel>();
        quorvex_render::model::SequenceSource source;
        for (const std::uint16_t id : {0, 4, 5, 96, 97, 98, 99, 100, 101, 135}) {
            quorvex_formats::m2::Sequence s;
            s.animation_id = id;
            s.duration = 1000;
            s.movement_speed = 2.0f;
            source.sequences.push_back(s);
        }
        m->sequence_sources.push_back(std::move(source));
        // Merging reads sequence_sources, so the source has to be pushed before this.
        m->sequences = quorvex_render::model::merge_sequences(m->sequence_sources);
        // The entities are collected first, so that nothing is spawned or inserted while the query
        // is still walking the world.
        std::vector<engine::Entity> critters;
        engine::Query<engine::Entity, const ambient::Critter>(world, 0, 0).each(
            [&](engine::Entity e, const ambient::Critter&) { critters.push_back(e); });
        for (const engine::Entity e : critters) {
            ambient::M2Animator animator;
            animator.model = m;
            // The animator lives on a new entity of its own, and the critter receives a
            // ModelSpawned naming that entity.
            world.insert(e, quorvex_render::loading::ModelSpawned{world.spawn(std::move(animator))});
        }
        for (int k = 0; k < 300; ++k) frame();
    }

    // Advances the board by a fixed sixtieth of a second however long the frame really takes, so a
    // slow machine simulates the same steps. Time is replaced before the system runs, and a failed
    // run aborts rather than leaving a misleading figure.
    void frame() {
        clock += 1.0 / 60.0;
        world.insert_resource(engine::Time{std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(1.0 / 60.0)),
                                           std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(clock))});
        if (!engine::run_once(world, ambient::live).ok()) std::abort();
    }
};

// Mean and worst of 300 frames; cold empties the prop cells before every frame.
void run_frames(benchmark::State& state, bool cold) {
    // Set before the board is built, so logging costs nothing in the warm-up or in the timed
    // frames.
    spdlog::set_level(spdlog::level::off);
    Board board;
    double worst = 0.0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            // Only the cells are emptied; the rest of Life and the creatures carry on. The pause
            // keeps the emptying out of the reported mean, and the clock for the worst frame
            // starts after it.
            board.world.resource_ptr<ambient::Life>()->cells.clear();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        board.frame();
        // The library reports a mean over the iterations, so the slowest frame is tracked by hand,
        // in milliseconds although the mean is in microseconds.
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    // Counted after the loop, outside the timing, to show how many creatures the frames really
    // handled.
    int placed = 0, creatures = 0;
    engine::Query<const ambient::Critter>(board.world, 0, 0).each([&](const ambient::Critter& c) {
        ++creatures;
        placed += c.placed ? 1 : 0;
    });
    state.counters["creatures"] = creatures;
    state.counters["placed"] = placed;
}

void BM_LiveFrameWarmCells(benchmark::State& state) { run_frames(state, false); }
void BM_LiveFrameColdCells(benchmark::State& state) { run_frames(state, true); }
// A fixed count makes both variants cover the same 300 frames, five seconds of board time;
// otherwise the library would choose the count from the measured speed.
BENCHMARK(BM_LiveFrameWarmCells)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveFrameColdCells)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
