// The sky tests' app: the renderer (lavapipe), the clock, lighting and sky model systems and the
// light tables of sky_tables.hpp.
#pragma once

#include <memory>
#include <vector>

#include "app_helpers.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/sky.hpp"
#include "sky_tables.hpp"

namespace sky_test {

// Runs the clock, lighting and sky model systems in an app with a working renderer. A test hands
// in the light tables, spawns a camera through camera(), sets the clock and calls lit(), which
// runs frames until light values have arrived. The clock and the atmosphere are resources of the
// app's world, so their accessors return references into it.
struct SkyApp {
    engine::App app;
    explicit SkyApp(std::shared_ptr<quorvex_data::GameData> data) {
        app.add_plugins(engine::TaskPoolPlugin{})
            .add_plugins(engine::TransformPlugin{})
            .add_plugins(engine::VisibilityPlugin{});
        engine::render::RenderPlugin plugin;
        // Options are set before the plugin is added, because the app receives it as it stands at
        // that call.
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        app.insert_resource(engine::Time{});
        app.init_resource<quorvex_render::sky::TimeOfDay>();
        app.init_resource<quorvex_render::sky::LightingCache>();
        app.init_resource<quorvex_render::sky::CurrentAtmosphere>();
        app.init_resource<quorvex_render::sky::SkyExtras>();
        app.init_resource<quorvex_render::liquid::LiquidLooks>();
        namespace sky = quorvex_render::sky;
        // The chain fixes the order: the clock moves first, so the light values and sky models of
        // a frame are worked out for the same hour.
        app.add_systems(engine::UPDATE, engine::group(engine::sys<&sky::advance_time_of_day>(),
                                                      engine::sys<&sky::update_lighting>(),
                                                      engine::sys<&sky::update_sky_models>())
                                            .chain());
        if (data) app.insert_resource(quorvex_render::loading::OpenedInstall{std::move(data), std::nullopt});
    }
    engine::World& world() { return app.world(); }
    engine::render::Renderer& renderer() { return engine::render::renderer(world()); }
    quorvex_render::sky::TimeOfDay& clock() { return *world().resource_ptr<quorvex_render::sky::TimeOfDay>(); }
    const quorvex_render::sky::CurrentAtmosphere& atmosphere() {
        return *world().resource<quorvex_render::sky::CurrentAtmosphere>();
    }
    // An inactive perspective camera (nothing drawn) with the lighting, at `at`.
    engine::Entity camera(quorvex_render::sky::WorldLighting lighting, glm::vec3 at, float far = 5000.0f) {
        engine::render::Camera cam;
        cam.active = false;
        cam.projection = engine::render::PerspectiveProjection{0.8f, 0.1f, far};
        const engine::Transform t = engine::Transform::from_translation(at);
        // The global transform is given along with the local one, so the position is right before
        // any transform propagation has run.
        return world().spawn(cam, t, engine::GlobalTransform{t.to_matrix()}, std::move(lighting));
    }
    void place(engine::Entity e, glm::vec3 at) {
        const engine::Transform t = engine::Transform::from_translation(at);
        world().insert(e, t);
        world().insert(e, engine::GlobalTransform{t.to_matrix()});
    }
    // Frames until the light values are applied (the table loads on another thread).
    bool lit() {
        // Values left from earlier satisfy this too; a test waiting for new ones resets them
        // first.
        return app_helpers::run_until(app, [&] { return atmosphere().values.has_value(); });
    }
    template <class C>
    std::vector<engine::Entity> with() {
        std::vector<engine::Entity> out;
        // The storage pointer can be null, which gives an empty list. The result is a copy, so a
        // caller may despawn entities while walking it.
        if (const auto* s = world().storage<C>()) out = s->entities();
        return out;
    }
};

}  // namespace sky_test
