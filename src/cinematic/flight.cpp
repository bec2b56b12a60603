/*
 * Waits for the start gate, then turns the parsed shot list into render-library shots and puts
 * them on the orbit cameras. start_flight collects the frame's flags for gate_opens and, once that
 * says yes, copies pawns, moon markers and board positions into a TargetWorld for build_flight.
 * There build_shot handles one file shot at a time: it resolves the target words, shifts the
 * points by the resulting reference, probes and lifts the eye curve, and fills in timing.
 * `started` in the plan is the latch that keeps a second build from happening, and shots tied to
 * the seat at turn leave an extra TurnShot record in the plan.
 */
#include "cinematic/flight.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <spdlog/spdlog.h>

#include "devtools/recorder.hpp"
#include "common/env.hpp"
#include "common/numbers.hpp"
#include "world/statics.hpp"

namespace vakle::cinematic {

namespace qcin = quorvex_render::cinematic;
using files::shot::ShotSpec;

std::optional<rules::Seat> turn_seat(const show::BoardGame& game) {
    if (game.shown.turn_seat) return game.shown.turn_seat;
    return rules::prompt_seat(game.rules.prompt);
}

// While recording is asked for, the recorder's flag alone decides, and neither the timer nor `at`
// is looked at. Otherwise the timer adds up the frames in which the awaited flag is up; it pauses,
// without resetting, when the flag drops.
bool gate_opens(CinematicPlan& plan, const std::optional<std::string>& at, const GateView& view) {
    if (plan.started || !plan.file) return false;
    if (view.recording_mode) return view.recording;
    // The same word-and-seconds form as the recorder's start moment.
    const RecordTrigger gate = record_trigger(at);
    // Any word but "app" waits for the game to begin.
    const bool up = gate.word == "app" ? view.board_ready : view.game_begun;
    if (!up) return false;
    plan.timer += view.dt;
    // With 2 seconds asked and frames of 0.5 s, the fourth frame with the flag up opens the gate;
    // with 0 seconds the first one does.
    return plan.timer >= gate.seconds;
}

namespace {

// N of "prefix" + N; none when the word has another form.
std::optional<std::uint64_t> numbered(std::string_view word, std::string_view prefix) {
    if (!word.starts_with(prefix)) return std::nullopt;
    return parse_u64(word.substr(prefix.size()));
}

// The first pawn with the seat wins. None is a normal result, which point_or_origin turns into the
// zero point.
std::optional<engine::Entity> pawn_of(const TargetWorld& world, std::uint64_t seat) {
    for (const auto& [entity, s] : world.pawns)
        if (s == seat) return entity;
    return std::nullopt;
}

// The target starts as the point, so all of its bytes are set before it may take the entity.
Target point_or_origin(const std::optional<engine::Entity>& entity) {
    Target target = glm::vec3(0.0f);
    if (entity) target = *entity;
    return target;
}

}  // namespace

Target resolve_target(std::string_view word, const TargetWorld& world) {
    if (const auto n = numbered(word, "space:")) {
        // An index past the end gives the zero point without a warn line here: with 5 spaces,
        // "space:4" is the last that resolves.
        if (*n < world.spaces.size()) return world.spaces[*n];
        return glm::vec3(0.0f);
    }
    if (word == "start") return world.start < world.spaces.size() ? world.spaces[world.start] : glm::vec3(0.0f);
    if (const auto n = numbered(word, "seat:")) return point_or_origin(pawn_of(world, *n));
    // Without a seat at turn, seat 0 stands in.
    if (word == "turn") return point_or_origin(pawn_of(world, world.turn.value_or(0)));
    if (word == "moon") {
        // The first marker of form 0 in query order is taken, and as an entity, so a shot around
        // it follows the figure instead of a fixed point.
        for (const auto& [entity, marker] : world.moons)
            if (marker.form == 0) return entity;
        return glm::vec3(0.0f);
    }
    spdlog::warn("cinematic: unknown target '{}'", word);
    return glm::vec3(0.0f);
}

namespace {

const engine::Entity* figure_of(const Target& t) { return std::get_if<engine::Entity>(&t); }

// Keeps the order and count of the points; an empty list stays empty, which build_shot relies on
// to notice a missing rail.
std::vector<glm::vec3> converted(const std::vector<files::shot::Point>& points, glm::vec3 reference) {
    std::vector<glm::vec3> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(reference + engine_point(p));
    return out;
}

// Only the second number of a key is an angle and becomes radians (90 turns into about 1.571); the
// first is passed on unchanged.
qcin::KeyCurve degree_keys(const std::vector<files::shot::Key>& keys) {
    qcin::KeyCurve out;
    for (const auto& k : keys) out.keys.emplace_back(k[0], k[1] * PI / 180.0f);
    return out;
}

// Tempo keys win over the ease word, which is then not even checked. With neither, the ease is
// "inout".
qcin::ShotEase shot_ease(const ShotSpec& given) {
    qcin::ShotEase ease;
    if (!given.tempo.empty()) {
        ease.kind = qcin::ShotEase::Kind::Keys;
        for (const auto& k : given.tempo) ease.keys.keys.emplace_back(k[0], k[1]);
        return ease;
    }
    const std::string word = given.ease.value_or("inout");
    if (word == "linear") ease.kind = qcin::ShotEase::Kind::Linear;
    else if (word == "in") ease.kind = qcin::ShotEase::Kind::In;
    else if (word == "out") ease.kind = qcin::ShotEase::Kind::Out;
    else if (word == "inout") ease.kind = qcin::ShotEase::Kind::InOut;
    else {
        spdlog::warn("cinematic: unknown ease '{}'", word);
        ease.kind = qcin::ShotEase::Kind::InOut;
    }
    return ease;
}

// The first of these that is given decides: follow, look rail, look point, around, else along the
// path. The follow target is already a world position or an entity, so the reference is not added
// to it, while look points are relative to the reference.
qcin::ShotLook shot_look(const ShotSpec& given, const TargetWorld& targets, glm::vec3 reference) {
    const glm::vec3 raise(0.0f, given.follow_height, 0.0f);
    if (given.follow) {
        const Target t = resolve_target(*given.follow, targets);
        // Only a figure carries the lag; a fixed point has the raise added once, here.
        if (const engine::Entity* figure = figure_of(t)) return {qcin::ShotLook::Target{*figure, raise, given.lag}};
        return {qcin::ShotLook::Point{std::get<glm::vec3>(t) + raise}};
    }
    if (!given.look_rail.empty())
        return {qcin::ShotLook::Rail{qcin::CurvePath::make(converted(given.look_rail, reference), given.closed)}};
    if (given.look) return {qcin::ShotLook::Point{reference + engine_point(*given.look)}};
    if (given.around) return {qcin::ShotLook::Point{reference + raise}};
    return {qcin::ShotLook::Along{}};
}

// Holds references only, so the objects behind it must outlive the build.
struct ProbeWorld {
    const quorvex_render::terrain::TerrainHeights& terrain;
    const quorvex_render::collision::CollisionStore& collision;
    const quorvex_render::sight::ViewWalls& walls;
};

// Probes the whole curve at about two steps per unit of length: 12.3 units give ceil(24.6) = 25
// steps, kept between 1 and MAX_RAIL_POINTS. The finite test and the clamp come before the cast
// because converting NaN or an out-of-range double to an integer is undefined.
std::vector<qcin::FlightBlocker> blockers_of(const qcin::CurvePath& curve, float radius, const ProbeWorld& world) {
    const double want = std::ceil(2.0 * static_cast<double>(curve.total_length()));
    const auto n = static_cast<std::uint32_t>(
        std::isfinite(want) ? std::clamp(want, 1.0, static_cast<double>(qcin::MAX_RAIL_POINTS)) : 1.0);
    const qcin::FlightProbe probe{n, &curve, &world.terrain, radius, &world.collision, &world.walls};
    return qcin::collect_blockers(probe, 0, n);
}

// Lifts a blocked eye curve clear and reports what it ran into.
void lift_check(std::size_t i, qcin::CurvePath& eye, float radius, const ProbeWorld& world) {
    const auto blocked = blockers_of(eye, radius, world);
    if (blocked.empty()) return;
    spdlog::warn("cinematic: shot {} runs into {} at {:.0f} % ({} spots): lifted", i, blocked.front().reason,
                 blocked.front().fraction * 100.0f, blocked.size());
    eye = qcin::lift_path_clear(eye, world.terrain, world.collision, world.walls, radius, LIFT_LIMIT);
    // The lift is bounded by LIFT_LIMIT, so the new curve is probed again; it is kept even if
    // spots remain blocked.
    const auto still = blockers_of(eye, radius, world);
    if (!still.empty()) spdlog::warn("cinematic: shot {} still runs into something at {} spots", i, still.size());
}

qcin::CinematicShot build_shot(std::size_t i, const ShotSpec& given, const TargetWorld& targets,
                               const ProbeWorld& probes, const StreetWorld& streets, WalkMapOnce& walk_map,
                               bool lift, std::vector<TurnShot>& turn_shots) {
    const bool around_turn = given.around == "turn", follow_turn = given.follow == "turn";
    if (around_turn || follow_turn) {
        TurnShot turn;
        // Converted with a zero reference, so these are bare offsets with no pawn position mixed
        // in. A street shot leaves this rail empty.
        if (!given.street) turn.rail = converted(given.rail, glm::vec3(0.0f));
        // Matches the place in BuiltFlight::shots, because build_flight adds exactly one shot per
        // file shot, in order.
        turn.shot = i;
        turn.follow_height = given.follow_height;
        turn.around_is_turn = around_turn;
        turn.follow_is_turn = follow_turn;
        turn.closed = given.closed;
        turn_shots.push_back(std::move(turn));
    }

    qcin::CinematicShot shot;
    glm::vec3 reference(0.0f);
    std::optional<Target> around;
    if (given.around) {
        around = resolve_target(*given.around, targets);
        // A figure leaves the reference at zero, so the rail stays a set of offsets from the
        // followed entity. A point becomes the reference instead: around (10, 0, 5), a converted
        // rail point (0, 3, 0) ends up at (10, 3, 5).
        if (const engine::Entity* figure = figure_of(*around)) shot.follow = *figure;
        else reference = std::get<glm::vec3>(*around);
    }

    std::vector<glm::vec3> rail = converted(given.rail, reference);
    if (given.street) {
        const StreetSpan span{reference + engine_point(given.street->from), reference + engine_point(given.street->to),
                              given.street->height, given.street->spacing};
        // The street rail replaces the file's own rail. The walk map is asked for only here, so a
        // flight without street shots never needs it.
        rail = street_rail(span, i, walk_map.get(), streets);
    }
    if (rail.empty()) {
        spdlog::warn("cinematic: shot {} has no rail", i);
        // Gives the curve at least one point to be made from.
        rail.push_back(reference);
    }

    shot.look = shot_look(given, targets, reference);
    shot.rail = qcin::CurvePath::make(std::move(rail), given.closed);
    // Rails of followed figures are skipped: they hold offsets, so probing them would test the
    // ground around the world origin.
    if (lift && !shot.follow)
        lift_check(i, shot.rail, given.street ? STREET_PROBE_RADIUS : RAIL_PROBE_RADIUS, probes);
    // The zero point is what resolve_target returns when it finds nothing. The follow test must
    // come first, since std::get throws when the target holds an entity.
    if (around && !shot.follow && std::get<glm::vec3>(*around) == glm::vec3(0.0f))
        spdlog::warn("cinematic: shot {}: '{}' not found", i, *given.around);

    shot.ease = shot_ease(given);
    shot.fov = degree_keys(given.fov);
    shot.roll = degree_keys(given.roll);
    shot.secs = shot_secs(given);
    // The eye's lag comes from `track`; the file's `lag` belongs to the look target and went into
    // shot_look.
    shot.lag = given.track;
    shot.cross = given.cross;
    shot.fade_in = given.fade_in;
    shot.fade_out = given.fade_out;
    shot.turn_with_follow = given.facing;
    spdlog::info("cinematic: shot {}: {:.1f} s, rail {:.0f} yd over {} points", i, given.secs,
                 shot.rail.total_length(), shot.rail.points.size());
    return shot;
}

}  // namespace

BuiltFlight build_flight(const std::vector<ShotSpec>& shots, const TargetWorld& targets, const FlightWorld& world) {
    // Static, so the references in ProbeWorld stay valid when a piece is absent. The street code
    // gets the raw pointers instead, null included.
    static const quorvex_render::terrain::TerrainHeights no_terrain;
    static const quorvex_render::collision::CollisionStore no_collision;
    static const quorvex_render::sight::ViewWalls no_walls;
    const ProbeWorld probes{world.terrain ? *world.terrain : no_terrain,
                            world.collision ? *world.collision : no_collision, world.walls ? *world.walls : no_walls};
    const StreetWorld streets{world.collision, world.walls};
    WalkMapOnce walk_map(world.walk_map, world.area);
    const bool lift = !env_set("VAKLE_CINEMATIC_NO_LIFT");
    BuiltFlight built;
    for (std::size_t i = 0; i < shots.size(); ++i)
        built.shots.push_back(build_shot(i, shots[i], targets, probes, streets, walk_map, lift, built.turn_shots));
    return built;
}

void start_flight(engine::Commands commands, std::optional<engine::Res<engine::Time>> time,
                  std::optional<engine::ResMut<CinematicPlan>> plan, std::optional<engine::Res<world::SetUpState>> setup,
                  std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<world::Board>> board,
                  OrbitCameras cameras, TargetPawns pawns, MoonMarkers moons,
                  std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                  std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                  std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls) {
    if (!plan || (*plan)->started || !(*plan)->file) return;
    CinematicPlan& p = **plan;
    GateView view;
    view.recording_mode = env_set("VAKLE_RECORD");
    view.recording = RECORDING.load(std::memory_order_acquire);
    view.board_ready = setup && (*setup)->ready;
    view.game_begun = setup && (*setup)->game_begun;
    view.dt = time ? (*time)->delta_secs() : 0.0f;
    if (!gate_opens(p, env_text("VAKLE_CINEMATIC_AT"), view)) return;

    // Set before the build and not cleared here, so an orbit camera that appears later gets no
    // flight from this system.
    p.started = true;
    const std::string played = game ? (*game)->rules.board.id : std::string();
    // A different board only warns; the flight still plays, with its words resolved on the board
    // in play.
    if (p.file->board && *p.file->board != played)
        spdlog::warn("cinematic: made for board {}, {} is played", *p.file->board, played);

    TargetWorld targets;
    // Without a board the list stays empty, and space words resolve to the zero point.
    if (board) targets.spaces = (*board)->positions;
    if (game) {
        targets.start = (*game)->rules.board.start;
        targets.turn = turn_seat(**game);
    }
    for (auto [entity, pawn] : pawns) targets.pawns.emplace_back(entity, pawn.seat);
    for (auto [entity, marker] : moons) targets.moons.emplace_back(entity, marker);
    FlightWorld world;
    world.terrain = terrain ? &**terrain : nullptr;
    world.collision = collision ? &(*collision)->store.get() : nullptr;
    world.walls = walls ? &**walls : nullptr;
    world.walk_map = world::walk_map_path(played);
    world.area = world::board_area();

    BuiltFlight built = build_flight(p.file->shot, targets, world);
    p.turn_shots = std::move(built.turn_shots);
    // Each camera gets its own flight from the same shots, so they may be moved from only after
    // this loop, as the log line does.
    for (auto [entity] : cameras) commands.entity(entity).insert(qcin::Cinematic::make(built.shots));
    spdlog::info("cinematic: plays ({:.1f} s)", qcin::Cinematic::make(std::move(built.shots)).total_secs());
}

}  // namespace vakle::cinematic
