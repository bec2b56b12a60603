// The minigame's flow: the place set-up, the camera, loading with the arena test, the intro, the
// countdown, play with its end test, and the results phase.
//
// run_minigame carries every phase; finish_play, right after it in the chained group, logs the
// play frame and ends play. The pawn work of a play frame (input, bots, movement) runs between
// the two as a system of its own, ordered after "vakle::minigame::run_minigame" and before
// "vakle::minigame::finish_play".
#pragma once

#include <cstdint>
#include <optional>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/fireball.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {

inline constexpr float READY_AFTER = 2.5f;
inline constexpr float LOADING_LIMIT = 40.0f;
inline constexpr float INTRO_MIN = 1.0f;
inline constexpr float INTRO_LIMIT = 6.0f;
inline constexpr float ONLINE_INTRO_LIMIT = 30.0f;
inline constexpr float COUNTDOWN = 3.0f;
inline constexpr float RESULTS_MIN = 0.8f;
inline constexpr float RESULTS_LIMIT = 4.5f;
inline constexpr std::uint32_t BEEP_SOUND = 852;
inline constexpr std::uint32_t GO_SOUND = 8960;
inline constexpr float GNOLL_TIME = 35.0f;
inline constexpr float GNOLL_TIME_ONE_VS_THREE = 30.0f;

// The hour of day of each kind's place.
float place_hour(MgKind kind);

// The yaw that faces from (x, z) toward (tx, tz).
float yaw_toward(float x, float z, float tx, float tz);

using PawnQuery = engine::Query<engine::Entity, const world::Pawn, quorvex_render::units::Unit, engine::Transform,
                                engine::Visibility, engine::Without<quorvex_render::camera::OrbitCamera>>;
using CameraQuery = engine::Query<engine::Entity, quorvex_render::camera::OrbitCamera, const engine::Transform,
                                  engine::Without<world::Pawn>>;
using PadQuery = engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>;

// Stops a unit that is on the ground (idle unless held) and turns it toward the middle when it
// stands farther than 0.01 yards from it.
void hold_pawn(quorvex_render::units::Unit& unit, engine::Transform& transform, float middle_x, float middle_z);
void hold_pawns(PawnQuery& pawns, float middle_x, float middle_z);

// Space or Enter just pressed, or South just pressed on a pad of this machine's own player.
bool start_pressed(const engine::ButtonInput<engine::KeyCode>* keys, PadQuery& pads);

void run_minigame(engine::Commands commands, engine::Res<engine::Time> time,
                  std::optional<engine::ResMut<Minigame>> minigame,
                  std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                  std::optional<engine::ResMut<net::Match>> match,
                  std::optional<engine::ResMut<quorvex_render::sky::TimeOfDay>> time_of_day,
                  std::optional<engine::ResMut<quorvex_render::sky::CurrentAtmosphere>> atmosphere,
                  std::optional<engine::Res<quorvex_render::sky::LightingCache>> lights,
                  std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                  std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                  std::optional<engine::Res<engine::render::LastFrame>> last_frame,
                  PadQuery pads, CameraQuery cameras, PawnQuery pawns,
                  engine::Query<const world::Pawn, quorvex_render::units::Unit> ranked,
                  engine::Query<engine::Entity, engine::With<Fireball>> fireballs);

// The play frame's debug lines and the end test (every kind but Gnoll, whose clock runs in
// run_minigame).
void finish_play(engine::Commands commands, std::optional<engine::ResMut<Minigame>> minigame,
                 engine::Query<const world::Pawn, const quorvex_render::units::Unit, const engine::Transform> seen,
                 engine::Query<const world::Pawn, quorvex_render::units::Unit> ranked);

// Whether play goes on: at least two teams with a seat alive, time left and no end request.
bool play_goes_on(const Minigame& mg);

}  // namespace vakle::minigame
