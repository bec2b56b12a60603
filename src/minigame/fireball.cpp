/*
 * Throws fireballs from totems or shooters, tests and applies their hits, and steers the bots that
 * dodge them. volley and shoot both throw through spawn_fireball, which creates the ball here and
 * queues a message with the same start, direction and speed. A ball's flight is left to the
 * caller, which asks ball_hits about contact and then calls fireball_hit for the struck seat. The
 * pace of the throws and the bots' memory are kept in Minigame between frames.
 */
#include "minigame/fireball.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/transform.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"
#include "common/numbers.hpp"

namespace vakle::minigame {

namespace units = quorvex_render::units;

namespace {


net::Vec3 wire(glm::vec3 v) { return {v.x, v.y, v.z}; }

// Yaw 0 faces along negative z, so a direction of (0, 0, -1) gives no turn. A nearly vertical
// direction has no usable yaw and also gives none.
glm::quat yaw_facing(glm::vec3 dir) {
    if (dir.x * dir.x + dir.z * dir.z <= 0.0001f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::angleAxis(std::atan2(-dir.x, -dir.z), glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::vec3 turned(glm::vec3 v, float angle) { return glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)) * v; }

}  // namespace

void spawn_fireball(engine::Commands& commands, Minigame& mg, glm::vec3 from, glm::vec3 dir, float speed) {
    engine::Transform t = engine::Transform::from_translation(from);
    t.rotation = yaw_facing(dir);
    t.scale = glm::vec3(1.2f);
    commands.spawn(quorvex_render::see_through::KeepWhole{}, quorvex_render::loading::ModelRequest::m2(FIREBALL_MODEL),
                   quorvex_render::collision::NoCollision{}, Fireball{dir, speed}, t);
    mg.outbox.push_back(net::Msg{net::msg::Ball{wire(from), wire(dir), speed}});
}

glm::vec3 totem_muzzle(glm::vec3 middle, std::size_t k) {
    const float a = static_cast<float>(k) * PI / 2.0f;
    return {middle.x + 15.5f * std::cos(a), middle.y + 0.9f, middle.z + 15.5f * std::sin(a)};
}

void volley(engine::Commands& commands, Minigame& mg, float dt, float t, const std::array<glm::vec3, 4>& positions) {
    mg.fire_timer -= dt;
    if (mg.fire_timer > 0.0f || mg.totems.empty()) return;
    const std::vector<Seat> candidates = alive_seats(mg);
    glm::vec3 aim = mg.middle;
    // One draw in five aims at the middle instead of a living seat, as does a field with nobody
    // alive.
    if (!candidates.empty() && draw(mg.rng) % 5 != 0)
        aim = positions[candidates[draw(mg.rng) % candidates.size()]];
    const std::size_t k = draw(mg.rng) % 4;
    // The third pattern, two totems at once, joins the draw from 8 seconds on.
    const std::uint64_t pattern = draw(mg.rng) % (t < 8.0f ? 2 : 3);
    const float speed = t * 0.22f + 11.0f;
    const auto toward = [&](glm::vec3 from) { return flat_unit(aim - from); };
    const glm::vec3 from = totem_muzzle(mg.middle, k);
    if (pattern == 0) {
        spawn_fireball(commands, mg, from, toward(from), speed);
    } else if (pattern == 1) {
        for (const float spread : {-0.32f, 0.0f, 0.32f}) spawn_fireball(commands, mg, from, turned(toward(from), spread), speed);
    } else {
        // Flipping the second bit names the totem across the circle: 0 pairs with 2, and 1 with 3.
        const glm::vec3 opposite = totem_muzzle(mg.middle, k ^ 2);
        spawn_fireball(commands, mg, from, toward(from), speed);
        spawn_fireball(commands, mg, opposite, toward(opposite), speed);
    }
    mg.play_sound_kit(commands, FIRE_KIT);
    // The pause shrinks with play time: 0.9 seconds at 20 seconds, and 0.6 from about 27 seconds
    // on.
    mg.fire_timer = std::max(1.8f - 0.045f * t, 0.6f);
}

// Brings an angle into the range from minus pi up to pi: 3.5 becomes about -2.78. fmod keeps the
// sign of its input, hence the added full turn for negative results.
float wrap_angle(float a) {
    const float two_pi = 2.0f * PI;
    a = std::fmod(a + PI, two_pi);
    if (a < 0.0f) a += two_pi;
    return a - PI;
}

// Turns the shooter and throws if it can; true only when a ball left. A bot whose lone target is
// missing or dead returns before turning.
bool shoot(engine::Commands& commands, Minigame& mg, Seat s, const ShooterInput& input, float dt,
           const std::array<glm::vec3, 4>& positions, units::Unit* unit) {
    bool fire = input.fire;
    if (input.human) {
        mg.aim_yaw[s] -= input.turn * 2.2f * dt;
    } else {
        const std::optional<Seat> lone = lone_seat(mg);
        if (!lone || !mg.alive[*lone]) return false;
        const glm::vec3 target = positions[*lone], at = positions[s];
        const float wanted = std::atan2(-(target.x - at.x), -(target.z - at.z)) + mg.bot_aux[s];
        // Wrapped so that the bot turns the short way round. It may throw once this gap, taken
        // before the turn, is under 0.08 radians.
        const float delta = wrap_angle(wanted - mg.aim_yaw[s]);
        mg.aim_yaw[s] += std::clamp(delta, -3.0f * dt, 3.0f * dt);
        fire = std::abs(delta) < 0.08f && mg.bot_timer[s] <= 0.0f;
    }
    if (!fire || mg.cooldown[s] > 0.0f) return false;
    const float y = mg.aim_yaw[s];
    const glm::vec3 at = positions[s];
    spawn_fireball(commands, mg, {at.x - 1.2f * std::sin(y), mg.floor + 0.9f, at.z - 1.2f * std::cos(y)},
                   {-std::sin(y), 0.0f, -std::cos(y)}, 14.0f);
    mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = s, .kind = 2, .id = 0}});
    mg.play_sound_kit(commands, FIRE_KIT);
    mg.cooldown[s] = 1.0f;
    mg.bot_timer[s] = static_cast<float>(draw(mg.rng) % 60) / 100.0f + 0.2f;
    // A new aim error of up to a quarter radian to either side, kept until the next throw so the
    // bot's aim does not jitter.
    mg.bot_aux[s] = (static_cast<float>(draw(mg.rng) % 100) / 100.0f - 0.5f) * 0.5f;
    if (unit) unit->set_anims(THROW_ANIMS);
    return true;
}

bool ball_hits(glm::vec3 ball, glm::vec3 feet) {
    // Balls fly 0.9 above the ground, so this is the height of the feet over the ground below the
    // ball. Feet a full yard up clear it.
    const float lift = feet.y - (ball.y - 0.9f);
    return flat_distance(ball, feet) < 1.1f && lift < 1.0f;
}

bool fireball_hit(Minigame& mg, Seat s, glm::vec3 dir, units::Unit& unit) {
    unit.set_anims(HIT_ANIMS);
    const std::optional<Seat> lone = lone_seat(mg);
    const bool is_lone = lone && *lone == s;
    if (!unit.mode.is(units::UnitMode::Tag::Held) && !unit.flies) {
        // Uses the hits taken before this one: 6, 8, then 10 for most seats, while the lone seat
        // starts at 3.5 and is capped at 7.5. A held or flying unit is not thrown, but the hit
        // still counts below.
        const float k = is_lone ? std::min(mg.score[s] * 0.35f + 3.5f, 7.5f) : mg.score[s] * 2.0f + 6.0f;
        unit.vertical_speed = std::max(unit.vertical_speed, k * dir.y + (is_lone ? 3.0f : 4.0f));
        unit.air_velocity = k * glm::vec3(dir.x, 0.0f, dir.z);
        unit.airborne = true;
        unit.jumped = false;
        unit.air_time = 0.0f;
        unit.air_lock = 0.6f;
    }
    mg.invulnerable[s] = is_lone ? 1.4f : 0.9f;
    mg.score[s] += 1.0f;
    // The third hit puts a seat out; the lone seat cannot go out this way.
    return !is_lone && mg.score[s] >= 3.0f;
}

DodgeBot dodge_bot(glm::vec3 position, float horizon, std::span<const BallSeen> balls, glm::vec3 middle,
                   float& bot_aux, float& bot_timer, std::uint64_t& rng) {
    glm::vec3 evade{0.0f};
    bool urgent = false;
    for (const BallSeen& ball : balls) {
        const glm::vec3 rel{position.x - ball.position.x, 0.0f, position.z - ball.position.z};
        const float a = glm::dot(rel, ball.dir);
        if (!(a > 0.0f)) continue;
        const glm::vec3 perp = rel - ball.dir * a;
        const float across = glm::length(perp);
        if (!(across < 1.5f)) continue;
        const float tau = a / std::max(ball.speed, 1.0f);
        if (!(tau < horizon)) continue;
        // A ball coming dead on gives no side to flee to, so one square to its path is chosen,
        // which also avoids dividing by almost zero.
        const glm::vec3 away = across > 0.05f ? perp / across : glm::vec3(-ball.dir.z, 0.0f, ball.dir.x);
        // Nearer balls weigh more: with a horizon of 0.8, a ball 0.5 seconds away adds 0.3.
        evade += away * (horizon - tau);
        if (across < 0.9f && tau < 0.22f) urgent = true;
    }
    DodgeBot bot;
    if (!urgent) {
        const float m = flat_distance(position, middle);
        const glm::vec3 c = m > 0.0f ? glm::vec3(middle.x - position.x, 0.0f, middle.z - position.z) / m : glm::vec3(0.0f);
        if (glm::dot(evade, evade) > 0.0001f) {
            // The pull to the middle grows past 2.5 yards; at 7.5 it is 3.04 and outweighs the
            // evasion, whose length is 1.
            const float pull = std::max(m - 2.5f, 0.0f) * 0.6f + 0.04f;
            const glm::vec3 wish = evade / glm::length(evade) + pull * c;
            const float length = glm::length(wish);
            bot.steer = length > 0.0f ? wish / length : glm::vec3(0.0f);
        } else if (m > 3.0f) {
            bot.steer = c * 0.6f;
        }
        bot.steer *= 0.7f;
    }
    // A jump is planned in one call and made in the next, and the timer holds off further plans
    // for 0.6 to 0.99 seconds.
    if (bot_aux > 0.0f) {
        bot.jump = true;
        bot_aux = 0.0f;
    } else if (urgent && bot_timer <= 0.0f) {
        bot_aux = 1.0f;
        bot_timer = static_cast<float>(draw(rng) % 40) / 100.0f + 0.6f;
    }
    return bot;
}

}  // namespace vakle::minigame
