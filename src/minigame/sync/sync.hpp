// Minigames in an online match: the follower sends its player's input to the leader; the leader
// sends its queued messages, snapshots and final places; the follower mirrors the leader's
// minigame from them (pawns, prey, gnolls, arcade values, yarn balls, fireballs and gestures).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "screens/couch.hpp"
#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "minigame/murloc.hpp"
#include "minigame/sheep/sheep.hpp"
#include "minigame/whack/whack.hpp"
#include "net/match.hpp"
#include "net/online.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::sync {

inline constexpr float SEND_PERIOD = 0.05f;  // the input and snapshot cadence, seconds
inline constexpr float STICK_DEAD = 0.2f;
inline constexpr float BODY_JUMP = 6.0f;     // a figure farther from its body is placed at once
inline constexpr float BALL_REACH = 21.5f;   // mirrored fireballs go beyond this from the middle
inline constexpr float BLEND_JUMP = 5.0f;    // extra values changing this much are taken at once
inline constexpr std::uint32_t FIRST_PLACE_KIT = 888;
inline constexpr std::uint32_t PICK_KIT = 120;
inline constexpr std::uint32_t PREY_DISPLAY = 31;
inline constexpr float PREY_SCALE = 1.35f;
inline constexpr float CAUGHT_TIME = 1.2f;
// A mirrored fireball goes after this many seconds: longer than any thrown ball takes to cross
// the 21.5-yard circle at its slowest, 11 yards a second.
inline constexpr float BALL_LIFE = 5.0f;
// More balls than a fireball dodge has in flight at once; further ones are not shown.
inline constexpr std::size_t MIRROR_BALL_LIMIT = 64;
// Spell effects and sounds of the leader's gestures alive at once; further ones are not shown.
inline constexpr std::size_t MIRROR_EFFECT_LIMIT = 64;

inline constexpr std::uint8_t BODY_GAIT = 1, BODY_AIRBORNE = 2, BODY_JUMPED = 4, BODY_SHOWN = 8;

// A mirrored prey figure.
struct MirrorPrey {};
// A spell effect or sound a gesture of the leader's started here; it goes when it is over.
struct MirrorEffect {};
// A mirrored fireball.
struct MirrorBall {
    glm::vec3 dir{0.0f};
    float speed = 0.0f;
    float life = BALL_LIFE;  // seconds left
};

// ---- the follower's input ----

// Any pad pressed d-pad left or the left shoulder (right: d-pad right or the right shoulder).
bool any_pad_left(std::span<const engine::Gamepad* const> pads);
bool any_pad_right(std::span<const engine::Gamepad* const> pads);

// The camera's forward and right axes on the ground plane, each unit length or zero; without a
// camera forward (0, 0, -1) and right (1, 0, 0).
std::pair<glm::vec3, glm::vec3> camera_ground_basis(const engine::Transform* camera);

// This frame's four presses (action, jump, left, right), each 0 or 1.
std::array<std::uint32_t, 4> frame_presses(const engine::ButtonInput<engine::KeyCode>* keys,
                                           const engine::ButtonInput<engine::MouseButton>* mouse,
                                           std::span<const engine::Gamepad* const> pads);

// The steering sent for axes (x, y): as they are for an aiming seat, else turned by the camera
// and cut to length 1, as (x, z).
net::Vec2 input_steer(glm::vec2 axes, bool aiming, const engine::Transform* camera);

// ---- the leader's snapshot ----

// The pose of a figure as sent.
net::Body body_of(const engine::Transform& transform, const quorvex_render::units::Unit& unit, bool shown);
// One prey's record; always shown.
std::pair<std::uint32_t, net::Body> next_prey_body(const Prey& prey, const engine::Transform& transform,
                                                   const quorvex_render::units::Unit& unit);
std::vector<net::Pop> collect_pops(const std::vector<whack::Gnoll>& gnolls);
std::vector<net::Wool> collect_wool(const std::vector<sheep::YarnBall>& balls);

using SnapPawns = engine::Query<const world::Pawn, const engine::Transform, const quorvex_render::units::Unit,
                                const engine::Visibility, engine::Without<Prey>>;
using SnapPrey = engine::Query<const Prey, const engine::Transform, const quorvex_render::units::Unit,
                               engine::Without<world::Pawn>>;
using SyncCameras = engine::Query<const engine::Transform, engine::With<quorvex_render::camera::OrbitCamera>>;

std::vector<std::pair<std::uint32_t, net::Body>> collect_prey(SnapPrey& prey);

// Sends a match message to one player, or to everybody when none is given.
using Sender = std::function<void(const net::Msg&, std::optional<std::uint64_t>)>;

// One frame of sending through `send`.
void send_sync_through(const Sender& send, float dt, const engine::ButtonInput<engine::KeyCode>* keys,
                       const engine::ButtonInput<engine::MouseButton>* mouse,
                       engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>& pads, Minigame* mg,
                       net::Match* match, SyncCameras& cameras, SnapPawns& pawns, SnapPrey& prey,
                       const whack::Whack* whack, const sheep::Sheep* sheep, const arcade::Arcade* arcade);

// The system, last of the minigame group: sends through the online session.
void send_sync(engine::Res<engine::Time> time, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
               std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
               engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<net::Match>> match,
               std::optional<engine::Res<net::Online>> online, SyncCameras cameras, SnapPawns pawns, SnapPrey prey,
               std::optional<engine::Res<whack::Whack>> whack, std::optional<engine::Res<sheep::Sheep>> sheep,
               std::optional<engine::Res<arcade::Arcade>> arcade);

// ---- the follower's mirror ----

// Moves a figure toward a body over dt.
void apply_body(engine::Transform& transform, quorvex_render::units::Unit& unit, const net::Body& body, float dt);

// The mirrored prey whose id the snapshot no longer lists; linear in both lists.
std::vector<std::pair<std::uint32_t, engine::Entity>> stale_prey(
    const std::vector<std::pair<std::uint32_t, engine::Entity>>& mirror,
    const std::vector<std::pair<std::uint32_t, net::Body>>& prey);

// Whether index i of a kind's extra state is a continuous value that glides; the others (flags,
// kinds, holders, states) are taken at once.
bool extra_glides(MgKind kind, std::size_t index);
// Per index from + (to - from) * blend for a gliding value whose change is below 5, else to.
std::vector<float> blend_values(const std::vector<float>& from, const std::vector<float>& to, float blend, MgKind kind);

// The score popups of strikes first seen, then the gnoll list replaced by the records: the first
// GNOLL_LIMIT of them, slots and kinds held to the game's.
void apply_pops(engine::Commands& commands, whack::Whack& whack, float middle_x, float middle_z, float floor,
                std::optional<Seat> own_seat, const std::vector<net::Pop>& pops);

using MirrorPawns = engine::Query<engine::Entity, const world::Pawn, quorvex_render::units::Unit, engine::Transform,
                                  engine::Visibility, engine::Without<MirrorPrey>, engine::Without<MirrorBall>>;
using MirroredPrey = engine::Query<engine::Entity, quorvex_render::units::Unit, engine::Transform,
                                   engine::With<MirrorPrey>, engine::Without<world::Pawn>>;
using MirroredBalls = engine::Query<engine::Entity, MirrorBall, engine::Transform, engine::Without<world::Pawn>,
                                    engine::Without<MirrorPrey>>;

// Gives the pawns back to local steering when they were puppets.
void release_puppets(engine::Commands& commands, Minigame& mg, MirrorPawns& pawns);

// The system, first of the minigame group.
void apply_mirror(engine::Commands commands, engine::Res<engine::Time> time,
                  std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<net::Match>> match,
                  MirrorPawns pawns, MirroredPrey prey, MirroredBalls balls,
                  std::optional<engine::ResMut<whack::Whack>> whack, std::optional<engine::ResMut<sheep::Sheep>> sheep,
                  std::optional<engine::ResMut<arcade::Arcade>> arcade, engine::Query<const MirrorEffect> effects);

// ---- scripted taps ----

// The developer switch VAKLE_DEV_TAP (seconds): while the minigame of a following game is in
// play, its player taps the action key F every that many seconds, through the keyboard state
// the input above reads, so that unattended runs play the following seat on the leader through
// its remote input.
struct DevTaps {
    float timer = 0.0f;
    bool held = false;
};
void dev_taps(engine::Res<engine::Time> time, engine::ResMut<engine::ButtonInput<engine::KeyCode>> keys,
              std::optional<engine::Res<Minigame>> minigame, std::optional<engine::Res<net::Match>> match,
              engine::Local<DevTaps> own);

// Registers the mirror before the minigame flow, the sending after every minigame system and the
// scripted taps after the engine's input.
void add_minigame_sync(engine::App& app);

}  // namespace vakle::minigame::sync
