/*
 * Runs the race toward the giant, who cycles through RUN, WATCHFUL and STOP on a timer. In play on
 * the leader, play_giant measures each pawn against that state: it scores progress, flings back
 * whoever moves during STOP, steers the bots and writes state and facing to the arcade's extra
 * values. A follower skips these rules and reads the two values back. run_giant also spawns the
 * model once and turns it by facing.
 */
#include "minigame/giant/giant.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "minigame/arcade/timed.hpp"
#include "minigame/control.hpp"
#include "minigame/walls.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "common/numbers.hpp"

namespace vakle::minigame::giant {

namespace {

namespace units = quorvex_render::units;


// (next mod 100) · k / 100 + 1.3, k worked out in single precision.
float state_length(std::uint64_t& rng, float top) {
    // With top 2.4, k is 1.1, and a remainder of 50 gives 0.55 + 1.3 = 1.85 seconds. The remainder
    // ends at 99, so the result stays just under top.
    const float k = top - 1.3f;
    return static_cast<float>(draw(rng) % 100) * k / 100.0f + 1.3f;
}

void change_state(engine::Commands& commands, Minigame& mg, Giant& giant) {
    switch (giant.state) {
        case RUN:
            giant.state = WATCHFUL;
            giant.state_timer = CAREFUL;
            mg.play_sound_kit(commands, TURN_KIT);
            for (std::size_t s = 0; s < 4; ++s) {
                // The delay before a bot stops: 0.38 to 0.62 seconds at horizon 0, 0.08 to 0.32
                // from 0.5 up, both within the 0.65 seconds of WATCHFUL. One outcome in ten sets
                // overrun, and that bot runs on through STOP.
                giant.reaction[s] = std::max(1.0f - 2.0f * mg.bot_horizon[s], 0.0f) * 0.3f + 0.08f +
                                    static_cast<float>(draw(mg.rng) % 25) / 100.0f;
                giant.overrun[s] = draw(mg.rng) % 100 < 10;
            }
            break;
        case WATCHFUL:
            giant.state = STOP;
            giant.state_timer = state_length(mg.rng, 2.4f);
            break;
        default:
            giant.state = RUN;
            giant.state_timer = state_length(mg.rng, 2.9f);
            mg.play_sound_kit(commands, TURN_AWAY_KIT);
            break;
    }
}

void catch_pawn(engine::Commands& commands, Minigame& mg, Giant& giant, std::size_t s, units::Unit& unit,
                glm::vec3 at) {
    // play_giant has already set this frame's seat lock, so the lock from this freeze begins in
    // the next frame.
    giant.frozen[s] = FREEZE;
    stop_unit(unit);
    launch_unit(unit, -TRACK, Knockback{3.5f, 8.0f});
    mg.play_sound_kit(commands, CAUGHT_KIT);
    arcade::spawn_effect(commands, CAUGHT_EFFECT, CAUGHT_EFFECT_LIFE, engine::Transform::from_translation(at));
}

void play_giant(engine::Commands& commands, float dt, Minigame& mg, arcade::Arcade& arcade, Giant& giant,
                GiantPawns& pawns) {
    giant.state_timer -= dt;
    if (giant.state_timer <= 0.0f) change_state(commands, mg, giant);
    const float target = giant.state == RUN ? 0.0f : 1.0f;
    // The share of the gap closed depends on elapsed time, not on the number of frames: about half
    // in 0.1 seconds.
    giant.facing += (1.0f - std::exp(-7.0f * dt)) * (target - giant.facing);

    for (auto [pawn, transform, unit] : pawns) {
        const std::size_t s = pawn.seat;
        if (s >= 4) continue;
        if (unit.get().run_speed != RUN_SPEED) unit->run_speed = RUN_SPEED;
        const glm::vec3 at = transform.translation;
        const float moved = flat_distance(at, giant.previous[s]);
        // Stored ahead of the finished test, so it stays current for each seat. It starts at the
        // origin, which makes the first distance meaningless; the opening RUN, when nobody is
        // caught, covers that.
        giant.previous[s] = at;
        giant.frozen[s] = std::max(giant.frozen[s] - dt, 0.0f);
        arcade.seat_lock[s] = giant.frozen[s] > 0.0f || giant.finished[s];
        if (giant.finished[s]) continue;
        const float p = progress(at, mg.middle, s);
        mg.score[s] = std::floor(std::max(p, 0.0f));
        if (p >= FINISH) {
            giant.finished[s] = true;
            ++giant.finishers;
            // Finishers get 990, 980, 970 and 960, above any runner, whose score is whole yards
            // short of 34.
            mg.score[s] = 1000.0f - 10.0f * static_cast<float>(giant.finishers);
            stop_unit(*unit);
            unit->play_anim(FINISH_ANIM);
            mg.play_sound_kit(commands, FINISH_KIT);
            // Only the first finisher starts the countdown; later ones do not extend it.
            if (giant.countdown_armed == 0) {
                giant.countdown_armed = 1;
                giant.countdown = FINISH_COUNTDOWN;
            }
        } else if (moved / std::max(dt, 0.001f) > CATCH_SPEED && giant.state == STOP && giant.frozen[s] <= 0.0f &&
                   !unit.get().airborne) {
            // The finish test comes first, so crossing the line during STOP is not punished. Pawns
            // that are frozen or in the air are passed over, which keeps the fling itself from
            // counting as movement.
            catch_pawn(commands, mg, giant, s, *unit, at);
        }
    }

    if (giant.countdown_armed != 0) {
        giant.countdown -= dt;
        if (giant.countdown <= 0.0f) mg.end_request = true;
    }
    if (giant.finishers >= 4) mg.end_request = true;

    for (std::size_t s = 0; s < 4; ++s) {
        bool go = giant.state == RUN;
        if (giant.state == WATCHFUL) {
            giant.reaction[s] -= dt;
            go = giant.reaction[s] > 0.0f || giant.overrun[s];
        } else if (giant.state == STOP) {
            go = giant.overrun[s];
        }
        // Steering strength runs from 0.8 at horizon 0 to full at about 0.44.
        const float e = std::min(0.45f * mg.bot_horizon[s] + 0.8f, 1.0f);
        arcade.bot_steering[s] = go && !giant.finished[s] ? e * TRACK : glm::vec3(0.0f);
    }
    arcade.extra = {static_cast<float>(giant.state), giant.facing};
}

}  // namespace

glm::vec3 start_point(glm::vec3 middle, std::size_t seat) {
    // Seats 0 to 3 stand at -4.8, -1.6, 1.6 and 4.8 yards, at right angles to TRACK, so the lane
    // gives no head start.
    const float lane = (static_cast<float>(seat) - 1.5f) * 3.2f;
    return middle + glm::vec3(-8.150235f - 0.8775825f * lane, 0.0f, -14.918902f + 0.4794256f * lane);
}

float progress(glm::vec3 position, glm::vec3 middle, std::size_t seat) {
    // A dot product with TRACK: height and sideways steps add nothing, and a pawn behind its start
    // gets a negative value.
    const glm::vec3 start = start_point(middle, seat);
    return (position.x - start.x) * TRACK.x + (position.z - start.z) * TRACK.z;
}

// Facing 0 gives -2.6415925 and facing 1 about 0.5, half a turn apart.
float giant_yaw(float facing) { return facing * PI - 2.6415925f; }

const char* status_key(std::uint8_t state) {
    switch (state) {
        case RUN: return "mg-giant-run";
        case WATCHFUL: return "mg-giant-careful";
        default: return "mg-giant-stop";
    }
}

engine::ui::Color status_colour(std::uint8_t state) {
    switch (state) {
        case RUN: return engine::ui::Color::srgb_u8(120, 220, 110);
        case WATCHFUL: return engine::ui::Color::srgb_u8(255, 198, 58);
        default: return engine::ui::Color::srgb_u8(255, 91, 71);
    }
}

void run_giant(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
               std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Giant>> giant,
               GiantPawns pawns, GiantTransforms model) {
    if (!minigame || !arcade || !giant) return;
    if (minigame->get().kind != MgKind::Riese || minigame->get().phase == PHASE_LOADING) return;
    Minigame& mg = **minigame;
    arcade::Arcade& record = **arcade;
    Giant& g = **giant;
    record.box_walls = arcade::BoxWalls{TRACK, HALF_WIDTH};
    // Read before play_giant can change the state, so it follows a change one frame later.
    record.no_push = g.state == STOP;
    if (!g.model) {
        engine::Transform at = engine::Transform::from_translation(mg.middle + GIANT_OFFSET);
        at.rotation = glm::angleAxis(giant_yaw(0.0f), UP);
        const engine::Entity e = commands
                                     .spawn(quorvex_render::loading::ModelRequest::creature(GIANT_DISPLAY),
                                            quorvex_render::collision::NoCollision{}, GiantModel{}, at)
                                     .id();
        record.spawned.push_back(e);
        g.model = e;
        // Only play_giant counts this down, so the first RUN gets its 3 seconds from the start of
        // play, however early the model was spawned.
        g.state_timer = FIRST_RUN;
    }
    if (mg.follower) {
        if (record.extra.size() == 2) {
            g.state = static_cast<std::uint8_t>(arcade::extra_whole(record.extra[0], STOP));
            g.facing = record.extra[1];
        }
    } else if (mg.phase == PHASE_PLAY) {
        play_giant(commands, time->delta_secs(), mg, record, g, pawns);
    }
    if (auto t = model.get(*g.model)) {
        auto& transform = std::get<0>(*t);
        transform->rotation = glm::angleAxis(giant_yaw(g.facing), UP);
    }
    if (mg.phase == PHASE_PLAY) {
        record.status_key = status_key(g.state);
        record.status_colour = status_colour(g.state);
    } else {
        record.status_colour.reset();
    }
}

}  // namespace vakle::minigame::giant
