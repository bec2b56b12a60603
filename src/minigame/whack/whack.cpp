/*
 * Runs a game in which four seats, each with a row of three barrels, strike gnolls that pop up at
 * the same barrel number in all rows. One shared list of gnolls drives everything: spawn_gnoll
 * appends to it, strike marks a seat's hit in it, and barrel_state derives from it what a barrel
 * shows. The first run of whack_game outside loading builds the scene and returns. Later runs
 * spawn, read inputs or choose for bots, move pawns and resolve swings, then update the figures,
 * so a hit shows in the same frame. A follower skips spawning, inputs and swings but still updates
 * figures from the list.
 */
#include "minigame/whack/whack.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "minigame/control.hpp"
#include "minigame/popup.hpp"
#include "minigame/walls.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/see_through.hpp"

namespace vakle::minigame::whack {

namespace units = quorvex_render::units;
namespace anim = quorvex_render::anim;

namespace {

// As a reaction delay this means never: no time reaches spawn + INF, so bot_choice passes the
// gnoll over.
constexpr float INF = std::numeric_limits<float>::infinity();

// Hitting a baby costs points, so a seat's score can go below zero.
float kind_score(std::uint32_t kind) { return kind == BABY ? -2.0f : kind == CHIEFTAIN ? 3.0f : 1.0f; }

// Starts the state's animation on one figure; a model without the sequence keeps its animation.
void animate(anim::M2Animator& animator, BarrelState::Show show) {
    if (!animator.model) return;
    const auto& model = *animator.model;
    using Show = BarrelState::Show;
    if (show == Show::Rising) {
        const auto rise = quorvex_render::model::find_sequence(model, 201);
        if (!rise) return;
        const auto stand = quorvex_render::model::find_sequence(model, 0);
        // The rise hands over to the standing sequence; without a separate one the rise itself
        // loops, so the figure doesn't run out of animation while it is up.
        animator.set_sequence(*rise, stand && *stand != *rise ? anim::EndMode::then(*stand) : anim::EndMode::loop());
    } else if (show == Show::Struck) {
        if (const auto hit = quorvex_render::model::find_sequence(model, 1))
            animator.start_sequence(*hit, anim::EndMode::hold());
    } else if (const auto duck = quorvex_render::model::find_sequence(model, 202)) {
        // Reached for Hidden and Unknown as well as Ducking, so a barrel being emptied also puts
        // its figures into this sequence.
        animator.start_sequence(*duck, anim::EndMode::loop());
    }
}

// The states in which one figure is visible; in Hidden and Unknown all three stay out of sight.
bool shows_figure(const BarrelState& state) {
    return state.show == BarrelState::Show::Rising || state.show == BarrelState::Show::Struck ||
           state.show == BarrelState::Show::Ducking;
}

}  // namespace

float barrel_offset(std::size_t seat, std::uint32_t barrel) {
    // Barrels stand 2 apart around the seat's centre, and the centres 6.6 apart around the middle.
    // Seat 0 barrel 0 lies at -2 - 9.9 = -11.9, seat 3 barrel 2 at 11.9. Rows don't overlap: seat
    // 0 ends at -7.9 and seat 1 starts at -5.3.
    return 2.0f * (static_cast<float>(barrel) - 1.0f) + (static_cast<float>(seat) - 1.5f) * 6.6f;
}

glm::vec3 barrel_position(glm::vec3 middle, const quorvex_render::terrain::TerrainHeights* terrain, std::size_t seat,
                          std::uint32_t barrel) {
    const float l = barrel_offset(seat, barrel);
    const float x = middle.x + l * ROW_AXIS.x, z = middle.z + l * ROW_AXIS.z;
    std::optional<float> y;
    if (terrain) y = quorvex_render::terrain::ground_height(*terrain, x, z);
    // Without terrain, or where it yields no height, the barrel takes the middle's height.
    return {x, y.value_or(middle.y), z};
}

glm::vec3 stand_point(glm::vec3 middle, std::size_t seat, std::uint32_t barrel) {
    const float l = barrel_offset(seat, barrel);
    // The height is a plain 0, so compare this point with a pawn horizontally only. STAND_OFFSET
    // is two-dimensional: its y shifts z.
    return {middle.x + l * ROW_AXIS.x + STAND_OFFSET.x, 0.0f, middle.z + l * ROW_AXIS.z + STAND_OFFSET.y};
}

// A barrel stays taken for 1.05 s after its gnoll's up time. A hit in the last moment is shown for
// 0.9 s, so a new gnoll can't cut that short, and 0.15 s of empty barrel remain.
std::vector<std::uint32_t> free_barrels(const std::vector<Gnoll>& gnolls, float t) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t j = 0; j < 3; ++j)
        if (std::none_of(gnolls.begin(), gnolls.end(),
                         [&](const Gnoll& g) { return g.barrel == j && t < g.spawn + g.up + 0.9f + 0.15f; }))
            out.push_back(j);
    return out;
}

// One flag per seat, true in 14 of 100 draws: that seat's bot will go for this gnoll even if it is
// a baby.
std::array<bool, 4> bot_blunder_flags(std::uint64_t& rng) {
    std::array<bool, 4> out{};
    for (bool& f : out) f = draw(rng) % 100 < 14;
    return out;
}

std::array<float, 4> bot_reaction_delays(std::uint64_t& rng, const std::array<float, 4>& horizon) {
    std::array<float, 4> out{};
    for (std::size_t s = 0; s < 4; ++s) {
        // In 13 of 100 cases the bot misses the gnoll altogether. That path uses one draw and the
        // other two, so the generator's later values depend on the outcome.
        if (draw(rng) % 100 < 13) {
            out[s] = INF;
            continue;
        }
        // The random part adds 0 to 0.34 s: a horizon of 0 gives 0.24 to 0.58 s, a horizon of 0.2
        // gives 0.42 to 0.76 s.
        out[s] = horizon[s] * 0.9f + 0.24f + static_cast<float>(draw(rng) % 35) / 100.0f;
    }
    return out;
}

std::vector<std::string> debug_seat_lines(const std::vector<PawnAt>& pawns, const std::array<std::uint32_t, 4>& cursor,
                                          glm::vec3 middle) {
    std::vector<std::string> out;
    for (const PawnAt& p : pawns) {
        // The modulo keeps the index within the four cursors whatever seat the pawn carries.
        const std::uint32_t slot = cursor[p.seat % 4];
        out.push_back(fmt::format("{}:slot {} off {:.1f}", p.seat, slot,
                                  flat_distance(p.position, stand_point(middle, p.seat, slot))));
    }
    return out;
}

engine::Entity spawn_popup(engine::Commands& commands, glm::vec3 at, std::uint32_t kind, bool sound) {
    std::string text = "+1";
    engine::ui::Color colour = engine::ui::Color::srgba(1.0f, 0.957f, 0.863f);
    float size = 46.0f;
    std::uint32_t kit = 120;
    if (kind == BABY) {
        text = "\u22122";
        colour = engine::ui::Color::srgba(1.0f, 0.43137255f, 0.43137255f);
        kit = 847;
    } else if (kind == CHIEFTAIN) {
        text = "+3";
        colour = engine::ui::Color::srgba(1.0f, 0.7764706f, 0.22745098f);
        size = 58.0f;
        kit = 888;
    }
    const engine::Entity popup =
        spawn_styled_popup(commands, at, std::move(text), colour, size,
                           {engine::ui::Color::srgba(0.031f, 0.059f, 0.149f, 0.9f), 5, true});
    // A chieftain's sound plays whoever hit it; the other kinds are heard only when the caller
    // asks, which whack_game does for the own seat.
    if (sound || kind == CHIEFTAIN)
        quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit});
    return popup;
}

void spawn_gnoll(Whack& whack, Minigame& mg, float t) {
    // Difficulty from 0 to 1 over the first 35 s, constant afterwards.
    const float p = std::clamp(t / 35.0f, 0.0f, 1.0f);
    const std::vector<std::uint32_t> free = free_barrels(whack.gnolls, t);
    // With all three barrels taken this spawn is skipped, but the next one is still scheduled
    // below, so it isn't retried every frame.
    if (!free.empty()) {
        Gnoll g;
        g.barrel = free[draw(mg.rng) % free.size()];
        const std::uint64_t r = draw(mg.rng) % 100;
        // Of 100 values, 0 to 16 give a baby (17), 17 to 26 a chieftain (10) and the remaining 73
        // a normal gnoll.
        g.kind = r <= 16 ? BABY : r <= 26 ? CHIEFTAIN : NORMAL;
        // Bot behaviour is drawn once per gnoll and kept with it. Drawing it anew each frame would
        // let a bot that missed its chance react a moment later.
        g.takes_baby = bot_blunder_flags(mg.rng);
        g.reaction = bot_reaction_delays(mg.rng, mg.bot_horizon);
        g.spawn = t;
        // Up time shrinks from 1.35 s at the start to 0.8 s; halfway, at 17.5 s, it is 1.075 s.
        g.up = 1.35f - 0.55f * p;
        whack.gnolls.push_back(g);
    }
    // The gap is the base times 0.8 to 1.19: about 0.76 to 1.13 s at the start, 0.4 to 0.6 s from
    // 35 s on. It counts from the current time, so a late frame causes no burst of catch-up
    // spawns.
    whack.next_spawn = t + (0.95f - 0.45f * p) * (static_cast<float>(draw(mg.rng) % 40) / 100.0f + 0.8f);
}

std::optional<std::size_t> bot_choice(const std::vector<Gnoll>& gnolls, std::size_t seat, float t) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < gnolls.size(); ++i) {
        const Gnoll& g = gnolls[i];
        // A candidate must be past this bot's reaction delay, have more than 0.08 s left up, and
        // not yet be struck by this seat.
        if (!(t >= g.spawn + g.reaction[seat]) || !(t < g.spawn + g.up - 0.08f) || g.hits[seat].struck) continue;
        if (g.kind == BABY && !g.takes_baby[seat]) continue;
        if (best) {
            const Gnoll& b = gnolls[*best];
            const bool chief = g.kind == CHIEFTAIN, best_chief = b.kind == CHIEFTAIN;
            // A chieftain beats any other kind, whichever leaves first. Between equals the one
            // leaving earlier wins, compared in whole hundredths: 5.204 and 5.209 both become 520,
            // and the one earlier in the list stays chosen.
            if (chief != best_chief) {
                if (!chief) continue;
            } else if (!(std::trunc((g.spawn + g.up) * 100.0f) < std::trunc((b.spawn + b.up) * 100.0f))) {
                continue;
            }
        }
        best = i;
    }
    return best;
}

std::optional<std::size_t> strike(Whack& whack, Minigame& mg, std::size_t seat, float t) {
    for (std::size_t i = 0; i < whack.gnolls.size(); ++i) {
        Gnoll& g = whack.gnolls[i];
        // A gnoll can be hit from 0.1 s after its spawn until its up time ends, once per seat; one
        // seat's hit leaves it available to the others. The cursor decides which barrel is struck,
        // not where the pawn stands.
        if (g.barrel != whack.cursor[seat] || !(g.spawn + 0.1f <= t) || !(t < g.spawn + g.up) || g.hits[seat].struck)
            continue;
        g.hits[seat] = {true, t};
        mg.score[seat] += kind_score(g.kind);
        return i;
    }
    return std::nullopt;
}

BarrelState barrel_state(const std::vector<Gnoll>& gnolls, std::size_t seat, std::uint32_t barrel, float t) {
    using Show = BarrelState::Show;
    // Newest first, because old gnolls remain in the list: the latest one spawned at this barrel
    // decides, and earlier ones mustn't show through.
    for (auto it = gnolls.rbegin(); it != gnolls.rend(); ++it) {
        const Gnoll& g = *it;
        if (g.barrel != barrel || !(g.spawn <= t)) continue;
        // A hit overrides the normal course for this seat alone. For a gnoll spawned at 10 with
        // 1.2 s up, a hit at 10.5 shows Struck until 11.4, then Hidden; unhit, it is Rising until
        // 11.2 and Ducking until 11.55.
        if (g.hits[seat].struck) return t < g.hits[seat].time + 0.9f ? BarrelState{Show::Struck, g.kind} : BarrelState{Show::Hidden};
        if (t < g.spawn + g.up) return {Show::Rising, g.kind};
        if (t < g.spawn + g.up + 0.35f) return {Show::Ducking, g.kind};
        return {Show::Hidden};
    }
    return {Show::Hidden};
}

std::string state_name(const BarrelState& state) {
    switch (state.show) {
        case BarrelState::Show::Unknown: return "Unknown";
        case BarrelState::Show::Hidden: return "Hidden";
        case BarrelState::Show::Rising: return fmt::format("Rising({})", state.kind);
        case BarrelState::Show::Struck: return fmt::format("Struck({})", state.kind);
        case BarrelState::Show::Ducking: return fmt::format("Ducking({})", state.kind);
    }
    return "Unknown";
}

void whack_game(engine::Commands commands, engine::Res<engine::Time> time,
                std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
                std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<Whack>> whack,
                WhackPawns pawns, WhackFigures figures, std::optional<engine::ResMut<net::Match>> match) {
    if (!minigame || minigame->get().kind != MgKind::Gnoll || minigame->get().phase == PHASE_LOADING) return;
    Minigame& mg = **minigame;
    const quorvex_render::terrain::TerrainHeights* heights = terrain ? &terrain->get() : nullptr;

    // The missing resource marks the scene as not built yet. The new record is inserted through
    // the commands, so play starts on a later run.
    if (!whack) {
        Whack fresh;
        for (std::size_t s = 0; s < 4; ++s)
            for (std::uint32_t j = 0; j < 3; ++j) {
                engine::Transform placed = engine::Transform::from_translation(barrel_position(mg.middle, heights, s, j));
                placed.rotation = BARREL_TURN;
                mg.extra_entities.push_back(commands
                                                .spawn(quorvex_render::see_through::KeepWhole{},
                                                       quorvex_render::loading::ModelRequest::m2(BARREL_M2),
                                                       quorvex_render::collision::NoCollision{}, placed)
                                                .id());
                std::array<engine::Entity, 3> three{};
                // One hidden figure per kind waits at each barrel. Its index k is compared with
                // the gnoll's kind later, so FIGURE_DISPLAYS must be in the order of the kind
                // values.
                for (std::size_t k = 0; k < 3; ++k) {
                    three[k] = commands
                                   .spawn(quorvex_render::loading::ModelRequest::creature(FIGURE_DISPLAYS[k]),
                                          quorvex_render::collision::NoCollision{}, placed, engine::Visibility::Hidden)
                                   .id();
                    mg.extra_entities.push_back(three[k]);
                }
                // Pushed seat by seat, so entry u belongs to seat u / 3 and barrel u % 3; the
                // figure update relies on this order.
                fresh.figures.push_back(three);
            }
        commands.insert_resource(std::move(fresh));
        return;
    }
    Whack& wh = **whack;
    const float t = mg.timer;
    const float dt = time->delta_secs();
    // Spawns, inputs and swings happen only here, during play; otherwise swing stays false for all
    // seats.
    const bool leads = !mg.follower && mg.phase == PHASE_PLAY;

    if (leads && wh.next_spawn <= t) spawn_gnoll(wh, mg, t);

    std::array<std::optional<glm::vec3>, 4> at{};
    for (auto [pawn, unit, transform] : pawns)
        if (pawn.seat < 4 && !at[pawn.seat]) at[pawn.seat] = transform.get().translation;
    std::vector<const engine::Gamepad*> free_pads;
    for (auto [pad] : pads) free_pads.push_back(&pad);
    net::Match* m = match ? &**match : nullptr;
    const auto now = std::chrono::steady_clock::now();

    std::array<bool, 4> swing{};
    for (std::size_t s = 0; s < 4; ++s) {
        // Runs before the leads check, so cooldowns also tick down outside play and on followers.
        wh.cooldown[s] = std::max(wh.cooldown[s] - dt, 0.0f);
        if (!leads) continue;
        int step = 0;
        // A remote seat whose input has gone stale falls through to the branches below, and a bot
        // plays it until input is fresh again.
        if (remote_seat(m, s) && input_fresh(m->inputs[s].received_at, now)) {
            net::SeatInput& input = m->inputs[s];
            const bool right = take_press(input.presses[PRESS_RIGHT], input.used[PRESS_RIGHT]);
            const bool left = take_press(input.presses[PRESS_LEFT], input.used[PRESS_LEFT]);
            step = (right ? 1 : 0) - (left ? 1 : 0);
            // Both presses are taken before they are combined; inside the || a true first call
            // would skip the second and leave the jump press untaken.
            const bool acted = take_press(input.presses[PRESS_ACTION], input.used[PRESS_ACTION]);
            const bool jumped = take_press(input.presses[PRESS_JUMP], input.used[PRESS_JUMP]);
            swing[s] = acted || jumped;
        } else if (mg.own_seat && *mg.own_seat == s) {
            const auto pressed = [&](engine::KeyCode k) { return keys && keys->get().just_pressed(k); };
            step = (pressed(engine::KeyCode::KeyD) || pressed(engine::KeyCode::ArrowRight) ? 1 : 0) -
                   (pressed(engine::KeyCode::KeyA) || pressed(engine::KeyCode::ArrowLeft) ? 1 : 0);
            // Pad steps add to the keyboard's, so a key and a pad pressed right in the same frame
            // move two barrels.
            for (const engine::Gamepad* pad : free_pads)
                step += (pad->just_pressed(engine::GamepadButton::DPadRight) ? 1 : 0) -
                        (pad->just_pressed(engine::GamepadButton::DPadLeft) ? 1 : 0);
            swing[s] = pressed(engine::KeyCode::Space) || pressed(engine::KeyCode::KeyF) ||
                       (mouse && mouse->get().just_pressed(engine::MouseButton::Left)) || any_pad_south(free_pads) ||
                       any_pad_west(free_pads);
        } else {
            const std::optional<std::size_t> choice = bot_choice(wh.gnolls, s, t);
            // With nothing worth hitting the bot keeps its cursor and waits where it is.
            if (!choice) continue;
            wh.cursor[s] = wh.gnolls[*choice].barrel;
            // A bot must be near its stand point before it swings. The 0.35 is wider than the 0.2
            // at which walking stops, so it may strike on its last steps.
            swing[s] = at[s] && flat_distance(*at[s], stand_point(mg.middle, s, wh.cursor[s])) < 0.35f &&
                       wh.cooldown[s] <= 0.0f;
            continue;
        }
        // Signed arithmetic lets a step left from barrel 0 become -1 and clamp to 0 instead of
        // wrapping round. The cursor stops at the row's ends.
        wh.cursor[s] = static_cast<std::uint32_t>(std::clamp(static_cast<int>(wh.cursor[s]) + step, 0, 2));
    }

    if (!mg.follower)
        for (auto [pawn, unit, transform] : pawns) {
            const std::size_t s = pawn.seat;
            if (s >= 4) continue;
            const glm::vec3 stand = stand_point(mg.middle, s, wh.cursor[s]);
            const glm::vec3 pos = transform.get().translation;
            const glm::vec3 d{stand.x - pos.x, 0.0f, stand.z - pos.z};
            const float dist = glm::length(d);
            const bool held = unit.get().mode.is(units::UnitMode::Tag::Held);
            if (mg.phase == PHASE_PLAY && dist > 0.2f) {
                if (!held) unit->steer(d / dist, 1);
                // The exponential makes turning nearly independent of frame rate: at 60 frames per
                // second about 26 % of the remaining turn is made per frame.
                transform->rotation =
                    turn_toward(transform.get().rotation, d, std::min(1.0f - std::exp(-18.0f * dt), 1.0f));
            } else {
                if (!unit.get().airborne && !held) unit->mode = units::UnitMode::idle();
                engine::Transform placed = transform.get();
                // Closes the last 0.2 by placing the pawn exactly on its point. Under 0.02 it is
                // left alone, and the height is never touched.
                if (mg.phase == PHASE_PLAY && dist > 0.02f) {
                    placed.translation.x = stand.x;
                    placed.translation.z = stand.z;
                }
                placed.rotation = glm::slerp(placed.rotation, FACING_BARREL, turn_fraction(dt));
                transform.set_if_neq(placed);
            }
            // A swing during the cooldown is dropped, not saved for later.
            if (!swing[s] || wh.cooldown[s] > 0.0f) continue;
            // Set before the hit test, so a miss costs the same wait as a hit.
            wh.cooldown[s] = SWING_COOLDOWN;
            if (!held) unit->set_anims(SWING_ANIMS);
            mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = s, .kind = 4, .id = 0}});
            if (const auto hit = strike(wh, mg, s, t)) {
                const glm::vec3 barrel = barrel_position(mg.middle, heights, s, wh.cursor[s]);
                spawn_popup(commands, barrel + glm::vec3(0.0f, 3.0f, 0.0f), wh.gnolls[*hit].kind,
                            mg.own_seat && *mg.own_seat == s);
            }
        }

    wh.barrel_states.resize(12);
    for (std::size_t u = 0; u < 12 && u < wh.figures.size(); ++u) {
        const BarrelState next = barrel_state(wh.gnolls, u / 3, static_cast<std::uint32_t>(u % 3), t);
        const BarrelState stored = wh.barrel_states[u];
        // Figures are touched only when the barrel's state changes, so animations aren't restarted
        // every frame.
        if (next == stored) continue;
        bool ready = true;
        for (std::size_t k = 0; k < 3; ++k) {
            auto found = figures.get(wh.figures[u][k]);
            if (!found) {
                ready = false;
                continue;
            }
            auto& [visibility, spawned, animator] = *found;
            // At most one of the three figures shows, the one whose index equals the gnoll's kind.
            const bool shown = shows_figure(next) && next.kind == k;
            visibility.set_if_neq(shown ? engine::Visibility::Inherited : engine::Visibility::Hidden);
            if (!spawned || !animator) {
                ready = false;
                continue;
            }
            // A figure that stays hidden is normally left alone. When the barrel empties, or its
            // stored state is still Unknown, all three are animated so that none keeps an old
            // pose.
            if (shown || next.show == BarrelState::Show::Hidden || stored.show == BarrelState::Show::Unknown)
                animate(*animator, next.show);
        }
        // Stored only once all three figures exist with their animators; until then the change is
        // applied again next frame, so figures still loading catch up.
        if (ready) wh.barrel_states[u] = next;
    }

    // Logs about twice a second, when doubled time passes a whole number: from 3.49 to 3.51 the
    // floor goes from 6 to 7.
    if (env_set("VAKLE_DEBUG") && mg.phase == PHASE_PLAY && std::floor(2.0f * t) != std::floor(2.0f * (t - dt))) {
        std::vector<PawnAt> list;
        for (auto [pawn, unit, transform] : pawns) list.push_back({pawn.seat, transform.get().translation});
        std::vector<std::string> row;
        for (std::size_t u = 0; u < 3; ++u) row.push_back(state_name(wh.barrel_states[u]));
        spdlog::info("\tgnolls t={:.1f}: pops {}, row 0 [{}], figures {}", t, wh.gnolls.size(), fmt::join(row, ", "),
                     debug_seat_lines(list, wh.cursor, mg.middle));
    }
}

}  // namespace vakle::minigame::whack
