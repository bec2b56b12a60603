// update_lighting per frame with a running clock, so the light values change every frame: two
// lit cameras (one in a local light, one under the global light), a sun, and 300 registered water
// and ocean materials rewritten on every change. Only the update schedule runs in the loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/material/liquid.hpp"
#include "quorvex_render/sky.hpp"
#include "sky_tables.hpp"

namespace {

using namespace quorvex_render;
namespace render = engine::render;

// Times one run of the update schedule after bringing the lighting to a steady state. An app with
// the renderer and the sky resources is built first, then filled with liquid materials, a sun and
// two cameras. The light data arrives some time after the first run, so the schedule is repeated
// untimed until an atmosphere has been published. Only then does the timed loop move the clock and
// run the schedule. The cameras are inactive, and their global matrix is computed at spawn from
// the same transform.
void lit_camera(engine::World& world, glm::vec3 at) {
    render::Camera cam;
    cam.active = false;
    cam.projection = render::PerspectiveProjection{0.8f, 0.1f, 5000.0f};
    const engine::Transform t = engine::Transform::from_translation(at);
    world.spawn(cam, t, engine::GlobalTransform{t.to_matrix()}, sky::WorldLighting{"Azeroth", 300.0f, std::nullopt, 0});
}

}  // namespace

static void BM_UpdateLighting(benchmark::State& state) {
    sky_test::LightWorld tables;
    engine::App app;
    app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
    app.add_plugins(render::RenderPlugin{});
    // Checked before the renderer is fetched from the world below, so a failed start skips the
    // benchmark with its own message.
    if (app.fatal_error()) {
        state.SkipWithError(app.fatal_error()->c_str());
        return;
    }
    engine::World& world = app.world();
    world.insert_resource(loading::OpenedInstall{tables.open(), std::nullopt});
    app.insert_resource(engine::Time{});
    app.init_resource<sky::TimeOfDay>();
    app.init_resource<sky::LightingCache>();
    app.init_resource<sky::CurrentAtmosphere>();
    app.init_resource<liquid::LiquidLooks>();
    app.add_systems(engine::UPDATE, engine::sys<&sky::update_lighting>());
    render::Renderer& renderer = render::renderer(world);
    auto& looks = *world.resource_ptr<liquid::LiquidLooks>();
    // Even ids become water and odd ids ocean, 150 of each, so both classes are rewritten.
    for (uint32_t id = 0; id < 300; ++id) {
        auto material = renderer.materials().add(
            render::Material(render::StandardMaterial{}, std::make_shared<liquid::LiquidExtension>()));
        looks.materials[id] = liquid::LiquidEntry{material, static_cast<uint8_t>(id % 2 == 0 ? liquid::CLASS_WATER : liquid::CLASS_OCEAN),
                                                  std::nullopt, {}, std::nullopt};
    }
    world.spawn(render::DirectionalLight{}, engine::Transform{}, sky::Sun{});
    lit_camera(world, sky_test::LOCAL_LIGHT_AT + glm::vec3(0.0f, 0.0f, 20.0f));
    lit_camera(world, {300.0f, 0.0f, 300.0f});
    auto& clock = *world.resource_ptr<sky::TimeOfDay>();
    clock.hours = 6.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop has two exits, published values or the 20 second deadline, so the values are tested
    // once more after it.
    while (!world.resource<sky::CurrentAtmosphere>()->values && std::chrono::steady_clock::now() < deadline) {
        app.run_schedule(engine::UPDATE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!world.resource<sky::CurrentAtmosphere>()->values) {
        state.SkipWithError("the light table did not load");
        return;
    }
    for (auto _ : state) {
        clock.hours += 0.01f;  // more than one table step (1.2 half-minutes) per frame
        // Wraps past midnight: 23.995 + 0.01 gives 24.005, which becomes 0.005. Starting at 6, the
        // first wrap comes after about 1,800 frames.
        if (clock.hours >= 24.0f) clock.hours -= 24.0f;
        app.run_schedule(engine::UPDATE);
        benchmark::DoNotOptimize(world.resource<sky::CurrentAtmosphere>()->values);
    }
    state.counters["liquid_materials"] = 300;
    state.counters["cameras"] = 2;
}
BENCHMARK(BM_UpdateLighting)->Unit(benchmark::kMicrosecond);
