// Minigame pawn control: where each seat's steering, jump and action come from (this machine's
// keys and pads, another player's input record, or a bot), and how the pawns then move, kick,
// knock each other back, part, stay inside the walls and fall.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/input.hpp"
#include "engine/entity.hpp"
#include "quorvex_render/units.hpp"
#include "minigame/minigame.hpp"
#include "minigame/walls.hpp"
#include "net/match.hpp"
#include "rules/rng.hpp"

namespace vakle::minigame {

// One seat's wishes for a frame.
struct SeatControl {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    glm::vec3 steer{0.0f};
    bool jump = false;
    bool act = false;
    bool has_input = false;  // a human steered the seat this frame
};
using SeatControls = std::array<SeatControl, 4>;

// The facing of a rotation: the rotation applied to (0, 0, -1).
glm::vec3 facing(const glm::quat& rotation);

// One SplitMix64 step on a minigame's state: next().
std::uint64_t draw(std::uint64_t& state);

// ---- sources ----

// Press counter slots of an input record.
inline constexpr std::size_t PRESS_ACTION = 0, PRESS_JUMP = 1, PRESS_LEFT = 2, PRESS_RIGHT = 3;
inline constexpr float INPUT_FRESH = 1.5f;  // seconds a remote record steers its seat

// Whether a record received at `received` still steers at `now` (an arrival in the future counts
// as just now).
bool input_fresh(std::optional<std::chrono::steady_clock::time_point> received,
                 std::chrono::steady_clock::time_point now);

// Whether a press counter is ahead of its used count; the used count is brought up to date.
bool take_press(std::uint32_t counter, std::uint32_t& used);

// Whether a seat is another player's in a match this game leads.
bool remote_seat(const net::Match* match, std::size_t seat);

// Another player's record steering a seat. With the arcade control flag only kind 10 turns a jump
// press into a jump, and nothing acts; otherwise kind 0 acts and every kind jumps.
void remote_source(SeatControl& seat, glm::vec3 steer, const std::array<std::uint32_t, 4>& presses,
                   std::array<std::uint32_t, 4>& used, std::uint8_t kind, bool arcade_control);

// This machine's keys as (x, y): right minus left, up minus down.
glm::vec2 key_axes(const engine::ButtonInput<engine::KeyCode>& keys);
// The left stick of the last pad deflected more than 0.2, else the keys.
glm::vec2 stick_or_keys(glm::vec2 keys, std::span<const engine::Gamepad* const> pads);
// Camera-relative steering cut to length 1; right and ahead are the camera's flattened axes.
glm::vec3 own_steer(glm::vec2 axes, glm::vec3 camera_right, glm::vec3 camera_ahead);

// Any of the pads has just pressed West (the action) / South (the jump).
bool any_pad_west(std::span<const engine::Gamepad* const> pads);
bool any_pad_south(std::span<const engine::Gamepad* const> pads);
// The action press of the unclaimed pads.
bool pad_action_pressed(std::span<const engine::Gamepad* const> pads);
// This machine's action press: F, the left mouse button or an unclaimed pad's West.
bool local_action_pressed(const engine::ButtonInput<engine::KeyCode>* keys,
                          const engine::ButtonInput<engine::MouseButton>* mouse,
                          std::span<const engine::Gamepad* const> pads);

// Counts every timer down by dt and removes those at 0 or below (the rest keep their order);
// returns how many went.
std::size_t count_down(std::vector<float>& timers, float dt);

// ---- bots ----

struct PreyChoice {
    std::uint32_t id = 0;
    float cost = 0.0f;
};
// The prey with the least cost for the seat: its distance, plus 7 when another seat chases it.
std::optional<PreyChoice> pick_prey(std::span<const PreyRecord> prey, std::size_t seat,
                                    const std::array<glm::vec3, 4>& positions,
                                    const std::array<std::optional<std::uint32_t>, 4>& chased);
// Toward the prey at bot_horizon × 0.35 + 0.84; zero without one.
glm::vec3 chase_prey(const PreyRecord* prey, glm::vec3 position, float horizon);

struct BrawlBot {
    glm::vec3 steer{0.0f};
    bool act = false;
};
// The brawl bot: chase the nearest opponent inside the safe radius and kick it when facing it;
// back toward the middle near the edge. Draws from the rng only for a kick.
BrawlBot brawl_bot(std::size_t seat, const SeatControls& seats, const std::array<bool, 4>& alive,
                   const std::array<int, 4>& team, float safe_radius, glm::vec3 middle, float& bot_timer,
                   std::uint64_t& rng);

// Arcade rules applied to a seat after its source: lock, override, ring pull-back.
void arcade_rules(SeatControl& seat, std::uint8_t kind, bool locked, const std::optional<glm::vec3>& override_steer,
                  std::optional<float> ring, glm::vec3 middle);
// Sheep game rules: a sheep wanders; a bot seat is pulled back beyond 17 yards.
void sheep_rules(SeatControl& seat, float sheep_time, glm::vec3 wander, glm::vec3 middle);


// The bot's slow individual wobble at play time t.
float bot_wobble(float t, std::size_t seat);
// Whether a kind's running bots hop now and then (2, 4, 6, 8, 12).
bool bots_hop(std::uint8_t kind);

// Smoothing, wobble, random hops and stuck detection of a bot seat; `direct` (kind 9 or a
// steering override) takes the steering as it is and skips the rest.
void bot_filter(SeatControl& seat, std::size_t index, std::uint8_t kind, bool direct, float dt, float play_time,
                glm::vec3& bot_steer, StuckRecord& stuck, std::uint64_t& rng);

// ---- kicks and knock-back ----

struct Hit {
    std::size_t seat = 0;
    glm::vec3 direction{0.0f};
    std::size_t source = 0;
};

inline constexpr float KICK_COOLDOWN = 0.7f;
inline constexpr float KICK_REACH = 2.6f;
inline const std::vector<std::uint16_t> KICK_ANIMS{95, 662, 16};
inline const std::vector<std::uint16_t> HIT_ANIMS{9, 10};
inline const std::vector<std::uint16_t> CHEER_ANIMS{70, 68};

// The kicks of a frame, in seat order: for each kicking seat (alive, acting, cooled down) its
// cooldown is set and its hits are appended. Returns the seats that kicked.
std::vector<std::size_t> resolve_kicks(const SeatControls& seats, const std::array<bool, 4>& alive,
                                       const std::array<int, 4>& team, std::array<float, 4>& cooldown,
                                       const std::array<float, 4>& invulnerable, std::vector<Hit>& hits);

struct Knockback {
    float up = 0.0f;
    float strength = 0.0f;
};
// The knock-back of a kick on a pawn with `damage`; f 0.55 for the lone seat hit, k 1.2 from it.
Knockback kick_knockback(float damage, float f, float k);
// Launches a unit (unless held or flying) along the horizontal direction.
void launch_unit(quorvex_render::units::Unit& unit, glm::vec3 direction, Knockback knock);

// The first hit naming the seat.
const Hit* first_hit(std::span<const Hit> hits, std::size_t seat);

// Fast things (the flame bar, fireballs, snowballs) move in equal steps of at most 1/60 s, and
// each step's hit test takes the whole way of the step: at any frame rate they hit what they
// would at 60 frames a second, and nothing passes through a pawn between two looks.
inline constexpr float HIT_STEP = 1.0f / 60.0f;
struct HitSteps {
    std::uint32_t count = 1;
    float length = 0.0f;  // seconds
};
// Those steps of a frame of dt seconds: one up to 60 frames a second.
HitSteps hit_steps(float dt);
// The point of a step from `from` to `to` nearest to `p` on the ground plane, where something
// moving straight along the step passes p closest.
glm::vec3 nearest_on_step(glm::vec3 from, glm::vec3 to, glm::vec3 p);

// The fraction of a frame's turn toward the steering: min(1 - e^(-14 dt), 1).
float turn_fraction(float dt);
// The rotation turned toward the yaw facing the steering.
glm::quat turn_toward(const glm::quat& rotation, glm::vec3 steer, float fraction);

// ---- parting, walls, falls ----

struct PawnPlace {
    glm::vec3 position{0.0f};
    bool alive = false;
    bool airborne = false;
    bool aiming = false;
};
// Parts pawns standing in each other: closer than 0.95 at once, up to 1.25 gently.
void push_apart(std::span<PawnPlace> pawns, float dt);

enum class Fall : std::uint8_t { None, BackToStart, Out };
// Whether the kind brings fallen pawns back (2, 3, 4, 6, 8 to 13).
bool kind_returns(std::uint8_t kind);
// What becomes of a pawn at `position` this frame at play time t.
Fall fall_verdict(std::uint8_t kind, glm::vec3 position, glm::vec3 start, glm::vec3 middle, float floor,
                  bool airborne, float t);
// A pawn brought back: still, on the ground, every motion cleared.
void reset_motion(quorvex_render::units::Unit& unit);
// Stops a unit: idle unless held.
void stop_unit(quorvex_render::units::Unit& unit);

}  // namespace vakle::minigame
