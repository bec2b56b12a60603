// Rain and snow around the main camera: one cloud of quads in a 44 x 28 x 44 box that wraps at
// its faces, so the pattern stays put in the world while the camera moves through it.
//
//   world.resource_ptr<weather::Weather>()->intensity = 0.5f;  // kind 1 rain, 2 snow
//   app.add_systems(engine::UPDATE, engine::sys<&weather::update_weather>());
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/query.hpp"
#include "engine/render/material.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/quads.hpp"

namespace quorvex_render::weather {

inline constexpr uint8_t NONE = 0;
inline constexpr uint8_t RAIN = 1;
inline constexpr uint8_t SNOW = 2;
inline constexpr uint32_t MAX_PARTICLES = 3000;
inline constexpr uint64_t SEED = 0x2545F4914F6CDD1Dull;
inline constexpr glm::vec3 BOX{44.0f, 28.0f, 44.0f};

struct Weather {
    float intensity = 0.0f;  // clamped to [0, 1]; 0 is none
    uint8_t kind = NONE;     // 1 rain, 2 snow, other non-zero values rain
};

struct WeatherCloud {
    std::vector<glm::vec4> particles;  // x, y, z in [0, 1) in the box; w in [0.75, 1.25)
    uint64_t capacity = 16;
    uint32_t block = 0;  // the block's header in the quad arena
    uint8_t kind = NONE;
};

// What a kind of weather looks like.
struct Look {
    uint32_t texture = 0;  // FileDataID
    float fall = 0.0f;     // units per second
    float width = 0.0f;
    float alpha = 0.0f;
};
Look look_of(uint8_t kind);

// The particle count of an intensity: clamped to [0, 1] x 3000, saturating (NaN gives none).
uint32_t particle_count(float intensity);
// The kind that draws: `kind` when the intensity is above 0, else none.
uint8_t active_kind(const Weather& weather);
// max(16, next power of two of n).
uint64_t cloud_capacity(uint32_t n);
// n particles from the seeded xorshift64 (13, 7, 17), four draws each (top 24 bits).
std::vector<glm::vec4> cloud_particles(uint32_t n);

// The camera the cloud follows.
struct CloudView {
    glm::vec3 position{0.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};  // normalised
    glm::vec3 up{0.0f, 1.0f, 0.0f};     // normalised
};
// Appends one quad per particle, placed relative to the camera at elapsed time t.
void cloud_quads(const WeatherCloud& cloud, const CloudView& view, float t, std::vector<quads::Quad>& out);

// Unlit, alpha-blended, double-sided quads of the kind's alpha with its texture (none allowed).
engine::render::Material cloud_material(uint8_t kind, const engine::render::Handle<engine::render::Image>& texture,
                                        const engine::render::Handle<engine::render::StorageBuffer>& quad_buffer);

using WeatherCameras = engine::Query<const engine::GlobalTransform, engine::With<engine::render::Camera>,
                                     engine::With<camera::OrbitCamera>>;
using WeatherClouds = engine::Query<engine::Entity, const WeatherCloud, engine::Transform>;

// UPDATE: keeps one cloud of the active kind and count, rewriting its quads every frame.
void update_weather(engine::Commands cmds, std::optional<engine::Res<Weather>> weather,
                    std::optional<engine::Res<engine::Time>> time,
                    std::optional<engine::Res<loading::OpenedInstall>> install,
                    std::optional<engine::Res<engine::render::RenderContext>> ctx,
                    std::optional<engine::ResMut<quads::QuadMeshes>> quad_meshes,
                    std::optional<engine::ResMut<quads::QuadArena>> arena, WeatherCameras cameras,
                    WeatherClouds clouds, engine::Local<std::vector<quads::Quad>> scratch);

}  // namespace quorvex_render::weather
