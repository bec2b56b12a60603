/*
 * Keeps the coming shots of a running flight aimed at the pawn whose seat is at turn. In each run
 * follow_turns takes the first flight, looks up the seat and its pawn, and updates the turn shots
 * that have not started yet; a shot that has started is left as it is. clear_yaw picks the angle
 * for a rail by testing sight lines against the other visible pawns. TurnState carries the last
 * seat, the chosen angles and the count of cues already handled from one run to the next.
 */
#include "cinematic/turns.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>
#include <spdlog/spdlog.h>

#include "cinematic/flight.hpp"
#include "common/numbers.hpp"
#include "quorvex_render/model/character.hpp"

namespace vakle::cinematic {

namespace qcin = quorvex_render::cinematic;

namespace {

float segment_point_distance(glm::vec3 a, glm::vec3 b, glm::vec3 p) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // Clamping keeps the nearest point on the segment: from (0,0,0) to (4,0,0), a point at (6,0,0)
    // gives 1.5, cut to 1, and so a distance of 2. Equal ends would divide by zero, so they use a.
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

bool sight_clear(glm::vec3 eye, glm::vec3 head, const std::vector<glm::vec3>& others) {
    for (const glm::vec3& o : others)
        for (float h : PAWN_SAMPLE_HEIGHTS)
            if (segment_point_distance(eye, head, o + glm::vec3(0.0f, h, 0.0f)) < CLEAR_RADIUS) return false;
    return true;
}

glm::quat about_up(float radians) { return glm::angleAxis(radians, UP); }

// A pawn without either component counts as visible.
bool pawn_hidden(const engine::Visibility* visibility, const engine::InheritedVisibility* inherited) {
    return (visibility && *visibility == engine::Visibility::Hidden) || (inherited && !inherited->visible);
}

std::string seat_text(const std::optional<rules::Seat>& seat) { return seat ? std::to_string(*seat) : "-"; }

}  // namespace

// Rail points are offsets from the pawn. Only the first and last are tested, each against two head
// points, which makes four sight lines per angle. The first clear angle wins, so small turns are
// preferred. A result of 0 can mean that no turn is needed or that no angle was clear.
float clear_yaw(glm::vec3 pawn, const glm::quat& base, const std::vector<glm::vec3>& rail, float follow_height,
                const std::vector<glm::vec3>& others) {
    if (rail.empty()) return 0.0f;
    const glm::vec3 heads[2] = {pawn + glm::vec3(0.0f, HEAD_HEIGHT, 0.0f), pawn + glm::vec3(0.0f, follow_height, 0.0f)};
    for (float degrees : TURN_OFFSETS) {
        const float theta = degrees * PI / 180.0f;
        const glm::quat q = base * about_up(theta);
        bool clear = true;
        for (const glm::vec3& r : {rail.front(), rail.back()}) {
            const glm::vec3 eye = pawn + q * r;
            for (const glm::vec3& head : heads) clear = clear && sight_clear(eye, head, others);
        }
        if (clear) return theta;
    }
    return 0.0f;
}

void follow_turns(std::optional<engine::Res<show::Stage>> stage, std::optional<engine::Res<show::BoardGame>> game,
                  std::optional<engine::Res<CinematicPlan>> plan, TurnPawns pawns, RunningFlights flights,
                  engine::Local<TurnState> state) {
    TurnState& s = *state;
    const std::size_t cues = stage ? (*stage)->moments.size() : 0;
    auto first = flights.begin();
    if (first == flights.end()) {
        // Without a flight the cursor still moves to the end, so cues given before a flight starts
        // are not logged later with its clock.
        s.cue_cursor = cues;
        return;
    }
    auto [flight] = *first;
    qcin::Cinematic& cinematic = *flight;
    const float clock = cinematic.time;

    const std::optional<rules::Seat> seat = game ? turn_seat(**game) : std::nullopt;
    if (seat != s.last_seat) {
        s.last_seat = seat;
        spdlog::info("cinematic: seat {} at turn at {:.2f} s", seat_text(seat), clock);
    }

    std::optional<engine::Entity> turn_pawn;
    glm::vec3 pawn_position(0.0f);
    glm::quat pawn_rotation(1.0f, 0.0f, 0.0f, 0.0f);
    if (seat) {
        for (auto [entity, pawn, transform, visibility, inherited] : pawns) {
            if (pawn.seat != *seat) continue;
            turn_pawn = entity;
            pawn_position = transform.translation;
            pawn_rotation = transform.rotation;
            break;
        }
    }
    if (turn_pawn && plan) {
        const std::vector<float> starts = cinematic.shot_starts();
        std::vector<glm::vec3> others;
        // Hidden pawns do not block the view, and the pawn being watched must not block itself.
        for (auto [entity, pawn, transform, visibility, inherited] : pawns)
            if (entity != *turn_pawn && !pawn_hidden(visibility, inherited)) others.push_back(transform.translation);
        const std::vector<TurnShot>& turn_shots = (*plan)->turn_shots;
        // Entry e belongs to turn shot e. New entries start at 0, the angle of an unturned rail.
        if (s.angles.size() < turn_shots.size()) s.angles.resize(turn_shots.size(), 0.0f);
        for (std::size_t e = 0; e < turn_shots.size(); ++e) {
            const TurnShot& turn = turn_shots[e];
            // The index is checked against both lists before use. The comparison also skips a shot
            // whose start is exactly now: one starting at 10 s can last be changed just before 10.
            if (turn.shot >= starts.size() || turn.shot >= cinematic.shots.size() || !(clock < starts[turn.shot]))
                continue;
            qcin::CinematicShot& shot = cinematic.shots[turn.shot];
            if (turn.around_is_turn) {
                shot.follow = *turn_pawn;
                // The pawn to follow is renewed in every run until the start, but the angle is
                // searched only in the last half second, here after 9.5 for a start at 10, when
                // the pawns are close to where the shot will find them.
                if (!turn.rail.empty() && starts[turn.shot] - clock < TURN_WINDOW) {
                    const glm::quat base = shot.turn_with_follow ? quorvex_render::character::yaw_towards(pawn_rotation)
                                                                 : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
                    const float theta = clear_yaw(pawn_position, base, turn.rail, turn.follow_height, others);
                    // Angles come from one fixed table, so comparing them exactly is sound. The
                    // size test is needed for the first fill, when an angle of 0 equals the stored
                    // one but the shot does not hold the rail yet.
                    if (theta != s.angles[e] || shot.rail.points.size() != turn.rail.size()) {
                        s.angles[e] = theta;
                        std::vector<glm::vec3> points;
                        points.reserve(turn.rail.size());
                        const glm::quat q = about_up(theta);
                        // Turned from the stored rail, not from the shot's current one, so that
                        // successive turns do not add up.
                        for (const glm::vec3& r : turn.rail) points.push_back(q * r);
                        shot.rail = qcin::CurvePath::make(std::move(points), turn.closed);
                        spdlog::info("cinematic: shot {} turned {:.0f} degrees round the figure", turn.shot,
                                     theta * 180.0f / PI);
                    }
                }
            }
            // Only a look that already holds a target is changed; other kinds keep their value.
            if (turn.follow_is_turn)
                if (auto* target = std::get_if<qcin::ShotLook::Target>(&shot.look.value)) target->entity = *turn_pawn;
        }
    }

    if (stage) {
        const auto& moments = (*stage)->moments;
        for (std::size_t i = s.cue_cursor; i < moments.size(); ++i)
            spdlog::info("cinematic: {} at {:.2f} s", moments[i] ? moments[i] : "", clock);
    }
    // Also set when there is no stage, which makes it 0, so a later stage is logged from its first
    // cue.
    s.cue_cursor = cues;
}

}  // namespace vakle::cinematic
