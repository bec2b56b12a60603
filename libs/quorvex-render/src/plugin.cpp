#include "quorvex_render/plugin.hpp"

#include <atomic>

#include "quorvex_render/arena.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/nav_debug.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/quads.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"

namespace quorvex_render {

namespace {
// Read by texture decoding: 1 keeps BC1-BC3 data compressed, 0 converts it to RGBA8.
std::atomic<uint8_t> g_bc_support{0};
}  // namespace

bool bc_support() { return g_bc_support.load(std::memory_order_relaxed) != 0; }

namespace detail {
void store_bc_support(const engine::render::DeviceFeatures& features) {
    g_bc_support.store(features.texture_compression_bc ? 1 : 0, std::memory_order_relaxed);
}
}  // namespace detail

void record_bc_support(std::optional<engine::Res<engine::render::RenderContext>> ctx) {
    if (!ctx || !(*ctx)->renderer) return;
    detail::store_bc_support((*ctx)->renderer->features());
}

void add_render_counter(engine::App& app) { app.init_resource<PendingPipelines>(); }

// The build in its fixed order. Steps whose modules are not part of the library yet keep their
// place as comments.
void QuorvexRenderPlugin::build(engine::App& app) {
    // 1. the orbit camera
    app.add_plugins(camera::OrbitCameraPlugin{});
    // 2. no indirect-drawing observer: the renderer draws every view directly
    // 3.
    add_render_counter(app);
    // 4. model shaders join here
    // 5.
    arena::add_bone_palette_arena(app);
    // 6. see-through set-up, 7. cinematic flights, 8. exposure, 9. sun and moon sprites join here
    // 10.
    arena::add_quad_arena(app);
    // 11.
    app.init_resource<quads::QuadMeshes>();
    // 12. particle emitters return their quad blocks (observer on their removal) here
    // 13. animators return their bone-palette runs (observer on their removal) here
    // 14. world shaders join here
    // 15. material types join here
    // 16. resources, in table order (model cache and shared model assets join before these)
    app.init_resource<terrain::TerrainHeights>();
    app.init_resource<pathfinding::NavGrid>();
    app.init_resource<pathfinding::NavDebug>();
    app.init_resource<collision::WorldCollision>();
    app.init_resource<water::WaterLevels>();
    app.init_resource<sight::ViewWalls>();
    // (terrain streamer and liquid looks join here)
    app.init_resource<sky::TimeOfDay>();
    app.init_resource<audio::AudioSettings>();
    // (draw distance, weather and map lights join here)
    // 17-19. map lights, static batching and their resources join here
    // 20. (sky resources join after these)
    app.init_resource<audio::SoundCache>();
    app.init_resource<audio::ZoneAudioState>();
    // 21.
    app.add_systems(engine::PRE_UPDATE, engine::sys<&record_bc_support>());
    // 22. model eviction, water removal and view-wall removal join here; the main chain keeps its
    // members in order as they land (the sound systems are its 14th to 17th, draw_nav_debug its 18th)
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&audio::start_sounds>(), engine::sys<&audio::finish_sounds>(),
                                                  engine::sys<&audio::apply_volumes>(), engine::sys<&audio::zone_audio>(),
                                                  engine::sys<&pathfinding::draw_nav_debug>())
                                        .chain());
    // 23-25. animation fallbacks, unit and spell systems, crowd, animation and world bookkeeping
    // join here
}

}  // namespace quorvex_render
