/*
 * Wires the renderer into an engine app by adding its resources, observers and ordered systems,
 * and keeps one process-wide flag for texture compression. PRE_UPDATE refreshes that flag. UPDATE
 * runs one chain for streaming, models, sky and sound, and another for the player, spells and
 * units that starts after the models are updated. POST_UPDATE poses models before transform
 * propagation, then handles culling, particles and collider registration after it. Systems outside
 * a chain are held in place only by their own before and after links, so moving one means checking
 * those links.
 */
#include "quorvex_render/plugin.hpp"

#include <atomic>

#include "quorvex_render/anim/animate.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/arena.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/building_water.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/celestial.hpp"
#include "quorvex_render/cinematic/player.hpp"
#include "quorvex_render/colliders.hpp"
#include "quorvex_render/culling.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/controller.hpp"
#include "quorvex_render/crowd.hpp"
#include "quorvex_render/cursor.hpp"
#include "quorvex_render/exposure.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/material/registration.hpp"
#include "quorvex_render/model/attach.hpp"
#include "quorvex_render/model/batch_update.hpp"
#include "quorvex_render/model/evict.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/model/update.hpp"
#include "quorvex_render/mounts.hpp"
#include "quorvex_render/nav_debug.hpp"
#include "quorvex_render/particles.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/quads.hpp"
#include "quorvex_render/ribbons.hpp"
#include "quorvex_render/see_through.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/spells.hpp"
#include "quorvex_render/static_batches.hpp"
#include "quorvex_render/streaming.hpp"
#include "quorvex_render/spawn/shared_model.hpp"
#include "quorvex_render/spirit.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/tile.hpp"
#include "quorvex_render/unit_anim.hpp"
#include "quorvex_render/unit_present.hpp"
#include "quorvex_render/units.hpp"
#include "quorvex_render/view_walls.hpp"
#include "quorvex_render/water.hpp"
#include "quorvex_render/weather.hpp"
#include "quorvex_render/wmo.hpp"
#include "quorvex_render/world_lights.hpp"

namespace quorvex_render {

namespace {
// Read by texture decoding: 1 keeps BC1-BC3 data compressed, 0 converts it to RGBA8.
std::atomic<uint8_t> g_bc_support{0};
}  // namespace

// False until a context with a renderer has been recorded, so textures decoded before then are
// converted. Relaxed order is enough because the flag stands alone: no other data is handed from
// thread to thread through it.
bool bc_support() { return g_bc_support.load(std::memory_order_relaxed) != 0; }

namespace detail {
// Needs nothing but the device features, so the flag can be set without an app or a render context
// at hand.
void store_bc_support(const engine::render::DeviceFeatures& features) {
    g_bc_support.store(features.texture_compression_bc ? 1 : 0, std::memory_order_relaxed);
}
}  // namespace detail

// With no context, or one that has no renderer yet, the flag keeps its last value and does not
// fall back to 0.
void record_bc_support(std::optional<engine::Res<engine::render::RenderContext>> ctx) {
    if (!ctx || !(*ctx)->renderer) return;
    detail::store_bc_support((*ctx)->renderer->features());
}

// Only creates the PendingPipelines resource; no system is added here.
void add_render_counter(engine::App& app) { app.init_resource<PendingPipelines>(); }

namespace {
// The renderer when the app has one; shaders and material types are skipped without it.
engine::render::Renderer* app_renderer(engine::App& app) {
    // A missing context and a context without a renderer both give null. The pointer is borrowed,
    // as the context goes on owning the renderer.
    auto* ctx = app.world().resource_ptr<engine::render::RenderContext>();
    return ctx && ctx->renderer ? ctx->renderer.get() : nullptr;
}
}  // namespace

// The build in its fixed order. Registrations whose modules are not part of the library yet keep
// their place as comments.
void QuorvexRenderPlugin::build(engine::App& app) {
    // Read once, before anything is added. Both guarded blocks below rest on this one value, so
    // the model shaders, world shaders and material types are either all registered or all left
    // out.
    engine::render::Renderer* renderer = app_renderer(app);
    app.add_plugins(camera::OrbitCameraPlugin{});
    // No indirect-drawing observer: the renderer draws every view directly.
    add_render_counter(app);
    if (renderer) material::embed_model_shaders(*renderer);
    arena::add_bone_palette_arena(app);
    see_through::register_see_through(app);
    cinematic::register_cinematics(app);
    exposure::add_exposure(app);
    celestial::add_systems(app);
    arena::add_quad_arena(app);
    app.init_resource<quads::QuadMeshes>();
    // These two are observers and not part of a schedule, so the links between the systems below
    // put them in no order against those systems.
    app.add_observer(&particles::free_emitter_quads);
    app.add_observer(&arena::release_palette);
    if (renderer) {
        material::embed_world_shaders(*renderer);
        material::register_material_types(*renderer);
    }
    // Resources, in table order. The lights of the world are given in lux; the light scale
    // brings them beside the unlit colours.
    if (!app.world().has_resource<engine::render::RenderSettings>())
        app.insert_resource(engine::render::RenderSettings{});
    // Set outside the check above, so settings the app inserted itself keep their other fields but
    // have their light scale replaced. The pointer can't be null here, because the settings were
    // inserted if they were missing.
    app.world().resource_ptr<engine::render::RenderSettings>()->light_scale = LIGHT_SCALE;
    app.init_resource<engine::render::GlobalAmbientLight>();
    app.init_resource<loading::ModelCache>();
    app.init_resource<spawn::SharedModelAssets>();
    app.init_resource<terrain::TerrainHeights>();
    // NavGrid carries the handle of the chunk cache that path searches and nav_debug_lines share.
    // Both take the cache's own lock, so reading the resource is not by itself enough to touch the
    // chunks.
    app.init_resource<pathfinding::NavGrid>();
    // nav_debug_lines gives no lines while this resource is not enabled; its radius sets how many
    // cells around the focus are drawn.
    app.init_resource<pathfinding::NavDebug>();
    // Colliders are registered and moved in POST_UPDATE, once transforms are propagated, but
    // forgotten in UPDATE. A new collider is therefore first seen by the UPDATE systems, unit
    // movement among them, in the following frame.
    app.init_resource<collision::WorldCollision>();
    app.init_resource<water::WaterLevels>();
    app.init_resource<sight::ViewWalls>();
    app.init_resource<streaming::TerrainStreamer>();
    app.init_resource<liquid::LiquidLooks>();
    app.init_resource<wmo::WmoCache>();
    app.init_resource<sky::TimeOfDay>();
    app.init_resource<audio::AudioSettings>();
    app.init_resource<culling::DrawDistance>();
    app.init_resource<weather::Weather>();
    app.init_resource<world_lights::WorldLights>();
    // Has no before or after link, so nothing here settles whether the lights are updated ahead of
    // the main chain or behind it.
    app.add_systems(engine::UPDATE, engine::sys<&world_lights::update_world_lights>());
    app.init_resource<sky::SkyExtras>();
    app.init_resource<batching::StaticBatches>();
    app.init_resource<audio::SoundCache>();
    app.init_resource<audio::ZoneAudioState>();
    app.init_resource<sky::LightingCache>();
    app.init_resource<sky::CurrentAtmosphere>();
    app.init_resource<units::AnimFallbacks>();
    // The order matters: members are gathered, removed ones dropped, the batches updated from what
    // is left, and only then are the groups culled. Culling earlier would work on batches that
    // this frame still changes.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&batching::gather_static_batches>(),
                                                  engine::sys<&batching::drop_removed_members>(),
                                                  engine::sys<&batching::update_static_batches>(),
                                                  engine::sys<&batching::cull_static_groups>())
                                        .chain());
    // Runs again every frame, so a render context that gets its renderer after the build is still
    // picked up. PRE_UPDATE puts the flag in place before the model and terrain systems of the
    // same frame.
    app.add_systems(engine::PRE_UPDATE, engine::sys<&record_bc_support>());
    // Its anchor, update_models, is added further down in the main chain. Coming after it, the
    // clean-up sees the requests that this frame's update has already handled. Taking
    // update_models out of UPDATE would leave this link and that of the unit chain with nothing to
    // hold on to.
    app.add_systems(engine::UPDATE, engine::sys<&loading::forget_unused_models>().after<&loading::update_models>());
    // Tied to the tile clean-up in the main chain, so water is removed once that system has dealt
    // with the frame's removed tiles.
    app.add_systems(engine::UPDATE, engine::sys<&water::remove_water>().after<&terrain::forget_removed_tiles>());
    // Grouped without a chain: the two run in no fixed order, so neither may count on the other
    // having run.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&sight::forget_removed_walls>(),
                                                  engine::sys<&sight::forget_removed_crowns>()));
    // The main chain keeps its members in frame order, the ones still to come going in between at
    // their places.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&streaming::stream_terrain>(),
                                                  engine::sys<&terrain::forget_removed_tiles>(),
                                                  engine::sys<&collision::forget_colliders>(),
                                                  engine::sys<&terrain::terrain_tiles>(),
                                                  engine::sys<&wmo::wmo_requests>(),
                                                  engine::sys<&loading::update_models>(),
                                                  engine::sys<&loading::attach_models>(),
                                                  engine::sys<&liquid::animate_liquid_frames>(),
                                                  engine::sys<&sky::advance_time_of_day>(),
                                                  engine::sys<&sky::update_lighting>(),
                                                  engine::sys<&sky::update_sky_models>(),
                                                  engine::sys<&weather::update_weather>(),
                                                  engine::sys<&audio::start_sounds>(), engine::sys<&audio::finish_sounds>(),
                                                  engine::sys<&audio::apply_volumes>(), engine::sys<&audio::zone_audio>(),
                                                  engine::sys<&pathfinding::draw_nav_debug>(),
                                                  engine::sys<&spirit::apply_spirit_looks>(),
                                                  engine::sys<&cursor::apply_cursor>())
                                        .chain());
    // The unit chain follows model loading, the spell-effect systems before unit movement.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&controller::control_player>(),
                                                  engine::sys<&units::update_path_tasks>(),
                                                  engine::sys<&spells::start_spell_effects>(),
                                                  engine::sys<&spells::run_spell_effects>(),
                                                  engine::sys<&spells::fly_missiles>(),
                                                  engine::sys<&spells::run_kit_effects>(),
                                                  engine::sys<&spells::despawn_orphan_parts>(),
                                                  engine::sys<&units::move_units>(),
                                                  engine::sys<&units::animate_units>(),
                                                  engine::sys<&units::turn_models>())
                                        .chain()
                                        .after<&loading::update_models>());
    // Neither chained nor linked to the unit chain. These four may run before or after move_units
    // and one another, so none of them can rely on this frame's unit positions being final.
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&units::play_footsteps>(), engine::sys<&units::load_anim_fallbacks>(),
                                  engine::sys<&units::update_mounts>(), engine::sys<&units::seat_riders>()));
    // Held behind turn_models, the last member of the unit chain, so both see units that have
    // already moved, been animated and been turned in this frame. Between the two there is no
    // order.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&spells::apply_kit_anims>(),
                                                  engine::sys<&spells::place_positioned>())
                                        .after<&units::turn_models>());
    // Placed ahead of attach_models, a member of the main chain, so that what it changes is there
    // when models are attached in the same frame.
    app.add_systems(engine::UPDATE, engine::sys<&loading::wield_or_sheath>().before<&loading::attach_models>());
    // Crowd separation comes before the orbit camera's steering and the model animation group,
    // which runs before transform propagation, the bones followed after they are posed.
    app.add_systems(engine::POST_UPDATE, engine::sys<&crowd::separate_crowd>()
                                             .before<&camera::steer_orbit_cameras>()
                                             .before<&anim::animate_models>()
                                             .before(engine::TRANSFORM_PROPAGATE));
    // The group as a whole finishes before propagation, so poses and followed bones reach the
    // world transforms in the same frame. Inside it only follow_bones has a fixed place;
    // update_batch_params may run before or after the posing.
    app.add_systems(engine::POST_UPDATE,
                    engine::group(engine::sys<&anim::animate_models>(), engine::sys<&model::update_batch_params>(),
                                  engine::sys<&loading::follow_bones>().after<&anim::animate_models>())
                        .before(engine::TRANSFORM_PROPAGATE));
    // The world bookkeeping after transform propagation.
    app.add_systems(engine::POST_UPDATE, engine::group(engine::sys<&culling::assign_cull_distances>(),
                                                       engine::sys<&culling::cull_models>(),
                                                       engine::sys<&culling::refresh_distance_culling>(),
                                                       engine::sys<&particles::update_particles>(),
                                                       engine::sys<&ribbons::update_ribbons>(),
                                                       engine::sys<&collision::register_colliders>(),
                                                       engine::sys<&water::register_building_water>(),
                                                       engine::sys<&sight::register_view_walls>(),
                                                       engine::sys<&sight::register_crowns>(),
                                                       engine::sys<&collision::move_colliders>())
                                             .after(engine::TRANSFORM_PROPAGATE));
}

}  // namespace quorvex_render
