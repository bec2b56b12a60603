// Flame roller: a glowing bar as long as the platform is wide turns about the middle at pawn
// height, faster and faster, now and then stopping to turn the other way; three hits and a pawn
// is out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/floe/floe.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::beam {

inline constexpr float MIN_RADIUS = 8.5f;
inline constexpr float BAR_LIFT = 0.4f;  // the bar's centre above the floor
inline constexpr float FIRST_REVERSAL = 11.0f;
inline constexpr float PAUSE = 0.45f;
inline constexpr float HIT_COOLDOWN = 0.9f;
inline constexpr std::uint32_t BAR_TEXTURE = 510808;
inline constexpr std::uint32_t FLAME_MODEL = 166129;
inline constexpr std::uint32_t BURN_MODEL = 165744;
inline constexpr std::uint32_t HIT_KIT = 847;

// Resource of kind 7, inserted all zero by the set-up.
struct Beam {
    std::array<float, 4> hit_cooldown{};
    std::array<glm::vec3, 4> home{};
    std::array<float, 4> jump_offset{};
    std::optional<engine::Entity> bar;
    float half_length = 0.0f;
    float angle = 0.0f;  // the bar lies along (cos angle, 0, sin angle)
    float direction = 0.0f;
    float reverse_timer = 0.0f;
    float pause_timer = 0.0f;
};

// Marker on the bar.
struct BeamBar {};

// The floor at (x, z) nearest to a height, none where there is none.
using FloorProbe = std::function<std::optional<float>(float x, float z, float near)>;
// Half the bar's length: the widest radius of 96 directions (1.0, 1.4, … below 30) with a floor
// within 1.5 of `floor`, at least 8.5, plus 1.
float measure_half_length(const FloorProbe& probe, glm::vec3 middle, float floor);

// The turning speed at play time t of a play of T seconds: min(t/T, 1) · 2.05 + 1.05.
float beam_speed(float t, float limit);
// The half width of the hit band at distance r from the middle: min(r · s · 0.3, 0.6).
float band_half_width(float r, float speed);

// Builds the bar with its flames, lists it and sets the turning and the bots' home points.
void build_beam(engine::Commands& commands, Beam& beam, arcade::Arcade& arcade, const Minigame& mg, float half_length,
                const std::optional<engine::render::Handle<engine::render::Image>>& texture, floe::Stores stores);

using BeamPawns = engine::Query<engine::Entity, const world::Pawn, const engine::Transform, quorvex_render::units::Unit,
                                engine::Opt<engine::Visibility>, engine::Without<BeamBar>>;
using BeamTransforms = engine::Query<engine::Transform, engine::With<BeamBar>, engine::Without<world::Pawn>>;

// One frame after the build: a follower takes the angle; in play the leader turns the bar and hits
// the pawns in steps of at most 1/60 s (`hit_steps`), then steers the bots; every game places the
// bar.
void play_beam(engine::Commands& commands, float dt, Minigame& mg, arcade::Arcade& arcade, Beam& beam,
               BeamPawns& pawns, BeamTransforms& bar);

// The system.
void run_beam(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
              std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Beam>> beam,
              std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
              std::optional<engine::Res<engine::render::RenderContext>> context,
              std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
              std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision, BeamPawns pawns,
              BeamTransforms bar);

}  // namespace vakle::minigame::beam
