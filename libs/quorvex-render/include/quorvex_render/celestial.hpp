// The sun and the moon: four camera-facing quads (sun disc and glow, moon disc and glow) named
// "sky body", spawned once when the game data is open and a camera carries WorldLighting, then
// placed every frame from the time of day at a fraction of the camera's far distance, sized,
// faded at the horizon, their glows hidden behind terrain and walls, tinted with the sun colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/app.hpp"
#include "engine/query.hpp"
#include "engine/render/material.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/terrain.hpp"

namespace quorvex_render::celestial {

inline constexpr uint8_t SUN_DISC = 0;
inline constexpr uint8_t SUN_GLOW = 1;
inline constexpr uint8_t MOON_DISC = 2;
inline constexpr uint8_t MOON_GLOW = 3;

// On each sky body.
struct CelestialSprite {
    engine::render::Handle<engine::render::Material> material;  // its own; the base colour is rewritten
    float alpha = 0.0f;  // the glow's smoothed visibility (0..1); unused by the discs
    uint8_t kind = SUN_DISC;
};

struct Body {
    uint32_t texture = 0;  // FileDataID
    uint8_t kind = SUN_DISC;
    engine::render::AlphaMode blend;
};
// The four bodies in spawn order.
inline const std::array<Body, 4> BODIES{{{186220, SUN_DISC, engine::render::AlphaMode::blend()},
                                         {186221, SUN_GLOW, engine::render::AlphaMode::add()},
                                         {186179, MOON_DISC, engine::render::AlphaMode::blend()},
                                         {186182, MOON_GLOW, engine::render::AlphaMode::add()}}};

// A key of a day curve: day fraction and value.
struct Key {
    float d = 0.0f;
    float value = 0.0f;
};
// Angles from the zenith (radians), glow strengths and sizes over the day.
inline constexpr std::array<Key, 5> SUN_ANGLE{
    {{0.2291667f, 1.7453293f}, {0.4965278f, 0.0872665f}, {0.5f, 0.0872665f}, {0.5034722f, 0.0872665f},
     {0.8958333f, 1.7453293f}}};
inline constexpr std::array<Key, 5> MOON_ANGLE{
    {{0.0f, 0.6108652f}, {0.003472f, 0.6108652f}, {0.166667f, 1.7453293f}, {0.916667f, 1.7453293f},
     {0.996528f, 0.6108652f}}};
inline constexpr std::array<Key, 4> SUN_GLOW_STRENGTH{{{0.2708333f, 0.0f}, {0.3125f, 1.0f}, {0.8125f, 1.0f}, {0.875f, 0.0f}}};
inline constexpr std::array<Key, 4> MOON_GLOW_STRENGTH{
    {{0.0833333f, 1.0f}, {0.1354167f, 0.0f}, {0.9479167f, 0.0f}, {0.999306f, 1.0f}}};
inline constexpr std::array<Key, 4> SUN_DISC_SIZE{{{0.25f, 2.0f}, {0.28125f, 1.0f}, {0.84375f, 1.0f}, {0.875f, 2.0f}}};
inline constexpr std::array<Key, 4> MOON_SIZE{{{0.041667f, 1.0f}, {0.166667f, 1.5f}, {0.916667f, 1.5f}, {0.999306f, 1.0f}}};

// Glows fall at this rate per second and rise at their own.
inline constexpr float GLOW_FALL = 1.5151515f;
inline constexpr float SUN_GLOW_RISE = 4.0f;
inline constexpr float MOON_GLOW_RISE = 3.030303f;
// Sight tests of a glow: one collision segment this long, then terrain samples out to TERRAIN_REACH.
inline constexpr float WALL_REACH = 400.0f;
inline constexpr float TERRAIN_REACH = 1500.0f;
inline constexpr int TERRAIN_SAMPLES = 32;
// The distance of the bodies without a perspective camera (0.65 x 3000 in single precision).
inline constexpr float DEFAULT_DISTANCE = 1949.9999f;

// The hour reduced to [0, 24) over 24.
float day_fraction(float hours);
// The cyclic piecewise-linear value of a curve at day fraction d.
float curve_value(std::span<const Key> keys, float d);
// x^2 (3 - 2x) with x clamped to [0, 1].
float smoothstep(float x);
// The unit direction of a body at an angle from the zenith, in the half-plane through (-1, 0, -1).
glm::vec3 body_direction(float angle);
// The shortest-arc rotation turning +Z into -dir.
glm::quat facing(glm::vec3 dir);
// 0.65 x the far distance of a perspective camera, else DEFAULT_DISTANCE.
float sky_distance(const engine::render::Camera* camera);

// Whether a glow in direction q from p is hidden: by the collision world within WALL_REACH, or by
// terrain at (i / 32)^2 x TERRAIN_REACH for i = 1..32.
bool glow_hidden(const collision::CollisionStore* walls, const terrain::TerrainHeights* ground, glm::vec3 p, glm::vec3 q);

// What one frame's placement gives a body.
struct Placement {
    engine::Transform transform;
    float t = 0.0f;  // visibility before clamping: the colour's alpha
};
struct Sky {
    float d = 0.0f;            // day fraction
    glm::vec3 position{0.0f};  // the camera's
    glm::vec3 view{0.0f, 0.0f, -1.0f};
    float distance = DEFAULT_DISTANCE;
    float dt = 0.0f;
};
// Places one body; a glow's alpha is smoothed toward its target, its line of sight tested (see
// glow_hidden) only while the target is above 0.
Placement place_body(CelestialSprite& sprite, const Sky& sky, const collision::CollisionStore* walls,
                     const terrain::TerrainHeights* ground);

using SkyCameras = engine::Query<const engine::Transform, engine::Opt<const engine::render::Camera>,
                                 engine::With<quorvex_render::sky::WorldLighting>,
                                 engine::With<quorvex_render::camera::OrbitCamera>>;
using SkyBodies = engine::Query<quorvex_render::celestial::CelestialSprite, engine::Transform,
                                engine::Without<quorvex_render::sky::WorldLighting>>;

// UPDATE: spawns the four bodies once per run, when the game data, the renderer and a
// WorldLighting entity exist and no body does; a texture that fails is warned about and left out.
void spawn_sky_bodies(engine::Commands cmds, std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                      std::optional<engine::Res<engine::render::RenderContext>> ctx,
                      engine::Query<engine::Entity, engine::With<quorvex_render::sky::WorldLighting>> lit,
                      engine::Query<engine::Entity, engine::With<quorvex_render::celestial::CelestialSprite>> bodies,
                      engine::Local<bool> spawned);

// POST_UPDATE, after the orbit camera's steering and before transform propagation: places the
// bodies from the first lit orbit camera; a material is written only when its colour changes.
void place_sky_bodies(std::optional<engine::Res<engine::Time>> time,
                      std::optional<engine::Res<quorvex_render::sky::TimeOfDay>> time_of_day,
                      std::optional<engine::Res<quorvex_render::sky::CurrentAtmosphere>> atmosphere,
                      std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                      std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                      std::optional<engine::Res<engine::render::RenderContext>> ctx, SkyCameras cameras,
                      SkyBodies bodies);

// Adds spawn_sky_bodies to UPDATE and place_sky_bodies to POST_UPDATE.
void add_systems(engine::App& app);

}  // namespace quorvex_render::celestial
