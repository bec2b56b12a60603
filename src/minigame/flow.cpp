/*
 * Drives a minigame through its phases, from loading over intro, countdown and play to results and
 * finished. Each frame run_minigame advances the shared timer in Minigame, sets up the place once,
 * steers the cameras and hands a Frame of references to the function of the current phase, which
 * may switch to the next one and restart the timer. Loading waits on check_arena before pawns are
 * placed. finish_play relies on the in_play flag that run_minigame sets in the same frame, so it
 * has to run after it. A follower runs only loading and the countdown's sounds here and leaves the
 * other phase work alone.
 */
#include "minigame/flow.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "minigame/camera.hpp"
#include "minigame/floors.hpp"
#include "minigame/places.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/streaming.hpp"

namespace vakle::minigame {
namespace {

using quorvex_render::units::Unit;
using quorvex_render::units::UnitMode;

// Hours of the day, indexed by the kind's byte; place_hour guards the index.
constexpr std::array<float, KIND_COUNT> HOURS{17.5f, 12.0f, 15.0f, 16.0f, 16.5f, 20.0f, 19.5f, 12.0f,
                                              17.5f, 16.0f, 18.5f, 18.0f, 18.0f, 10.5f, 8.5f};

std::string optional_text(std::optional<float> v) { return v ? fmt::format("Some({})", *v) : std::string("None"); }

// Stands in when there is no collision resource. It is static so that the reference in Frame stays
// valid, and having no cells it yields no floors, which keeps the arena from standing.
const CollisionStore& empty_store() {
    static const CollisionStore store;
    return store;
}

// Within 0.01 of the middle there is no useful direction, so the old rotation is kept.
void face(engine::Transform& t, float middle_x, float middle_z) {
    const float dx = middle_x - t.translation.x;
    const float dz = middle_z - t.translation.z;
    if (dx * dx + dz * dz > 0.0001f)
        t.rotation = glm::angleAxis(yaw_toward(t.translation.x, t.translation.z, middle_x, middle_z),
                                    glm::vec3(0.0f, 1.0f, 0.0f));
}

// The kinds whose middle moves to the height of the floor found there; the others keep the height
// they were given.
bool middle_takes_floor(MgKind kind) {
    switch (kind) {
        case MgKind::Murloc:
        case MgKind::Gnoll:
        case MgKind::Schaf:
        case MgKind::Bombe:
        case MgKind::Schnee:
        case MgKind::Riese:
        case MgKind::Sprint:
        case MgKind::Formel:
        case MgKind::Muenzen:
        case MgKind::Faesser: return true;
        default: return false;
    }
}

// Lives for one run_minigame call only: it refers to that call's parameters and must not be
// stored.
struct Frame {
    Minigame& mg;
    engine::Commands& commands;
    const CollisionStore& store;
    GroundFn ground;
    PawnQuery& pawns;
    bool lit;  // the place's light table is no longer loading (looked up only while loading)
    std::uint32_t compiling;  // material pipelines still compiling after the last frame
};

// The players see the arena in its place's light from the first frame of the intro, so the arena
// waits while that light table loads (on a slow machine it can come after the arena stands). A
// table that failed, or that nothing asked for, is no wait.
bool place_lit(const quorvex_render::sky::LightingCache* lights, const std::string& map) {
    if (!lights) return true;
    const auto it = lights->tables.find(map);
    return it == lights->tables.end() ||
           !std::holds_alternative<quorvex_render::sky::LightingCache::Loading>(it->second);
}

// The developer line of a phase change the flow makes past the intro (the arena's readiness and
// the places have their own lines).
void log_phase(const Minigame& mg, std::string_view phase) {
    if (env_set("VAKLE_DEBUG")) spdlog::info("minigame {}: {}", mg.round, phase);
}

// Needs a check that stands. Motion left from before is cleared along with the position, so that
// no pawn carries an old jump or fall into the arena.
void place_pawns(Frame& f, const ArenaCheck& check, const std::array<glm::vec3, 4>& points) {
    Minigame& mg = f.mg;
    f.pawns.each([&](engine::Entity, const world::Pawn& pawn, engine::Mut<Unit> unit, engine::Mut<engine::Transform> t,
                     engine::Mut<engine::Visibility> vis) {
        // Must come before the seat is used as an index into the four-element arrays.
        if (pawn.seat >= 4) return;
        stop_unit(*unit);
        unit->airborne = false;
        unit->jumped = false;
        unit->velocity = glm::vec3(0.0f);
        unit->vertical_speed = 0.0f;
        unit->air_velocity = glm::vec3(0.0f);
        unit->ground_velocity = glm::vec3(0.0f);
        unit->air_lock = 0.0f;
        unit->air_time = 0.0f;
        const glm::vec3 p = points[pawn.seat];
        // value_or evaluates its argument even when the seat has its own floor, so middle_floor
        // must be set here.
        const float f_at = check.start_floors[pawn.seat].value_or(*check.middle_floor);
        t->translation = {p.x, f_at + 0.2f, p.z};
        // Comes after the translation, because the direction is taken from the pawn's new place.
        face(*t, mg.middle.x, mg.middle.z);
        *vis = engine::Visibility::Inherited;
    });
}

// The arena stands: the floor it is played on, the pawns at their starts, the aims.
void place_arena(Frame& f, const ArenaCheck& check) {
    Minigame& mg = f.mg;
    const FloorRule rule = floor_rule(mg.kind);
    // Holds a value only because the caller has tested stands().
    const float at_middle = *check.middle_floor;
    const auto points = start_points(mg);
    mg.floor = at_middle;
    // The lowest floor of the middle and the four starts becomes the base of the falling-out
    // height: with the middle at 10 and the lowest start at 9.2, the floor is 9.2 and the logged
    // limit 5.2. This has to precede the change of mg.middle.y below, so that the floors are
    // searched around the same reference check_arena used.
    if (rule.terrain_counts && mg.kind != MgKind::Murloc)
        mg.floor = lowest_floor_at(f.store, f.ground, points, mg.middle.y, rule.tolerance, true, at_middle);
    spdlog::info("minigame {}: middle at {:.1f}, falling out below {:.1f}", mg.round, at_middle, mg.floor - 4.0f);
    if (middle_takes_floor(mg.kind)) mg.middle.y = at_middle;
    if (mg.kind == MgKind::Murloc) {
        const float radius = arena_wall_radius(f.store, {mg.middle.x, at_middle + 1.2f, mg.middle.z});
        // The sand ends 2 yards inside the nearest wall and stays between 6 and 16: a radius of
        // 12.5 gives 10.5, while the 60 of an arena without hits gives 16.
        mg.sand_radius = std::clamp(radius, 8.0f, 18.0f) - 2.0f;
        spdlog::info("minigame: arena sand at {:.2f}, radius {:.1f}", at_middle, mg.sand_radius);
    }
    place_pawns(f, check, points);
    for (const Seat seat : mg.aiming_seats) {
        if (seat >= 4) continue;
        // Kanone aims start at one fixed yaw for each seat; elsewhere an aim starts toward the
        // middle.
        mg.aim_yaw[seat] = mg.kind == MgKind::Kanone
                               ? 0.76f
                               : yaw_toward(points[seat].x, points[seat].z, mg.middle.x, mg.middle.z);
    }
    // Keeps loading from placing the arena again while it waits for pipelines, which would reset
    // the pawns and measure the floor anew.
    mg.pawns_placed = true;
}

// Runs the arena check each frame until the phase changes. The standing case is tested before the
// time limit, so an arena that stands late is still played instead of given up.
void loading(Frame& f) {
    Minigame& mg = f.mg;
    const ArenaCheck check = check_arena(mg, f.store, f.ground);
    // Past the loading limit an arena that stands is played in whatever light it has.
    if (check.stands() && mg.timer > READY_AFTER && (f.lit || mg.timer > LOADING_LIMIT)) {
        if (!mg.pawns_placed) place_arena(f, check);
        // The pawns stand in the arena: it opens once the pipelines that draw them and the arena
        // have compiled (on a slow machine that takes seconds, and until then nothing of it shows).
        if (f.compiling > 0 && mg.timer <= LOADING_LIMIT) {
            // The timer is not reset while waiting here, so the loading limit also bounds the wait
            // for pipelines.
            hold_pawns(f.pawns, mg.middle.x, mg.middle.z);
            return;
        }
        spdlog::info("minigame {}: floe ready after {:.1f} s", mg.round, mg.timer);
        mg.phase = PHASE_INTRO;
        mg.timer = 0.0f;
        return;
    }
    if (mg.timer > LOADING_LIMIT) {
        spdlog::warn("minigame: arena not ready, ending without a game");
        // All four seats share first place, and the phase skips intro, play and results.
        mg.places = std::vector<std::uint32_t>{1, 1, 1, 1};
        mg.phase = PHASE_FINISHED;
        return;
    }
    if (env_set("VAKLE_DEBUG")) {
        // One report for each five seconds of loading: a timer of 12.3 is slot 2, and nothing more
        // is logged until slot 3 begins at 15.
        const auto slot = static_cast<std::int64_t>(std::floor(mg.timer / 5.0f));
        if (mg.debug_loading_slot != slot) {
            const glm::vec3 probe{mg.middle.x, mg.middle.y + 1.2f, mg.middle.z};
            std::vector<std::string> walls;
            for (const auto& [hit, yards] : wall_distances(f.store, probe, 0, 8))
                walls.push_back(fmt::format("({}, {})", hit, yards));
            spdlog::info("minigame loading {}s: ground {}, floors at middle {}, walls [{}]", mg.timer,
                         optional_text(check.ground), cell_floors(f.store, mg.middle.x, mg.middle.z),
                         fmt::join(walls, ", "));
        }
        mg.debug_loading_slot = slot;
    }
}

void intro(Frame& f, bool pressed, const net::Match* match) {
    Minigame& mg = f.mg;
    hold_pawns(f.pawns, mg.middle.x, mg.middle.z);
    if (env_set("VAKLE_DEBUG") && (mg.timer < 0.05f || std::abs(mg.timer - 2.0f) <= 0.02f)) {
        f.pawns.each([&](engine::Entity, const world::Pawn& pawn, engine::Mut<Unit> unit,
                         engine::Mut<engine::Transform> t, engine::Mut<engine::Visibility>) {
            const glm::vec3 p = t.get().translation;
            spdlog::info("minigame debug t={:.2f}: seat {} at {:.2f} (floe {:.2f}) airborne {} floors {}", mg.timer,
                         pawn.seat, p.y, mg.middle.y, unit.get().airborne, cell_floors(f.store, p.x, p.z));
        });
    }
    // Only a player with a seat of their own is waited for; without one, or under either of these
    // variables, the intro ends by itself after INTRO_LIMIT.
    const bool waits = mg.own_seat && !env_set("VAKLE_AUTO") && !env_set("VAKLE_HIDDEN");
    // A press before INTRO_MIN is dropped, not remembered, so it has to be made again.
    bool ends = pressed && mg.timer > INTRO_MIN;
    if (!waits && mg.timer > INTRO_LIMIT) ends = true;
    // A networked match does not wait for an absent leader's press for ever.
    if (match && !match->local_only && mg.timer >= ONLINE_INTRO_LIMIT) ends = true;
    if (ends) {
        mg.phase = PHASE_COUNTDOWN;
        mg.timer = 0.0f;
        // No second has this value, so the countdown's first frame counts as a change and sounds
        // at once.
        mg.last_second = -1;
        log_phase(mg, "countdown");
    }
}

// For a follower this only plays the sounds: holding the pawns and switching to play are left out,
// and the caller passes no match.
void countdown(Frame& f, net::Match* match) {
    Minigame& mg = f.mg;
    if (!mg.follower) hold_pawns(f.pawns, mg.middle.x, mg.middle.z);
    const float whole = std::floor(mg.timer);
    // The comparisons keep the cast in range; a negative or NaN timer becomes 0.
    const std::int32_t s = whole >= 2147483647.0f ? std::numeric_limits<std::int32_t>::max()
                           : whole > 0.0f        ? static_cast<std::int32_t>(whole)
                                                 : 0;
    // One sound for each change of the whole second: 0, 1 and 2 beep, 3 gives the start sound. A
    // long frame from 0.9 to 2.1 skips second 1 and plays once. The test stands before the phase
    // switch, so the last frame's second is still heard.
    if (s != mg.last_second) {
        mg.last_second = s;
        quorvex_render::audio::spawn_one_shot(f.commands,
                                              quorvex_render::audio::PlaySound{.kit = s < 3 ? BEEP_SOUND : GO_SOUND});
    }
    if (!mg.follower && mg.timer >= COUNTDOWN) {
        // in_play stays false for the rest of this frame, so finish_play does not judge the game
        // before its first full play frame.
        mg.phase = PHASE_PLAY;
        mg.timer = 0.0f;
        log_phase(mg, "play");
        // Presses counted before play must not act in it.
        if (match)
            for (auto& input : match->inputs) input.used = input.presses;
    }
}

void results(Frame& f, bool pressed) {
    Minigame& mg = f.mg;
    f.pawns.each([&](engine::Entity, const world::Pawn&, engine::Mut<Unit> unit, engine::Mut<engine::Transform>,
                     engine::Mut<engine::Visibility>) {
        // Pawns in the air or held keep their mode; the rest are brought to idle, and those
        // already idle are not written to.
        if (!unit.get().airborne && !unit.get().mode.is(UnitMode::Tag::Held) &&
            !unit.get().mode.is(UnitMode::Tag::Idle))
            unit->mode = UnitMode::idle();
    });
    // Without a press the results close after RESULTS_LIMIT; a press closes them sooner, but not
    // before RESULTS_MIN.
    if (mg.timer > RESULTS_LIMIT || (pressed && mg.timer > RESULTS_MIN)) {
        mg.phase = PHASE_FINISHED;
        log_phase(mg, "finished");
    }
}

// Works in three passes: gather the pawns' places and whether they are hidden, read the first
// camera's yaw, then move the cameras. The target is computed once, so all cameras ease toward the
// same view, each from its own current one.
void steer_camera(Minigame& mg, CameraQuery& cameras, PawnQuery& pawns, float dt) {
    std::vector<FramedPawn> framed;
    pawns.each([&](engine::Entity, const world::Pawn&, engine::Mut<Unit>, engine::Mut<engine::Transform> t,
                   engine::Mut<engine::Visibility> vis) {
        framed.push_back({t.get().translation, vis.get() == engine::Visibility::Hidden});
    });
    std::optional<float> first_yaw;
    cameras.each([&](engine::Entity, engine::Mut<quorvex_render::camera::OrbitCamera> cam, const engine::Transform&) {
        if (!first_yaw) first_yaw = cam.get().yaw;
    });
    // With no camera the yaw falls back to 0.
    const CameraTarget target = framed_target(mg, framed, first_yaw.value_or(0.0f));
    cameras.each([&](engine::Entity, engine::Mut<quorvex_render::camera::OrbitCamera> cam, const engine::Transform&) {
        const auto& c = cam.get();
        // The whole next view is computed before any field is written, because c refers to the
        // camera being changed.
        const CameraView next = ease_view({c.target, c.yaw, c.pitch, c.distance}, target, dt);
        cam->user_control = false;
        cam->target = next.look_at;
        cam->yaw = next.yaw;
        cam->pitch = next.pitch;
        cam->distance = next.distance;
    });
}

}  // namespace

// How far the fog ends at most at a minigame's place (the board's own scene takes 320).
constexpr float PLACE_FOG_END = 260.0f;

// A byte past the table takes the first entry, 17.5.
float place_hour(MgKind kind) { return HOURS[kind_byte(kind) < KIND_COUNT ? kind_byte(kind) : 0]; }

// Yaw 0 looks along -z, hence the negated differences: a target straight along -z gives 0, and one
// straight along +x gives -pi/2.
float yaw_toward(float x, float z, float tx, float tz) { return std::atan2(-(tx - x), -(tz - z)); }

// A pawn in the air is turned but not stopped, so its flight is left to run on.
void hold_pawn(Unit& unit, engine::Transform& transform, float middle_x, float middle_z) {
    if (!unit.airborne) stop_unit(unit);
    face(transform, middle_x, middle_z);
}

void hold_pawns(PawnQuery& pawns, float middle_x, float middle_z) {
    pawns.each([&](engine::Entity, const world::Pawn&, engine::Mut<Unit> unit, engine::Mut<engine::Transform> t,
                   engine::Mut<engine::Visibility>) {
        // hold_pawn works on copies, and only a mode or rotation that differs is written back, so
        // a pawn already held is not touched each frame. Any other field hold_pawn might change is
        // lost here.
        Unit u = unit.get();
        engine::Transform moved = t.get();
        hold_pawn(u, moved, middle_x, middle_z);
        if (!(u.mode == unit.get().mode)) unit->mode = u.mode;
        if (moved.rotation != t.get().rotation) t->rotation = moved.rotation;
    });
}

// Space or Enter, or the south button of any pad, counts in the frame it goes down; holding it
// does not repeat. A null `keys` leaves just the pads.
bool start_pressed(const engine::ButtonInput<engine::KeyCode>* keys, PadQuery& pads) {
    if (keys && keys->any_just_pressed({engine::KeyCode::Space, engine::KeyCode::Enter})) return true;
    bool pressed = false;
    pads.each([&](const engine::Gamepad& pad) { pressed = pressed || pad.just_pressed(engine::GamepadButton::South); });
    return pressed;
}

// Play needs two teams with a living seat, time left and no request to end. With teams {0} and {1,
// 2, 3}, it goes on while seats 0 and 2 live and ends when seat 0 falls, however many of the
// others remain.
bool play_goes_on(const Minigame& mg) {
    std::size_t teams_alive = 0;
    for (const Team& team : mg.teams) {
        for (const Seat s : team)
            if (s < 4 && mg.alive[s]) {
                ++teams_alive;
                // One living seat is enough, and leaving the loop here keeps a team from being
                // counted once per survivor.
                break;
            }
    }
    return teams_alive >= 2 && mg.timer < play_time_limit(mg) && !mg.end_request;
}

void run_minigame(engine::Commands commands, engine::Res<engine::Time> time,
                  std::optional<engine::ResMut<Minigame>> minigame,
                  std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                  std::optional<engine::ResMut<net::Match>> match,
                  std::optional<engine::ResMut<quorvex_render::sky::TimeOfDay>> time_of_day,
                  std::optional<engine::ResMut<quorvex_render::sky::CurrentAtmosphere>> atmosphere,
                  std::optional<engine::Res<quorvex_render::sky::LightingCache>> lights,
                  std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                  std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                  std::optional<engine::Res<engine::render::LastFrame>> last_frame,
                  PadQuery pads, CameraQuery cameras, PawnQuery pawns,
                  engine::Query<const world::Pawn, quorvex_render::units::Unit> ranked,
                  engine::Query<engine::Entity, engine::With<Fireball>> fireballs) {
    if (!minigame) return;
    Minigame& mg = **minigame;
    const float dt = time->delta_secs();
    mg.timer += dt;
    // Cleared each frame and set again only in the play branch, so finish_play cannot act on a
    // flag from an earlier frame.
    mg.in_play = false;

    if (!mg.set_up) {
        // Set first, so the streaming, light and camera start are applied once per minigame and
        // later frames are free to move the camera.
        mg.set_up = true;
        // The place's terrain and light on every camera: only the tile under the camera (its
        // objects too), the fog ending at most 260 away.
        const std::string map(kind_info(mg.kind).map);
        cameras.each([&](engine::Entity entity, engine::Mut<quorvex_render::camera::OrbitCamera> cam,
                         const engine::Transform&) {
            commands.entity(entity)
                .insert(quorvex_render::streaming::StreamTerrain{map, 0, 0})
                .insert(quorvex_render::sky::WorldLighting{map, PLACE_FOG_END, std::nullopt, 0});
            cam->target = mg.middle + glm::vec3(0.0f, 1.0f, 0.0f);
            cam->distance = DEFAULT_DISTANCE;
            cam->pitch = DEFAULT_PITCH;
        });
        if (time_of_day) (*time_of_day)->hours = place_hour(mg.kind);
        if (atmosphere) (*atmosphere)->values.reset();
    }
    // Follows the setup, so in the first frame the easing starts from the pose just given and not
    // from the camera's earlier one.
    steer_camera(mg, cameras, pawns, dt);
    const bool pressed = start_pressed(keys ? &keys->get() : nullptr, pads);

    const quorvex_render::terrain::TerrainHeights* heights = terrain ? &terrain->get() : nullptr;
    // Without terrain heights the function is still callable and answers none everywhere, which
    // keeps the arena from standing until loading gives up.
    GroundFn ground = [heights](float x, float z) -> std::optional<float> {
        if (!heights) return std::nullopt;
        return quorvex_render::terrain::ground_height(*heights, x, z);
    };
    Frame frame{mg,
                commands,
                collision ? (*collision)->store.get() : empty_store(),
                std::move(ground),
                pawns,
                mg.phase == PHASE_LOADING &&
                    place_lit(lights ? &lights->get() : nullptr, std::string(kind_info(mg.kind).map)),
                last_frame ? (*last_frame)->stats.pipelines_compiling : 0u};
    // Taken past change detection, so fetching the pointer each frame does not mark the match as
    // changed.
    net::Match* m = match ? &match->bypass_change_detection() : nullptr;

    switch (mg.phase) {
        case PHASE_LOADING: loading(frame); break;
        case PHASE_COUNTDOWN: countdown(frame, mg.follower ? nullptr : m); break;
        default:
            // Stops a follower before in_play can be set, so finish_play does not rank the places
            // for it either.
            if (mg.follower) break;
            if (mg.phase == PHASE_INTRO) intro(frame, pressed, m);
            else if (mg.phase == PHASE_PLAY) {
                mg.in_play = true;
                // Gnoll ends by time alone and is ranked here; finish_play leaves this kind out,
                // so the two never both rank it.
                if (mg.kind == MgKind::Gnoll) {
                    const float limit = mg.mode == TeamMode::OneVsThree ? GNOLL_TIME_ONE_VS_THREE : GNOLL_TIME;
                    if (mg.timer >= limit) rank_places(commands, mg, ranked, mg.timer);
                }
            } else if (mg.phase == PHASE_RESULTS) {
                // Fireballs still flying when play ends are removed before the results are
                // handled.
                for (auto [ball] : fireballs) commands.entity(ball).despawn();
                results(frame, pressed);
            }
            break;
    }
}

void finish_play(engine::Commands commands, std::optional<engine::ResMut<Minigame>> minigame,
                 engine::Query<const world::Pawn, const quorvex_render::units::Unit, const engine::Transform> seen,
                 engine::Query<const world::Pawn, quorvex_render::units::Unit> ranked) {
    if (!minigame) return;
    Minigame& mg = **minigame;
    // in_play alone is not enough: the phase may have moved on since run_minigame set the flag,
    // and the places must not be ranked twice.
    if (!mg.in_play || mg.phase != PHASE_PLAY || mg.kind == MgKind::Gnoll) return;
    const float t = mg.timer;
    if (env_set("VAKLE_DEBUG")) {
        // Four reports a second at most: t = 1.3 falls in slot 5, which lasts until 1.5.
        const auto slot = static_cast<std::int64_t>(std::floor(t * 4.0f));
        if (mg.debug_play_slot != slot) {
            seen.each([&](const world::Pawn& pawn, const Unit& unit, const engine::Transform& tr) {
                if (pawn.seat >= 4) return;
                // Places are logged relative to the middle, so the numbers compare directly with
                // the start offsets.
                const glm::vec3 rel = tr.translation - mg.middle;
                const glm::vec3 steer = unit.intent().direction;
                spdlog::info("minigame t={:.2f} seat {}: at ({:.1f}, {:.1f}, {:.1f}) steer ({:.2f}, {:.2f}) alive {}", t,
                             pawn.seat, rel.x, rel.y, rel.z, steer.x, steer.z, mg.alive[pawn.seat]);
            });
        }
        mg.debug_play_slot = slot;
    }
    if (!play_goes_on(mg)) rank_places(commands, mg, ranked, t);
}

}  // namespace vakle::minigame
