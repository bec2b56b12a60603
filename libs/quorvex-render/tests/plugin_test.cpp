// The render plugin: uniqueness, resources, the BC flag, the pending-pipeline count, where its
// systems run, and the navigation debug drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_helpers.hpp"
#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "fixtures.hpp"
#include "quorvex_render/arena.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/nav_debug.hpp"
#include "quorvex_render/particles.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/quads.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/streaming.hpp"
#include "quorvex_render/water.hpp"
#include "quorvex_render/weather.hpp"

namespace {

using namespace quorvex_render;

// Both refusals go through fatal_error() rather than an exception: the offending add_plugins call
// records the message, and run() then reports it as exit code 1. Each case has its own App,
// because an error set in the first would hide whether the second set one.
TEST(RenderPlugin, IsUniqueAndRefusedAfterFinish) {
    {
        engine::App app;
        app.add_plugins(QuorvexRenderPlugin{});
        EXPECT_FALSE(app.fatal_error().has_value());
        EXPECT_EQ(QuorvexRenderPlugin{}.name(), "quorvex_render::QuorvexRenderPlugin");
        // The first add was checked to leave no error, so the message must come from this second
        // one. It has to contain the plugin's name() string, which is therefore part of what the
        // test fixes.
        app.add_plugins(QuorvexRenderPlugin{});
        ASSERT_TRUE(app.fatal_error().has_value());
        EXPECT_NE(app.fatal_error()->find("quorvex_render::QuorvexRenderPlugin"), std::string::npos) << *app.fatal_error();
        EXPECT_EQ(app.run(), 1);
    }
    {
        engine::App app;
        // A single update with no plugin added is enough to close the app to new plugins, so the
        // refusal here is not about uniqueness.
        app.update();
        app.add_plugins(QuorvexRenderPlugin{});
        EXPECT_TRUE(app.fatal_error().has_value());
        EXPECT_EQ(app.run(), 1);
    }
}

// Values inserted before the plugin must survive it. The presets differ from what the plugin
// creates by itself (radius 7 against 40, enabled against off, count 5 against 0), so overwriting
// one would show.
TEST(RenderPlugin, KeepsInsertedResourcesAndCreatesTheRest) {
    engine::App app;
    app.insert_resource(pathfinding::NavDebug{7, true});
    app.insert_resource(PendingPipelines{5});
    app.add_plugins(QuorvexRenderPlugin{});
    engine::World& w = app.world();
    EXPECT_EQ(w.resource<pathfinding::NavDebug>()->radius, 7);
    EXPECT_TRUE(w.resource<pathfinding::NavDebug>()->enabled);
    EXPECT_EQ(w.resource<PendingPipelines>()->count, 5u);
    EXPECT_TRUE(w.has_resource<terrain::TerrainHeights>());
    EXPECT_TRUE(w.has_resource<pathfinding::NavGrid>());
    EXPECT_TRUE(w.has_resource<collision::WorldCollision>());
    EXPECT_TRUE(w.has_resource<water::WaterLevels>());
    EXPECT_TRUE(w.has_resource<sight::ViewWalls>());
    EXPECT_TRUE(w.has_resource<quads::QuadMeshes>());
    // ASSERT rather than EXPECT, because the lines below dereference the resource and must not run
    // without it.
    ASSERT_TRUE(w.has_resource<arena::BonePalette>());
    EXPECT_EQ(w.resource<arena::BonePalette>()->capacity, 16384u);
    EXPECT_EQ(w.resource<arena::BonePalette>()->label, "quorvex bone palette");
    ASSERT_TRUE(w.has_resource<quads::QuadArena>());
    EXPECT_EQ(w.resource<quads::QuadArena>()->capacity, 32768u);
    EXPECT_EQ(w.resource<quads::QuadArena>()->label, "quorvex quads");

    // A second app with nothing inserted shows the values the plugin supplies itself.
    engine::App fresh;
    fresh.add_plugins(QuorvexRenderPlugin{});
    EXPECT_EQ(fresh.world().resource<pathfinding::NavDebug>()->radius, 40);
    EXPECT_FALSE(fresh.world().resource<pathfinding::NavDebug>()->enabled);
    fresh.update();
    // Without a renderer the count exists and stays 0.
    ASSERT_TRUE(fresh.world().has_resource<PendingPipelines>());
    EXPECT_EQ(fresh.world().resource<PendingPipelines>()->count, 0u);
}

// The flag is written and read without an App, so it outlives each app built here and carries over
// from one to the next. That is why every round stores a known value first instead of relying on
// what the last one left.
TEST(RenderPlugin, BcFlagFollowsTheDeviceAndKeepsItsValueWithoutOne) {
    engine::render::DeviceFeatures with_bc;
    with_bc.texture_compression_bc = true;
    detail::store_bc_support(with_bc);
    EXPECT_TRUE(bc_support());
    detail::store_bc_support(engine::render::DeviceFeatures{});
    EXPECT_FALSE(bc_support());

    // Without a device the plugin must leave the flag alone. Both starting values are tried
    // because a plugin that stored a fixed true or false would still pass one of the two rounds.
    for (bool before : {true, false}) {
        detail::store_bc_support(before ? with_bc : engine::render::DeviceFeatures{});
        engine::App headless;
        headless.add_plugins(QuorvexRenderPlugin{});
        headless.update();
        EXPECT_EQ(bc_support(), before);
    }

    // With a renderer the flag must end up equal to the device's feature, whatever that is on this
    // machine. One of the two rounds starts from the opposite value, so a plugin that never wrote
    // the flag would fail there.
    for (bool before : {true, false}) {
        detail::store_bc_support(before ? with_bc : engine::render::DeviceFeatures{});
        engine::App app;
        engine::render::RenderPlugin render;
        render.options.shadow_map_size = 256;
        app.add_plugins(render);
        app.add_plugins(QuorvexRenderPlugin{});
        // The streamed message is evaluated only when the assertion fails, so the optional is
        // dereferenced only when it holds an error.
        ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
        app.update();
        EXPECT_EQ(bc_support(), engine::render::renderer(app.world()).features().texture_compression_bc);
    }
}

using app_helpers::order_of;
using app_helpers::position;

// The plugin, and a system standing in each engine set its systems are ordered against.
void add_plugin_and_set_markers(engine::App& app) {
    // The plugin goes in before the markers. Since unordered systems run in registration order, a
    // plugin system that must come after a marker gets there only through its declared constraint,
    // not by luck of registration.
    app.add_plugins(QuorvexRenderPlugin{});
    // The marker bodies are empty: only their names and their places in the computed order count.
    // A set with no system in it would leave nothing to compare positions with.
    app.add_systems(engine::PRE_UPDATE, engine::sys("test::input", [] {}).in_set(engine::INPUT_SYSTEMS));
    app.add_systems(engine::POST_UPDATE, engine::sys("test::propagate", [] {}).in_set(engine::TRANSFORM_PROPAGATE));
    app.add_systems(engine::POST_UPDATE, engine::sys("test::ui", [] {}).in_set(engine::ui::UI_SYSTEMS));
}

// Recording systems in the engine sets the camera systems are anchored to: the capture runs
// after input, the steering before transform propagation, whatever the registration order.
TEST(RenderPlugin, CameraSystemsSitAroundTheEngineSets) {
    engine::App app;
    add_plugin_and_set_markers(app);
    // No engine render plugin is added here, so an empty system under the render step's name takes
    // its place. Without it the schedule would hold only the three uploads and the size check
    // below would fail.
    app.add_systems(engine::render::RENDER, engine::sys(std::string(engine::render::RENDER_STEP), [] {}));
    const auto pre = order_of(app, engine::PRE_UPDATE);
    EXPECT_LT(position(pre, "test::input"), position(pre, "quorvex_render::camera::capture_cursor"));
    // Called for its check alone: position fails on a name that is not registered. No order is
    // asserted for this system.
    position(pre, "quorvex_render::record_bc_support");
    const auto post = order_of(app, engine::POST_UPDATE);
    EXPECT_LT(position(post, "quorvex_render::camera::steer_orbit_cameras"), position(post, "test::propagate"));
    // Flights after the steering, before propagation and the UI; the see-through eye after propagation.
    const auto flights = position(post, "quorvex_render::cinematic::play_cinematics");
    // The flights are bounded on both sides: the steering before them, propagation and the UI
    // after them. Propagation and the UI are not compared with each other.
    EXPECT_LT(position(post, "quorvex_render::camera::steer_orbit_cameras"), flights);
    EXPECT_LT(flights, position(post, "test::propagate"));
    EXPECT_LT(flights, position(post, "test::ui"));
    EXPECT_LT(position(post, "test::propagate"), position(post, "quorvex_render::see_through::upload_see_items"));
    const auto update = order_of(app, engine::UPDATE);
    // The model system leads the main chain, ahead of the sound systems.
    EXPECT_LT(position(update, "quorvex_render::loading::update_models"),
              position(update, "quorvex_render::audio::start_sounds"));
    // Together with the check above, start_sounds serves as the middle link, so update_models is
    // also shown to run before draw_nav_debug.
    EXPECT_LT(position(update, "quorvex_render::audio::start_sounds"),
              position(update, "quorvex_render::pathfinding::draw_nav_debug"));
    const auto render = order_of(app, engine::render::RENDER);
    ASSERT_EQ(render.size(), 4u);  // three arena uploads, then the render step
    EXPECT_EQ(render.back(), engine::render::RENDER_STEP);
    const auto last = order_of(app, engine::LAST);
    // The exact size is asserted first because the loop reads pairs: i takes 0, 2 and 4 and reads
    // up to index 5. Even places must hold a grow system and odd ones a settle system; the names
    // are matched by a part, so which arena a pair belongs to is not checked.
    ASSERT_EQ(last.size(), 6u);  // grow then settle, per arena
    for (std::size_t i = 0; i < last.size(); i += 2) {
        EXPECT_NE(last[i].find("grow_arena"), std::string::npos) << last[i];
        EXPECT_NE(last[i + 1].find("settle_upload"), std::string::npos) << last[i + 1];
    }
}

// Every order the plugin promises for its groups, chains and the registrations it makes, by the
// systems' registered names (a name that is not registered fails through `position`). The engine
// runs unordered systems in registration order, so a dropped constraint shows as a wrong order.
TEST(RenderPlugin, EveryGroupKeepsItsOrder) {
    // The app is built once and only its schedules are examined; no update runs in this test.
    engine::App app;
    add_plugin_and_set_markers(app);
    const std::string q = "quorvex_render::";
    struct Chain {
        engine::ScheduleLabel schedule;
        std::vector<std::string> members;  // each runs before the next
    };
    // Only neighbours are compared, which is enough since order carries along a chain. A fork is
    // written by repeating a name: turn_models leads two separate chains, so apply_kit_anims and
    // place_positioned must both follow it but have no order between themselves. Putting both in
    // one chain would demand an order that is not promised.
    const std::vector<Chain> chains = {
        {engine::UPDATE,
         {"batching::gather_static_batches", "batching::drop_removed_members", "batching::update_static_batches",
          "batching::cull_static_groups"}},
        {engine::UPDATE,
         {"streaming::stream_terrain", "terrain::forget_removed_tiles", "collision::forget_colliders",
          "terrain::terrain_tiles", "wmo::wmo_requests", "loading::update_models", "loading::attach_models",
          "liquid::animate_liquid_frames", "sky::advance_time_of_day", "sky::update_lighting", "sky::update_sky_models",
          "weather::update_weather", "audio::start_sounds", "audio::finish_sounds", "audio::apply_volumes",
          "audio::zone_audio", "pathfinding::draw_nav_debug", "spirit::apply_spirit_looks", "cursor::apply_cursor"}},
        {engine::UPDATE,
         {"loading::update_models", "controller::control_player", "units::update_path_tasks",
          "spells::start_spell_effects", "spells::run_spell_effects", "spells::fly_missiles", "spells::run_kit_effects",
          "spells::despawn_orphan_parts", "units::move_units", "units::animate_units", "units::turn_models"}},
        {engine::UPDATE, {"loading::update_models", "loading::forget_unused_models"}},
        {engine::UPDATE, {"terrain::forget_removed_tiles", "water::remove_water"}},
        {engine::UPDATE, {"units::turn_models", "spells::apply_kit_anims"}},
        {engine::UPDATE, {"units::turn_models", "spells::place_positioned"}},
        {engine::UPDATE, {"loading::wield_or_sheath", "loading::attach_models"}},
        {engine::PRE_UPDATE, {"test::input", "camera::capture_cursor"}},
        {engine::POST_UPDATE, {"crowd::separate_crowd", "camera::steer_orbit_cameras", "test::propagate"}},
        {engine::POST_UPDATE,
         {"crowd::separate_crowd", "anim::animate_models", "loading::follow_bones", "test::propagate"}},
        {engine::POST_UPDATE, {"model::update_batch_params", "test::propagate"}},
        {engine::POST_UPDATE,
         {"camera::steer_orbit_cameras", "cinematic::play_cinematics", "test::propagate"}},
        {engine::POST_UPDATE, {"cinematic::play_cinematics", "test::ui"}},
        {engine::POST_UPDATE, {"camera::steer_orbit_cameras", "celestial::place_sky_bodies", "test::propagate"}},
        {engine::POST_UPDATE, {"test::propagate", "see_through::upload_see_items"}},
    };
    // These systems are each compared with propagation alone, so their order in this list means
    // nothing. They are not written as a chain because that would tie them to one another.
    const char* after_propagation[] = {"culling::assign_cull_distances", "culling::cull_models",
                                       "culling::refresh_distance_culling", "particles::update_particles",
                                       "ribbons::update_ribbons", "collision::register_colliders",
                                       "water::register_building_water", "sight::register_view_walls",
                                       "sight::register_crowns", "collision::move_colliders"};
    // Adds the plugin's prefix except for the markers: "camera::capture_cursor" becomes
    // "quorvex_render::camera::capture_cursor", while "test::input" stays as it is.
    auto named = [&](const std::string& name) { return name.starts_with("test::") ? name : q + name; };
    for (const Chain& chain : chains) {
        const auto order = order_of(app, chain.schedule);
        // Written as i + 1 < size() rather than i < size() - 1, since the unsigned subtraction
        // would wrap for an empty chain. A chain of n members gives n - 1 comparisons.
        for (std::size_t i = 0; i + 1 < chain.members.size(); ++i) {
            const std::string a = named(chain.members[i]), b = named(chain.members[i + 1]);
            EXPECT_LT(position(order, a), position(order, b)) << a << " before " << b;
        }
    }
    const auto post = order_of(app, engine::POST_UPDATE);
    for (const char* name : after_propagation)
        EXPECT_LT(position(post, "test::propagate"), position(post, q + name)) << name;
    // The systems without an order are registered all the same.
    const auto update = order_of(app, engine::UPDATE);
    // The returned positions are dropped; the lookup itself is the test, as it fails for a name
    // that is missing from the schedule.
    for (const char* name : {"world_lights::update_world_lights", "sight::forget_removed_walls",
                             "sight::forget_removed_crowns", "units::play_footsteps", "units::load_anim_fallbacks",
                             "units::update_mounts", "units::seat_riders", "see_through::keep_figures_whole",
                             "celestial::spawn_sky_bodies"})
        position(update, q + name);
    position(post, q + "exposure::apply_eye_adaptation");
    position(order_of(app, engine::PRE_UPDATE), q + "record_bc_support");
}

// Streaming leads the main chain; the clock, lighting and sky models follow model loading in
// frame order; the world-mesh culling runs after transform propagation.
TEST(RenderPlugin, StreamingSkyAndWorldCullingTakeTheirPlaces) {
    // No update runs in this test, so the resource checks below see the state that adding the
    // plugin leaves, not what its systems later make of it.
    engine::App app;
    app.add_plugins(QuorvexRenderPlugin{});
    app.add_systems(engine::POST_UPDATE, engine::sys("test::propagate", [] {}).in_set(engine::TRANSFORM_PROPAGATE));
    engine::World& w = app.world();
    EXPECT_TRUE(w.has_resource<streaming::TerrainStreamer>());
    EXPECT_TRUE(w.has_resource<sky::SkyExtras>());
    EXPECT_TRUE(w.has_resource<sky::LightingCache>());
    // The atmosphere must exist from the start yet hold no values, so code that reads it before
    // the first lighting result has to handle the empty optional.
    ASSERT_TRUE(w.has_resource<sky::CurrentAtmosphere>());
    EXPECT_FALSE(w.resource<sky::CurrentAtmosphere>()->values.has_value());
    EXPECT_EQ(w.resource<sky::TimeOfDay>()->hours, 12.0f);
    EXPECT_EQ(w.resource<sky::TimeOfDay>()->speed, 0.0f);
    EXPECT_TRUE(w.has_resource<engine::render::GlobalAmbientLight>());
    ASSERT_TRUE(w.has_resource<engine::render::RenderSettings>());
    // The comparison is exact, so a scale that differs by even one rounding step fails. It must be
    // there although no engine render plugin was added to this app.
    EXPECT_EQ(w.resource<engine::render::RenderSettings>()->light_scale, 1.0f / 3800.0f);
    const auto update = order_of(app, engine::UPDATE);
    EXPECT_LT(position(update, "quorvex_render::streaming::stream_terrain"),
              position(update, "quorvex_render::terrain::forget_removed_tiles"));
    const char* in_order[] = {"quorvex_render::loading::update_models", "quorvex_render::liquid::animate_liquid_frames",
                              "quorvex_render::sky::advance_time_of_day", "quorvex_render::sky::update_lighting",
                              "quorvex_render::sky::update_sky_models", "quorvex_render::weather::update_weather",
                              "quorvex_render::audio::start_sounds"};
    for (std::size_t i = 0; i + 1 < std::size(in_order); ++i)
        EXPECT_LT(position(update, in_order[i]), position(update, in_order[i + 1])) << in_order[i];
    // A shorter form of the unit chain in EveryGroupKeepsItsOrder: animate_units is left out, so
    // move_units is compared directly with turn_models.
    const char* unit_chain[] = {"quorvex_render::units::update_path_tasks",  "quorvex_render::spells::start_spell_effects",
                                "quorvex_render::spells::run_spell_effects", "quorvex_render::spells::fly_missiles",
                                "quorvex_render::spells::run_kit_effects",   "quorvex_render::spells::despawn_orphan_parts",
                                "quorvex_render::units::move_units",         "quorvex_render::units::turn_models"};
    for (std::size_t i = 0; i + 1 < std::size(unit_chain); ++i)
        EXPECT_LT(position(update, unit_chain[i]), position(update, unit_chain[i + 1])) << unit_chain[i];
    for (const char* after : {"quorvex_render::spells::apply_kit_anims", "quorvex_render::spells::place_positioned"})
        EXPECT_LT(position(update, "quorvex_render::units::turn_models"), position(update, after)) << after;
    // Registration only: the mount and rider systems are looked up but not compared with anything.
    position(update, "quorvex_render::units::update_mounts");
    position(update, "quorvex_render::units::seat_riders");
    const auto post = order_of(app, engine::POST_UPDATE);
    EXPECT_LT(position(post, "test::propagate"), position(post, "quorvex_render::culling::refresh_distance_culling"));
    EXPECT_LT(position(post, "test::propagate"), position(post, "quorvex_render::particles::update_particles"));
    EXPECT_LT(position(post, "test::propagate"), position(post, "quorvex_render::ribbons::update_ribbons"));
    ASSERT_TRUE(w.has_resource<weather::Weather>());
    EXPECT_EQ(w.resource<weather::Weather>()->intensity, 0.0f);
    EXPECT_EQ(w.resource<weather::Weather>()->kind, weather::NONE);
    // A removed emitter gives its block back.
    const engine::Entity emitter = w.spawn(particles::ParticleEmitterState{{}, {}, 0, 32, 5});
    // The release happens in the despawn itself, with no update in between. The emitter was
    // spawned with 32 and 5, and the run comes back under length 33 (32 + 1) with start 5. The 5
    // was never allocated here, so the release goes by what the component holds.
    w.despawn(emitter);
    EXPECT_EQ(w.resource_ptr<quads::QuadArena>()->free_runs[33], (std::vector<uint32_t>{5}));
    // The render plugin's own settings keep their other values under the light scale.
    engine::App rendered;
    engine::render::RenderPlugin render;
    render.options.shadow_map_size = 256;
    rendered.add_plugins(render);
    // Changed between the two plugins: if the second one replaced the whole settings resource
    // instead of setting light_scale in it, this value would not be kept.
    rendered.world().resource_mut<engine::render::RenderSettings>()->vsync = false;
    rendered.add_plugins(QuorvexRenderPlugin{});
    EXPECT_FALSE(rendered.world().resource<engine::render::RenderSettings>()->vsync);
    EXPECT_EQ(rendered.world().resource<engine::render::RenderSettings>()->light_scale, 1.0f / 3800.0f);
}

// Drawing needs two things at once, the enabled flag and a cached chunk. The test adds them one at
// a time and counts the lines after each update, then compares the result with a direct call of
// nav_debug_lines.
TEST(RenderPlugin, NavDebugDrawsCachedLinksAroundTheCameraTarget) {
    engine::App app;
    // There is no engine render plugin in this app, so the buffer that receives the lines is
    // created by hand; the lines() helper below dereferences it.
    app.init_resource<engine::render::GizmoBuffer>();
    app.add_plugins(QuorvexRenderPlugin{});
    engine::World& w = app.world();
    // This reference is used again for the search context after two updates, so the resource must
    // not be replaced or removed in between.
    auto& heights = *w.resource_ptr<terrain::TerrainHeights>();
    fixtures::flat_terrain(heights, 1, 0, 0, 100, 100, 0.0f);
    camera::OrbitCamera orbit;
    // The centre of cell (10, 10). With radius 1 the drawing covers cells 9 to 11 on both axes,
    // all inside chunk (0, 0), whose cells run from 0 to 31, so one cached chunk is enough.
    orbit.target = {10.5f, 0, 10.5f};
    w.spawn(orbit, engine::Transform{});
    w.resource_ptr<pathfinding::NavDebug>()->radius = 1;
    // Fetches the resource on every call, so each check sees the count left by the latest update.
    auto lines = [&] { return w.resource<engine::render::GizmoBuffer>()->gizmos.line_count(); };

    app.update();
    EXPECT_EQ(lines(), 0u);  // off
    w.resource_ptr<pathfinding::NavDebug>()->enabled = true;
    app.update();
    EXPECT_EQ(lines(), 0u);  // nothing cached yet

    // The context is built over the app's own NavGrid cache. Building the chunk through it
    // therefore fills the cache that the drawing system reads; a context with a cache of its own
    // would leave the next update with nothing to draw.
    pathfinding::SearchContext ctx{heights, w.resource<collision::WorldCollision>()->store,
                                   w.resource<pathfinding::NavGrid>()->cache, {}};
    pathfinding::NavGrid::chunk(ctx, 0, 0);
    app.update();
    const auto expected = pathfinding::nav_debug_lines(*w.resource<pathfinding::NavGrid>(),
                                                       *w.resource<pathfinding::NavDebug>(), orbit.target);
    // Without this check, two empty results would count as equal, and expected[0] below would read
    // past the end.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(lines(), expected.size());
    // Each line adds two vertices, its start and then its end, so the first line of the result is
    // found in vertices 0 and 1 of the last group.
    const auto& verts = w.resource<engine::render::GizmoBuffer>()->gizmos.groups().back().vertices;
    ASSERT_GE(verts.size(), 2u);
    EXPECT_EQ(verts[0].position, expected[0].from);
    EXPECT_EQ(verts[1].position, expected[0].to);
    EXPECT_EQ(verts[0].color, expected[0].colour);
}

}  // namespace

// The library belongs to the renderer, so the engine's render plugin has to be added first; the
// plugin under test then puts its shaders into it as it is added, before any update.
TEST(RenderPlugin, PutsTheMaterialShadersIntoTheRenderersLibrary) {
    const std::vector<std::string> names = {"m2.glsl",      "m2_vertex.glsl", "m2_prepass.glsl",
                                            "quads.glsl",   "terrain.glsl",   "particle.glsl",
                                            "wmo.glsl",     "liquid.glsl",    "see_cut.glsl"};
    engine::App app;
    engine::render::RenderPlugin render;
    render.options.shadow_map_size = 256;
    app.add_plugins(render);
    auto& shaders = engine::render::renderer(app.world()).shaders();
    // Checked before the plugin is added, so that finding the names afterwards shows that this
    // plugin supplied them.
    for (const auto& name : names) EXPECT_FALSE(shaders.contains("quorvex_render/" + name)) << name;
    app.add_plugins(QuorvexRenderPlugin{});
    ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
    for (const auto& name : names) {
        EXPECT_TRUE(shaders.contains("quorvex_render/" + name)) << name;
        EXPECT_EQ(shaders.find("embedded://quorvex_render/" + name), shaders.find("quorvex_render/" + name));
    }
    // One update with a real renderer must leave the list of render errors empty.
    app.update();
    EXPECT_TRUE(app.world().resource<engine::render::RenderErrors>()->errors.empty());
}

#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace {

// Palette runs are owned through the animator component: its end, by despawn or by removal, gives
// them back. The allocations, spawns and releases below run without an update, so no system has a
// part in it.
TEST(RenderPlugin, ModelCacheAndPaletteRelease) {
    engine::App app;
    app.add_plugins(QuorvexRenderPlugin{});
    engine::World& w = app.world();
    ASSERT_TRUE(w.has_resource<loading::ModelCache>());
    EXPECT_TRUE(w.resource<loading::ModelCache>()->loaded.empty());
    ASSERT_TRUE(w.has_resource<spawn::SharedModelAssets>());
    EXPECT_TRUE(w.resource<spawn::SharedModelAssets>()->models.empty());

    auto& palette = *w.resource_ptr<arena::BonePalette>();
    auto bind5 = std::make_shared<const std::vector<glm::mat4>>(5, glm::mat4(1.0f));
    auto bind2 = std::make_shared<const std::vector<glm::mat4>>(2, glm::mat4(1.0f));
    // The lengths 5, 2, 5 make a and c share one free list while b has another, so both the
    // sorting by length and the order within a list can be checked.
    const uint32_t a = palette.alloc(5);
    const uint32_t b = palette.alloc(2);
    const uint32_t c = palette.alloc(5);
    anim::M2Animator despawned;
    // One animator with two runs, so a release that handled only the first entry would fail. Of
    // the values given here only the size of the bind list tells a run's length, 5 for a and 2 for
    // b.
    despawned.palette = {{bind5, nullptr, a}, {bind2, nullptr, b}};
    anim::M2Animator removed;
    // Shares the bind list with the other animator but has its own start c: sharing the matrices
    // does not mean sharing the run.
    removed.palette = {{bind5, nullptr, c}};
    engine::Entity e1 = w.spawn(std::move(despawned));
    engine::Entity e2 = w.spawn(std::move(removed));
    engine::Entity other = w.spawn(engine::Transform{});

    // An entity without an animator must release nothing. This also shows that allocating alone
    // leaves no entries in free_runs.
    w.despawn(other);
    EXPECT_TRUE(palette.free_runs.empty());
    w.despawn(e1);
    EXPECT_EQ(palette.free_runs[5], (std::vector<uint32_t>{a}));
    EXPECT_EQ(palette.free_runs[2], (std::vector<uint32_t>{b}));
    // Here the entity lives on and only the component goes, which must release the run just as a
    // despawn does. Its start is appended after a, and the allocation below takes the last one
    // freed.
    w.remove<anim::M2Animator>(e2);
    EXPECT_EQ(palette.free_runs[5], (std::vector<uint32_t>{a, c}));
    // Freed runs come back to the next model of that length.
    EXPECT_EQ(palette.alloc(5), c);
}

}  // namespace
