// Fireball dodge: the totems' volleys, the shooters of one-versus-three, the balls' flight and
// hits, the hit effect and the dodge bot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/system.hpp"
#include "minigame/control.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/units.hpp"

namespace vakle::minigame {

// A fireball in flight: a horizontal unit direction and its speed in yards per second.
struct Fireball {
    glm::vec3 dir{0.0f};
    float speed = 0.0f;
};

inline constexpr std::uint32_t FIREBALL_MODEL = 166129;
inline constexpr std::uint32_t BURST_MODEL = 165744;
inline constexpr std::uint32_t FIRE_KIT = 850;
inline constexpr std::uint32_t HIT_KIT = 847;
inline constexpr float BALL_RANGE = 21.5f;
inline const std::vector<std::uint16_t> THROW_ANIMS{51, 32};

// A ball of the frame as the dodge bots see it.
struct BallSeen {
    glm::vec3 position{0.0f};
    glm::vec3 dir{0.0f};
    float speed = 0.0f;
};

// Queues a fireball (model kept whole by the see-through, no collision, facing its direction, scale
// 1.2) and its Ball message.
void spawn_fireball(engine::Commands& commands, Minigame& mg, glm::vec3 from, glm::vec3 dir, float speed);

// Where totem k (0 to 3) fires from.
glm::vec3 totem_muzzle(glm::vec3 middle, std::size_t k);

// The volley of the totems when its timer has run out; t is the play time.
void volley(engine::Commands& commands, Minigame& mg, float dt, float t, const std::array<glm::vec3, 4>& positions);

// How a shooter is controlled this frame.
struct ShooterInput {
    float turn = 0.0f;  // the own or remote turn input x
    bool fire = false;
    bool human = false;  // false: the bot aims
};
// One shooter's frame: aims and, cooled down, throws. Returns whether it threw.
bool shoot(engine::Commands& commands, Minigame& mg, Seat s, const ShooterInput& input, float dt,
           const std::array<glm::vec3, 4>& positions, quorvex_render::units::Unit* unit);

// The wrapped difference a - b in [-pi, pi).
float wrap_angle(float a);

// A hit of a ball on a seat.
struct BallHit {
    Seat seat = 0;
    glm::vec3 dir{0.0f};
};
// Whether a ball at `ball` hits a pawn whose feet are at `feet`: nearer than 1.1 across and its
// feet less than 1.0 above the ball's centre less 0.9.
bool ball_hits(glm::vec3 ball, glm::vec3 feet);

// The fireball's knock-back and score on a hit seat; true when it puts the seat out.
bool fireball_hit(Minigame& mg, Seat s, glm::vec3 dir, quorvex_render::units::Unit& unit);

struct DodgeBot {
    glm::vec3 steer{0.0f};
    bool jump = false;
};
// The dodge bot: evades the balls coming at it, stands for an urgent one and jumps a frame later.
DodgeBot dodge_bot(glm::vec3 position, float horizon, std::span<const BallSeen> balls, glm::vec3 middle,
                   float& bot_aux, float& bot_timer, std::uint64_t& rng);

}  // namespace vakle::minigame
