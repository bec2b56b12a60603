// Map point lights: the lamps, fires and windows of a map's light file
// ("world/maps/{0}/{0}_lgt.wdt"), the nearest of them around the orbit camera shown by a fixed
// pool of 48 point-light entities named "map light".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/query.hpp"
#include "engine/render/light.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/transform.hpp"
#include "platform/result.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_formats/lgt.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/sky.hpp"

namespace quorvex_render::world_lights {

inline constexpr std::size_t POOL_SIZE = 48;
inline constexpr float TILE_SIZE = 533.3333f;
// A light is a candidate while its attenuation sphere reaches closer than this to the camera.
inline constexpr float REACH = 90.0f;

// The point lights of one map in file order, and their indexes per (tile column, tile row).
struct MapLights {
    std::vector<quorvex_formats::lgt::PointLight> lights;
    std::unordered_map<uint32_t, std::vector<uint32_t>> by_tile;  // key: column << 16 | row

    static uint32_t tile_key(uint32_t column, uint32_t row) { return column << 16 | row; }
    // Keeps the point lights and indexes them by tile.
    static MapLights from_file(quorvex_formats::lgt::Lgt file);
};

using LightFileOutcome = platform::Result<quorvex_formats::lgt::Lgt, std::string>;

// Resource: each asked-for map's lights, loaded once per run and never retried.
struct WorldLights {
    struct Loading {
        engine::Task<LightFileOutcome> task;
    };
    struct Ready {
        std::shared_ptr<const MapLights> lights;
    };
    struct Failed {};
    std::unordered_map<std::string, std::variant<Loading, Ready, Failed>> maps;
    // The map whose lights the pool shows; another map that is not ready hides them.
    std::optional<std::string> shown;
};

// On each pool entity: the id of the map light it shows.
struct WorldLight {
    std::optional<uint32_t> light;
};

// A light near the camera: distance to its attenuation sphere and its index in MapLights::lights.
struct Candidate {
    float distance = 0.0f;
    uint32_t index = 0;
};

// The map tile of a world x or z: floor(v / 533.3333 + 32), saturated (NaN gives 0).
int32_t map_tile(float v);
// Client map coordinates (X, Y, Z up) of a world point, and back: world = (-Y, Z, -X).
glm::vec3 map_from_world(glm::vec3 world);
glm::vec3 world_from_map(glm::vec3 map);

// The lights of the 3 x 3 tiles around the camera (map coordinates) whose attenuation end reaches
// within REACH, with end and intensity above 0, nearest first (equal distances in tile order,
// columns outer), at most POOL_SIZE.
std::vector<Candidate> nearest_lights(const MapLights& lights, glm::vec3 camera_map);

// max(0.4 * end, start), 0.4 * end for a NaN start, at least 0.5.
float reference_radius(float attenuation_start, float attenuation_end);
// The engine intensity: the luminous power max(i, 0) * sun illuminance * 4 pi r0^2 over 4 pi, so
// the light at r0 equals the sun's illuminance times the light's intensity.
float engine_intensity(const quorvex_formats::lgt::PointLight& light);
// The engine light of a pool entity at spawn: white, intensity 0, range 20, no shadows.
engine::render::PointLight pool_light();

// Background task body: the map's light file through the listfile, read and parsed; errors as text.
LightFileOutcome load_map_lights(const quorvex_data::GameData& data, const std::string& map);

using PoolQuery = engine::Query<quorvex_render::world_lights::WorldLight, engine::render::PointLight,
                                engine::Transform, engine::Visibility,
                                engine::Without<quorvex_render::camera::OrbitCamera>>;
using LitCameras = engine::Query<const engine::Transform, const quorvex_render::sky::WorldLighting,
                                 engine::With<quorvex_render::camera::OrbitCamera>>;

// UPDATE: loads the first lit orbit camera's map lights, spawns the pool on the first ready frame
// and hands it to the nearest lights from the next.
void update_world_lights(engine::Commands cmds, std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                         engine::ResMut<quorvex_render::world_lights::WorldLights> lights, PoolQuery pool,
                         LitCameras cameras);

}  // namespace quorvex_render::world_lights
