// The pawn figures on the board: their idle arrangement, steering toward their targets, the
// theft choreography, the pawns of the stockade, the swap flight and the fork arrows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "dice/dice.hpp"
#include "engine/input.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "jail/dungeon.hpp"
#include "engine/transform.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/units.hpp"
#include "common/settings.hpp"
#include "show/coins.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"
#include "world/queries.hpp"

namespace vakle::show {

inline constexpr std::uint32_t VANISH_MODEL = 167151;
inline constexpr std::uint32_t ARRIVAL_MODEL = 166828;
inline constexpr std::uint32_t POOF_KIT = 851;
inline constexpr float EFFECT_LIFE = 2.0f;

// Every pawn with its entity; the camera entity is never one of them.
using Figures = engine::Query<engine::Entity, const world::Pawn, quorvex_render::units::Unit, engine::Transform,
                              engine::Visibility, engine::Without<quorvex_render::camera::OrbitCamera>>;
// The main camera's transform.
using CameraView = engine::Query<const engine::Transform, engine::With<quorvex_render::camera::OrbitCamera>>;

// A short-lived effect model at the point: M2 file, no collision, gone after EFFECT_LIFE.
void spawn_effect_model(engine::Commands& commands, std::uint32_t file, Point point);

// ---- idle arrangement ----

namespace arrange {
inline constexpr float SHORTEST_WAY = 0.2f;
inline constexpr float OVERHANG = 0.3f;
inline constexpr float IN_PLACE = 0.3f;
inline constexpr float NEAR_WAY = 0.95f;
inline constexpr float ASIDE = 1.55f;
inline constexpr float RAY_HEIGHT = 1.0f;
inline constexpr float RAY_MARGIN = 0.35f;
inline constexpr float RAY_LIFT = 0.5f;
inline constexpr float WALL_BOX = 0.4f;
inline constexpr float SPOT_TAKEN = 1.6f;
}  // namespace arrange

// The way of a pawn that walks or has a target, built each frame.
struct PawnWay {
    Seat seat = 0;
    Point from{0.0f};
    bool has_target = false;
    Point to{0.0f};
};

// Whether a pawn at `from` can step to `spot`: no wall on the way 1 above the ground and no wall
// box near the spot.
bool spot_usable(const quorvex_render::collision::CollisionStore& collision, Point from, Point spot);
// Where the pawn of seat `seat` at `at` steps to out of another pawn's way, if it must and can.
std::optional<Point> step_aside(const quorvex_render::collision::CollisionStore& collision, Point at, Seat seat,
                                std::span<const PawnWay> ways);
// The target that takes a pawn at `at` back to its standing spot `spot`; none when it is in place
// or another pawn at the spot is nearer to it (the pawn waits).
std::optional<PawnTarget> spot_target(Point at, Point spot, Seat seat, std::span<const PawnWay> ways, bool walking);

// ---- theft ----

namespace theft {
struct Times {
    float vanish = 0.0f;  // 0: at once (near); far: after the thief's first animation
    float appear = 0.0f;
    float rob = 0.0f;
    float leave = 0.0f;
    float home = 0.0f;
};
inline constexpr Times NEAR{0.0f, 0.85f, 1.18f, 3.0f, 3.45f};
inline constexpr Times FAR{0.95f, 1.9f, 2.23f, 3.85f, 4.65f};
inline constexpr float FAR_CLOSE_UP = 1.25f;
inline constexpr float FAR_HOME_EXTRA = 1.1f;
inline constexpr float TURN_RATE = 7.0f;
inline constexpr float APPEAR_DISTANCE = 1.5f;
inline constexpr float OTHERS_CLEAR = 1.3f;
inline constexpr float CAMERA_SIDE = -0.3f;  // directions at or below this toward the camera drop
inline constexpr std::size_t COINS = 22;
}  // namespace theft

// The horizontal unit direction from the camera to the point; zero when there is none.
Point seat_direction(Point camera, Point at);
// The eight directions fanned about `v` on the side of `back`.
std::vector<Point> fan_directions(Point back, Point v);
// The candidate spots 1.5 around the victim at `at` facing `facing`, seen along `v` (zero: no view).
std::vector<Point> appear_spots(Point at, Point facing, Point v);
// The first candidate with a clear way from the victim, no wall box near and every other pawn
// beyond 1.3; none when there is none.
std::optional<Point> first_free_spot(const quorvex_render::collision::CollisionStore& collision, Point victim,
                                     std::span<const Point> spots, std::span<const Point> others);
// The same without the pawn test.
std::optional<Point> first_open_spot(const quorvex_render::collision::CollisionStore& collision, Point victim,
                                     std::span<const Point> spots);
// Where the thief appears beside the victim.
Point appear_spot(const quorvex_render::collision::CollisionStore& collision, Point victim, Point facing, Point v,
                  std::span<const Point> others);
// The 22 stolen coins' start records from the victim's to the thief's feet.
std::vector<StolenCoin> stolen_coins(Point victim, Point thief);

// ---- systems ----

// The idle pawns' arrangement, or the theft choreography while a theft is staged.
void stage_figures(engine::Res<engine::Time> time, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                   engine::Res<Settings> settings, engine::Res<BoardGame> game, engine::Res<world::Board> board,
                   engine::Res<quorvex_render::collision::WorldCollision> collision,
                   std::optional<engine::Res<minigame::Minigame>> minigame,
                   std::optional<engine::Res<dice::CoinLook>> coin_look, engine::ResMut<Stage> stage, Figures pawns,
                   CameraView camera, engine::Commands commands);

// Every pawn with a target walks or runs to it and turns along its way, in real time.
void steer_pawns(engine::Res<engine::RealTime> time, engine::ResMut<Stage> stage,
                 std::optional<engine::Res<minigame::Minigame>> minigame, Figures pawns);

// One frame of the stockade's pawns. `origin` is the stockade's when it is placed; `cell` gives
// the standing point of cell k.
void keep_jailed(engine::Commands& commands, const BoardGame& game, Stage& stage, const world::Board& board,
                 Figures& pawns, std::optional<Point> origin, Point facing, bool ready,
                 const std::function<Point(std::size_t)>& cell);

// The stockade's pawns in the dungeon's cells: hidden while it is not built or not ready, freed
// pawns still up there brought home once.
void keep_jailed_pawns(engine::Commands commands, engine::Res<BoardGame> game, engine::ResMut<Stage> stage,
                       std::optional<engine::Res<jail::Dungeon>> dungeon, engine::Res<world::Board> board,
                       std::optional<engine::Res<minigame::Minigame>> minigame, Figures pawns);

namespace swap {
inline constexpr float TAKE_OFF = 0.45f;
inline constexpr float FLIGHT = 1.5f;
inline constexpr float END = 2.25f;
inline constexpr float ARC_PER_UNIT = 0.25f;
inline constexpr float ARC_MIN = 3.0f;
inline constexpr float ARC_MAX = 14.0f;
inline constexpr float SECOND_EXTRA = 1.5f;
inline constexpr std::uint16_t ANIM = 67;
}  // namespace swap

// The swap flight of two pawns, on the game clock (it stops with the paused game).
void fly_swapped_pawns(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<Stage> stage,
                       Figures pawns);

// The spinning arrows over the local seat's fork options.
void show_fork_arrows(engine::Res<engine::Time> time, engine::Res<BoardGame> game, engine::Res<Stage> stage,
                      engine::Res<world::Board> board,
                      engine::Query<const world::ChoiceArrow, engine::Transform, engine::Visibility> arrows);

}  // namespace vakle::show
