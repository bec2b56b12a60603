/*
 * Plays the snowball fight for four seats and shows it. Each frame the system turns pawns and
 * inputs into plain positions, facings and sources, and play_snow works on those values: timers
 * first, then bots and throws, then the flight of the balls. The throws and hits it returns become
 * sounds, animations, splash models and knockback. In a following game nothing is simulated; the
 * ball slots are refilled from the arcade record's number list, which play_snow writes on the
 * leading side. Both ways end in one loop that moves the pooled ball entities to their slots.
 */
#include "minigame/snow/snow.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "minigame/arcade/timed.hpp"
#include "minigame/control.hpp"
#include "minigame/walls.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"

namespace vakle::minigame::snow {

namespace units = quorvex_render::units;

namespace {

glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

// The vector at length 1; zero when it cannot be normalised.
glm::vec3 unit_or_zero(glm::vec3 v) {
    // A NaN length fails the first comparison and an infinite one the second, so neither gets into
    // a direction.
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

// A throw of seat s; nothing while it cools down or is stopped, or when all balls fly.
void attempt_throw(Snow& snow, std::size_t s, const std::array<int, 4>& team, const Facts& facts, float min_dot,
                   PlayEvents& events) {
    // The cooldown is set at the end, after a slot was found, so an attempt that finds every slot
    // taken costs the seat nothing.
    if (snow.cooldown[s] > 0.0f || snow.hit_timer[s] > 0.0f) return;
    const auto target = nearest_opponent(s, team, facts, min_dot);
    // With a target the ball goes straight at where it stands now, without leading it; without one
    // it follows the thrower's facing.
    const glm::vec3 direction =
        target ? unit_or_zero(flat(facts[target->first].position - facts[s].position)) : facts[s].facing;
    const auto free = std::find_if(snow.slots.begin(), snow.slots.end(), [](const BallSlot& b) { return !b.active; });
    if (free == snow.slots.end()) return;
    *free = BallSlot{.owner = static_cast<std::uint32_t>(s),
                     .position = facts[s].position + 0.8f * direction + glm::vec3(0.0f, 1.3f, 0.0f),
                     .direction = direction,
                     .life = BALL_LIFE,
                     .active = true};
    snow.cooldown[s] = THROW_COOLDOWN;
    events.throws.push_back({s, direction});
}

// The bot of seat s: strafing round its target, kept in the arena, throwing now and then.
void bot_seat(Snow& snow, Minigame& mg, arcade::Arcade& arcade, std::size_t s, const std::array<int, 4>& team,
              const Facts& facts, float dt, PlayEvents& events) {
    const auto target = nearest_opponent(s, team, facts, ANY_DIRECTION);
    if (!target) return;
    const glm::vec3 d = flat(facts[target->first].position - facts[s].position);
    const float dist = glm::length(d);
    // A distance so tiny that its reciprocal overflows counts as zero too, which leaves both unit
    // vectors below at zero.
    const bool invertible = dist > 0.0f && std::isfinite(1.0f / dist);
    // The phase grows by horizon + 0.7 radians per second. The seat number shifts the sine, so
    // bots with equal phases still sway differently.
    snow.strafe[s] += (mg.bot_horizon[s] + 0.7f) * dt;
    const float w = std::sin(2.0f * snow.strafe[s] + static_cast<float>(s));
    // (-d.z, 0, d.x) is d turned a quarter on the ground. Divided by dist it has length 1, and w
    // between -1 and 1 swings it from one side to the other.
    const glm::vec3 side = invertible ? w * glm::vec3(-d.z, 0.0f, d.x) / dist : glm::vec3(0.0f);
    const glm::vec3 toward = invertible ? d / dist : glm::vec3(0.0f);
    glm::vec3 steer{0.0f};
    // Three bands of distance: beyond 9 the bot closes in with some sway, from 6 to 9 it just
    // sidesteps, and below 6 it backs off.
    if (dist > 9.0f) steer = unit_or_zero(toward + 0.4f * side);
    else if (dist >= 6.0f) steer = 0.9f * side;
    else steer = unit_or_zero(0.5f * side - toward);
    const glm::vec3 o = flat(facts[s].position - mg.middle);
    const float out = glm::length(o);
    // o / out points away from the middle, so taking it off pulls the bot inwards. A steer
    // pointing straight out cancels to zero, and the bot stands still instead of leaving.
    if (out > 10.0f) steer = unit_or_zero(steer - o / out);
    arcade.bot_steering[s] = steer;
    if (snow.cooldown[s] > 0.0f) return;
    // The roll is 0 to 999 against a chance scaled by dt, so the throw rate hardly depends on the
    // frame rate. With horizon 0.2 and dt 0.02 the chance is 1.5 * 0.02 * 1000 = 30, or 3 % for
    // this frame.
    const std::uint64_t r = draw(mg.rng) % 1000;
    const double chance = (2.0 * mg.bot_horizon[s] + 1.1) * static_cast<double>(dt) * 1000.0;
    if (static_cast<double>(r) < chance) attempt_throw(snow, s, team, facts, ANY_DIRECTION, events);
}

// One step of h seconds of the snowballs' flight, each hit test along the step's way.
void fly(Snow& snow, Minigame& mg, const std::array<int, 4>& team, const Facts& facts, float h, PlayEvents& events) {
    for (BallSlot& ball : snow.slots) {
        if (!ball.active) continue;
        const glm::vec3 from = ball.position;
        ball.position += ball.direction * BALL_SPEED * h;
        ball.life -= h;
        std::optional<std::size_t> victim;
        for (std::size_t t = 0; t < 4 && !victim; ++t) {
            // The thrower is on its own team, so this skips it as well. A seat still stopped by a
            // hit lets balls pass through.
            if (team[t] == team[ball.owner % 4] || snow.hit_timer[t] > 0.0f) continue;
            const glm::vec3 p = facts[t].position;
            const glm::vec3 closest = nearest_on_step(from, ball.position, p);
            // The ball must pass within 1.2 on the ground and between 0.3 below and 2.6 above the
            // pawn's position. It starts 1.3 above the thrower and flies level, so a large height
            // difference makes it miss.
            if (flat_distance(closest, p) < 1.2f && closest.y > p.y - 0.3f && closest.y < p.y + 2.6f) victim = t;
        }
        // The hit is looked at before the life, so a ball can still strike in the step that ends
        // its flight. Setting the timer here also keeps later balls of the same step from scoring
        // on this victim again.
        if (victim) {
            ball.active = false;
            snow.hit_timer[*victim] = HIT_STOP;
            mg.score[ball.owner % 4] += 1.0f;
            events.hits.push_back({*victim, ball.position, ball.direction});
        } else if (ball.life <= 0.0f) {
            ball.active = false;
        }
    }
}

}  // namespace

std::optional<std::pair<std::size_t, float>> nearest_opponent(std::size_t thrower, const std::array<int, 4>& team,
                                                              const Facts& facts, float min_dot) {
    std::optional<std::pair<std::size_t, float>> best;
    for (std::size_t j = 0; j < 4; ++j) {
        if (j == thrower || team[j] == team[thrower]) continue;
        const glm::vec3 d = flat(facts[j].position - facts[thrower].position);
        const float dist = glm::length(d);
        // The negated comparisons here and below also drop a NaN, which would pass a plain "too
        // far" test.
        if (!(dist < THROW_RANGE)) continue;
        // The floor of 0.01 avoids a division by zero. HUMAN_CONE of 0.45 allows about 63 degrees
        // to either side of a unit facing; a zero facing gives a dot of 0 and finds no target for
        // a human.
        if (!(glm::dot(d / std::max(dist, 0.01f), facts[thrower].facing) > min_dot)) continue;
        if (!best || dist < best->second) best = {{j, dist}};
    }
    return best;
}

// Inactive slots write their last position too, so slot i starts at index 4 * i whatever is
// flying. mirror_balls and the snow case of extra_glides rely on this layout and must change with
// it.
std::vector<float> ball_values(const BallSlots& slots) {
    std::vector<float> out;
    out.reserve(4 * BALL_COUNT);
    for (const BallSlot& b : slots) {
        out.push_back(b.active ? 1.0f : 0.0f);
        out.push_back(b.position.x);
        out.push_back(b.position.y);
        out.push_back(b.position.z);
    }
    return out;
}

PlayEvents play_snow(Snow& snow, Minigame& mg, arcade::Arcade& arcade, const Facts& facts, const Sources& sources,
                     float dt) {
    PlayEvents events;
    const std::array<int, 4> team = team_numbers(mg);
    for (std::size_t s = 0; s < 4; ++s) {
        snow.cooldown[s] = std::max(0.0f, snow.cooldown[s] - dt);
        snow.hit_timer[s] = std::max(0.0f, snow.hit_timer[s] - dt);
        // Hits are found after this loop, so a victim's lock starts in the next frame and ends in
        // the frame its timer reaches zero.
        arcade.seat_lock[s] = snow.hit_timer[s] > 0.0f;
        if (sources[s].kind == SeatSource::Kind::Bot) {
            bot_seat(snow, mg, arcade, s, team, facts, dt, events);
        } else if (sources[s].throws) {
            attempt_throw(snow, s, team, facts, HUMAN_CONE, events);
        }
    }
    // The flight in short steps: at a low frame rate a frame's flight is longer than a pawn is wide.
    const HitSteps steps = hit_steps(dt);
    for (std::uint32_t k = 0; k < steps.count; ++k) fly(snow, mg, team, facts, steps.length, events);
    // Written after the flight, so the list holds the positions at the end of this frame.
    arcade.extra = ball_values(snow.slots);
    return events;
}

std::size_t mirror_balls(Snow& snow, const std::vector<float>& extra) {
    if (extra.size() != 4 * BALL_COUNT) return 0;
    std::size_t gone = 0;
    for (std::size_t i = 0; i < BALL_COUNT; ++i) {
        BallSlot& ball = snow.slots[i];
        // Owner, direction and life are not in the list and stay as they were; showing a ball
        // needs just the flag and the position.
        const bool active = extra[4 * i] > 0.5f;
        if (ball.active && !active) ++gone;
        ball.active = active;
        ball.position = {extra[4 * i + 1], extra[4 * i + 2], extra[4 * i + 3]};
    }
    return gone;
}

void snow_game(engine::Commands commands, engine::Res<engine::Time> time,
               std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
               std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
               engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
               std::optional<engine::ResMut<Snow>> snow, SnowPawns pawns, SnowBalls balls,
               std::optional<engine::ResMut<net::Match>> match) {
    if (!minigame || !arcade || !snow) return;
    Minigame& mg = **minigame;
    if (mg.kind != MgKind::Schnee || mg.phase == PHASE_LOADING) return;
    arcade::Arcade& ar = **arcade;
    Snow& sn = **snow;
    const float dt = time->delta_secs();
    ar.ring = ARENA_RING;

    // The entities are made once and then hidden or shown, so a throw takes a slot without
    // spawning anything.
    if (sn.balls.empty())
        for (std::size_t i = 0; i < BALL_COUNT; ++i) {
            const engine::Entity ball =
                commands
                    .spawn(quorvex_render::see_through::KeepWhole{}, quorvex_render::loading::ModelRequest::m2(BALL_M2),
                           quorvex_render::collision::NoCollision{}, SnowBall{},
                           engine::Transform{}.with_scale(glm::vec3(BALL_SCALE)), engine::Visibility::Hidden)
                    .id();
            sn.balls.push_back(ball);
            ar.spawned.push_back(ball);
        }

    if (mg.follower) {
        const std::size_t gone = mirror_balls(sn, ar.extra);
        for (std::size_t i = 0; i < gone; ++i)
            quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = HIT_KIT});
    } else if (mg.phase == PHASE_PLAY) {
        Facts facts{};
        for (auto [pawn, transform, unit] : pawns) {
            // The seat indexes a four-entry array, so higher numbers must be skipped.
            if (pawn.seat >= 4) continue;
            facts[pawn.seat] = {transform.get().translation, flat_unit(facing(transform.get().rotation))};
        }
        std::vector<const engine::Gamepad*> free_pads;
        for (auto [pad] : pads) free_pads.push_back(&pad);
        const bool pressed =
            local_action_pressed(keys ? &keys->get() : nullptr, mouse ? &mouse->get() : nullptr, free_pads);
        net::Match* m = match ? &**match : nullptr;
        const auto now = std::chrono::steady_clock::now();
        Sources sources{};
        for (std::size_t s = 0; s < 4; ++s) {
            // A remote seat whose input has gone stale is not filled in here and keeps the default
            // kind, Bot, so the computer plays it until fresh input arrives.
            if (remote_seat(m, s) && input_fresh(m->inputs[s].received_at, now)) {
                sources[s] = {SeatSource::Kind::Remote,
                              take_press(m->inputs[s].presses[PRESS_ACTION], m->inputs[s].used[PRESS_ACTION])};
            } else if (mg.own_seat && *mg.own_seat == s) {
                sources[s] = {SeatSource::Kind::Own, pressed};
            }
        }
        const PlayEvents events = play_snow(sn, mg, ar, facts, sources, dt);
        for (const ThrowEvent& t : events.throws) {
            mg.play_sound_kit(commands, THROW_KIT);
            for (auto [pawn, transform, unit] : pawns) {
                if (pawn.seat != t.seat) continue;
                // A nearly zero direction has no angle, so the pawn keeps its turn. Yaw 0 looks
                // along -z: direction (0, 0, -1) gives 0 and (1, 0, 0) gives minus a quarter turn.
                if (t.direction.x * t.direction.x + t.direction.z * t.direction.z > 0.0001f)
                    transform->rotation = glm::angleAxis(std::atan2(-t.direction.x, -t.direction.z),
                                                         glm::vec3(0.0f, 1.0f, 0.0f));
                unit->set_anims(THROW_ANIMS);
            }
            // Kind 2 is the gesture for which take_gesture plays the throw animation in a
            // following game.
            mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = t.seat, .kind = 2, .id = 0}});
        }
        for (const HitEvent& h : events.hits) {
            quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = HIT_KIT});
            commands.spawn(quorvex_render::see_through::KeepWhole{},
                           quorvex_render::loading::ModelRequest::m2(SPLASH_M2),
                           quorvex_render::collision::NoCollision{}, arcade::Timed{SPLASH_LIFE},
                           engine::Transform::from_translation(h.at));
            for (auto [pawn, transform, unit] : pawns)
                if (pawn.seat == h.seat) launch_unit(*unit, h.direction, Knockback{.up = 2.0f, .strength = 3.0f});
        }
    }

    const std::size_t shown = std::min(sn.balls.size(), BALL_COUNT);
    for (std::size_t i = 0; i < shown; ++i) {
        auto found = balls.get(sn.balls[i]);
        if (!found) continue;
        auto& [transform, visibility] = *found;
        const BallSlot& slot = sn.slots[i];
        engine::Transform moved = transform.get();
        moved.translation = slot.position;
        // Writing only on a difference keeps resting balls from being marked as changed every
        // frame.
        transform.set_if_neq(moved);
        visibility.set_if_neq(slot.active ? engine::Visibility::Inherited : engine::Visibility::Hidden);
    }
}

}  // namespace vakle::minigame::snow
