/*
 * Turns one play frame's input, bots and fireballs into pawn movement. control_pawns gathers local
 * input, the match's records and the pawns' positions, flies the fireballs and collects their
 * hits, then hands all of it to decide_seats and move_pawns in that order. decide_seats picks one
 * source of steering per seat and lays the game's rules over it; move_pawns applies hits or
 * steering, then parting, walls and falls. The seats' timers, scores and alive flags live in
 * Minigame and are shared by all three steps. Positions in SeatControls are those gathered at the
 * start of the frame and are not refreshed as the pawns move.
 */
#include "minigame/control_system.hpp"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/floors.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"

namespace vakle::minigame {

namespace units = quorvex_render::units;

namespace {

bool own(const Minigame& mg, std::size_t seat) { return mg.own_seat && *mg.own_seat == seat; }

// Asks whether the seat is remote at all, not whether its record is fresh. A remote seat gone
// quiet is therefore steered by the bot branches of decide_seats, but its steering does not go
// through bot_filter.
bool bot_seat(const Minigame& mg, const net::Match* match, std::size_t seat) {
    return mg.alive[seat] && !aiming_seat(mg, seat) && !own(mg, seat) && !remote_seat(match, seat);
}

// The used pointers are filled only when there is a match, so testing them also guards the read of
// the record behind it.
bool fresh_remote(const FrameInputs& in, std::size_t seat) {
    return remote_seat(in.match, seat) && in.used[seat] && input_fresh(in.match->inputs[seat].received_at, in.now);
}

glm::vec3 record_steer(const net::SeatInput& input) { return {input.steer[0], input.steer[1], input.steer[2]}; }

// Keeps a bot on one prey until that prey is gone from the list or the seat's timer runs out, then
// picks again. With no prey to choose, bot_prey stays empty and the pick is tried again on the
// next call, whatever the timer says.
glm::vec3 murloc_chase(Minigame& mg, std::size_t s, const SeatControls& seats) {
    // Prey is remembered by id and looked up afresh, because a pointer into the vector would not
    // survive changes to the list between frames.
    const auto alive_prey = [&](std::uint32_t id) -> const PreyRecord* {
        for (const PreyRecord& p : mg.prey)
            if (p.id == id) return &p;
        return nullptr;
    };
    if (!(mg.bot_prey[s] && alive_prey(*mg.bot_prey[s]) && mg.bot_timer[s] > 0.0f)) {
        std::array<glm::vec3, 4> positions{};
        for (std::size_t i = 0; i < 4; ++i) positions[i] = seats[i].position;
        const auto choice = pick_prey(mg.prey, s, positions, mg.bot_prey);
        mg.bot_prey[s] = choice ? std::optional<std::uint32_t>(choice->id) : std::nullopt;
        // Holds the choice for 1.2 to 2.19 seconds; a draw ending in 50 gives 0.5 + 1.2 = 1.7.
        mg.bot_timer[s] = static_cast<float>(draw(mg.rng) % 100) / 100.0f + 1.2f;
    }
    return chase_prey(mg.bot_prey[s] ? alive_prey(*mg.bot_prey[s]) : nullptr, seats[s].position, mg.bot_horizon[s]);
}

}  // namespace

// Works on its own copy of the seats and returns it. The order matters: sources first, then the
// game's rules over every seat, then the bot filter on what the rules left.
SeatControls decide_seats(Minigame& mg, const FrameInputs& in, SeatControls seats, std::span<const BallSeen> balls) {
    for (std::size_t s = 0; s < 4; ++s) {
        // The timers run down for all four seats, dead or alive, and stop at zero, so a test for
        // zero or less means the wait is over. shoot reads them before this point in the frame,
        // and so sees the values of the frame before.
        mg.cooldown[s] = std::max(mg.cooldown[s] - in.dt, 0.0f);
        mg.invulnerable[s] = std::max(mg.invulnerable[s] - in.dt, 0.0f);
        mg.bot_timer[s] = std::max(mg.bot_timer[s] - in.dt, 0.0f);
    }
    const std::uint8_t kind = kind_byte(mg.kind);
    const std::array<int, 4> team = team_numbers(mg);
    // Null for kinds below 5 even when an arcade record exists, which keeps the arcade branches
    // and rules out of the first games.
    const arcade::Arcade* arcade = kind >= 5 ? in.arcade : nullptr;
    for (std::size_t s = 0; s < 4; ++s) {
        // Dead seats and shooters keep the controls the caller passed in. Shooters are turned by
        // shoot instead, which uses bot_aux and bot_timer in its own way, so they must not reach
        // dodge_bot here.
        if (!mg.alive[s] || aiming_seat(mg, s)) continue;
        SeatControl& seat = seats[s];
        // The first match wins: a fresh remote record, then this machine's player, then a bot for
        // the game's kind. A remote seat without a fresh record falls through to the bots, so its
        // pawn does not stand idle.
        if (fresh_remote(in, s)) {
            const net::SeatInput& input = in.match->inputs[s];
            remote_source(seat, record_steer(input), input.presses, *in.used[s], kind, in.arcade && in.arcade->control);
        } else if (own(mg, s)) {
            seat.has_input = true;
            seat.steer = own_steer(in.local.axes, in.local.camera_right, in.local.camera_ahead);
            seat.act = in.local.act;
            seat.jump = in.local.jump;
        } else if (kind == 1) {
            // The balls are where this frame's flight has already taken them. bot_aux and
            // bot_timer are passed by reference and carry the bot's planned jump and its pause
            // over to later frames.
            const DodgeBot bot = dodge_bot(seat.position, mg.bot_horizon[s], balls, mg.middle, mg.bot_aux[s],
                                           mg.bot_timer[s], mg.rng);
            seat.steer = bot.steer;
            seat.jump = bot.jump;
        } else if (arcade) {
            seat.steer = arcade->bot_steering[s];
            seat.jump = arcade->jump_request[s];
        } else if (kind == 2) {
            seat.steer = murloc_chase(mg, s, seats);
        } else if (kind == 4) {
            seat.steer = in.sheep ? in.sheep->bot_steer[s] : glm::vec3(0.0f);  // none without its record
        } else {
            // Takes kind 0 and whatever no branch above claims, such as a kind of 5 or more
            // without an arcade record.
            const BrawlBot bot =
                brawl_bot(s, seats, mg.alive, team, mg.safe_radius, mg.middle, mg.bot_timer[s], mg.rng);
            seat.steer = bot.steer;
            seat.act = bot.act;
        }
    }
    // The rules come after the sources and cover all four seats, so they bind players and bots
    // alike.
    if (kind == 4 && in.sheep)
        for (std::size_t s = 0; s < 4; ++s)
            sheep_rules(seats[s], in.sheep->polymorph[s], in.sheep->wander[s], mg.middle);
    if (arcade)
        for (std::size_t s = 0; s < 4; ++s)
            arcade_rules(seats[s], kind, arcade->seat_lock[s], arcade->steer_override[s], arcade->ring, mg.middle);
    // Kicks are resolved for kind 0 only, so an action press is dropped in the other games.
    for (SeatControl& seat : seats)
        if (kind != 0) seat.act = false;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!bot_seat(mg, in.match, s)) continue;
        // A steering override, or kind 9, marks the bot's steering as direct for the filter.
        const bool direct = kind == 9 || (arcade && arcade->steer_override[s]);
        StuckRecord& stuck = mg.stuck[s];
        bot_filter(seats[s], s, kind, direct, in.dt, mg.timer, mg.bot_steer[s], stuck, mg.rng);
    }
    return seats;
}

// Each pass over the pawns needs the one before: hits or steering set the motion, parting shifts
// the pawns, the walls then take back those pushed too far, and falls are judged last. Pawns with
// a seat of 4 or more are skipped wherever a per-seat array is read.
void move_pawns(engine::Commands& commands, Minigame& mg, const FrameInputs& in, const SeatControls& seats,
                std::vector<BallHit> struck, std::span<PawnView> pawns) {
    const std::uint8_t kind = kind_byte(mg.kind);
    const std::array<int, 4> team = team_numbers(mg);
    const std::optional<Seat> lone = lone_seat(mg);
    const float t = mg.timer;
    // A seat without a pawn stays null here, which is why the kick animation is guarded below.
    std::array<PawnView*, 4> by_seat{};
    for (PawnView& p : pawns)
        if (p.seat < 4) by_seat[p.seat] = &p;

    std::vector<Hit> hits;
    // A ball has no kicking seat, so the struck seat stands in as its own source. Ball hits enter
    // the list ahead of the kicks.
    for (const BallHit& b : struck) hits.push_back({b.seat, b.dir, b.seat});
    if (kind == 0) {
        for (std::size_t s : resolve_kicks(seats, mg.alive, team, mg.cooldown, mg.invulnerable, hits)) {
            if (by_seat[s]) by_seat[s]->unit->set_anims(KICK_ANIMS);
            mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = s, .kind = 0, .id = 0}});
        }
    }

    for (PawnView& p : pawns) {
        const Seat s = p.seat;
        if (s >= 4 || !mg.alive[s]) continue;
        units::Unit& unit = *p.unit;
        // A pawn that was hit takes neither steering nor a jump this frame, so its input cannot
        // overwrite the launch. Only one hit per seat is applied, even if several are in the list.
        if (const Hit* hit = first_hit(hits, s)) {
            unit.set_anims(HIT_ANIMS);
            if (kind == 1) {
                // The score counts hits in this game, and fireball_hit tells when they have put
                // the seat out. The burst is placed one yard above the pawn, which is hidden but
                // not despawned.
                const bool out = fireball_hit(mg, s, hit->direction, unit);
                mg.play_sound_kit(commands, HIT_KIT);
                if (out) {
                    mg.alive[s] = false;
                    mg.out_time[s] = t;
                    stop_unit(unit);
                    *p.visibility = engine::Visibility::Hidden;
                    engine::Transform burst = engine::Transform::from_translation(p.transform->translation +
                                                                                  glm::vec3(0.0f, 1.0f, 0.0f));
                    burst.scale = glm::vec3(1.6f);
                    arcade::spawn_effect(commands, BURST_MODEL, 2.0f, burst);
                }
            } else {
                const bool one_vs_three = mg.mode == TeamMode::OneVsThree;
                // In one against three the lone seat is moved less and hits harder: f is 0.55 when
                // it is struck, k is 1.2 when it strikes. An empty lone compares unequal to any
                // seat, so both stay at 1.
                const float f = one_vs_three && lone == s ? 0.55f : 1.0f;
                const float k = one_vs_three && lone == hit->source ? 1.2f : 1.0f;
                launch_unit(unit, hit->direction, kick_knockback(mg.score[s], f, k));
                // The base gain is 6 to 10. A draw of 8 adds 8 normally, 4.4 to a struck lone seat
                // and 9.6 to a seat the lone one struck. The knockback above used the score before
                // this gain, so a hit strengthens only later ones.
                mg.score[s] += k * f * static_cast<float>(draw(mg.rng) % 5 + 6);
                mg.invulnerable[s] = lone == s ? 1.4f : 0.9f;
            }
        } else if (aiming_seat(mg, s)) {
            stop_unit(unit);
            p.transform->rotation = glm::angleAxis(mg.aim_yaw[s], glm::vec3(0.0f, 1.0f, 0.0f));
        } else {
            const SeatControl& seat = seats[s];
            unit.steer(seat.steer, units::GAIT_RUN);
            // Below a steering length of 0.1 the pawn keeps its facing, as a near-zero direction
            // gives nothing steady to turn toward.
            if (glm::dot(seat.steer, seat.steer) > 0.01f)
                p.transform->rotation = turn_toward(p.transform->rotation, seat.steer, turn_fraction(in.dt));
            if (seat.jump) unit.jump();
        }
    }

    if (!(in.arcade && in.arcade->no_push)) {
        std::vector<PawnPlace> places;
        // Every pawn gets a place, dead ones included and marked as such, because the results are
        // written back by the same index. Skipping one here would hand positions to the wrong
        // pawns.
        for (const PawnView& p : pawns)
            places.push_back({p.transform->translation, p.seat < 4 && mg.alive[p.seat], p.unit->airborne,
                              p.seat < 4 && aiming_seat(mg, p.seat)});
        push_apart(places, in.dt);
        for (std::size_t i = 0; i < pawns.size(); ++i) pawns[i].transform->translation = places[i].position;
    }

    // Must follow the parting, which can push a pawn through a wall.
    const Walls walls = walls_for(kind, mg.sand_radius, in.arcade ? in.arcade->ring : std::nullopt,
                                  in.arcade ? in.arcade->box_walls : std::nullopt);
    for (PawnView& p : pawns)
        if (p.seat < 4 && mg.alive[p.seat])
            p.transform->translation = hold_inside(p.transform->translation, mg.middle, walls, kind);

    bool fell = false;
    for (PawnView& p : pawns) {
        const Seat s = p.seat;
        if (s >= 4 || !mg.alive[s]) continue;
        // The position gathered at the start of the frame, before parting and walls moved the
        // pawn.
        const glm::vec3 at = seats[s].position;
        switch (fall_verdict(kind, at, in.starts[s], mg.middle, mg.floor, p.unit->airborne, t)) {
            case Fall::None: break;
            case Fall::BackToStart:
                spdlog::warn("minigame: seat {} under the ground after {:.1f} s, back to the start", s, t);
                // The seat stays in the game: it is set 0.2 above the floor at its start point,
                // and its motion is cleared so that the old fall speed does not carry on.
                p.transform->translation = {in.starts[s].x, mg.floor + 0.2f, in.starts[s].z};
                reset_motion(*p.unit);
                break;
            case Fall::Out:
                spdlog::info("minigame: seat {} fell at {:.1f} yd from the middle after {:.1f} s", s,
                             flat_distance(at, mg.middle), t);
                mg.alive[s] = false;
                mg.out_time[s] = t;
                stop_unit(*p.unit);
                *p.visibility = engine::Visibility::Hidden;
                mg.play_sound_kit(commands, 847);
                fell = true;
                break;
        }
    }
    // Cheering waits until all falls are settled, so a seat that falls in the same frame does not
    // cheer. Only standing bots may cheer, each with a 35 in 100 chance, and once per frame
    // however many fell.
    if (fell)
        for (PawnView& p : pawns) {
            const Seat s = p.seat;
            if (s >= 4 || !mg.alive[s] || own(mg, s) || remote_seat(in.match, s) || p.unit->airborne) continue;
            if (draw(mg.rng) % 100 < 35) p.unit->set_anims(CHEER_ANIMS);
        }
}

void control_pawns(engine::Commands commands, engine::Res<engine::Time> time,
                   std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::Res<arcade::Arcade>> arcade,
                   std::optional<engine::Res<sheep::Sheep>> sheep, std::optional<engine::ResMut<net::Match>> match,
                   std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                   std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                   engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads, ControlCameras cameras,
                   ControlPawns pawns, ControlBalls balls) {
    if (!minigame) return;
    const Minigame& current = minigame->get();
    if (!current.in_play || current.kind == MgKind::Gnoll) return;
    Minigame& mg = **minigame;
    const float dt = time->delta_secs();

    FrameInputs in;
    in.dt = dt;
    in.now = std::chrono::steady_clock::now();
    in.arcade = arcade ? &arcade->get() : nullptr;
    in.sheep = sheep ? &sheep->get() : nullptr;
    net::Match* m = match ? &**match : nullptr;
    in.match = m;
    // These point at the match's own counters rather than copies, so a press taken this frame
    // stays taken in the next.
    if (m)
        for (std::size_t s = 0; s < 4; ++s) in.used[s] = &m->inputs[s].used;

    std::vector<const engine::Gamepad*> free_pads;
    for (auto [pad] : pads) free_pads.push_back(&pad);
    const glm::vec2 key_xy = keys ? key_axes(keys->get()) : glm::vec2(0.0f);
    in.local.axes = stick_or_keys(key_xy, free_pads);
    in.local.turn = key_xy.x;
    // Any deflected stick replaces the keys, and the last one wins: keys at 1 with a stick at -0.5
    // give -0.5. Pads claimed by the couch screen are not in this list.
    for (const engine::Gamepad* pad : free_pads)
        if (std::abs(pad->left_stick().x) > 0.2f) in.local.turn = pad->left_stick().x;
    const bool key_f = keys && keys->get().just_pressed(engine::KeyCode::KeyF);
    const bool key_space = keys && keys->get().just_pressed(engine::KeyCode::Space);
    const bool click = mouse && mouse->get().just_pressed(engine::MouseButton::Left);
    in.local.act = key_f || click || pad_action_pressed(free_pads);
    in.local.jump = key_space || any_pad_south(free_pads);
    in.local.fire = key_space || key_f || click || any_pad_south(free_pads) || any_pad_west(free_pads);
    // Only the first camera counts. Without one, the default right and ahead directions of
    // LocalInput stay in force.
    for (auto [camera] : cameras) {
        in.local.camera_right = flat_unit(camera.rotation * glm::vec3(1.0f, 0.0f, 0.0f));
        in.local.camera_ahead = flat_unit(camera.rotation * glm::vec3(0.0f, 0.0f, -1.0f));
        break;
    }

    // Gathering.
    SeatControls seats{};
    std::vector<PawnView> views;
    for (auto [entity, pawn, unit, transform, visibility] : pawns) {
        // Pawns outside the four seats still get a view, since they take part in the parting, but
        // have no entry in seats.
        views.push_back({entity, static_cast<Seat>(pawn.seat), &*unit, &*transform, &*visibility});
        if (pawn.seat < 4) {
            seats[pawn.seat].position = transform.get().translation;
            seats[pawn.seat].forward = facing(transform.get().rotation);
        }
    }
    in.starts = start_points(mg);

    // Fireballs: volley or shooters, then flight and hits.
    std::vector<BallSeen> seen;
    std::vector<BallHit> struck;
    if (mg.kind == MgKind::Feuerball) {
        const float t = mg.timer;
        std::array<glm::vec3, 4> positions{};
        for (std::size_t s = 0; s < 4; ++s) positions[s] = seats[s].position;
        if (mg.aiming_seats.empty()) {
            volley(commands, mg, dt, t, positions);
        } else {
            // Walks a copy of the list because shoot receives the whole minigame for writing.
            for (Seat s : std::vector<Seat>(mg.aiming_seats)) {
                ShooterInput input;
                if (own(mg, s)) {
                    input = {in.local.turn, in.local.fire, true};
                } else if (fresh_remote(in, s)) {
                    const net::SeatInput& record = m->inputs[s];
                    // Both presses are taken before they are combined. Putting the calls straight
                    // into the or would skip the second when the first succeeds and leave its
                    // press to fire later.
                    const bool acted = take_press(record.presses[PRESS_ACTION], (*in.used[s])[PRESS_ACTION]);
                    const bool jumped = take_press(record.presses[PRESS_JUMP], (*in.used[s])[PRESS_JUMP]);
                    input = {record.steer[0], acted || jumped, true};
                }
                quorvex_render::units::Unit* unit = nullptr;
                for (PawnView& v : views)
                    if (v.seat == s) unit = v.unit;
                shoot(commands, mg, s, input, dt, positions, unit);
            }
        }
        // The flight in short steps, each hit test along the step's way: late in play a frame's
        // flight at a low frame rate is longer than a pawn is wide. A seat hit in one step is
        // spared by the later ones, as the next frame spares it.
        struct Flight {
            engine::Entity entity;
            const Fireball* ball;
            glm::vec3* at;
            bool flying = true;
            bool in_range = true;
        };
        std::vector<Flight> flights;
        for (auto [entity, ball, transform] : balls) flights.push_back({entity, &ball, &transform->translation});
        const bool debug = env_set("VAKLE_DEBUG");
        // The step length is in seconds: a ball at 14 yards per second moves 1.4 yards in a step
        // of 0.1.
        const HitSteps steps = hit_steps(dt);
        std::array<bool, 4> hit_before{};
        for (std::uint32_t k = 0; k < steps.count; ++k) {
            // Copied once per step, so two balls can strike the same seat within one step and both
            // are used up, while balls of later steps pass it by.
            const std::array<bool, 4> spared = hit_before;
            for (Flight& f : flights) {
                if (!f.flying) continue;
                const glm::vec3 from = *f.at;
                *f.at += f.ball->dir * f.ball->speed * steps.length;
                const glm::vec3 at = *f.at;
                if (flat_distance(at, mg.middle) > BALL_RANGE) {
                    commands.entity(f.entity).despawn();
                    f.flying = f.in_range = false;
                    continue;
                }
                for (Seat s = 0; s < 4; ++s) {
                    if (!mg.alive[s] || mg.invulnerable[s] > 0.0f || aiming_seat(mg, s) || spared[s]) continue;
                    const glm::vec3 feet = seats[s].position;
                    // Tests the point of the step's path closest to the pawn, so a ball that
                    // passes it between two end points still hits. The feet stay put through all
                    // steps.
                    const glm::vec3 closest = nearest_on_step(from, at, feet);
                    const float d = flat_distance(closest, feet);
                    if (debug && d < 1.5f)
                        spdlog::info("ball near seat {}: {:.2f} yd, lift {:.2f}, ball y {:.2f}, feet y {:.2f}", s, d,
                                     feet.y - (closest.y - 0.9f), closest.y, feet.y);
                    if (ball_hits(closest, feet)) {
                        struck.push_back({s, f.ball->dir});
                        commands.entity(f.entity).despawn();
                        f.flying = false;
                        hit_before[s] = true;
                        // A ball strikes one seat at most; when two are in reach, the lower seat
                        // number takes it.
                        break;
                    }
                }
            }
        }
        // Balls that struck this frame are still shown to the bots; only those beyond the range
        // are left out.
        for (const Flight& f : flights)
            if (f.in_range) seen.push_back({*f.at, f.ball->dir, f.ball->speed});
    }

    // The bots dodge by the balls just flown, so this must follow the flight. The hits found there
    // are applied in move_pawns.
    seats = decide_seats(mg, in, seats, seen);
    move_pawns(commands, mg, in, seats, std::move(struck), views);
}

}  // namespace vakle::minigame
