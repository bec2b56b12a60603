/*
 * Runs the footrace: presses become speed, speed becomes a steering vector for each seat, and the
 * pawns' resulting positions are turned back into distance along the track for fences, scores and
 * the finish. Own, remote and bot seats differ only in where their presses come from and share the
 * same speed rules. The Mash resource carries speed, expected key and progress from frame to
 * frame. Fence distances are derived from the seed wherever they are needed, so props, race and
 * hints agree without passing them around.
 */
#include "minigame/mash/mash.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "minigame/arcade/props.hpp"
#include "minigame/control.hpp"
#include "quorvex_render/see_through.hpp"
#include "rules/rng.hpp"

namespace vakle::minigame::mash {

namespace units = quorvex_render::units;

namespace {

constexpr float FINISH_TURN = -2.1207963f;
constexpr float FENCE_TURN = -0.55f;
constexpr float FINISH_SCALE = 1.75f;
constexpr float FENCE_SCALE = 0.45f;
constexpr float FENCE_SPACING = 1.935f;
constexpr int FENCE_PIECES = 7;
constexpr Knockback FENCE_BOUNCE{2.5f, 4.0f};

// Distances from the start line in yards. Each list must ascend, because the search for a bot's
// next fence takes the first match, and each entry lies before the finish at 70.
constexpr float EASY_0[] = {38, 58}, EASY_1[] = {34, 54}, EASY_2[] = {30, 50};
constexpr float HARD_0[] = {22, 32, 42, 52, 62}, HARD_1[] = {24, 34, 46, 56, 64}, HARD_2[] = {20, 30, 38, 48, 58, 66};
constexpr float MID_0[] = {38, 50, 61}, MID_1[] = {30, 44, 58}, MID_2[] = {26, 36, 48, 60}, MID_3[] = {34, 54},
                MID_4[] = {22, 40, 46, 62}, MID_5[] = {28, 52, 58};
const std::span<const float> EASY[] = {EASY_0, EASY_1, EASY_2};
const std::span<const float> HARD[] = {HARD_0, HARD_1, HARD_2};
const std::span<const float> MID[] = {MID_0, MID_1, MID_2, MID_3, MID_4, MID_5};

glm::quat yaw(float angle) { return glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)); }

// Places the finish and the fence rows on the ground, handing ground_or the arena middle's height
// along with the terrain, which may be null. The rows are for the eye: run_mash detects a hit by
// track distance alone, so moving a prop does not move the obstacle.
void spawn_props(engine::Commands& commands, const Minigame& mg, arcade::Arcade& arcade,
                 const quorvex_render::terrain::TerrainHeights* terrain) {
    const glm::vec3 s = start_point(mg.middle);
    auto place = [&](glm::vec3 p) { return glm::vec3(p.x, arcade::ground_or(terrain, p.x, p.z, mg.middle.y), p.z); };
    arcade::spawn_prop(commands, arcade, FINISH_M2, place(s + FINISH * FORWARD), yaw(FINISH_TURN), FINISH_SCALE);
    for (const float d : fence_layout(mg.seed, mg.level))
        for (int k = 0; k < FENCE_PIECES; ++k) {
            const glm::vec3 p = s + d * FORWARD + (static_cast<float>(k) - 3.5f) * FENCE_SPACING * SIDE;
            arcade::spawn_prop(commands, arcade, FENCE_M2, place(p), yaw(FENCE_TURN), FENCE_SCALE)
                .insert(quorvex_render::see_through::KeepWhole{});
        }
}

// Whether the seat belongs to a player of another game (remote or couch) in the match.
bool member_seat(const net::Match* match, std::size_t seat) { return match && match->seat_is_remote(seat); }

}  // namespace

// Decides in which frame a bot asks to jump. A plan is drawn once per fence and kept while the bot
// approaches, so asking every frame costs one draw per fence, and a bot thrown back meets the same
// fence with the same plan.
bool bot_jump_request(JumpPlan& plan, std::uint64_t k, float fence, float progress, float speed, float skill,
              std::uint64_t& rng) {
    if (plan.outcome == 2 || plan.fence != k) {
        const std::uint64_t r = draw(rng) % 100;
        // The floor makes the bonus a whole number: skill 0.5 gives 7, so r from 0 to 86 clears,
        // 87 of 100. A negative skill adds nothing.
        const auto bonus = static_cast<std::uint64_t>(std::max(std::floor(15.0f * skill), 0.0f));
        plan = {k, static_cast<std::uint8_t>(r < 80 + bonus ? 1 : 0)};
    }
    // The jump point moves out with speed. At speed 8 the lead is 2.4, so a clearing bot asks
    // while the fence is between 1.9 and 2.4 yards away, and a missing one 2.4 yards too early,
    // between 4.3 and 4.8. Below speed 1.5 the lead stays at 0.45.
    const float lead = std::max(0.3f * speed, 0.45f);
    const float window = plan.outcome == 1 ? lead : lead + 2.4f;
    const float d = fence - progress;
    // At the smallest lead the lower bound is -0.05, so the test against zero is what stops a
    // request for a fence already passed.
    return d > window - 0.5f && d > 0.0f && d < window;
}

glm::vec3 start_point(glm::vec3 middle) { return middle - START_BACK * FORWARD; }

// Projects the offset from the start onto FORWARD, which has length one, so the result is in
// yards. The arena middle reads 35, and a pawn behind the start line reads negative.
float track_progress(glm::vec3 at, glm::vec3 middle) {
    const glm::vec3 s = start_point(middle);
    return (at.x - s.x) * FORWARD.x + (at.z - s.z) * FORWARD.z;
}

std::span<const float> fence_layout(std::uint64_t seed, std::uint8_t level) {
    // Drawing from a copy leaves the caller's seed as it was, so repeated calls return the same
    // list. The span points at constant arrays and stays valid after the call.
    rules::rng::Rng copy{seed};
    const std::uint64_t first = rules::rng::next(copy);
    if (level == 0) return EASY[first % std::size(EASY)];
    if (level == 2) return HARD[first % std::size(HARD)];
    return MID[first % std::size(MID)];
}

// Left goes first, so the outcome of a double press depends on the expectation. From speed 4 with
// left expected both keys gain, giving 6.1; with right expected the left one costs first, 4 to
// 2.6, and the right one then gives 3.65.
void apply_presses(float& speed, bool& expect_right, bool left, bool right) {
    if (left) {
        if (!expect_right) {
            expect_right = true;
            speed = std::min(speed + PRESS_GAIN, TOP_SPEED);
        } else {
            speed *= REPEAT_FACTOR;
        }
    }
    if (right) {
        if (expect_right) {
            expect_right = false;
            speed = std::min(speed + PRESS_GAIN, TOP_SPEED);
        } else {
            speed *= REPEAT_FACTOR;
        }
    }
}

float decayed(float speed, float dt) { return speed + speed * -DECAY * dt; }

bool any_pad_pressed(std::span<const engine::Gamepad* const> pads, engine::GamepadButton a, engine::GamepadButton b) {
    return std::any_of(pads.begin(), pads.end(),
                       [&](const engine::Gamepad* p) { return p->just_pressed(a) || p->just_pressed(b); });
}

bool any_pad_left_trigger(std::span<const engine::Gamepad* const> pads) {
    return any_pad_pressed(pads, engine::GamepadButton::LeftTrigger, engine::GamepadButton::LeftTrigger);
}

bool any_pad_right_trigger(std::span<const engine::Gamepad* const> pads) {
    return any_pad_pressed(pads, engine::GamepadButton::RightTrigger, engine::GamepadButton::RightTrigger);
}

void run_mash(engine::Commands commands, engine::Res<engine::Time> time,
              std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
              std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys, FreePads pads,
              std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
              std::optional<engine::ResMut<Mash>> mash, RacePawns pawns, std::optional<engine::ResMut<net::Match>> match) {
    if (!minigame || !arcade || !mash) return;
    Minigame& mg = **minigame;
    if (mg.kind != MgKind::Sprint || mg.phase == PHASE_LOADING) return;
    arcade::Arcade& ar = **arcade;
    Mash& race = **mash;

    // Done in the first frame after loading and before the follower check, so followers get the
    // props too.
    if (!race.props_spawned) {
        race.props_spawned = true;
        spawn_props(commands, mg, ar, terrain ? &terrain->get() : nullptr);
    }
    // A follower stops here: speeds, scores and the end of the race are worked out only where the
    // minigame is not following.
    if (mg.phase != PHASE_PLAY || mg.follower) return;
    const float dt = time->delta_secs();
    const std::span<const float> layout = fence_layout(mg.seed, mg.level);

    ar.control = true;
    std::vector<const engine::Gamepad*> free_pads;
    for (auto [pad] : pads) free_pads.push_back(&pad);
    const auto* k = keys ? &keys->get() : nullptr;
    const bool local_left = (k && k->any_just_pressed({engine::KeyCode::KeyA, engine::KeyCode::ArrowLeft})) ||
                            any_pad_left_trigger(free_pads);
    const bool local_right = (k && k->any_just_pressed({engine::KeyCode::KeyD, engine::KeyCode::ArrowRight})) ||
                             any_pad_right_trigger(free_pads);

    // A seat without a pawn keeps 0 and is treated as standing on the start line.
    std::array<float, 4> p{};
    for (auto [pawn, transform, unit] : pawns)
        if (pawn.seat < 4) p[pawn.seat] = track_progress(transform.translation, mg.middle);

    net::Match* m = match ? &**match : nullptr;
    for (std::size_t s = 0; s < 4; ++s) {
        ar.jump_request[s] = false;
        // Cleared above for all four seats, then set only for seats still racing that are neither
        // the own seat nor a remote one.
        if (mg.own_seat == s || member_seat(m, s) || race.finished[s]) continue;
        // A fence stays the next one until the pawn is 0.8 yards past it. With fences at 38 and
        // 58, progress 38.5 still gives the first and 39 the second. Past the last one there is
        // nothing left to jump.
        const auto next = std::find_if(layout.begin(), layout.end(), [&](float f) { return f + 0.8f > p[s]; });
        if (next == layout.end()) continue;
        ar.jump_request[s] = bot_jump_request(race.jump_plans[s], static_cast<std::uint64_t>(next - layout.begin()), *next,
                                      p[s], race.speed[s], mg.bot_horizon[s], mg.rng);
    }

    const auto now = std::chrono::steady_clock::now();
    for (std::size_t s = 0; s < 4; ++s) {
        float e = 0.0f;
        if (race.finished[s]) {
            race.coast[s] = std::max(race.coast[s] - dt, 0.0f);
            // A finished seat ignores presses and rolls out: steering falls in a straight line
            // from 0.8 to 0 over the 0.9 seconds of COAST.
            e = race.coast[s] / COAST * 0.8f;
        } else {
            bool left = false, right = false;
            // When its input is no longer fresh, a remote seat falls through to the bot presses
            // below and keeps running.
            if (remote_seat(m, s) && input_fresh(m->inputs[s].received_at, now)) {
                net::SeatInput& in = m->inputs[s];
                left = take_press(in.presses[PRESS_LEFT], in.used[PRESS_LEFT]);
                right = take_press(in.presses[PRESS_RIGHT], in.used[PRESS_RIGHT]);
            } else if (mg.own_seat == s) {
                left = local_left;
                right = local_right;
            } else {
                race.press_timer[s] -= dt;
                if (race.press_timer[s] <= 0.0f) {
                    const float extra = static_cast<float>(draw(mg.rng) % 120) / 100.0f;
                    // Sets the gap to the next press. With skill 0.3 the rate lies between 7.3 and
                    // 8.49 presses a second; at 7.3, gain and decay balance near speed 6.7. The
                    // timer starts at zero, so the first press falls in the first frame of play,
                    // and the expected key is chosen, so a bot never pays for a repeat.
                    race.press_timer[s] = 1.0f / (mg.bot_horizon[s] * 7.0f + 5.2f + extra);
                    (race.expect_right[s] ? right : left) = true;
                }
            }
            apply_presses(race.speed[s], race.expect_right[s], left, right);
            race.speed[s] = decayed(race.speed[s], dt);
            e = std::clamp(race.speed[s] / TOP_SPEED, 0.0f, 1.0f);
        }
        ar.steer_override[s] = e * FORWARD;
    }

    for (auto [pawn, transform, unit] : pawns) {
        const std::size_t s = pawn.seat;
        if (s >= 4) continue;
        if (race.finished[s]) {
            // The cheer waits until the roll-out has ended, and the flag keeps it from restarting
            // every frame.
            if (race.coast[s] <= 0.0f && !race.cheered[s]) {
                race.cheered[s] = true;
                stop_unit(*unit);
                unit->play_anim(CHEER_ANIM);
            }
            continue;
        }
        const float old = race.progress[s];
        const float now_at = track_progress(transform.translation, mg.middle);
        // Stored even when the pawn has moved backwards, so one thrown back behind a fence has to
        // cross it again.
        race.progress[s] = now_at;
        for (const float f : layout) {
            // Counts only the frame in which the pawn passes the fence: with a fence at 38, going
            // from 37.9 to 38.1 is a crossing, and standing at 38.1 afterwards is not. An airborne
            // pawn passes without penalty.
            if (!(old < f && f <= now_at)) continue;
            if (!unit.get().airborne) {
                race.speed[s] = 0.0f;
                // Held or flying units lose their speed and trigger the sound like the others, but
                // are not thrown back.
                if (!unit.get().mode.is(units::UnitMode::Tag::Held) && !unit.get().flies) {
                    launch_unit(*unit, -FORWARD, FENCE_BOUNCE);
                    unit->set_anims(HIT_ANIMS);
                }
                mg.play_sound_kit(commands, HIT_KIT);
            }
            break;
        }
        mg.score[s] = std::floor(std::max(now_at, 0.0f));
        if (now_at >= FINISH) {
            race.finished[s] = true;
            race.finishers += 1;
            // Finishers score 990, 980, 970 and 960 in order of arrival. These stay above
            // FINISHED_SCORE, while a runner's score is whole yards below 70, so the two can't be
            // confused.
            mg.score[s] = 1000.0f - 10.0f * static_cast<float>(race.finishers);
            race.coast[s] = COAST;
            mg.play_sound_kit(commands, FINISH_KIT);
            // Only the first finisher starts the countdown; later ones don't extend it.
            if (!race.end_timer) race.end_timer = END_DELAY;
        }
    }

    if (race.end_timer) *race.end_timer -= dt;
    // Ends 4 seconds after the first finish, or at once when all four are in.
    if ((race.end_timer && *race.end_timer <= 0.0f) || race.finishers >= 4) mg.end_request = true;
}

}  // namespace vakle::minigame::mash
