// The pawn work of a play frame: fireballs, each seat's source and bot, kicks and hits, steering,
// parting, walls and falls. Runs after the flow and before its end test.
#pragma once

#include <array>
#include <optional>

#include <glm/glm.hpp>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/control.hpp"
#include "minigame/fireball.hpp"
#include "minigame/minigame.hpp"
#include "minigame/sheep/sheep.hpp"
#include "net/match.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {

// This machine's input for the frame.
struct LocalInput {
    glm::vec2 axes{0.0f};         // keys or the last deflected pad stick
    float turn = 0.0f;            // the shooters' turn: keys, or a pad stick's x beyond 0.2
    bool act = false;             // F, the left mouse button or a pad's West
    bool jump = false;            // Space or a pad's South
    bool fire = false;            // a shooter's throw: Space, F, the mouse, South or West
    glm::vec3 camera_right{1.0f, 0.0f, 0.0f};
    glm::vec3 camera_ahead{0.0f, 0.0f, -1.0f};
};

// A pawn as the frame's work sees it.
struct PawnView {
    engine::Entity entity;
    Seat seat = 0;
    quorvex_render::units::Unit* unit = nullptr;
    engine::Transform* transform = nullptr;
    engine::Visibility* visibility = nullptr;
};

// What the frame's work reads besides the minigame.
struct FrameInputs {
    float dt = 0.0f;
    LocalInput local;
    net::Match* match = nullptr;  // present and leading: remote seats read their records
    std::chrono::steady_clock::time_point now{};
    const arcade::Arcade* arcade = nullptr;
    const sheep::Sheep* sheep = nullptr;  // the sheep game's bot steering, sheep timers and wandering
    std::array<glm::vec3, 4> starts{};
    // Used press counts of each seat's record (kept beside the records).
    std::array<std::array<std::uint32_t, 4>*, 4> used{};
};

// The steering, jump and action of every seat for the frame (sources, arcade rules, bots).
SeatControls decide_seats(Minigame& mg, const FrameInputs& in, SeatControls seats,
                          std::span<const BallSeen> balls);

// Kicks, hits, steering and turning, parting, walls and falls of the frame.
void move_pawns(engine::Commands& commands, Minigame& mg, const FrameInputs& in, const SeatControls& seats,
                std::vector<BallHit> struck, std::span<PawnView> pawns);

using ControlPawns = engine::Query<engine::Entity, const world::Pawn, quorvex_render::units::Unit, engine::Transform,
                                   engine::Visibility, engine::Without<quorvex_render::camera::OrbitCamera>>;
using ControlBalls = engine::Query<engine::Entity, const Fireball, engine::Transform, engine::Without<world::Pawn>>;
using ControlCameras = engine::Query<const engine::Transform, engine::With<quorvex_render::camera::OrbitCamera>,
                                     engine::Without<world::Pawn>, engine::Without<Fireball>>;

// The play frame's start points and used counts kept between frames.
// The system, for every kind but the whack game, in play on the leading or only game.
void control_pawns(engine::Commands commands, engine::Res<engine::Time> time,
                   std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::Res<arcade::Arcade>> arcade,
                   std::optional<engine::Res<sheep::Sheep>> sheep, std::optional<engine::ResMut<net::Match>> match,
                   std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                   std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                   engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads, ControlCameras cameras,
                   ControlPawns pawns, ControlBalls balls);

}  // namespace vakle::minigame
