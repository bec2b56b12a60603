// Snowball fight: every seat throws snowballs at the others; a hit scores for the thrower, knocks
// the victim back and stops it for a moment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::snow {

inline constexpr std::size_t BALL_COUNT = 10;
static_assert(4 * BALL_COUNT <= arcade::EXTRA_LIMIT);
inline constexpr std::uint32_t BALL_M2 = 166570;
inline constexpr float BALL_SCALE = 1.4f;
inline constexpr std::uint32_t SPLASH_M2 = 166913;
inline constexpr float SPLASH_LIFE = 1.5f;
inline constexpr std::uint32_t THROW_KIT = 850;
inline constexpr std::uint32_t HIT_KIT = 120;
inline constexpr float ARENA_RING = 13.0f;
inline constexpr float BALL_SPEED = 22.0f;            // yards per second
inline constexpr float BALL_LIFE = 18.0f / 22.0f;     // seconds: 18 yards of flight
inline constexpr float THROW_COOLDOWN = 0.7f;
inline constexpr float HIT_STOP = 0.6f;
inline constexpr float THROW_RANGE = 18.0f;
inline constexpr float HUMAN_CONE = 0.45f;            // minimum dot of a human throw's target
inline constexpr float ANY_DIRECTION = -1.0f;
inline const std::vector<std::uint16_t> THROW_ANIMS{51, 32};

// One snowball in flight; free while not active.
struct BallSlot {
    std::uint32_t owner = 0;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f};  // unit, on the ground plane
    float life = 0.0f;
    bool active = false;
    bool operator==(const BallSlot&) const = default;
};
using BallSlots = std::array<BallSlot, BALL_COUNT>;

// Resource, inserted fresh for the kind by the set-up.
struct Snow {
    std::vector<engine::Entity> balls;  // entry i shows slot i
    BallSlots slots{};
    std::array<float, 4> cooldown{};
    std::array<float, 4> hit_timer{};
    std::array<float, 4> strafe{};  // the bot's strafing phase, radians
};

// Marker of a snowball entity.
struct SnowBall {};

// Where a seat stands and looks (ground-plane facing, zero when it has none).
struct SeatFacts {
    glm::vec3 position{0.0f};
    glm::vec3 facing{0.0f, 0.0f, -1.0f};
};
using Facts = std::array<SeatFacts, 4>;

// The nearest seat of another team below 18 yards whose direction from the thrower has a dot with
// the thrower's facing above `min_dot`; equal distances go to the lower seat.
std::optional<std::pair<std::size_t, float>> nearest_opponent(std::size_t thrower, const std::array<int, 4>& team,
                                                              const Facts& facts, float min_dot);

// The slots as 40 numbers: per slot 1 or 0 for active, then x, y, z.
std::vector<float> ball_values(const BallSlots& slots);

// Who plays a seat this frame, and whether it throws (a remote press or the own press).
struct SeatSource {
    enum class Kind : std::uint8_t { Remote, Own, Bot };
    Kind kind = Kind::Bot;
    bool throws = false;
};
using Sources = std::array<SeatSource, 4>;

struct ThrowEvent {
    std::size_t seat = 0;
    glm::vec3 direction{0.0f};
    bool operator==(const ThrowEvent&) const = default;
};
struct HitEvent {
    std::size_t seat = 0;  // the victim
    glm::vec3 at{0.0f};    // where the ball was
    glm::vec3 direction{0.0f};
    bool operator==(const HitEvent&) const = default;
};
struct PlayEvents {
    std::vector<ThrowEvent> throws;
    std::vector<HitEvent> hits;
};

// One play frame of the seats and the balls: timers, bot steering and throws, flights and hits (in
// steps of at most 1/60 s, `hit_steps`); the scores, the seat locks, the bot steering and `extra`
// are written.
PlayEvents play_snow(Snow& snow, Minigame& mg, arcade::Arcade& arcade, const Facts& facts, const Sources& sources,
                     float dt);

// A following game's slots from `extra` (exactly 40 numbers, else unchanged); returns how many
// balls turned inactive.
std::size_t mirror_balls(Snow& snow, const std::vector<float>& extra);

using SnowPawns = engine::Query<const world::Pawn, engine::Transform, quorvex_render::units::Unit,
                                engine::Without<SnowBall>>;
using SnowBalls = engine::Query<engine::Transform, engine::Visibility, engine::With<SnowBall>,
                                engine::Without<world::Pawn>>;

// The system, every frame in the minigame group.
void snow_game(engine::Commands commands, engine::Res<engine::Time> time,
               std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
               std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
               engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
               std::optional<engine::ResMut<Snow>> snow, SnowPawns pawns, SnowBalls balls,
               std::optional<engine::ResMut<net::Match>> match);

}  // namespace vakle::minigame::snow
