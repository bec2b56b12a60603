/*
 * Runs the sheep hunt frame by frame: seats gather balls, turn rivals into sheep, and knock a ball
 * out of a victim that has points. run_sheep turns pawns, local input and remote presses into
 * Facts and Sources, and play_sheep applies the rules to Sheep and Minigame without touching any
 * entity. The PlayEvents it returns are then played out as animations, spell effects, sounds, and
 * models spawned or despawned. A follower gets only the display half: it moves ball models and
 * swaps heroes for sheep from the polymorph timers, but stops before any rule runs.
 */
#include "minigame/sheep/sheep.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "minigame/control.hpp"
#include "minigame/walls.hpp"
#include "quorvex_data/spell_visual.hpp"
#include "quorvex_render/spells.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/collision.hpp"
#include "show/vendors.hpp"
#include "quorvex_render/see_through.hpp"

namespace vakle::minigame::sheep {

namespace units = quorvex_render::units;

namespace {

constexpr float FLT_BIG = std::numeric_limits<float>::max();
const glm::vec3 UP{0.0f, 1.0f, 0.0f};

// Empty without a terrain, so callers bring their own fallback height: the floor for a placed
// ball, the victim's height for a dropped one.
std::optional<float> ground(const quorvex_render::terrain::TerrainHeights* terrain, float x, float z) {
    if (!terrain) return std::nullopt;
    return quorvex_render::terrain::ground_height(*terrain, x, z);
}

bool sheep_seat(const Sheep& sheep, std::size_t s) { return sheep.polymorph[s] > 0.0f; }

// Carries out one cast, hit or miss. Callers check the caster's cooldown and that it is not a
// sheep; the target is chosen here, from the state as earlier casts of the same frame left it.
void cast(Sheep& sheep, Minigame& mg, std::size_t caster, float threshold, const std::array<int, 4>& team,
          const Facts& facts, const quorvex_render::terrain::TerrainHeights* terrain, PlayEvents& events) {
    const auto target = nearest_target(caster, team, sheep, facts, threshold);
    // A miss is recorded too, with an empty target: the caster still plays the animation, and a
    // remote press counts as spent.
    events.casts.push_back({caster, target ? std::optional<std::size_t>(target->first) : std::nullopt});
    mg.outbox.push_back(net::Msg{net::msg::Gesture{
        .seat = caster, .kind = 5, .id = target ? static_cast<std::uint32_t>(target->first) : MISSED}});
    if (!target) {
        sheep.cooldown[caster] = MISS_COOLDOWN;
        return;
    }
    const std::size_t t = target->first;
    // The cooldown depends on the outcome: 4 s after a hit, but only 0.8 s after a miss, so a
    // player can soon try again.
    sheep.cooldown[caster] = HIT_COOLDOWN;
    sheep.polymorph[t] = POLYMORPH_TIME;
    // A zero timer makes the next timer pass draw a fresh direction at once instead of keeping one
    // left from an earlier spell.
    sheep.wander_timer[t] = 0.0f;
    // Only a victim with at least one point pays and drops a ball, so this step cannot push a
    // score below zero.
    if (mg.score[t] >= 1.0f) {
        mg.score[t] -= 1.0f;
        const float a = static_cast<float>(draw(mg.rng) % 628) / 100.0f;
        glm::vec3 spot = facts[t].position + 2.0f * glm::vec3(std::cos(a), 0.0f, std::sin(a));
        const glm::vec3 out{spot.x - mg.middle.x, 0.0f, spot.z - mg.middle.z};
        // Keeps the dropped ball within 14 of the middle. A victim 13 out whose ball falls 2
        // straight outward would give 15, so the spot is pulled back along the same line to 14.
        const float d = glm::length(out);
        if (d > 14.0f) {
            spot.x = mg.middle.x + out.x / d * 14.0f;
            spot.z = mg.middle.z + out.z / d * 14.0f;
        }
        spot.y = ground(terrain, spot.x, spot.z).value_or(facts[t].position.y);
        // The entity stays null until run_sheep spawns the model and finds this ball again by its
        // id, so ids must not repeat within a game.
        const YarnBall ball{engine::Entity{}, sheep.next_ball_id++, spot, false};
        sheep.balls.push_back(ball);
        events.placed.push_back(ball);
    }
    spdlog::info("schafjagd: seat {} polymorphs seat {}", caster, t);
}

}  // namespace

engine::Entity spawn_tuft(engine::Commands& commands, glm::vec3 at, bool golden, float phase) {
    // The raised point is also stored in TuftModel as the rest position. Bobbing is computed from
    // it each frame, so the offsets do not add up.
    const glm::vec3 base = at + glm::vec3(0.0f, TUFT_RAISE, 0.0f);
    return commands
        .spawn(quorvex_render::see_through::KeepWhole{},
               quorvex_render::loading::ModelRequest::m2(golden ? GOLDEN_TUFT_M2 : TUFT_M2), TuftModel{base, phase},
               quorvex_render::collision::NoCollision{},
               engine::Transform::from_translation(base).with_scale(glm::vec3(golden ? GOLDEN_TUFT_SCALE : TUFT_SCALE)))
        .id();
}

// The draws come from mg.rng, which the casts and bots also use, so an added or reordered draw
// changes the random choices after it.
glm::vec3 pick_tuft_spot(Minigame& mg, const quorvex_render::terrain::TerrainHeights* terrain,
                         const std::vector<glm::vec3>& pawns, const std::vector<YarnBall>& balls) {
    float best_score = -FLT_BIG;
    glm::vec3 best = mg.middle;
    for (int i = 0; i < 12; ++i) {
        const std::uint64_t a = draw(mg.rng), b = draw(mg.rng);
        const float angle = static_cast<float>(a % 628) / 100.0f;
        // The square root spreads spots more evenly over the area instead of crowding them at the
        // middle, and the 0.15 keeps them at least 2.1 away from it. A draw of 250 gives
        // sqrt(0.25) = 0.5, then 0.575 * 14 = 8.05; the largest draw stays just below 14.
        const float r = (std::sqrt(static_cast<float>(b % 1000) / 1000.0f) * 0.85f + 0.15f) * 14.0f;
        const float x = mg.middle.x + r * std::cos(angle), z = mg.middle.z + r * std::sin(angle);
        const glm::vec3 candidate{x, ground(terrain, x, z).value_or(mg.floor), z};
        // The score is the distance to the closest pawn or ball. With neither around it stays at
        // the maximum, and the first candidate is taken.
        float score = FLT_BIG;
        for (const glm::vec3& p : pawns) score = std::min(score, flat_distance(candidate, p));
        for (const YarnBall& ball : balls) score = std::min(score, flat_distance(candidate, ball.position));
        // Must come before the break: a candidate above 4 ends the search and has to be stored
        // first. If none of the 12 gets there, the best so far is returned.
        if (score > best_score) best = candidate;
        if (score > 4.0f) break;
        best_score = std::max(best_score, score);
    }
    return best;
}

std::optional<std::pair<std::size_t, float>> nearest_target(std::size_t caster, const std::array<int, 4>& team,
                                                            const Sheep& sheep, const Facts& facts, float threshold) {
    std::optional<std::pair<std::size_t, float>> best;
    for (std::size_t j = 0; j < 4; ++j) {
        if (j == caster || team[j] == team[caster]) continue;
        if (sheep.polymorph[j] > 0.0f || sheep.protect[j] > 0.0f) continue;
        // Height is left out, so range and facing are judged on the ground plane.
        const glm::vec3 d{facts[j].position.x - facts[caster].position.x, 0.0f,
                          facts[j].position.z - facts[caster].position.z};
        const float dist = glm::length(d);
        if (!(dist < 9.0f)) continue;
        // Within 1.5 the facing does not matter. Beyond that, the dot product is the cosine of the
        // angle to the target: a player's threshold of 0.3 allows about 72 degrees to either side,
        // a bot's -1 practically any direction.
        if (!(dist < 1.5f) && !(glm::dot(d / std::max(dist, 0.001f), facts[caster].facing) > threshold)) continue;
        // The strict comparison gives a tie to the lower seat number.
        if (!best || dist < best->second) best = {{j, dist}};
    }
    return best;
}

std::pair<std::uint32_t, float> best_tuft(std::size_t seat, const std::vector<YarnBall>& balls,
                                          const std::array<std::optional<std::uint32_t>, 4>& targets,
                                          const Facts& facts, std::pair<std::uint32_t, float> start) {
    std::pair<std::uint32_t, float> best = start;
    for (const YarnBall& ball : balls) {
        // Set rather than added, so two rivals after the same ball still cost 5, not 10. For
        // example, a golden ball 8 away that a rival wants costs 5 + 8 - 6 = 7 and beats a plain,
        // unclaimed one at 7.5.
        float cost = 0.0f;
        for (std::size_t o = 0; o < 4; ++o)
            if (o != seat && targets[o] == ball.id) cost = 5.0f;
        cost += flat_distance(facts[seat].position, ball.position);
        if (ball.golden) cost -= 6.0f;
        if (cost < best.second) best = {ball.id, cost};
    }
    return best;
}

// Works on the world directly and checks that each entity still exists, since a figure is a child
// of its pawn and may have gone with it.
void clear_sheep(const Sheep& sheep, engine::World& world) {
    for (const YarnBall& ball : sheep.balls)
        if (world.contains(ball.entity)) world.despawn(ball.entity);
    for (std::size_t s = 0; s < 4; ++s) {
        if (sheep.forms[s] && world.contains(*sheep.forms[s])) world.despawn(*sheep.forms[s]);
        if (sheep.hidden_models[s] && world.contains(*sheep.hidden_models[s]))
            world.insert(*sheep.hidden_models[s], engine::Visibility::Inherited);
    }
}

YarnBall place_ball(Sheep& sheep, Minigame& mg, const quorvex_render::terrain::TerrainHeights* terrain,
                    const std::vector<glm::vec3>& pawns) {
    // The spot is picked before the ball joins the list, and each placed ball is then avoided by
    // the next one.
    const glm::vec3 spot = pick_tuft_spot(mg, terrain, pawns, sheep.balls);
    const bool golden = draw(mg.rng) % 6 == 0;
    const YarnBall ball{engine::Entity{}, sheep.next_ball_id++, spot, golden};
    sheep.balls.push_back(ball);
    return ball;
}

// The order of the steps matters. Timers run first, so a seat whose spell ends this frame can act
// again at once. Casts come before pick-ups, so a seat turned into a sheep this frame can no
// longer collect.
PlayEvents play_sheep(Sheep& sheep, Minigame& mg, const Facts& facts, const Sources& sources,
                      const std::vector<glm::vec3>& pawns, const quorvex_render::terrain::TerrainHeights* terrain,
                      float dt) {
    PlayEvents events;
    const std::array<int, 4> team = team_numbers(mg);

    for (std::size_t s = 0; s < 4; ++s) {
        sheep.cooldown[s] = std::max(0.0f, sheep.cooldown[s] - dt);
        sheep.protect[s] = std::max(0.0f, sheep.protect[s] - dt);
        sheep.rethink[s] -= dt;
        if (!(sheep.polymorph[s] > 0.0f)) continue;
        sheep.polymorph[s] -= dt;
        if (sheep.polymorph[s] <= 0.0f) {
            sheep.polymorph[s] = 0.0f;
            // Set after this frame's protect countdown above, so the seat gets the full 2 s.
            sheep.protect[s] = PROTECT_TIME;
        }
        sheep.wander_timer[s] -= dt;
        if (sheep.wander_timer[s] <= 0.0f) {
            // Each direction is held for 0.6 to 1.19 s.
            sheep.wander_timer[s] = 0.6f + static_cast<float>(draw(mg.rng) % 60) / 100.0f;
            const float a = static_cast<float>(draw(mg.rng) % 628) / 100.0f;
            sheep.wander[s] = {std::cos(a), 0.0f, std::sin(a)};
        }
        const glm::vec3 off{facts[s].position.x - mg.middle.x, 0.0f, facts[s].position.z - mg.middle.z};
        // Beyond 13 a sheep still heading outward is turned to the middle. At an offset of (13.5,
        // 0, 0), a wander of (0.6, 0, 0.8) gives a dot product of 8.1 and becomes (-1, 0, 0); one
        // already heading inward is left alone.
        if (glm::length(off) > 13.0f && glm::dot(sheep.wander[s], off) > 0.0f) sheep.wander[s] = flat_unit(-off);
    }

    for (std::size_t s = 0; s < 4; ++s) {
        // Seats go in order and see earlier casts: a seat hit by a lower-numbered one this frame
        // loses its own cast.
        if (sheep.polymorph[s] > 0.0f || sheep.cooldown[s] > 0.0f) continue;
        if (sources[s].kind != SeatSource::Kind::Bot) {
            if (sources[s].casts) cast(sheep, mg, s, PLAYER_FACING, team, facts, terrain, events);
            continue;
        }
        // A bot rolls only when it has a target. The cast repeats the same search on unchanged
        // state, so bots do not miss.
        const auto target = nearest_target(s, team, sheep, facts, ANY_FACING);
        if (!target) continue;
        const glm::vec3 at = facts[target->first].position;
        const bool near_wool = std::any_of(sheep.balls.begin(), sheep.balls.end(),
                                           [&](const YarnBall& b) { return flat_distance(b.position, at) < 3.0f; });
        const double factor = near_wool ? 2.2 : 1.0;
        // Scaled by dt so that the casting rate hardly depends on the frame rate. With a horizon
        // of 0.5 and a 0.016 s frame the chance is 2.1 * 16 = 33.6 in 1000, and 73.9 when a ball
        // lies within 3 of the target.
        const double chance = factor * (mg.bot_horizon[s] * 3.0 + 0.6) * static_cast<double>(dt) * 1000.0;
        if (static_cast<double>(draw(mg.rng) % 1000) < chance) cast(sheep, mg, s, ANY_FACING, team, facts, terrain, events);
    }

    // Keeps two seats from collecting the same ball in one frame; the lower seat number wins.
    // Balls are erased only after this search, because the loops walk the list.
    std::vector<std::uint32_t> taken;
    for (std::size_t s = 0; s < 4; ++s) {
        if (sheep_seat(sheep, s)) continue;
        for (const YarnBall& ball : sheep.balls) {
            if (std::find(taken.begin(), taken.end(), ball.id) != taken.end()) continue;
            if (!(flat_distance(ball.position, facts[s].position) < 1.4f) ||
                !(std::abs(ball.position.y - facts[s].position.y) < 2.5f))
                continue;
            taken.push_back(ball.id);
            events.picks.push_back({s, ball});
            // At most one ball per seat and frame.
            break;
        }
    }
    for (const PickEvent& pick : events.picks) {
        std::erase_if(sheep.balls, [&](const YarnBall& b) { return b.id == pick.ball.id; });
        mg.score[pick.seat] += pick.ball.golden ? 3.0f : 1.0f;
        mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = pick.seat, .kind = 6, .id = pick.ball.id}});
        // Refills only up to the starting 7, counting those already on their way. Picking one of 7
        // leaves 6 and queues a replacement; with 9 lying after two drops, a pick leaves 8 and
        // queues none.
        if (sheep.balls.size() + sheep.respawns.size() < START_BALLS) sheep.respawns.push_back(RESPAWN_DELAY);
    }

    const std::size_t due = count_down(sheep.respawns, dt);
    for (std::size_t i = 0; i < due; ++i) events.placed.push_back(place_ball(sheep, mg, terrain, pawns));

    for (std::size_t s = 0; s < 4; ++s) {
        // Remote seats are not skipped here, so they have a steer ready as well.
        if ((mg.own_seat && *mg.own_seat == s) || sheep_seat(sheep, s)) {
            sheep.bot_steer[s] = glm::vec3(0.0f);
            continue;
        }
        std::optional<std::uint32_t>& target = sheep.bot_targets[s];
        const auto in_field = [&](std::uint32_t id) {
            return std::find_if(sheep.balls.begin(), sheep.balls.end(), [&](const YarnBall& b) { return b.id == id; });
        };
        // A bot sticks to its ball until the ball is gone or 0.7 to 1.39 s have passed, which
        // keeps it from switching between similar balls every frame.
        if (!target || in_field(*target) == sheep.balls.end() || !(sheep.rethink[s] > 0.0f)) {
            sheep.rethink[s] = 0.7f + static_cast<float>(draw(mg.rng) % 70) / 100.0f;
            target.reset();
            if (!sheep.balls.empty()) {
                const YarnBall& first = sheep.balls.front();
                // The fold needs a real starting ball, so the first one is priced here by the same
                // rule as in best_tuft. Meeting it again there changes nothing, as only a lower
                // cost replaces the start.
                float cost = 0.0f;
                for (std::size_t o = 0; o < 4; ++o)
                    if (o != s && sheep.bot_targets[o] == first.id) cost = 5.0f;
                cost += flat_distance(facts[s].position, first.position) - (first.golden ? 6.0f : 0.0f);
                target = best_tuft(s, sheep.balls, sheep.bot_targets, facts, {first.id, cost}).first;
            }
        }
        const auto ball = target ? in_field(*target) : sheep.balls.end();
        // The horizon sets the bot's pace: 0.25 gives 0.92 of full steering, and from 0.45 on it
        // is capped at 1.
        sheep.bot_steer[s] = ball == sheep.balls.end()
                                 ? glm::vec3(0.0f)
                                 : flat_unit(ball->position - facts[s].position) *
                                       std::min(1.0f, 0.82f + 0.4f * mg.bot_horizon[s]);
    }
    return events;
}

void run_sheep(engine::Commands commands, engine::Res<engine::Time> time,
               std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
               std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
               engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
               std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
               std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<Sheep>> sheep,
               SheepPawns pawns, SheepTufts tufts, SheepForms forms, std::optional<engine::ResMut<net::Match>> match) {
    const float t = static_cast<float>(time->elapsed_secs_f64());
    const float dt = time->delta_secs();
    // Runs before the checks on kind and follower, so ball models bob and turn on followers too.
    // The phase, taken from the ball's id, keeps neighbours out of step.
    for (auto [tuft, transform] : tufts) {
        engine::Transform moved = transform.get();
        moved.translation = tuft.base + glm::vec3(0.0f, 0.12f * std::sin(2.4f * t + tuft.phase), 0.0f);
        moved.rotation = glm::angleAxis(tuft.phase + 1.1f * t, UP);
        transform.set_if_neq(moved);
    }
    if (!minigame || !sheep || minigame->get().kind != MgKind::Schaf) return;
    Minigame& mg = **minigame;
    Sheep& sh = **sheep;
    const quorvex_render::terrain::TerrainHeights* heights = terrain ? &terrain->get() : nullptr;

    // Tried again each frame until the lookup succeeds. Until then casts work as usual, only
    // without the spell effect.
    if (!sh.visual_found && install && install->get().game_data) {
        auto visual = quorvex_data::spell_visual::visual_for_spell(*install->get().game_data, POLYMORPH_SPELL);
        if (visual.ok()) {
            sh.visual = visual.value();
            sh.visual_found = true;
        }
    }
    // Clearing the timers before the pawn loop makes that loop remove the sheep and show the
    // heroes again in this same frame.
    if (mg.phase == PHASE_RESULTS || mg.phase == PHASE_FINISHED) sh.polymorph = {};

    for (auto [entity, pawn, transform, unit, spawned] : pawns) {
        const std::size_t s = pawn.seat;
        if (s >= 4) continue;
        if (sh.polymorph[s] > 0.0f) {
            if (!sh.forms[s]) {
                // The stand vendors' figure settings: with speeds, the animation choice walks and runs.
                units::Unit figure = show::vendor_unit();
                sh.forms[s] = commands
                                  .spawn(quorvex_render::loading::ModelRequest::creature(SHEEP_DISPLAY), figure,
                                         units::Puppet{}, quorvex_render::collision::NoCollision{}, SheepForm{},
                                         engine::Transform{}, engine::Visibility::Inherited, engine::ChildOf{entity})
                                  .id();
            }
            // Checked apart from the figure's spawn, because the hero's model may arrive some
            // frames later. The hidden root is remembered so that exactly this one is shown again.
            if (spawned && !sh.hidden_models[s]) {
                commands.entity(spawned->root).insert(engine::Visibility::Hidden);
                sh.hidden_models[s] = spawned->root;
            }
        } else {
            // The exchange empties the record as it reads it, so the figure is despawned only
            // once.
            if (const auto form = std::exchange(sh.forms[s], std::nullopt)) commands.entity(*form).despawn();
            if (const auto hidden = std::exchange(sh.hidden_models[s], std::nullopt))
                commands.entity(*hidden).insert(engine::Visibility::Inherited);
        }
        // The figure follows its pawn as a child and takes over the pawn's movement intent, so
        // that it walks and runs along. One spawned this frame is found only once the commands
        // have applied.
        if (sh.forms[s])
            if (auto found = forms.get(*sh.forms[s])) {
                auto& [figure] = *found;
                if (!figure.get().mode.is(units::UnitMode::Tag::Held)) figure->apply_intent(unit.get().intent());
            }
    }
    if (mg.follower) return;

    std::vector<glm::vec3> at;
    for (auto [entity, pawn, transform, unit, spawned] : pawns) at.push_back(transform.get().translation);
    // The frame's new balls get their models; one dropped and picked up in the same frame is gone
    // already and gets none.
    const auto spawn_new = [&](const std::vector<YarnBall>& placed) {
        for (const YarnBall& ball : placed)
            for (YarnBall& b : sh.balls)
                if (b.id == ball.id)
                    b.entity = spawn_tuft(commands, ball.position, ball.golden, static_cast<float>(ball.id) * PHASE_PER_ID);
    };
    // The filled list itself prevents a second filling, so the balls are laid out once and already
    // lie there when play begins.
    if ((mg.phase == PHASE_INTRO || mg.phase == PHASE_COUNTDOWN) && sh.balls.empty()) {
        std::vector<YarnBall> placed;
        for (std::size_t i = 0; i < START_BALLS; ++i) placed.push_back(place_ball(sh, mg, heights, at));
        spawn_new(placed);
    }
    if (mg.phase != PHASE_PLAY) return;

    Facts facts{};
    std::array<std::optional<engine::Entity>, 4> entities{};
    for (auto [entity, pawn, transform, unit, spawned] : pawns) {
        if (pawn.seat >= 4) continue;
        facts[pawn.seat] = {transform.get().translation, flat_unit(facing(transform.get().rotation))};
        entities[pawn.seat] = entity;
    }
    std::vector<const engine::Gamepad*> free_pads;
    for (auto [pad] : pads) free_pads.push_back(&pad);
    const bool pressed = local_action_pressed(keys ? &keys->get() : nullptr, mouse ? &mouse->get() : nullptr, free_pads);
    net::Match* m = match ? &**match : nullptr;
    const auto now = std::chrono::steady_clock::now();
    Sources sources{};
    for (std::size_t s = 0; s < 4; ++s) {
        // The match pointer may be null and is read only after remote_seat has agreed, so that
        // check must refuse a missing match. A remote seat whose input has gone stale falls
        // through and is played as a bot.
        if (remote_seat(m, s) && input_fresh(m->inputs[s].received_at, now)) {
            sources[s].kind = SeatSource::Kind::Remote;
            // Both are running counts. With 5 presses and 3 used the seat wants to cast, and one
            // cast sets used to 5. A press made during the cooldown stays pending until a cast can
            // happen.
            sources[s].casts = m->inputs[s].presses[PRESS_ACTION] > m->inputs[s].used[PRESS_ACTION];
        } else if (mg.own_seat && *mg.own_seat == s) {
            sources[s] = {SeatSource::Kind::Own, pressed};
        }
    }
    // A remote press is spent only by the cast it makes.
    const PlayEvents events = play_sheep(sh, mg, facts, sources, at, heights, dt);
    for (std::size_t s = 0; s < 4; ++s)
        if (sources[s].kind == SeatSource::Kind::Remote && sources[s].casts &&
            std::any_of(events.casts.begin(), events.casts.end(), [&](const CastEvent& c) { return c.caster == s; }))
            m->inputs[s].used[PRESS_ACTION] = m->inputs[s].presses[PRESS_ACTION];

    for (const CastEvent& c : events.casts) {
        auto caster = entities[c.caster] ? pawns.get(*entities[c.caster]) : std::nullopt;
        if (!caster) continue;
        auto& [entity, pawn, transform, unit, spawned] = *caster;
        unit->set_anims(CAST_ANIMS);
        if (c.target) {
            const glm::vec3 d = facts[*c.target].position - facts[c.caster].position;
            // An unrotated pawn looks along -z, hence the negated arguments: a target at +x gives
            // -90 degrees. The turn is skipped when both stand on practically the same spot, where
            // there is no direction.
            if (d.x * d.x + d.z * d.z > 0.0001f) transform->rotation = glm::angleAxis(std::atan2(-d.x, -d.z), UP);
            if (sh.visual_found && entities[*c.target])
                commands.spawn(quorvex_render::spells::SpellEffect{entity, *entities[*c.target], sh.visual, true});
        }
    }
    for (const PickEvent& pick : events.picks) {
        // Null for a ball dropped and collected within the same frame, which never had a model.
        if (!pick.ball.entity.is_null()) commands.entity(pick.ball.entity).despawn();
        if (mg.own_seat && *mg.own_seat == pick.seat)
            quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = PICK_KIT});
    }
    // Comes after the rules have run, so only balls still in the list get a model. The entity is
    // written back there for later pick-ups and for clear_sheep.
    spawn_new(events.placed);
}

}  // namespace vakle::minigame::sheep
