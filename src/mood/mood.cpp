/*
 * Turns events staged at the table into delayed reactions of the seats' pawns, and lets idle pawns
 * glance, fidget or dance between events. Each frame update_moods collects the pawns and the
 * frame's inputs and calls step_moods, which queues reactions from the events and then runs every
 * pawn through look, path facing, due reactions and livening, in that order. The Mood passed in
 * carries queues, look states, timers and the random state from frame to frame, while Frame lives
 * for one call. Animations and turns are written straight into the units, transforms and
 * animators, and update_moods marks the units and transforms that really differ afterwards.
 */
#include "mood/mood.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dice/play_once.hpp"
#include "engine/plugins.hpp"
#include "common/env.hpp"
#include "rules/rng.hpp"
#include "world/heroes.hpp"
#include "world/queries.hpp"

namespace vakle::mood {

namespace {

using quorvex_render::units::Unit;
using quorvex_render::units::UnitMode;
namespace ev = rules::event;

constexpr std::uint64_t SEED_XOR = 0xA0761D6478BD642FULL;
// With RETRY_DELAY, a blocked reaction gets its first try and then up to 8 more, 0.25 apart, so it
// is dropped after roughly 2 seconds of show time.
constexpr std::uint8_t MAX_RETRIES = 8;
constexpr float RETRY_DELAY = 0.25f;

template <class... A>
void debug(fmt::format_string<A...> format, A&&... args) {
    engine::log_target("vakle::mood")->debug(fmt::format(format, std::forward<A>(args)...));
}

// The yaw about +y that carries the -z axis onto (dx, dz): (0, -1) gives no turn, (1, 0) a quarter
// turn of -pi/2. Callers keep the offset away from zero length where it comes from two pawns,
// since it has no direction there.
glm::quat yaw_rotation(float dx, float dz) {
    return glm::angleAxis(std::atan2(-dx, -dz), glm::vec3(0.0f, 1.0f, 0.0f));
}

// The angle in radians. abs() is needed because q and -q are the same rotation, and min() because
// rounding can push the dot product just above 1, where acos returns NaN.
float angle_between(const glm::quat& a, const glm::quat& b) {
    return 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b))));
}

bool idle_unit(const Unit& unit) { return unit.mode.is(UnitMode::Tag::Idle) && !unit.airborne; }

// Indices of the sequences with animation id 0, ascending. Callers treat the first as the plain
// Stand to return to and the rest as its variations.
std::vector<std::size_t> stand_sequences(const quorvex_render::model::LoadedModel& model) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < model.sequences.size(); ++i)
        if (const auto* s = model.sequence_record(i); s && s->animation_id == 0) out.push_back(i);
    return out;
}

// The working state of one step_moods call. `at` holds the seats' positions and is filled only
// after the events ran, so event() may queue reactions but must not read positions.
struct Frame {
    Mood& mood;
    const MoodFrame& in;
    std::span<PawnView> pawns;
    std::array<std::optional<glm::vec3>, 4> at{};

    float draw() { return uniform(mood.rng); }

    // Dice are on the stage while no seat has the turn. Pawns neither react, liven nor turn to the
    // path during it.
    bool order_roll() const { return in.stage->dice && !in.game->shown.turn_seat; }

    void push(std::size_t seat, Reaction r) {
        if (seat < 4) mood.seats[seat].queue.push_back(std::move(r));
    }

    // Lets every seat outside `excluded` look at the target, one after another. The n-th onlooker
    // waits base + 0.18 n plus up to 0.3 at random: bad luck of seat 1 gives seats 0, 2 and 3 at
    // least 0.55, 0.73 and 0.91. look_count goes up once per call, so neighbouring seats play
    // different variants and the same seat changes its variant from call to call; on the first
    // call seats 0 to 3 take variants 1, 2, 0 and 1.
    void group_look(std::size_t target, std::initializer_list<std::size_t> excluded, float base,
                    const std::array<Ids, 3>& variants, const char* label) {
        ++mood.look_count;
        std::size_t n = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            if (std::find(excluded.begin(), excluded.end(), i) != excluded.end()) continue;
            const float r = draw();
            push(i, Reaction{target, action::Anim{variants[(mood.look_count + i) % 3]}, label,
                             base + 0.18f * static_cast<float>(n) + 0.3f * r, 0});
            ++n;
        }
    }

    // Only queues, never plays: fire() decides later whether the pawn is free. The labels are more
    // than log text, because fire() compares against "broke out" and "robbed"; renaming one here
    // changes which reactions get through.
    void event(const rules::Event& e) {
        if (const auto* roll = std::get_if<ev::Rolled>(&e)) {
            if (std::find(roll->dice.begin(), roll->dice.end(), 10u) != roll->dice.end())
                push(roll->seat, Reaction{std::nullopt, action::Gesture{ids::CHEER}, "rolled a ten", 0.95f, 0});
        } else if (const auto* gold = std::get_if<ev::Gold>(&e)) {
            using R = rules::GoldReason;
            // Any loss counts for Unlucky and Wheel, but a card must take more than 4: -4 passes
            // without a reaction, -5 sets off the looks.
            const bool bad = ((gold->reason == R::Unlucky || gold->reason == R::Wheel) && gold->delta < 0) ||
                             (gold->reason == R::Card && gold->delta < -4);
            if (!bad) return;
            group_look(gold->seat, {gold->seat}, 0.55f, ids::GLOAT, "bad luck");
            push(gold->seat, Reaction{std::nullopt, action::Anim{ids::OWN_BAD_LUCK}, "own bad luck", 1.1f, 0});
        } else if (const auto* bought = std::get_if<ev::MoonBought>(&e)) {
            group_look(bought->seat, {bought->seat}, 0.4f, ids::ENVY, "moon bought");
        } else if (const auto* moved = std::get_if<ev::MoonMoves>(&e)) {
            const auto* stand = rules::stand_in_play(in.game->rules, moved->stand);
            const std::string space = stand ? std::to_string(stand->space) : std::string("none");
            debug("mood: the moon is at stand {} (space {})", moved->stand, space);
        } else if (const auto* stolen = std::get_if<ev::Stolen>(&e)) {
            // Kept so that thief and victim are held back from other reactions while the theft is
            // on the stage; step_moods clears it.
            mood.theft = std::pair{stolen->thief, stolen->victim};
            const bool far = in.stage->theft && in.stage->theft->far;
            // A far theft shifts everything by 1.05. Onlookers start from 1.6 near or 2.65 far,
            // and the victim turns to the thief at 2.15 or 3.2, after the first onlooker. The
            // thief gets no reaction.
            const float b = far ? 2.35f : 1.3f;
            group_look(stolen->victim, {stolen->thief, stolen->victim}, b + 0.3f, ids::GLOAT, "theft");
            push(stolen->victim, Reaction{stolen->thief, action::Anim{ids::ROBBED}, "robbed", b + 0.85f, 0});
        } else if (const auto* jailed = std::get_if<ev::Jailed>(&e)) {
            group_look(jailed->seat, {jailed->seat}, 0.7f, ids::GLOAT, "jail");
        } else if (const auto* jail_roll = std::get_if<ev::JailRoll>(&e)) {
            if (jail_roll->free)
                push(jail_roll->seat, Reaction{std::nullopt, action::Gesture{ids::CHEER}, "broke out", 0.95f, 0});
        }
    }

    bool in_cell(std::size_t s) const { return s < 4 && in.game->shown.jailed[s]; }
    bool walking(std::size_t s) const { return in.stage->walk && in.stage->walk->seat == s; }
    bool held(std::size_t s) const { return s < 4 && in.stage->targets[s].has_value(); }

    // Whether the pawn may be turned or animated by the mood at all. It must be visible and idle
    // on the ground, and neither walking, held at a stage target, jailed, nor caught in a ride or
    // the order roll.
    bool can_react(const PawnView& p) const {
        const std::size_t s = p.seat;
        return !(order_roll() || in.stage->ride || walking(s) || held(s) || !idle_unit(*p.unit) || !p.visible ||
                 in_cell(s));
    }

    // True while a Stand sequence plays with nothing chained after it. The id alone is not enough:
    // a fidget is itself a sequence with id 0, and only its Then ending shows that it is still
    // under way.
    static bool animator_ready(const PawnView& p) {
        if (!p.animator || !p.animator->model) return false;
        const auto* record = p.animator->model->sequence_record(p.animator->sequence);
        return record && record->animation_id == 0 &&
               p.animator->end.kind != quorvex_render::anim::EndMode::Kind::Then;
    }

    // Starts a look of pawn p at seat t for d seconds.
    void start_look(PawnView& p, std::size_t t, float d) {
        // Needs both positions. Under 0.3 the direction is too unstable to turn to, and beyond 30
        // no look starts.
        if (p.seat >= 4 || t >= 4 || !at[p.seat] || !at[t]) return;
        const float dx = (*at[t]).x - (*at[p.seat]).x;
        const float dz = (*at[t]).z - (*at[p.seat]).z;
        const float distance = std::hypot(dx, dz);
        if (distance < 0.3f || distance > 30.0f) return;
        SeatMood& m = mood.seats[p.seat];
        const glm::quat yaw = yaw_rotation(dx, dz);
        if (m.look_state == LOOK_NONE && angle_between(*p.rotation, yaw) < 0.2f) return;
        // Saved only when no look is running. A second look that replaces a running one must keep
        // the first saved turn, or the pawn would come back to a half-turned pose.
        if (m.look_state == LOOK_NONE) m.saved_turn = *p.rotation;
        m.look_turn = yaw;
        m.look_seat = t;
        m.look_left = d;
        m.look_state = LOOK_TOWARD;
    }

    // Plays the action's animation. Look has no branch, because its whole effect is the turn that
    // start_look has already set up.
    void perform(PawnView& p, const MoodAction& a) {
        Unit& unit = *p.unit;
        std::visit(
            [&](const auto& act) {
                using T = std::decay_t<decltype(act)>;
                if constexpr (std::is_same_v<T, action::Anim>) {
                    dice::play_once(unit, act.ids);
                } else if constexpr (std::is_same_v<T, action::Gesture>) {
                    unit.set_anims(act.ids);
                } else if constexpr (std::is_same_v<T, action::Fidget>) {
                    if (!p.animator || !p.animator->model) return;
                    const auto stands = stand_sequences(*p.animator->model);
                    const std::size_t n = stands.size();
                    // With a single Stand there is nothing to vary; the return comes before the
                    // draw, so the random state does not advance.
                    if (n < 2) return;
                    const float r = draw();
                    // Picks from 1 to n - 1, never the plain Stand at 0. With n = 4 and r = 0.5,
                    // floor(1.5) = 1 gives pick 2, the third Stand.
                    const std::size_t pick =
                        1 + (static_cast<std::size_t>(std::floor(r * static_cast<float>(n - 1))) % (n - 1));
                    p.animator->start_sequence(stands[pick], quorvex_render::anim::EndMode::then(stands[0]));
                    p.animator->speed = 1.0f;
                } else if constexpr (std::is_same_v<T, action::Dance>) {
                    std::optional<std::size_t> longest;
                    std::vector<std::size_t> stands;
                    if (p.animator && p.animator->model) {
                        const auto& model = *p.animator->model;
                        stands = stand_sequences(model);
                        float best = -1.0f;
                        for (std::size_t i = 0; i < model.sequences.size(); ++i) {
                            const auto* s = model.sequence_record(i);
                            if (!s || s->animation_id != 69) continue;
                            const float length = quorvex_render::anim::sequence_length(model, i);
                            // The longest sequence with id 69 wins, and the later one on a tie.
                            // Starting from -1 lets even a zero length count.
                            if (length >= best) {
                                best = length;
                                longest = i;
                            }
                        }
                    }
                    // longest is set only inside the animator check, so p.animator is non-null
                    // here. Without a Stand to return to, the dance would have no follow-up, hence
                    // the fallback through the unit.
                    if (longest && !stands.empty()) {
                        p.animator->start_sequence(*longest, quorvex_render::anim::EndMode::then(stands[0]));
                        p.animator->speed = 1.0f;
                    } else {
                        dice::play_once(unit, ids::DANCE_FALLBACK);
                    }
                }
            },
            a);
    }

    // Eases an idle pawn toward the heading of its board space. It stands back while a look runs,
    // as both write the same rotation, and while the pawn takes part in a theft.
    void face_path(PawnView& p, bool theft_involved) {
        const std::size_t s = p.seat;
        if (!in.board || s >= 4) return;
        if (mood.seats[s].look_state != LOOK_NONE || walking(s) || held(s) || !idle_unit(*p.unit) || theft_involved ||
            in_cell(s) || in.stage->ride || order_roll())
            return;
        const glm::vec3 heading = world::space_heading(*in.board, in.game->shown.pos[s]);
        // The easing closes a share of 1 - exp(-5 dt) per frame, about 39% at dt = 0.1, which
        // makes the speed independent of the frame rate. Within 0.01 rad the rotation is left
        // untouched, so a settled pawn's transform does not count as changed every frame.
        const glm::quat yaw = yaw_rotation(heading.x, heading.z);
        if (angle_between(*p.rotation, yaw) > 0.01f)
            *p.rotation = glm::slerp(*p.rotation, yaw, 1.0f - std::exp(-5.0f * in.dt));
    }

    // Counts down the seat's queue in show time and plays what is due. `react` and `ready` are the
    // pawn's state from the start of its frame.
    void fire(PawnView& p, bool react, bool ready, bool theft_involved) {
        SeatMood& m = mood.seats[p.seat];
        std::vector<Reaction> due;
        std::vector<Reaction> keep;
        for (Reaction& r : m.queue) {
            r.delay -= in.step;
            (r.delay <= 0.0f ? due : keep).push_back(std::move(r));
        }
        // The waiting reactions go back before the due ones are handled, so that a retry pushed
        // below joins them and is not overwritten. Looping over the separate `due` list also keeps
        // these pushes from invalidating the iteration.
        m.queue = std::move(keep);
        const bool cell = in_cell(p.seat);
        for (Reaction& r : due) {
            bool apply = false;
            if (std::holds_alternative<action::Gesture>(r.action)) {
                // Gestures skip the react and ready checks and are stopped only by the cell. The
                // cheer for breaking out is let through even there, so it plays while the shown
                // state still has the seat jailed.
                apply = !cell || r.label == "broke out";
            } else {
                // During a theft the thief and the victim play nothing but the victim's "robbed"
                // reaction; others are retried or dropped.
                apply = react && ready && (!theft_involved || r.label == "robbed");
            }
            if (!apply) {
                // A cell, a ride or the order roll drops the reaction at once instead of retrying
                // it, as does a used-up retry count. Anything else is taken as a short delay and
                // tried again.
                if (cell || r.retries >= MAX_RETRIES || order_roll() || in.stage->ride) {
                    debug("mood: seat {} skips {} ({}): busy", p.seat, debug_form(r.action), r.label);
                } else {
                    ++r.retries;
                    r.delay = RETRY_DELAY;
                    m.queue.push_back(std::move(r));
                }
                continue;
            }
            debug("mood: seat {} reacts {} to {}{}", p.seat, debug_form(r.action), r.label,
                  r.look_at ? fmt::format(" of seat {}", *r.look_at) : std::string());
            if (r.look_at) {
                // How long the pawn keeps looking: 2.6 unless the action is a Look with its own
                // time or a gesture, which takes 1.
                float d = 2.6f;
                if (const auto* look = std::get_if<action::Look>(&r.action)) d = look->seconds;
                else if (std::holds_alternative<action::Gesture>(r.action)) d = 1.0f;
                start_look(p, *r.look_at, d);
            }
            perform(p, r.action);
        }
    }

    // Runs the seat's countdown to its next spontaneous action. The countdown stands still,
    // without being reset, while the pawn is not eligible: when it has the turn, still has queued
    // reactions or a look, or the stage is busy.
    void liven(PawnView& p, bool react, bool ready) {
        const std::size_t s = p.seat;
        SeatMood& m = mood.seats[s];
        const show::Stage& stage = *in.stage;
        const auto turn = in.game->shown.turn_seat;
        const bool busy = stage.moon_cheer || stage.moon_view || stage.cut_to || stage.close_up > 0.0f;
        const bool eligible = react && ready && !busy && turn != s && !stage.theft && m.queue.empty() &&
                              m.look_state == LOOK_NONE;
        // The first wait after the start or after a gated phase is staggered by seat, 5, 8.7, 12.4
        // and 16.1 seconds, so the pawns do not begin together.
        if (!m.liven_armed) {
            m.liven_armed = true;
            m.liven_left = 5.0f + 3.7f * static_cast<float>(s);
        }
        if (!eligible) return;
        m.liven_left -= in.dt;
        if (m.liven_left > 0.0f) return;
        // liven_cooldown counts up from the last liven of any seat. If that was under 1.8 seconds
        // ago, this seat tries again in 1 to 3 seconds, which keeps two pawns from acting at once.
        if (mood.liven_cooldown < 1.8f) {
            m.liven_left = 1.0f + 2.0f * draw();
            return;
        }
        const auto [lo, hi] = liven_range(in.dev_idle);
        m.liven_left = lo + draw() * (hi - lo);
        mood.liven_cooldown = 0.0f;

        // Set for certain: step_moods filled it from this same pawn view. The chat partner is the
        // closest seat within 4.5 that is neither on turn nor walking.
        const glm::vec3 here = *at[s];
        std::optional<std::size_t> nearest;
        float nearest_distance = 4.5f;
        for (std::size_t o = 0; o < 4; ++o) {
            if (o == s || !at[o] || turn == o || walking(o)) continue;
            const float d = glm::distance(here, *at[o]);
            if (d < nearest_distance) {
                nearest_distance = d;
                nearest = o;
            }
        }
        // The acting seat is worth a glance only between 1.5 and 25 away.
        bool glance = false;
        if (turn && *turn != s && *turn < 4 && at[*turn]) {
            const float d = glm::distance(here, *at[*turn]);
            glance = d > 1.5f && d < 25.0f;
        }
        std::size_t variations = 0;
        if (p.animator && p.animator->model) {
            const std::size_t n = stand_sequences(*p.animator->model).size();
            variations = n > 0 ? n - 1 : 0;
        }

        // The first draw picks the row of the table; the callback draws a second number only for
        // rows that need one.
        const LivenChoice choice = choose_liven(draw(), [&] { return draw(); }, nearest, glance ? turn : std::nullopt,
                                                variations);
        debug("mood: seat {} idles {}{}", s, debug_form(choice.action),
              choice.look_at ? fmt::format(" towards seat {}", *choice.look_at) : std::string());
        if (choice.look_at && *choice.look_at < 4 && at[*choice.look_at])
            start_look(p, *choice.look_at, choice.look_seconds);
        perform(p, choice.action);
    }

    // One pawn's frame. The order matters: the look goes first so that face_path sees whether it
    // has ended, and fire goes before liven so that reactions still queued hold livening back.
    void pawn(PawnView& p) {
        const std::size_t s = p.seat;
        if (s >= 4 || !p.unit || !p.rotation) return;
        SeatMood& m = mood.seats[s];
        const bool react = can_react(p);
        const bool theft_involved = mood.theft && (mood.theft->first == s || mood.theft->second == s);
        const bool ready = animator_ready(p);

        // Logs the model's sequences once per spawned model; m.model remembers which one was
        // reported.
        if (p.animator && p.animator->model && p.model && m.model != p.model) {
            m.model = p.model;
            const std::uint32_t hero = in.game->heroes[s];
            const std::string hero_name = hero < world::HEROES.size() ? std::string(world::HEROES[hero].name) : "?";
            debug("mood: seat {} {}: {}", s, hero_name, model_line(*p.animator->model));
        }

        if (m.look_state != LOOK_NONE) {
            // An interrupted look is dropped without turning back, leaving the rotation to
            // whatever now moves the pawn.
            if (!react) {
                m.look_state = LOOK_NONE;
            } else {
                m.look_left -= in.step;
                // When the time is up the same easing runs in reverse, with the saved turn as its
                // goal. The look's duration runs in show time, but the turning itself uses real
                // dt.
                if (m.look_left <= 0.0f && m.look_state == LOOK_TOWARD) {
                    m.look_state = LOOK_BACK;
                    m.look_turn = m.saved_turn;
                }
                // The goal is recomputed each frame, so the pawn follows a seat that moves. Closer
                // than 0.3 the last direction is kept.
                if (m.look_state == LOOK_TOWARD && m.look_seat < 4 && at[m.look_seat]) {
                    const float dx = (*at[m.look_seat]).x - p.translation.x;
                    const float dz = (*at[m.look_seat]).z - p.translation.z;
                    if (std::hypot(dx, dz) > 0.3f) m.look_turn = yaw_rotation(dx, dz);
                }
                *p.rotation = glm::slerp(*p.rotation, m.look_turn, 1.0f - std::exp(-7.0f * in.dt));
                // The easing only ever approaches its goal, so the last 0.02 rad are snapped;
                // otherwise the look would linger and block path facing and livening.
                if (m.look_state == LOOK_BACK && angle_between(*p.rotation, m.saved_turn) < 0.02f) {
                    *p.rotation = m.saved_turn;
                    m.look_state = LOOK_NONE;
                }
            }
        }
        face_path(p, theft_involved);
        fire(p, react, ready, theft_involved);
        liven(p, react, ready);
    }
};

}  // namespace

std::string debug_form(const MoodAction& action) {
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, action::Anim>) return fmt::format("Anim([{}])", fmt::join(a.ids, ", "));
            else if constexpr (std::is_same_v<T, action::Gesture>) return fmt::format("Gesture([{}])", fmt::join(a.ids, ", "));
            else if constexpr (std::is_same_v<T, action::Fidget>) return "Fidget";
            else if constexpr (std::is_same_v<T, action::Dance>) return "Dance";
            else return fmt::format("Look({})", a.seconds);
        },
        action);
}

// Keeps the top 24 bits, which a float holds exactly. The largest result is 1 - 2^-24; with more
// bits the conversion could round up to 1.
float uniform(std::uint64_t& state) {
    rules::rng::Rng rng{state};
    const std::uint64_t z = rules::rng::next(rng);
    state = rng.state;
    return static_cast<float>(static_cast<double>(z >> 40) * 0x1.0p-24);
}

// The seed can never be 0, the value step_moods reads as "not seeded yet": the lowest bit is
// cleared and the odd constant sets it again.
std::uint64_t seed_from(double elapsed_seconds) {
    return (std::bit_cast<std::uint64_t>(elapsed_seconds) & ~std::uint64_t{1}) ^ SEED_XOR;
}

// The thresholds are cumulative. With everything available, chat takes 25%, the glance 30%, the
// fidget 27%, and the stand emote and dance 9% each. A row that is not possible passes its share
// down: r1 = 0.1 without a neighbour or a glance becomes a fidget, or a stand emote if there are
// no variations.
LivenChoice choose_liven(float r1, const std::function<float()>& r2, std::optional<std::size_t> nearest,
                         std::optional<std::size_t> glance, std::size_t variations) {
    if (nearest && r1 < 0.25f) {
        // r2 = 0.5 gives 1.5 and so variant 1; the cap keeps an r2 of exactly 1 inside the three
        // lists.
        const auto variant = std::min<std::size_t>(static_cast<std::size_t>(3.0f * r2()), 2);
        return {action::Anim{ids::CHAT[variant]}, nearest, 2.6f};
    }
    if (r1 < 0.55f && glance) {
        const float seconds = 2.5f + 2.0f * r2();
        return {action::Look{seconds}, glance, seconds};
    }
    if (variations > 0 && r1 < 0.82f) return {action::Fidget{}, std::nullopt, 0.0f};
    if (r1 < 0.91f) return {action::Anim{ids::STAND_EMOTE}, std::nullopt, 0.0f};
    return {action::Dance{}, std::nullopt, 0.0f};
}

// The whole text must be one finite number: "4" gives 4 to 6 seconds, while "4s", "inf" or an
// empty text falls back to the default.
std::pair<float, float> liven_range(const std::optional<std::string>& dev_idle) {
    if (dev_idle) {
        const std::string& text = *dev_idle;
        float t = 0.0f;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), t);
        if (error == std::errc{} && end == text.data() + text.size() && std::isfinite(t)) return {t, 1.5f * t};
    }
    return {8.0f, 20.0f};
}

// Groups the sequences by animation id and reports only ids from MOOD_SET, so the log shows which
// reactions the model can play and which ids it lacks.
std::string model_line(const quorvex_render::model::LoadedModel& model) {
    struct Entry {
        std::uint16_t id;
        std::size_t count;
        float seconds;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < model.sequences.size(); ++i) {
        const auto* s = model.sequence_record(i);
        if (!s) continue;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == s->animation_id; });
        // Only the count grows; the seconds stay those of the first sequence with this id,
        // converted from milliseconds.
        if (it != entries.end()) ++it->count;
        else entries.push_back({s->animation_id, 1, quorvex_render::anim::sequence_length(model, i) / 1000.0f});
    }
    if (entries.size() > 1)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    std::vector<std::string> emotes;
    std::vector<std::uint16_t> missing;
    for (const Entry& e : entries)
        if (std::find(ids::MOOD_SET.begin(), ids::MOOD_SET.end(), e.id) != ids::MOOD_SET.end())
            emotes.push_back(fmt::format("{}x{}({:.2f}s)", e.id, e.count, e.seconds));
    for (std::uint16_t id : ids::MOOD_SET)
        if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; }))
            missing.push_back(id);
    return fmt::format("{} sequences; emotes {}; missing [{}]", model.sequences.size(), fmt::join(emotes, " "),
                       fmt::join(missing, ", "));
}

void step_moods(Mood& mood, const MoodFrame& in, std::span<PawnView> pawns) {
    if (mood.rng == 0) mood.rng = seed_from(in.elapsed);
    // Taken out of the stage before the gate below, so events staged during a gated phase are
    // discarded and not played late once it ends.
    std::vector<rules::Event> events = std::exchange(in.stage->staged, {});

    // While gated, queues, looks and the remembered theft are cleared and livening is disarmed, so
    // the moods restart fresh afterwards.
    const bool gated = !in.game_begun || in.minigame || in.stage->begin_wait.first || in.game->single.has_value();
    if (gated) {
        for (SeatMood& m : mood.seats) {
            m.queue.clear();
            m.look_state = LOOK_NONE;
            m.liven_armed = false;
        }
        mood.theft.reset();
        return;
    }
    mood.liven_cooldown += in.dt;

    Frame f{mood, in, pawns};
    for (const rules::Event& e : events) f.event(e);
    // Must follow the events: a theft staged this frame is kept only if the stage shows one, and
    // an old one ends together with the stage's.
    if (!in.stage->theft) mood.theft.reset();

    // All positions are filled in before the first pawn runs, since a pawn may look at one that
    // comes later in the list.
    for (const PawnView& p : pawns)
        if (p.seat < 4) f.at[p.seat] = p.translation;
    for (PawnView& p : pawns) f.pawn(p);
}

// Does nothing without a game and a stage. Everything is accessed past the change detection, so
// the writes of step_moods mark nothing by themselves and the marks are set by comparison at the
// end.
void update_moods(engine::Res<engine::Time> time, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                  std::optional<engine::Res<Settings>> settings, std::optional<engine::Res<world::SetUpState>> setup,
                  std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::ResMut<show::Stage>> stage,
                  std::optional<engine::Res<minigame::Minigame>> minigame, std::optional<engine::Res<world::Board>> board,
                  MoodPawns pawns, MoodAnimators animators, engine::Local<Mood> mood) {
    if (!game || !stage) return;
    const float dt = time->delta_secs();
    MoodFrame frame;
    frame.dt = dt;
    frame.elapsed = time->elapsed_secs_f64();
    frame.step = show::show_seconds(dt, settings ? (*settings)->pace : 0, keys ? &keys->get() : nullptr);
    frame.game_begun = setup && (*setup)->game_begun;
    frame.minigame = minigame.has_value();
    frame.stage = &stage->bypass_change_detection();
    frame.game = &game->get();
    frame.board = board ? &board->get() : nullptr;
    frame.dev_idle = env_text("VAKLE_DEV_IDLE");

    // The handles to one pawn's components, with copies of the unit and rotation from before the
    // step to compare against.
    struct Held {
        engine::Mut<Unit> unit;
        engine::Mut<engine::Transform> transform;
        Unit unit_before;
        glm::quat rotation_before;
    };
    std::vector<PawnView> views;
    std::vector<Held> held;
    views.reserve(4);
    held.reserve(4);
    for (auto [pawn, unit, transform, visible, spawned] : pawns) {
        PawnView v;
        v.seat = pawn.seat;
        v.translation = transform.get().translation;
        v.visible = visible.visible;
        if (spawned) {
            v.model = spawned->root;
            if (auto a = animators.get(spawned->root)) v.animator = &std::get<0>(*a).bypass_change_detection();
        }
        held.push_back(Held{unit, transform, unit.get(), transform.get().rotation});
        views.push_back(v);
    }
    // Done in a second loop, after `held` has stopped growing, so no pointer is taken through an
    // entry that a later push_back could move.
    for (std::size_t i = 0; i < views.size(); ++i) {
        views[i].unit = &held[i].unit.bypass_change_detection();
        views[i].rotation = &held[i].transform.bypass_change_detection().rotation;
    }
    // Must be read before the step, which empties the list. The stage is marked changed only when
    // there were events to take.
    const bool had_events = !stage->get().staged.empty();
    step_moods(*mood, frame, views);
    if (had_events) stage->set_changed();
    for (Held& h : held) {
        if (h.transform.get().rotation != h.rotation_before) h.transform.set_changed();
        // Only these four fields are compared. If the mood comes to write another field of Unit,
        // it has to be added here, or that change goes unmarked.
        const Unit& u = h.unit.get();
        if (u.mode != h.unit_before.mode || u.anims != h.unit_before.anims || u.pending_anims != h.unit_before.pending_anims ||
            u.stand_anim != h.unit_before.stand_anim)
            h.unit.set_changed();
    }
}

}  // namespace vakle::mood
