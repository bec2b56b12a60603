// The clock of the world's day, the zone's lighting from the map's light tables (sun, ambient
// light, fog, liquid looks), the sky dome that follows each lit camera and the sky models.
//
//   app.world().resource_mut<sky::TimeOfDay>()->speed = 0.1f;           // 10 hours a minute
//   cmds.entity(camera).insert(sky::WorldLighting{"azeroth", 300.0f, std::nullopt, 0});
//   cmds.spawn(engine::render::DirectionalLight{}, engine::Transform{}, sky::Sun{});
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "platform/result.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_data/light.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/map_load.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/spawn/model.hpp"

namespace quorvex_render::sky {

// The sun's illuminance (3800 x pi in single precision) and the ambient brightness, in lux.
inline constexpr float SUN_ILLUMINANCE = 11938.052734375f;
inline constexpr float AMBIENT_BRIGHTNESS = 3800.0f;
// The night sky, shown from 22:30 until before 4:30.
inline constexpr uint32_t NIGHT_SKY_MODEL = 130629;

// Resource: the hour of the day, kept in [0, 24), and how many hours pass per second of frame time.
struct TimeOfDay {
    float hours = 12.0f;
    float speed = 0.0f;
};

// On a camera: light the scene from this map's light tables.
struct WorldLighting {
    std::string map;                   // the Map table's Directory
    std::optional<float> fog_end_max;  // the fog ends at most this far
    std::optional<float> fog_end_min;  // and at least this far
    uint32_t light_slot = 0;           // LightParamsID entry 0..7; empty entries and larger slots use 0
};

using SharedLightTable = std::shared_ptr<const quorvex_data::light::LightTable>;
// A light table task's result: the table or the error's display text.
using LightTableOutcome = MapLoad<quorvex_data::light::LightTable>::Outcome;

// Resource: the light tables by map directory name, loaded once per run and never retried.
struct LightingCache {
    using Loading = MapLoad<quorvex_data::light::LightTable>::Loading;
    using Ready = MapLoad<quorvex_data::light::LightTable>::Ready;
    using Failed = MapLoad<quorvex_data::light::LightTable>::Failed;
    using State = MapLoad<quorvex_data::light::LightTable>::State;
    std::unordered_map<std::string, State> tables;
};

// Resource: the light values last applied; none until the first application.
struct CurrentAtmosphere {
    std::optional<quorvex_data::light::LightValues> values;
};

// Marks the directional light that takes the sun's colour, strength and direction.
struct Sun {};

// On a dome entity: its own mesh and the camera it follows.
struct SkyDome {
    engine::render::Handle<engine::render::Mesh> mesh;
    engine::Entity camera;
};

// Sky model layers: the night sky outermost, extras innermost.
inline constexpr uint32_t LAYER_NIGHT = 0;
inline constexpr uint32_t LAYER_SKYBOX = 1;
inline constexpr uint32_t LAYER_EXTRA = 2;

// On a sky model entity.
struct SkyboxModel {
    engine::Entity camera;
    uint32_t model = 0;  // FileDataID
    uint32_t layer = LAYER_NIGHT;
    bool day_synced = false;  // the animation time follows the hour
    bool prepared = false;    // the batches have been set up
};

// Resource: extra sky models (FileDataIDs) for every lit camera.
struct SkyExtras {
    std::vector<uint32_t> models;
};

// --- the clock and the light values ---

// The light tables' time of an hour: hours / 24 x 2880, truncated and saturated to u32.
uint32_t table_time(float hours);
// The hour's part of the day in [0, 1).
float day_fraction(float hours);
// The direction the sun's light travels at a day fraction (unit length, y up).
glm::vec3 sun_direction(float day);
// The 47 values in their table order.
std::array<float, 47> value_list(const quorvex_data::light::LightValues& values);
// All 47 values equal as floats.
bool same_values(const quorvex_data::light::LightValues& a, const quorvex_data::light::LightValues& b);

// The sun and ambient colours (linear): their sum linearised as a whole, the parts keeping their
// proportion.
struct LightSplit {
    glm::vec3 sun{0.0f};
    glm::vec3 ambient{0.0f};
};
LightSplit split_light(const quorvex_data::light::Rgb& direct, const quorvex_data::light::Rgb& ambient);

// A camera's fog and how much of the table's fog distance its bounds cut away (0..1).
struct FogSetting {
    engine::render::DistanceFog fog;
    float haze = 0.0f;
};
FogSetting fog_for(const quorvex_data::light::LightValues& values, const WorldLighting& lighting);

// The water and ocean looks of the values.
std::pair<liquid::LiquidLook, liquid::LiquidLook> liquid_looks(const quorvex_data::light::LightValues& values);

// --- the dome ---

inline constexpr float DOME_RADIUS = 900.0f;
inline constexpr uint32_t DOME_RINGS = 7;
inline constexpr uint32_t DOME_RING_VERTICES = 33;
inline constexpr uint32_t DOME_VERTICES = DOME_RINGS * DOME_RING_VERTICES;

// The 231 vertex colours (linear), the horizon rings mixed toward the fog colour by the haze.
std::vector<glm::vec4> dome_colours(const quorvex_data::light::LightValues& values, float haze);
// The dome mesh with these colours (main and render world, 32-bit indices).
engine::render::Mesh dome_mesh(const std::vector<glm::vec4>& colours);
// White, unlit, without fog, both sides drawn.
engine::render::StandardMaterial dome_material();
// max(far x 0.9 / 900, 1) for a perspective camera, else 1.
float dome_scale(const engine::render::Camera* camera);

// --- light tables ---

// The map's light table once it has loaded; starts the load on the first request and logs a
// failure once ("lighting for map '{}': {}").
SharedLightTable light_table_for(LightingCache& cache, const std::shared_ptr<quorvex_data::GameData>& data,
                                 const std::string& map);
// The background task body: the Map row of the directory (letter case ignored), then its lights.
LightTableOutcome load_light_table(const std::shared_ptr<quorvex_data::GameData>& data, const std::string& map);

// --- sky models ---

struct WantedModel {
    uint32_t model = 0;
    uint32_t layer = LAYER_NIGHT;
    bool day_synced = false;
    friend bool operator==(const WantedModel&, const WantedModel&) = default;
};
// The sky models a camera wants, in order: the night sky, the light's skybox, the extras.
std::vector<WantedModel> wanted_sky_models(float hours, const std::optional<quorvex_data::light::Skybox>& skybox,
                                           const std::vector<uint32_t>& extras);
// The uniform scale of a sky model: reach x (0.8 + 0.03 x (1 - layer)) / max(radius, 1).
float sky_model_scale(float reach, uint32_t layer, float bounding_radius);
// The duration (ms) of a merged sequence, following alias links at most as many steps as the
// sequence's set has sequences; 0 when an index leaves the list.
float sequence_duration(const model::LoadedModel& model, std::size_t sequence);

// --- systems ---

using LitCameras = engine::Query<engine::Entity, const WorldLighting, const engine::GlobalTransform,
                                 engine::Opt<const camera::OrbitCamera>, engine::Opt<const engine::render::Camera>>;
using SunLights = engine::Query<engine::render::DirectionalLight, engine::Transform, engine::With<Sun>>;
using Domes = engine::Query<engine::Entity, const SkyDome, engine::Transform, engine::Without<Sun>>;
using SkyModels = engine::Query<engine::Entity, SkyboxModel, engine::Transform, engine::Opt<const loading::ModelSpawned>>;
using SpawnedModels = engine::Query<const spawn::M2Model>;
using ModelBatches = engine::Query<const spawn::M2Batch>;
using Animators = engine::Query<anim::M2Animator>;
using ChildLists = engine::Query<const engine::Children>;

// UPDATE: hours += speed x frame seconds, wrapped into [0, 24); untouched at speed 0 or without a clock.
void advance_time_of_day(std::optional<engine::Res<engine::Time>> time, engine::ResMut<TimeOfDay> clock);

// UPDATE: per lit camera, the light values at its point and hour; when they changed, the sun, the
// global ambient light, the camera's fog (queued), its dome's colours and the liquid looks. The
// domes follow their camera every frame; domes of vanished cameras are despawned.
void update_lighting(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                     engine::Res<TimeOfDay> clock, engine::ResMut<LightingCache> cache,
                     engine::ResMut<CurrentAtmosphere> atmosphere, engine::ResMut<engine::render::GlobalAmbientLight> ambient,
                     LitCameras cameras, SunLights suns, Domes domes,
                     std::optional<engine::Res<engine::render::RenderContext>> ctx, engine::ResMut<liquid::LiquidLooks> looks);

// UPDATE: keeps each lit camera's sky models (night sky, the light's skybox, extras) spawned,
// placed, scaled and set up; despawns those of vanished cameras.
void update_sky_models(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                       engine::Res<TimeOfDay> clock, engine::Res<SkyExtras> extras, engine::ResMut<LightingCache> cache,
                       LitCameras cameras, SkyModels models, SpawnedModels spawned, ModelBatches batches,
                       Animators animators, ChildLists children,
                       std::optional<engine::Res<engine::render::RenderContext>> ctx);

}  // namespace quorvex_render::sky
