// Per-frame cost (one iteration is one frame at 60 frames per second) of:
//  - the particle update of 300 emitters holding about 200 particles each, all within 45 units of
//    the camera (a town of torches and fires): emission, motion and the quads of every emitter
//    written into one quad arena;
//  - the weather cloud at full strength: 3000 snow flakes placed around the camera and written;
//  - and, once, the spawn of a model with 2,000 emitters at 100 and 1,000 placements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/command_queue.hpp"
#include "engine/world.hpp"
#include "quorvex_render/particles.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "quorvex_render/weather.hpp"

using namespace quorvex_render;

namespace {

namespace m2 = quorvex_formats::m2;

m2::Track<float> constant(float v) {
    m2::Track<float> t;
    t.keys.push_back({{0}, {v}});
    return t;
}

// A fire: 100 particles a second living 2 seconds, rising, spinning, in a 4 x 4 texture sheet.
particles::fmt_p::Emitter fire() {
    particles::fmt_p::Emitter e;
    e.emitter_type = 1;
    e.emission_rate = constant(100.0f);
    e.lifespan = constant(2.0f);
    e.emission_speed = constant(1.5f);
    e.speed_variation = constant(0.2f);
    e.vertical_range = constant(0.3f);
    e.horizontal_range = constant(3.14f);
    e.emission_area_length = constant(0.5f);
    e.emission_area_width = constant(0.5f);
    e.gravity = constant(-0.5f);
    e.spin = 1.0f;
    e.spin_variation = 0.5f;
    e.drag = 0.2f;
    e.twinkle_percent = 1.0f;
    e.twinkle_scale = {1.0f, 1.0f};
    e.rows = 4;
    e.columns = 4;
    e.color = {{0.0f, 0.5f, 1.0f}, {{255, 200, 80}, {255, 120, 40}, {80, 40, 20}}};
    e.alpha = {{0.0f, 0.8f, 1.0f}, {1.0f, 0.8f, 0.0f}};
    e.scale = {{0.0f, 1.0f}, {{0.3f, 0.3f}, {0.8f, 0.8f}}};
    return e;
}

void BM_UpdateParticles(benchmark::State& state) {
    constexpr int EMITTERS = 300;
    model::LoadedModel model;
    model.particle_emitters.push_back(fire());
    anim::M2Animator animator;
    engine::render::Assets<engine::render::Mesh> meshes;
    quads::QuadMeshes cache;
    quads::QuadArena arena = arena::make_arena<quads::Quad>("bench quads", 0, nullptr);
    std::vector<quads::Quad> scratch;
    particles::QuadTarget target{meshes, cache, arena, scratch};
    struct One {
        particles::ParticleEmitterState state;
        engine::render::Handle<engine::render::Mesh> mesh;
        uint32_t tag = 0;
        glm::mat4 place{1.0f};
    };
    std::vector<One> emitters(EMITTERS);
    for (int i = 0; i < EMITTERS; ++i) {
        One& o = emitters[i];
        o.state.first = arena.alloc(17);
        o.state.rng = particles::emitter_seed(static_cast<uint64_t>(i));
        o.tag = o.state.first;
        const float a = static_cast<float>(i) * 0.7f, r = 5.0f + static_cast<float>(i % 35);
        o.place = glm::translate(glm::mat4(1.0f), {r * std::cos(a), 0.0f, -std::abs(r * std::sin(a)) - 1.0f});
    }
    particles::ViewBasis camera;
    uint32_t frame = 0;
    auto run = [&] {
        ++frame;
        for (One& o : emitters) {
            const particles::EmitterFrame f{model, animator, o.place, camera, 1.0f / 60.0f, frame, 0};
            particles::update_emitter(o.state, model.particle_emitters[0], f, target, o.mesh, o.tag);
        }
    };
    for (int i = 0; i < 180; ++i) run();  // three seconds: the emitters are full
    std::size_t alive = 0;
    for (const One& o : emitters) alive += o.state.particles.size();
    for (auto _ : state) {
        run();
        arena.dirty.reset();
    }
    state.counters["particles"] = static_cast<double>(alive);
}
BENCHMARK(BM_UpdateParticles)->Unit(benchmark::kMicrosecond);

void BM_WeatherCloud(benchmark::State& state) {
    quads::QuadArena arena = arena::make_arena<quads::Quad>("bench quads", 0, nullptr);
    weather::WeatherCloud cloud;
    cloud.kind = weather::SNOW;
    cloud.particles = weather::cloud_particles(weather::MAX_PARTICLES);
    cloud.capacity = weather::cloud_capacity(weather::MAX_PARTICLES);
    cloud.block = arena.alloc(static_cast<uint32_t>(cloud.capacity + 1));
    std::vector<quads::Quad> scratch;
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        scratch.clear();
        weather::cloud_quads(cloud, {{t * 3.0f, 2.0f, -t}}, t, scratch);
        quads::write_quads(cloud.capacity, cloud.block, arena, scratch);
        arena.dirty.reset();
        benchmark::DoNotOptimize(arena.data.data());
    }
}
BENCHMARK(BM_WeatherCloud)->Unit(benchmark::kMicrosecond);

// Spawning a model with 2,000 particle emitters at `range(0)` placements into one quad arena (no
// renderer: stand-alone stores). Counters: the emitters spawned, the quad slots their blocks hold
// and the MiB those take in the arena's CPU copy (the GPU buffer holds as many).
void BM_EmittersAcrossPlacements(benchmark::State& state) {
    model::LoadedModel m;
    m.file_data_id = 5000;
    m.particle_emitters.assign(2000, fire());
    m.sequence_sources.emplace_back();
    const auto loaded = std::make_shared<const model::LoadedModel>(std::move(m));
    std::size_t emitters = 0, slots = 0;
    for (auto _ : state) {
        engine::World world;
        engine::render::Assets<engine::render::Mesh> meshes;
        engine::render::Assets<engine::render::Material> materials;
        engine::render::Assets<engine::render::Image> images;
        spawn::SharedModelAssets assets;
        arena::BonePalette palette;
        quads::QuadArena arena = arena::make_arena<quads::Quad>("bench quads", 0, nullptr);
        quads::QuadMeshes cache;
        spawn::SpawnResources res{meshes, materials, images, assets, palette, &arena, &cache};
        engine::CommandQueue queue;
        engine::Commands cmds(world, queue);
        for (int64_t p = 0; p < state.range(0); ++p) spawn::spawn_model(cmds, res, loaded, engine::Transform{});
        queue.apply(world, [](const auto&, std::string_view) {});
        emitters = world.storage<particles::ParticleEmitterState>()->entities().size();
        slots = arena.slot_count();
    }
    state.counters["emitters"] = static_cast<double>(emitters);
    state.counters["quad_slots"] = static_cast<double>(slots);
    state.counters["quad_MiB"] = static_cast<double>(slots * sizeof(quads::Quad)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EmittersAcrossPlacements)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
