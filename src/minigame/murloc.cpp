/*
 * Runs the murloc catch as one system per frame, which sets up nets and prey before play and then
 * simulates swings, flight, catches and replacements on the leading game. Swings are judged
 * against the positions in mg.prey, which the end of the previous frame's pass recorded, while
 * steering reads the live transforms. A catch is noted during the swings and carried out after
 * steering, so the prey list keeps its indices while seats choose targets. Chance comes from
 * mg.rng, so the order of the draws is part of the result.
 */
#include "minigame/murloc.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/i18n.hpp"
#include "minigame/control.hpp"
#include "minigame/popup.hpp"
#include "quorvex_data/items.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/model/attach.hpp"
#include "quorvex_render/model/request.hpp"
#include "common/numbers.hpp"

namespace vakle::minigame {

namespace units = quorvex_render::units;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// Whole-yard offsets from the middle, cut toward zero and held in range; NaN as 0.
std::tuple<std::int32_t, std::int32_t, std::int32_t> offset(glm::vec3 p, glm::vec3 middle) {
    // A NaN component is skipped below and keeps this 0.
    std::array<std::int32_t, 3> out{};
    const glm::vec3 d = p - middle;
    for (int i = 0; i < 3; ++i) {
        const float v = d[i];
        if (std::isnan(v)) continue;
        // The clamp is done in double because float can't hold 2147483647 exactly, and casting a
        // value outside the range would be undefined. An offset of -3.7 becomes -3.
        out[i] = static_cast<std::int32_t>(std::clamp(std::trunc(static_cast<double>(v)), -2147483648.0, 2147483647.0));
    }
    return {out[0], out[1], out[2]};
}

// Sets the prey to idle outside play; a unit in Held mode keeps that mode.
void stop_prey(MurlocPrey& prey) {
    for (auto [entity, p, unit, transform] : prey)
        if (!unit.get().mode.is(units::UnitMode::Tag::Held)) unit->mode = units::UnitMode::idle();
}

void hand_out_nets(engine::Commands& commands, Minigame& mg, const quorvex_render::loading::OpenedInstall* install,
                   MurlocPawns& pawns) {
    // Set before the checks, so a missing install or a failed lookup is not tried again on the
    // next frame and the warning isn't repeated.
    mg.murloc_set_up = true;
    if (!install || !install->game_data) return;
    auto display = quorvex_data::item_display_info_id(*install->game_data, NET_ITEM);
    if (!display.ok()) {
        spdlog::warn("murlocs: no butterfly net ({})", display.error().to_string());
        return;
    }
    if (display.value().second == 0) return;
    for (auto [entity, pawn, transform, unit] : pawns) {
        const engine::Entity net =
            commands
                .spawn(quorvex_render::loading::ModelRequest::item(display.value().second),
                       quorvex_render::loading::AttachedTo{entity, 1})
                .id();
        // Tear-down despawns what this list holds, so a net left out of it would not be removed
        // that way.
        mg.extra_entities.push_back(net);
    }
}

}  // namespace

units::Unit prey_unit() {
    units::Unit unit;
    unit.mode = units::UnitMode::idle();
    unit.walk_speed = 3.0f;
    unit.run_speed = 6.7f;
    unit.fly_speed = 21.0f;
    unit.acceleration = INF;
    unit.air_control = INF;
    unit.step_height = 1.0f;
    unit.head_height = 1.8f;
    unit.max_fall_speed = INF;
    unit.jump_speed = 7.96f;
    unit.back_speed = 4.5f;
    unit.turn_rate = 6.2831855f;
    return unit;
}

// Only x and z of the point place the model; its height comes from mg.floor. The new entity also
// goes into mg.prey, which is what swing_target searches.
engine::Entity spawn_prey(float look_x, float look_z, engine::Commands& commands, Minigame& mg, glm::vec3 point) {
    engine::Transform t = engine::Transform::from_xyz(point.x, mg.floor + 0.3f, point.z);
    const float dx = look_x - point.x, dz = look_z - point.z;
    // Yaw 0 looks along -Z, hence the negated arguments: a target straight along +X gives -90
    // degrees. Within 0.01 of the look-at point there is no usable direction and the default
    // rotation stays.
    if (dx * dx + dz * dz > 0.0001f) t.rotation = glm::angleAxis(std::atan2(-dx, -dz), glm::vec3(0.0f, 1.0f, 0.0f));
    t.scale = glm::vec3(1.35f);
    // Gives 0 to 6.27 radians in steps of a hundredth, nearly the full circle.
    const float a = static_cast<float>(draw(mg.rng) % 628) / 100.0f;
    Prey prey{mg.next_prey_id++, {std::cos(a), 0.0f, std::sin(a)}, 1.0f, 0.0f};
    const engine::Entity entity = commands
                                      .spawn(quorvex_render::loading::ModelRequest::creature(PREY_DISPLAY), prey_unit(),
                                             units::FollowGround{}, prey, t)
                                      .id();
    // Entity and id must match the spawned Prey: catches look it up by entity and report it by id.
    // The position is provisional until the recording step in murloc_catch finds the entity.
    mg.prey.push_back({entity, prey.id, point});
    return entity;
}

void catch_popup(engine::Commands& commands, glm::vec3 prey) {
    spawn_text_popup(commands, prey + glm::vec3(0.0f, 1.6f, 0.0f), "+1",
                     engine::ui::Color::srgba(1.0f, 0.7764706f, 0.22745098f), 52.0f);
}

void miss_popup(engine::Commands& commands, glm::vec3 pawn, glm::vec3 forward) {
    spawn_text_popup(commands, pawn + 1.5f * forward + glm::vec3(0.0f, 2.0f, 0.0f), i18n::tr("mg-miss"),
                     engine::ui::Color::srgba(0.659f, 0.706f, 0.839f), 34.0f);
}

std::optional<std::size_t> swing_target(glm::vec3 position, glm::vec3 forward, std::span<const PreyRecord> prey,
                                        std::span<const engine::Entity> taken) {
    const glm::vec3 ahead = flat_unit(forward);
    std::optional<std::size_t> best;
    float nearest = 0.0f;
    for (std::size_t i = 0; i < prey.size(); ++i) {
        const PreyRecord& p = prey[i];
        // A prey caught by an earlier seat this frame is still listed, so it must be passed over
        // here or it would score twice.
        if (std::find(taken.begin(), taken.end(), p.entity) != taken.end()) continue;
        // The negated comparisons also reject NaN positions.
        if (!(flat_distance(position, p.position) < 3.6f) || !(std::abs(p.position.y - position.y) < 1.8f)) continue;
        // A limit of -0.1 reaches slightly past the side, to about 96 degrees off the facing
        // direction.
        if (!(glm::dot(flat_unit(p.position - position), ahead) > -0.1f)) continue;
        // Range is measured on the ground but the choice uses the full distance: a prey 3.0 across
        // and 1.5 up counts as 3.35 and loses to a level one at 3.2.
        const float d = glm::distance(position, p.position);
        if (!best || d < nearest) {
            best = i;
            nearest = d;
        }
    }
    return best;
}

PreySteer steer_prey(Prey& prey, glm::vec3 at, std::span<const glm::vec3> pawns, glm::vec3 middle, float sand_radius,
                     float dt, std::uint64_t& rng) {
    prey.timer -= dt;
    glm::vec3 flee{0.0f};
    for (const glm::vec3& pawn : pawns) {
        const float d = flat_distance(at, pawn);
        // Dividing the offset by d squared leaves a push of 1/d, so a pawn at 2 pushes with 0.5
        // and one at 5 with 0.2. The lower bound keeps a pawn on the same spot from dividing by
        // almost zero.
        if (d > 0.01f && d < 7.0f) flee += glm::vec3(at.x - pawn.x, 0.0f, at.z - pawn.z) / (d * d);
    }
    // Pushes can cancel out, as with two pawns at equal distance on opposite sides; the prey then
    // wanders, and the zero vector never reaches normalize.
    const bool fleeing = glm::dot(flee, flee) > 0.000001f;
    if (prey.timer <= 0.0f) {
        // A fleeing prey decides again after 0.5 to 1.49 seconds, a wandering one after 2 to 2.99.
        // The draws for timer, curve and direction are made in both cases, so fleeing doesn't
        // shift the random sequence.
        prey.timer = static_cast<float>(draw(rng) % 100) / 100.0f + (fleeing ? 0.5f : 2.0f);
        // Between about -0.55 and 0.54 radians, held until the next decision so that the flight
        // bends steadily instead of jittering.
        prey.curve = (static_cast<float>(draw(rng) % 100) / 100.0f - 0.5f) * 1.1f;
        const float a = static_cast<float>(draw(rng) % 628) / 100.0f;
        prey.dir = {std::cos(a), 0.0f, std::sin(a)};
    }
    glm::vec3 w = fleeing ? glm::angleAxis(prey.curve, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::normalize(flee) : prey.dir;
    const float d = flat_distance(at, middle);
    const glm::vec3 u = flat_unit(at - middle);
    // Acts from 2.5 inside the edge, at 9.5 for a radius of 12, and only while the heading points
    // outward.
    if (d > sand_radius - 2.5f && glm::dot(w, u) > 0.0f) {
        // Taking off 1.4 times the outward part turns it inward at 0.4 of its size: heading
        // straight out with 1 becomes -0.4. Movement along the edge is kept.
        w -= 1.4f * glm::dot(w, u) * u;
        // A wanderer stores the turned heading, or its old direction would drive it outward again
        // next frame. Flight is worked out afresh from the pawns, so it needs no storing.
        if (!fleeing) {
            const glm::vec3 turned = flat_unit(w);
            if (turned != glm::vec3(0.0f)) prey.dir = turned;
        }
    }
    // Outside the sand an extra inward pull is added, even when the heading already points inward.
    const glm::vec3 v = d > sand_radius ? w - 0.8f * u : w;
    return {flat_unit(v), fleeing};
}

glm::vec3 respawn_point(glm::vec3 middle, float sand_radius, std::span<const glm::vec3> pawns, std::uint64_t& rng) {
    glm::vec3 kept{0.0f};
    float kept_distance = -1.0f;
    for (int k = 0; k < 8; ++k) {
        // Candidates stand 45 degrees apart with up to 0.39 radians (22 degrees) added, so
        // neighbours can't swap places or coincide.
        const float a = static_cast<float>(k) * PI / 4.0f + static_cast<float>(draw(rng) % 40) / 100.0f;
        const glm::vec3 point{middle.x + (sand_radius - 1.0f) * std::cos(a), middle.y,
                              middle.z + (sand_radius - 1.0f) * std::sin(a)};
        float nearest = INF;
        for (const glm::vec3& pawn : pawns) nearest = std::min(nearest, glm::distance(point, pawn));
        // Equal distances replace the kept point. With no pawns the distances are all INF, which
        // is why the last candidate wins.
        if (k == 0 || !(kept_distance > nearest)) {
            kept = point;
            kept_distance = nearest;
        }
    }
    return kept;
}

void murloc_catch(engine::Commands commands, engine::Res<engine::Time> time,
                  std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                  std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                  engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
                  std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                  std::optional<engine::ResMut<Minigame>> minigame, MurlocPawns pawns, MurlocPrey prey,
                  engine::Query<engine::Entity, Caught> caught, std::optional<engine::ResMut<net::Match>> match) {
    const float dt = time->delta_secs();
    // Runs before the phase and kind checks, so caught prey still disappear when play ends or the
    // minigame is gone.
    for (auto [entity, c] : caught) {
        c->timer -= dt;
        if (c.get().timer <= 0.0f) commands.entity(entity).despawn();
    }
    if (!minigame || minigame->get().kind != MgKind::Murloc) return;
    Minigame& mg = **minigame;
    if (mg.phase == PHASE_LOADING) return;
    if (mg.phase == PHASE_INTRO || mg.phase == PHASE_COUNTDOWN) {
        // Done on following games too; the prey below are spawned by the leading game alone.
        if (!mg.murloc_set_up) hand_out_nets(commands, mg, install ? &install->get() : nullptr, pawns);
        if (mg.prey.empty() && !mg.follower)
            for (std::size_t k = 0; k < PREY_COUNT; ++k) {
                // Steps of PI / 3 spread six prey evenly round the circle, so the divisor has to
                // change along with PREY_COUNT.
                const float theta = 0.3f + static_cast<float>(k) * PI / 3.0f;
                const float r = 0.6f * mg.sand_radius;
                spawn_prey(mg.middle.x, mg.middle.z, commands, mg,
                           {mg.middle.x + r * std::cos(theta), mg.middle.y, mg.middle.z + r * std::sin(theta)});
            }
        stop_prey(prey);
        return;
    }
    if (mg.phase != PHASE_PLAY) {
        stop_prey(prey);
        return;
    }
    // Everything below changes scores, prey and the random state, which belong to the leading
    // game.
    if (mg.follower) return;

    // Pawn positions and the local swing.
    std::vector<glm::vec3> at;
    // Taken once per frame; steering, the debug line and the respawn points share these positions.
    for (auto [entity, pawn, transform, unit] : pawns) at.push_back(transform.translation);
    std::vector<const engine::Gamepad*> free_pads;
    for (auto [pad] : pads) free_pads.push_back(&pad);
    const bool local_swing =
        local_action_pressed(keys ? &keys->get() : nullptr, mouse ? &mouse->get() : nullptr, free_pads);
    net::Match* m = match ? &**match : nullptr;
    const auto now = std::chrono::steady_clock::now();

    // Swings.
    std::vector<std::pair<engine::Entity, Seat>> caught_now;
    std::vector<engine::Entity> taken;
    for (auto [entity, pawn, transform, unit] : pawns) {
        const std::size_t s = pawn.seat;
        if (s >= 4) continue;
        mg.swing_cooldown[s] -= dt;
        // A seat still cooling down leaves before take_press, so its used counter isn't touched
        // here.
        if (mg.swing_cooldown[s] > 0.0f) continue;
        const glm::vec3 position = transform.translation;
        const glm::vec3 forward = flat_unit(facing(transform.rotation));
        // Searched before the swing is decided, because a bot swings only when it has a target;
        // players may swing and miss.
        const std::optional<std::size_t> target = swing_target(position, forward, mg.prey, taken);
        bool swings = false;
        // The branch order matters: a remote seat whose input has gone stale falls through to the
        // bot branch, so its pawn keeps playing.
        if (remote_seat(m, s) && input_fresh(m->inputs[s].received_at, now)) {
            std::array<std::uint32_t, 4>* used = &m->inputs[s].used;
            swings = take_press(m->inputs[s].presses[PRESS_ACTION], (*used)[PRESS_ACTION]);
        } else if (mg.own_seat && *mg.own_seat == s) {
            swings = local_swing;
        } else if (target) {
            const std::uint64_t r = draw(mg.rng) % 1000;
            // Chance in thousandths for this frame, scaled by dt so the swing rate hardly depends
            // on the frame rate. With bot_horizon 0.25 and dt 0.02 it is 8 * 0.02 * 1000 = 160, or
            // 16 percent.
            const float chance = (12.0f * mg.bot_horizon[s] + 5.0f) * dt * 1000.0f;
            // A negative float must not be cast to an unsigned type, hence the floor at 0.
            swings = r < static_cast<std::uint64_t>(std::max(chance, 0.0f));
        }
        if (!swings) continue;
        // A miss costs the same cooldown as a catch.
        mg.swing_cooldown[s] = 0.65f;
        unit->set_anims(SWING_ANIMS);
        mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = s, .kind = 1, .id = 0}});
        if (target) {
            // Erasing the record here would invalidate the index still used for the popup below.
            caught_now.push_back({mg.prey[*target].entity, static_cast<Seat>(s)});
            taken.push_back(mg.prey[*target].entity);
        }
        if (mg.own_seat && *mg.own_seat == s) {
            if (target) catch_popup(commands, mg.prey[*target].position);
            else miss_popup(commands, position, forward);
        }
    }

    // Prey steering.
    for (auto [entity, p, unit, transform] : prey) {
        // Caught prey still match the query at this point and must not be steered any more.
        if (std::find(taken.begin(), taken.end(), entity) != taken.end()) continue;
        const PreySteer steer = steer_prey(*p, transform.get().translation, at, mg.middle, mg.sand_radius, dt, mg.rng);
        if (!unit.get().mode.is(units::UnitMode::Tag::Held)) {
            if (steer.fleeing) unit->steer(steer.direction, units::GAIT_RUN);
            else unit->steer(steer.direction * 0.5f, units::GAIT_WALK);
        }
        // A near-zero direction has no heading, so the rotation stays. The turn closes a share 1 -
        // exp(-10 dt) of the gap, about 63 percent in 0.1 seconds, which evens out different frame
        // rates.
        if (glm::dot(steer.direction, steer.direction) > 0.01f)
            transform->rotation = turn_toward(transform.get().rotation, steer.direction,
                                              std::min(1.0f - std::exp(-10.0f * dt), 1.0f));
    }

    // Catches.
    for (const auto& [entity, seat] : caught_now) {
        // The point counts even if the entity can't be found; the gesture and the change to Caught
        // need it.
        mg.score[seat] += 1.0f;
        auto found = prey.get(entity);
        if (found) {
            mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = seat, .kind = 3, .id = std::get<1>(*found).get().id}});
        }
        std::erase_if(mg.prey, [&entity = entity](const PreyRecord& r) { return r.entity == entity; });
        // One respawn is queued per erased record, which keeps the number of prey steady over
        // time.
        mg.prey_respawns.push_back(1.0f);
        quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = CATCH_KIT});
        if (found) {
            auto& unit = std::get<2>(*found);
            unit->mode = units::UnitMode::held();
            unit->anims.clear();
            unit->pending_anims.reset();
            // Without Prey the entity leaves the MurlocPrey query, so it is neither steered nor
            // set to idle; the Caught loop at the top removes it after 1.2 seconds.
            commands.entity(entity).remove<Prey>().insert(Caught{1.2f});
        }
    }

    // Record positions.
    for (PreyRecord& r : mg.prey)
        if (auto found = prey.get(r.entity)) r.position = std::get<3>(*found).get().translation;

    // True on the frame where the timer crosses a multiple of 3: at 3.01 with dt 0.02 the floors
    // are 1 and 0.
    if (env_set("VAKLE_DEBUG") && std::floor(mg.timer / 3.0f) != std::floor((mg.timer - dt) / 3.0f)) {
        std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> prey_at, pawn_at;
        for (const PreyRecord& r : mg.prey) prey_at.push_back(offset(r.position, mg.middle));
        for (const glm::vec3& p : at) pawn_at.push_back(offset(p, mg.middle));
        spdlog::info("murlocs t={:.0f}: {}, figures {}", mg.timer, prey_at, pawn_at);
    }

    // Replacements.
    const std::size_t due = count_down(mg.prey_respawns, dt);
    for (std::size_t i = 0; i < due; ++i)
        spawn_prey(mg.middle.x, mg.middle.z, commands, mg, respawn_point(mg.middle, mg.sand_radius, at, mg.rng));
}

}  // namespace vakle::minigame
