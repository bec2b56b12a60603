/*
 * Works out what each of the four seats wants to do in a frame and how its pawn then moves, as
 * free functions that hold no state of their own. A source fills a SeatControl, the arcade or
 * sheep rules then overrule or bend its steering, and for bots the filter smooths the result.
 * Random state, used press counts, timers and stuck records come in by reference, so the caller
 * must keep them from frame to frame. Kicks run as a chain: resolve_kicks collects hits, and
 * first_hit, kick_knockback and launch_unit are the pieces that turn one into a flight.
 */
#include "minigame/control.hpp"

#include <algorithm>
#include <cmath>

namespace vakle::minigame {

namespace units = quorvex_render::units;

glm::vec3 facing(const glm::quat& rotation) { return rotation * glm::vec3(0.0f, 0.0f, -1.0f); }

// The advanced state is written back, so each call moves the sequence on by one. Adding, dropping
// or reordering calls changes every later draw from the same state.
std::uint64_t draw(std::uint64_t& state) {
    rules::rng::Rng rng{state};
    const std::uint64_t value = rules::rng::next(rng);
    state = rng.state;
    return value;
}

// ---- sources ----

bool input_fresh(std::optional<std::chrono::steady_clock::time_point> received,
                 std::chrono::steady_clock::time_point now) {
    if (!received) return false;
    const float age = std::max(std::chrono::duration<float>(now - *received).count(), 0.0f);
    // Strictly less: a record exactly 1.5 s old no longer steers.
    return age < INPUT_FRESH;
}

bool remote_seat(const net::Match* match, std::size_t seat) {
    // The range test stands before the call, so seat_is_remote is not asked about a seat of 4 or
    // more. No match means no remote seat.
    return match && match->leading && seat < 4 && match->seat_is_remote(seat);
}

bool take_press(std::uint32_t counter, std::uint32_t& used) {
    // Counters carry presses as a running total, so a record seen twice fires once. With used at
    // 3, a counter of 5 gives one press, not two, and sets used to 5.
    if (counter <= used) return false;
    used = counter;
    return true;
}

void remote_source(SeatControl& seat, glm::vec3 steer, const std::array<std::uint32_t, 4>& presses,
                   std::array<std::uint32_t, 4>& used, std::uint8_t kind, bool arcade_control) {
    seat.steer = steer;
    seat.has_input = true;
    if (arcade_control) {
        // The press is taken before the kind is looked at, so kinds without a jump use it up too
        // and it cannot fire later. The action counter is left untouched in this branch.
        const bool jumped = take_press(presses[PRESS_JUMP], used[PRESS_JUMP]);
        seat.jump = kind == 10 && jumped;
        seat.act = false;
    } else {
        // Only kind 0 acts here; the other kinds read their action presses themselves.
        seat.act = kind == 0 && take_press(presses[PRESS_ACTION], used[PRESS_ACTION]);
        seat.jump = take_press(presses[PRESS_JUMP], used[PRESS_JUMP]);
    }
}

glm::vec2 key_axes(const engine::ButtonInput<engine::KeyCode>& keys) {
    using K = engine::KeyCode;
    // Either key of a pair counts as 1, both together still as 1, and opposite directions cancel
    // to 0.
    const auto held = [&](K a, K b) { return keys.pressed(a) || keys.pressed(b) ? 1.0f : 0.0f; };
    return {held(K::KeyD, K::ArrowRight) - held(K::KeyA, K::ArrowLeft),
            held(K::KeyW, K::ArrowUp) - held(K::KeyS, K::ArrowDown)};
}

glm::vec2 stick_or_keys(glm::vec2 keys, std::span<const engine::Gamepad* const> pads) {
    glm::vec2 axes = keys;
    // A deflected stick replaces the keys instead of adding to them, and a later pad overrides an
    // earlier one.
    for (const engine::Gamepad* pad : pads)
        if (glm::length(pad->left_stick()) > 0.2f) axes = pad->left_stick();
    return axes;
}

glm::vec3 own_steer(glm::vec2 axes, glm::vec3 camera_right, glm::vec3 camera_ahead) {
    // Flattening the camera axes first keeps a tilted camera from slowing the pawn. Two keys at
    // once give (1, 1), about 1.41 long, which the cut brings back to 1.
    return cut_to(flat_unit(camera_right) * axes.x + flat_unit(camera_ahead) * axes.y, 1.0f);
}

bool any_pad_west(std::span<const engine::Gamepad* const> pads) {
    return std::any_of(pads.begin(), pads.end(),
                       [](const engine::Gamepad* p) { return p->just_pressed(engine::GamepadButton::West); });
}

bool any_pad_south(std::span<const engine::Gamepad* const> pads) {
    return std::any_of(pads.begin(), pads.end(),
                       [](const engine::Gamepad* p) { return p->just_pressed(engine::GamepadButton::South); });
}

bool pad_action_pressed(std::span<const engine::Gamepad* const> pads) { return any_pad_west(pads); }

bool local_action_pressed(const engine::ButtonInput<engine::KeyCode>* keys,
                          const engine::ButtonInput<engine::MouseButton>* mouse,
                          std::span<const engine::Gamepad* const> pads) {
    return (keys && keys->just_pressed(engine::KeyCode::KeyF)) ||
           (mouse && mouse->just_pressed(engine::MouseButton::Left)) || pad_action_pressed(pads);
}

std::size_t count_down(std::vector<float>& timers, float dt) {
    std::size_t due = 0;
    for (float& r : timers) {
        r -= dt;
        if (r <= 0.0f) ++due;
    }
    // Uses the same test as the count above, so the number returned matches the timers removed.
    std::erase_if(timers, [](float r) { return r <= 0.0f; });
    return due;
}

// ---- bots ----

std::optional<PreyChoice> pick_prey(std::span<const PreyRecord> prey, std::size_t seat,
                                    const std::array<glm::vec3, 4>& positions,
                                    const std::array<std::optional<std::uint32_t>, 4>& chased) {
    std::optional<PreyChoice> best;
    for (const PreyRecord& p : prey) {
        float cost = glm::distance(positions[seat], p.position);
        for (std::size_t other = 0; other < 4; ++other)
            if (other != seat && chased[other] == p.id) {
                // Added once, however many others chase it. A chased prey 6 away costs 13 and
                // loses to a free one 12 away.
                cost += 7.0f;
                break;
            }
        // On equal costs the earlier prey in the list stays; an empty list gives no choice.
        if (!best || cost < best->cost) best = PreyChoice{p.id, cost};
    }
    return best;
}

glm::vec3 chase_prey(const PreyRecord* prey, glm::vec3 position, float horizon) {
    if (!prey) return glm::vec3(0.0f);
    return flat_unit(prey->position - position) * (horizon * 0.35f + 0.84f);
}

BrawlBot brawl_bot(std::size_t seat, const SeatControls& seats, const std::array<bool, 4>& alive,
                   const std::array<int, 4>& team, float safe_radius, glm::vec3 middle, float& bot_timer,
                   std::uint64_t& rng) {
    const glm::vec3 p = seats[seat].position;
    std::optional<std::size_t> target;
    float nearest = 0.0f;
    for (std::size_t o = 0; o < 4; ++o) {
        if (o == seat || !alive[o] || team[o] == team[seat]) continue;
        const float d = glm::distance(p, seats[o].position);
        if (!target || d < nearest) {
            target = o;
            nearest = d;
        }
    }
    const float r = safe_radius;
    const glm::vec3 out = flat_unit(p - middle);
    // The circle the bot keeps to lies 2 inside the safe radius, but never shrinks below 0.5.
    const float keep = std::max(r - 2.0f, 0.5f);
    BrawlBot bot;
    // Looks one unit further out than the bot stands, so with a radius of 10 it fights while less
    // than 8 from the middle.
    if (flat_distance(p + out, middle) < r - 1.0f) {
        if (!target) return bot;
        const glm::vec3 t = seats[*target].position;
        // Aims 1.2 to the middle's side of the opponent. Kicks push straight away from the kicker,
        // so one from there drives the opponent outward.
        glm::vec3 aim = t + flat_unit(middle - t) * 1.2f;
        if (flat_distance(aim, middle) > keep) aim = middle + flat_unit(aim - middle) * keep;
        const float d = flat_distance(p, t);
        const glm::vec3 toward = flat_unit(t - p);
        // Within 2.21, inside KICK_REACH, the bot stops circling to the aim point and closes in
        // directly.
        if (d <= 2.21f) {
            if (bot_timer <= 0.0f && glm::dot(seats[seat].forward, toward) > 0.5f) {
                bot.act = true;
                // The next kick waits 1.2 to 2.19 s. The timer is only set here; the caller has to
                // count it down.
                bot_timer = static_cast<float>(draw(rng) % 100) / 100.0f + 1.2f;
            }
            bot.steer = toward * (d > 1.65f ? 0.25f : 0.02f);
        } else {
            bot.steer = flat_unit(aim - p);
        }
        return bot;
    }
    // True mostly when the radius is so small that keep sits at its 0.5 minimum. The point on the
    // circle would then lie further out than the bot, so it heads straight inward.
    if (flat_distance(p, middle) <= keep) {
        bot.steer = -out;
    } else {
        const glm::vec3 point = middle + out * keep;
        bot.steer = flat_unit(point - p);
    }
    return bot;
}

void arcade_rules(SeatControl& seat, std::uint8_t kind, bool locked, const std::optional<glm::vec3>& override_steer,
                  std::optional<float> ring, glm::vec3 middle) {
    // A lock wins over an override and the ring. It leaves the action flag as it was.
    if (locked) {
        seat.steer = glm::vec3(0.0f);
        seat.jump = false;
        return;
    }
    if (override_steer) {
        seat.steer = *override_steer;
        seat.jump = seat.jump && kind == 10;
    }
    if (ring && !seat.has_input) {
        const float d = flat_distance(seat.position, middle);
        if (d - *ring > -1.5f) {
            // The pull starts 1.5 inside the ring and grows outward: on the ring it is 0.9. Its
            // limit of 1.4 exceeds a full steer of 1, so it can turn a bot that runs straight out.
            seat.steer -= std::min((d - *ring + 1.5f) * 0.6f, 1.4f) * flat_unit(seat.position - middle);
            seat.steer = cut_to(seat.steer, 1.0f);
        }
    }
}

void sheep_rules(SeatControl& seat, float sheep_time, glm::vec3 wander, glm::vec3 middle) {
    if (sheep_time > 0.0f) {
        // The wander replaces the source's steering, for humans too; the pull-back below is still
        // added for a bot sheep.
        seat.steer = wander * 0.42f;
        seat.jump = false;
    }
    const float d = flat_distance(seat.position, middle);
    if (!seat.has_input && d > 17.0f) {
        // At 18 from the middle the pull is 0.6; it reaches its limit of 1 at about 18.7.
        seat.steer -= std::min((d - 17.0f) * 0.6f, 1.0f) * flat_unit(seat.position - middle);
        seat.steer = cut_to(seat.steer, 1.0f);
    }
}

float bot_wobble(float t, std::size_t seat) {
    const auto s = static_cast<float>(seat);
    // An angle in radians, at most 0.36 (about 21 degrees) either way. The seat shifts both phases
    // so that bots do not sway in step.
    return 0.2f * std::sin(1.9f * t + 2.3f * s) + 0.16f * std::sin(0.71f * t + 3.91f * s);
}

bool bots_hop(std::uint8_t kind) { return kind == 2 || kind == 4 || kind == 6 || kind == 8 || kind == 12; }

void bot_filter(SeatControl& seat, std::size_t index, std::uint8_t kind, bool direct, float dt, float play_time,
                glm::vec3& bot_steer, StuckRecord& stuck, std::uint64_t& rng) {
    if (direct) {
        // Keeps the smoothed value current, so smoothing resumes from here without a jump once
        // direct steering ends.
        bot_steer = seat.steer;
        return;
    }
    const float tau = kind == 1 ? 0.07f : 0.14f;
    // The exponential makes the smoothing independent of frame rate: after tau seconds about 63 %
    // of the change is in, whatever the frame length.
    const float a = std::exp(-dt / tau);
    bot_steer = bot_steer * a + seat.steer * (1.0f - a);
    seat.steer = bot_steer;
    // Only the seat's steering is turned; bot_steer stays unturned, or the wobble would pile up
    // frame after frame.
    if (glm::dot(bot_steer, bot_steer) > 0.04f)
        seat.steer = glm::angleAxis(bot_wobble(play_time, index), glm::vec3(0.0f, 1.0f, 0.0f)) * bot_steer;
    if (bots_hop(kind) && glm::length(bot_steer) > 0.5f && !seat.jump) {
        const std::uint64_t hop = draw(rng);
        // About 0.16 hops a second: a frame of 1/60 s gives 26 chances in 10000. The lower bound
        // of 0 keeps a negative value out of the unsigned cast.
        if (hop % 10000 < static_cast<std::uint64_t>(std::max(dt * 1600.0f, 0.0f))) seat.jump = true;
    }
    if (stuck.pause > 0.0f) {
        stuck.pause -= dt;
        seat.steer = glm::vec3(0.0f);
    } else if (glm::length(seat.steer) >= 0.2f && flat_distance(seat.position, stuck.position) <= 0.3f) {
        // Time builds up while the bot steers but stays within 0.3 of the recorded position. After
        // more than 0.7 s it stands still for half a second.
        stuck.time += dt;
        if (stuck.time > 0.7f) {
            stuck = {seat.position, 0.0f, 0.5f};
            seat.steer = glm::vec3(0.0f);
        }
    } else {
        // Moving away or hardly steering starts the watch afresh from the present position.
        stuck = {seat.position, 0.0f, 0.0f};
    }
}

// ---- kicks and knock-back ----

std::vector<std::size_t> resolve_kicks(const SeatControls& seats, const std::array<bool, 4>& alive,
                                       const std::array<int, 4>& team, std::array<float, 4>& cooldown,
                                       const std::array<float, 4>& invulnerable, std::vector<Hit>& hits) {
    std::vector<std::size_t> kicked;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!alive[s] || !seats[s].act || cooldown[s] > 0.0f) continue;
        // Set before looking for opponents, so a kick that hits nobody costs the cooldown as well.
        cooldown[s] = KICK_COOLDOWN;
        const glm::vec3 steer = seats[s].steer;
        // Kicks go where the seat steers; below a length of 0.1 the pawn's facing decides.
        const glm::vec3 k = glm::dot(steer, steer) > 0.01f ? glm::normalize(steer) : seats[s].forward;
        for (std::size_t o = 0; o < 4; ++o) {
            if (o == s || !alive[o] || team[o] == team[s] || invulnerable[o] > 0.0f) continue;
            const glm::vec3 from = seats[s].position, to = seats[o].position;
            const float d = flat_distance(from, to);
            const glm::vec3 u = flat_unit(to - from);
            // The cone reaches about 75 degrees to either side. One kick can hit several seats,
            // and a seat can be hit by several kicks in the same frame.
            if (d < KICK_REACH && glm::dot(k, u) > 0.25f && std::abs(to.y - from.y) < 2.0f) hits.push_back({o, u, s});
        }
        kicked.push_back(s);
    }
    return kicked;
}

Knockback kick_knockback(float damage, float f, float k) {
    // With f 0.55 and k 1.2, damage 0 gives up 4 and strength 3.96; damage 50 gives 5.5 and 6.93.
    return {damage * 0.03f + 4.0f, std::max(f, 0.5f) * k * (damage * 0.09f + 6.0f)};
}

void launch_unit(units::Unit& unit, glm::vec3 direction, Knockback knock) {
    if (unit.mode.is(units::UnitMode::Tag::Held) || unit.flies) return;
    // A unit already rising faster keeps its speed, while the horizontal air velocity is replaced
    // outright.
    unit.vertical_speed = std::max(unit.vertical_speed, knock.up + knock.strength * direction.y);
    unit.air_velocity = knock.strength * glm::vec3(direction.x, 0.0f, direction.z);
    unit.airborne = true;
    unit.jumped = false;
    unit.air_lock = 0.6f;
    unit.air_time = 0.0f;
}

// Hits are stored in order of the kicking seat, so the lowest kicker counts. The pointer leads
// into the caller's list and must not outlive a change to it.
const Hit* first_hit(std::span<const Hit> hits, std::size_t seat) {
    for (const Hit& h : hits)
        if (h.seat == seat) return &h;
    return nullptr;
}

HitSteps hit_steps(float dt) {
    // A frame of 1/60 s is one step, whatever its last bit.
    if (!(dt > HIT_STEP * 1.001f)) return {1, dt};
    // The small deduction keeps rounding from adding a step: 1/30 s gives 2, not 3. A frame of
    // 0.04 s gives 3 steps of 0.0133 s.
    const auto count = static_cast<std::uint32_t>(std::ceil(dt / HIT_STEP - 0.001f));
    return {count, dt / static_cast<float>(count)};
}

glm::vec3 nearest_on_step(glm::vec3 from, glm::vec3 to, glm::vec3 p) {
    const glm::vec2 way{to.x - from.x, to.z - from.z};
    const float length = glm::dot(way, way);
    // Without ground movement there is no line to project on, and the division below would be by
    // zero.
    if (!(length > 0.0f)) return to;
    const float u = std::clamp(glm::dot(glm::vec2(p.x - from.x, p.z - from.z), way) / length, 0.0f, 1.0f);
    // The fraction comes from the ground plane but applies to height too, so the point lies on the
    // real path.
    return from + u * (to - from);
}

float turn_fraction(float dt) { return std::min(1.0f - std::exp(-14.0f * dt), 1.0f); }

glm::quat turn_toward(const glm::quat& rotation, glm::vec3 steer, float fraction) {
    // Both signs are turned because a pawn faces -z at yaw 0: steering (0, 0, -1) gives an angle
    // of 0.
    const glm::quat wanted = glm::angleAxis(std::atan2(-steer.x, -steer.z), glm::vec3(0.0f, 1.0f, 0.0f));
    glm::quat target = wanted;
    float c = glm::dot(rotation, target);
    // A quaternion and its negative are the same rotation; flipping picks the one that turns the
    // short way round.
    if (c < 0.0f) {
        target = -target;
        c = -c;
    }
    return units::blend_rotation(rotation, target, c, fraction);
}

// ---- parting, walls, falls ----

void push_apart(std::span<PawnPlace> pawns, float dt) {
    // Shifts are summed from the unchanged positions and applied afterwards, so no pair sees
    // another pair's result.
    std::vector<glm::vec3> soft(pawns.size(), glm::vec3(0.0f)), hard(pawns.size(), glm::vec3(0.0f));
    for (std::size_t i = 0; i < pawns.size(); ++i)
        for (std::size_t j = i + 1; j < pawns.size(); ++j) {
            if (!pawns[i].alive || !pawns[j].alive) continue;
            const glm::vec3 pi = pawns[i].position, pj = pawns[j].position;
            if (std::abs(pi.y - pj.y) > 1.5f) continue;
            const float d = flat_distance(pi, pj);
            if (d >= 1.25f) continue;
            const auto fi = static_cast<float>(i);
            // Pawns on the same spot have no direction between them, so the lower index supplies
            // one.
            const glm::vec3 u = d <= 0.001f ? glm::vec3(std::cos(fi), 0.0f, std::sin(fi)) : flat_unit(pi - pj);
            const float s = 0.5f * (1.25f - std::max(d, 0.95f));
            // Each pawn takes half. At a distance of 0.75 both move 0.1 at once, which restores
            // 0.95, and get a gentle share of 0.15.
            const float h = 0.5f * std::max(0.95f - d, 0.0f);
            soft[i] += u * s;
            soft[j] -= u * s;
            hard[i] += u * h;
            hard[j] -= u * h;
        }
    const float gentle = std::min(12.0f * dt, 1.0f);
    for (std::size_t i = 0; i < pawns.size(); ++i) {
        PawnPlace& p = pawns[i];
        // An aiming pawn stays put yet still pushes others, who move only their own half.
        if (!p.alive || p.aiming) continue;
        if (soft[i] != glm::vec3(0.0f) && !p.airborne) p.position += soft[i] * gentle;
        p.position += hard[i];
    }
}

bool kind_returns(std::uint8_t kind) { return kind == 2 || kind == 3 || kind == 4 || kind == 6 || (kind >= 8 && kind <= 13); }

Fall fall_verdict(std::uint8_t kind, glm::vec3 position, glm::vec3 start, glm::vec3 middle, float floor,
                  bool airborne, float t) {
    const bool sunk = position.y < floor - 4.0f;
    // Early in play a pawn that sinks near its start is put back even in kinds that otherwise
    // count it out, except kind 5.
    const bool grace = flat_distance(position, start) <= 1.5f && kind != 5 && t < 2.0f;
    if (sunk && (kind_returns(kind) || grace)) return Fall::BackToStart;
    if (kind_returns(kind)) return Fall::None;
    if (sunk) return Fall::Out;
    const bool low_kind = kind == 1 || kind == 5 || kind == 7;
    // These kinds rule a grounded pawn out earlier: with the floor at 0, a height of -3 is out
    // here but not yet in kind 0.
    if (low_kind && !airborne && position.y < floor - 2.0f) return Fall::Out;
    // The limit is a square around the middle, tested per axis, and a pawn in the air over the
    // edge is not yet out.
    if (kind == 5 && !airborne &&
        (std::abs(position.x - middle.x) > 19.05f || std::abs(position.z - middle.z) > 19.05f))
        return Fall::Out;
    return Fall::None;
}

void stop_unit(units::Unit& unit) {
    if (!unit.mode.is(units::UnitMode::Tag::Held)) unit.mode = units::UnitMode::idle();
    // The path goes even for a held unit, whose mode stays.
    unit.path.clear();
}

// Clears motion only; putting the pawn back at its start is left to the caller.
void reset_motion(units::Unit& unit) {
    stop_unit(unit);
    unit.airborne = false;
    unit.jumped = false;
    unit.velocity = glm::vec3(0.0f);
    unit.vertical_speed = 0.0f;
    unit.air_velocity = glm::vec3(0.0f);
    unit.ground_velocity = glm::vec3(0.0f);
    unit.air_lock = 0.0f;
    unit.air_time = 0.0f;
}

}  // namespace vakle::minigame
