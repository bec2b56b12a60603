/*
 * Adjusts yaw, pitch and arm length of the board cameras so that walls, ground and poles do not
 * hide the focused pawn. keep_view_clear sorts a frame into skipped, flying, player or normal
 * handling, builds a ViewScene from the camera's present pose and passes it to the matching
 * handler. A handler changes the camera at once or stores a glide in ViewClearMemory. pose_step
 * then advances the glide and must run last, because the distance it records is how the next frame
 * notices a zoom made elsewhere.
 */
#include "show/view_clear.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "world/probes.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"

namespace vakle::show {

namespace collision = quorvex_render::collision;
using quorvex_render::camera::OrbitCamera;
using glm::vec3;

namespace {

constexpr float HEAD = 1.6f;
constexpr float SHORTEST_ARM = 2.6f;
constexpr float FLIGHT_FLOOR = 2.0f;
// Seconds before a home glide, a look-ahead search or a player swing may begin again; an urgent
// search does not wait for it.
constexpr float MOVE_COOLDOWN = 1.2f;
constexpr float PULL_COOLDOWN = 0.6f;
// Tried in this order, so the smallest turn that sees wins, and the positive side goes first at
// equal size.
constexpr std::array<float, 8> PLAYER_TRIES{0.35f, -0.35f, 0.7f, -0.7f, 1.05f, -1.05f, 1.4f, -1.4f};

vec3 eye_of(vec3 t, float yaw, float pitch, float r) { return t + r * view_dir(yaw, pitch); }

std::string pose_debug(const std::optional<Pose>& p) {
    if (!p) return "None";
    return fmt::format("Some(({}, {}, {}))", debug_float(p->yaw), debug_float(p->pitch), debug_float(p->distance));
}
std::string pose_debug(const std::optional<std::array<float, 3>>& p) {
    if (!p) return "None";
    return pose_debug(Pose{(*p)[0], (*p)[1], (*p)[2]});
}
std::string bracket(vec3 p) { return fmt::format("[{:.1f}, {:.1f}, {:.1f}]", p.x, p.y, p.z); }

// Pulls the arm in until the eye at the wished arm's first free distance, at most down to 2.
void flight_pull_in(const ViewScene& s, OrbitCamera& c, float wish, float k2) {
    const vec3 eye = eye_of(s.target, c.yaw, c.pitch, wish);
    const auto hit = collision::segment_blocked(s.sets.world, s.target, eye);
    // The hit is a fraction of the wished arm: with wish 17 and a hit at 0.5 the arm ends 0.6
    // before the wall, at 7.9.
    const float a = hit ? *hit * wish - 0.6f : wish;
    const float clearance = collision::camera_clearance(s.sets.walls, eye, s.target);
    float d = wish;
    // A NaN length is left out, so it cannot reach the camera.
    for (const float v : {clearance, a})
        if (!std::isnan(v)) d = std::min(d, v);
    d = std::max(d, FLIGHT_FLOOR);
    while (d > FLIGHT_FLOOR && !eye_free(s, eye_of(s.target, c.yaw, c.pitch, d))) d -= 0.5f;
    // The arm goes in at once, since easing would leave the eye behind the wall for some frames;
    // going out is eased.
    if (d < c.distance) c.distance = d;
    else c.distance += (d - c.distance) * k2;
}

// What the handlers share within one frame: the lasting memory and note by reference, and two
// flags that normal_handling sets and search and move_to read.
struct Handling {
    ViewClearMemory& memory;
    CameraNote& note;
    const Stage& stage;
    float clock = 0.0f;
    float dt = 0.0f;
    bool urgent = false;
    bool soon = false;
};

// Moves the camera to the pose: a glide when the change is small and its way clear, else a cut.
void move_to(Handling& h, const ViewScene& s, OrbitCamera& c, Pose to) {
    // Copied first because the log line below still needs the old pose after a cut has overwritten
    // the camera.
    const Pose from{c.yaw, c.pitch, c.distance};
    const float dy = wrap_angle(to.yaw - c.yaw);
    const float dp = to.pitch - c.pitch;
    // Both limits must hold: a pitch change of 0.2 with a yaw change of 0.7 is a cut.
    const bool small = std::abs(dp) < 0.3f && std::abs(dy) < 0.65f;
    const bool clear = small && !glide_path_blocked(s, dy, dp, to.distance);
    const char* label = "cut";
    if (clear && h.memory.ran) {
        h.memory.glide = to;
        label = "glide";
    } else {
        c.yaw = to.yaw, c.pitch = to.pitch, c.distance = to.distance;
        c.effective_distance = std::nullopt;
        // Reached with a clear way only before the first pose_step or after a reset; the pose is
        // then set at once, though the label says glide.
        if (clear) label = "glide";
    }
    h.memory.cooldown = MOVE_COOLDOWN;
    // Gives the new pose its own 0.12 s before a block counts as urgent again.
    h.memory.blocked_for = 0.0f;
    h.note.skipped = label;
    if (env_set("VAKLE_CAMERA_LOG"))
        spdlog::info("regie: {} at {:.2f} s to yaw {:.2f} pitch {:.2f} distance {:.1f} (from yaw {:.2f} pitch {:.2f} "
                     "distance {:.1f}; must {}, soon {})",
                     label, h.clock, to.yaw, to.pitch, to.distance, from.yaw, from.pitch, from.distance, h.urgent,
                     h.soon);
}

// Lowers its demands step by step: a pose that also sees the points ahead, then one that sees the
// target, then, only when urgent, the wide search. If nothing is found, a search that is merely
// soon leaves the camera alone, while an urgent one shortens the arm at the present angles.
void search(Handling& h, const ViewScene& s, OrbitCamera& c, vec3 foot) {
    auto found = search_pose(s, true);
    if (!found) found = search_pose(s, false);
    if (!found && h.urgent) found = wide_search(s);
    if (found) return move_to(h, s, c, *found);
    if (!h.urgent) return;
    float d = c.distance;
    while (d > SHORTEST_ARM && !view_spot_ok(s, s.target, foot, eye_of(s.target, c.yaw, c.pitch, d))) d -= 0.5f;
    // The last half step can pass the limit, as from 2.8 to 2.3, and the clamp brings it back to
    // 2.6.
    c.distance = std::max(d, SHORTEST_ARM);
    h.memory.cooldown = PULL_COOLDOWN;
    if (env_set("VAKLE_CAMERA_LOG"))
        spdlog::info("regie: nowhere free at {:.2f} s, in to {:.1f} yd (yaw {:.2f} pitch {:.2f})", h.clock, c.distance,
                     c.yaw, c.pitch);
}

// The order is the priority: a view blocked now, then points ahead that would be hidden, then the
// return to the space's look, and last the arm's return to the wished length. A running glide
// holds all of these back.
void normal_handling(Handling& h, const ViewScene& s, OrbitCamera& c, const world::Board& board, vec3 foot, bool calm,
                     float k2) {
    ViewClearMemory& m = h.memory;
    const bool ok = pose_sees(s, Pose{c.yaw, c.pitch, c.distance});
    m.blocked_for = ok ? 0.0f : m.blocked_for + h.dt;
    // Brief blocks are let pass: at 60 frames a second the eighth blocked frame in a row makes
    // about 0.133 s, the first above 0.12. Before the first pose_step the frame is urgent even
    // with a free view, so a search runs.
    h.urgent = m.blocked_for > 0.12f || !m.ran;
    h.soon = false;
    if (!ok) {
        if (h.urgent && !m.glide) search(h, s, c, foot);
        return;
    }
    // Here the target is seen now, but a point ahead would be hidden at the same angles and arm,
    // so the search starts before the view closes.
    if (!s.ahead.empty() && m.cooldown <= 0.0f && !m.glide) h.soon = !pose_sees_ahead(s, Pose{c.yaw, c.pitch, c.distance});
    if ((h.urgent || h.soon) && !m.glide) return search(h, s, c, foot);
    if (m.glide || m.cooldown > 0.0f) return;
    std::optional<std::pair<float, float>> preferred;
    // The space's look counts only if it sees the target at the full wished arm; without a
    // preference home_pose returns nothing.
    if (const auto look = world::space_look_near(board, s.target); look && pose_sees(s, Pose{(*look)[0], (*look)[1], s.wish}))
        preferred = std::pair{(*look)[0], (*look)[1]};
    if (const auto home = home_pose(s, preferred, calm, m.since_manual)) {
        m.glide = Pose{home->first, home->second, s.wish};
        m.cooldown = MOVE_COOLDOWN;
    } else if (std::abs(c.distance - s.wish) > 0.05f && pose_sees(s, Pose{c.yaw, c.pitch, s.wish})) {
        // Runs only when no home glide began, and the full arm was tested at the present angles
        // before easing toward it.
        c.distance += (s.wish - c.distance) * k2;
    }
}

// Leaves the angles to the player and normally changes only the arm, ending it before the first
// hit. Only a view kept short for more than 0.4 s is swung sideways by a glide.
void player_handling(Handling& h, const ViewScene& s, OrbitCamera& c, float k2) {
    ViewClearMemory& m = h.memory;
    const vec3 eye = eye_of(s.target, c.yaw, c.pitch, s.wish);
    const auto hit = collision::segment_blocked(s.sets.world, s.target, eye);
    // With wish 17 a hit at 0.2 gives 3.4 - 0.4 = 3.0, which is under 4 and counts as blocked; a
    // hit at 0.1 gives 1.3 and is held at 2.6.
    const float arm = hit ? std::max(*hit * s.wish - 0.4f, SHORTEST_ARM) : s.wish;
    m.blocked_for = arm < 4.0f ? m.blocked_for + h.dt : 0.0f;
    if (!m.glide && m.blocked_for > 0.4f && m.cooldown <= 0.0f)
        for (const float o : PLAYER_TRIES)
            if (pose_sees(s, Pose{c.yaw + o, c.pitch, s.wish})) {
                m.glide = Pose{c.yaw + o, c.pitch, s.wish};
                m.cooldown = MOVE_COOLDOWN;
                m.blocked_for = 0.0f;
                break;
            }
    // A glide carries its own distance, so the arm is left to pose_step while one is stored.
    if (!m.glide) {
        if (arm < c.distance) c.distance = arm;
        else c.distance += (arm - c.distance) * k2;
    }
    h.note.skipped = "player";
}

// Advances a glide; arrival sets the pose exactly.
void pose_step(ViewClearMemory& m, OrbitCamera& c, float k7) {
    // Set even without a glide: from now on small clear moves glide, and a block must last before
    // it is urgent.
    m.ran = true;
    if (m.glide) {
        const Pose g = *m.glide;
        const float dy = wrap_angle(g.yaw - c.yaw);
        c.yaw += dy * k7;
        c.pitch += (g.pitch - c.pitch) * k7;
        c.distance += (g.distance - c.distance) * k7;
        // Easing alone would only creep toward the goal, so the rest is set exactly once the gaps
        // are small. The yaw gap is the one from before this step.
        if (std::abs(dy) < 0.01f && std::abs(g.pitch - c.pitch) < 0.01f && std::abs(g.distance - c.distance) < 0.05f) {
            c.yaw = g.yaw, c.pitch = g.pitch, c.distance = g.distance;
            m.glide = std::nullopt;
        }
    }
    m.last_distance = c.distance;
}

}  // namespace

std::string debug_float(float v) {
    std::string text = fmt::format("{}", v);
    // 17 becomes 17.0, while 0.5 and 1e+20 already read as floats; inf and nan stay as they are.
    if (std::isfinite(v) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string debug_text(const CameraNote& n) {
    return fmt::format("CameraNote {{ frame: {}, skipped: \"{}\", distance: {}, reach: {}, arm: {}, sees: {} }}", n.frame,
                       n.skipped, debug_float(n.distance), debug_float(n.reach), debug_float(n.arm), n.sees);
}

// Clearing `ran` makes the next normal frame search at once and cut instead of glide, and clearing
// `last_distance` keeps a new arm length from being taken for a zoom.
void ViewClearMemory::reset() {
    const float kept = since_manual;
    *this = ViewClearMemory{};
    since_manual = kept;
}

// The marks run on across segments: with segments of 3 and 2, the mark at 2 falls in the first,
// the mark at 4 halfway along the second, and the end at 5 follows, three points in all.
std::vector<vec3> walk_samples(vec3 start, std::span<const vec3> points, vec3 end) {
    std::vector<vec3> line{start};
    line.insert(line.end(), points.begin(), points.end());
    line.push_back(end);
    std::vector<vec3> out;
    float walked = 0.0f;
    float next = 2.0f;
    for (std::size_t i = 1; i < line.size() && next <= 8.0f; ++i) {
        const vec3 a = line[i - 1], b = line[i];
        const float length = glm::length(b - a);
        // Coinciding points are skipped, as the division below needs a real length.
        if (!(length > 0.001f)) continue;
        while (next <= 8.0f && walked + length >= next) {
            out.push_back(a + (b - a) * ((next - walked) / length) + vec3{0.0f, HEAD, 0.0f});
            next += 2.0f;
        }
        walked += length;
    }
    // Added in every case, so a walk shorter than 2 still yields one point.
    out.push_back(end + vec3{0.0f, HEAD, 0.0f});
    return out;
}

// With duration 6 and hop 1 this holds while elapsed is below 4.45.
bool boat_pulls_in(const Ride& ride) { return ride.duration / 2.0f + ride.hop > ride.elapsed - 0.45f; }

void keep_view_clear(engine::Local<ViewClearMemory> memory, engine::Res<engine::Time> time,
                     std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                     engine::ResMut<CameraNote> note, engine::ResMut<Stage> stage, engine::Res<BoardGame> game,
                     engine::Res<world::Board> board, engine::Res<world::SetUpState> setup,
                     std::optional<engine::Res<minigame::Minigame>> minigame,
                     engine::Res<quorvex_render::sight::ViewWalls> walls,
                     engine::Res<collision::WorldCollision> collision_world,
                     engine::Res<quorvex_render::terrain::TerrainHeights> terrain, engine::Res<jail::Cut> cut,
                     CameraPads pads, CameraPawns pawns, BoardCameras cameras) {
    const ProfileScope profile{"keep_view_clear"};
    struct Report {
        const ProfileScope& scope;
        ~Report() { print_profile(scope); }
    } report{profile};
    ViewClearMemory& m = *memory;
    const Stage& st = stage.bypass_change_detection();
    const auto& jailed = game->shown.jailed;
    // These first three returns leave memory and note untouched, so a stored glide is still there
    // afterwards; the later ones reset the memory.
    if (cut->podium || cut->cell) return;
    if (st.focus && *st.focus < jailed.size() && jailed[*st.focus]) return;
    if (st.cut_to && cut->close_shot != st.cut_to && !st.overview) return;

    const bool travel = st.ride && st.ride->phase == RidePhase::Travel;
    bool flying = travel || st.moon_view || cut->moon_shot;
    CameraNote& n = *note;
    ++n.frame;
    if (minigame) {
        n.skipped = "minigame";
        m.reset();
        return;
    }
    n.skipped = !setup->ready ? "loading" : st.overview ? "overview" : flying ? "flying" : "";
    if (!setup->ready || st.overview) {
        m.reset();
        return;
    }

    const float dt = time->delta_secs();
    const bool manual = (mouse && (*mouse)->pressed(engine::MouseButton::Right)) || stick_in_use(pads);
    // Restarts the time that home_pose wants to see above 4 seconds.
    m.since_manual = manual ? 0.0f : m.since_manual + dt;
    m.player = !st.theft && !st.ride && !st.moon_view && st.close_up <= 0.0f && !st.overview;
    // Hand steering is handled like a flight, so no handler works against it. It is added after
    // the label was chosen, so the note does not say flying for it.
    flying = flying || manual;
    // Makes the easing independent of the frame rate: at 60 frames a second k2 closes about 3.3%
    // of the gap per frame and k7 about 11%.
    const float k2 = 1.0f - std::exp(-2.0f * dt);
    const float k7 = 1.0f - std::exp(-7.0f * dt);
    const bool calm = !st.walk && !st.ride && st.close_up <= 0.0f;

    std::optional<vec3> pawn;
    if (st.focus)
        for (auto [p, transform] : pawns)
            if (p.seat == *st.focus) {
                pawn = transform.translation;
                break;
            }

    const SightSets sets{*walls, collision_world->store.get()};
    Handling h{m, n, st, static_cast<float>(time->elapsed_secs()), dt};
    for (auto [entity, camera] : cameras) {
        OrbitCamera& c = *camera;
        const vec3 t = c.target;
        // A distance other than the one pose_step stored is a zoom made elsewhere, and the wish is
        // scaled by the same ratio: 10 to 9 with wish 17 gives 15.3 before the clamp. The 0.1 test
        // keeps the divisor away from zero.
        if (m.last_distance && *m.last_distance > 0.1f && std::abs(c.distance - *m.last_distance) > 0.01f) {
            const float w = st.arm_wish > 0.0f ? st.arm_wish : 17.0f;
            stage->arm_wish = std::clamp(w * c.distance / *m.last_distance, c.min_distance, c.max_distance);
        }
        const float wish = st.arm_wish > 0.0f ? st.arm_wish : 17.0f;

        std::vector<vec3> ahead;
        // The pawn's head is a point ahead only while the camera looks more than 0.5 away from it.
        if (pawn && glm::length(*pawn + vec3{0.0f, HEAD, 0.0f} - t) > 0.5f) ahead.push_back(*pawn + vec3{0.0f, HEAD, 0.0f});
        if (st.walk && st.focus && st.walk->seat == *st.focus) {
            const std::vector<vec3> route(st.walk->points.begin(), st.walk->points.end());
            const auto samples = walk_samples(pawn.value_or(st.walk->back_to), route, st.walk->goal);
            ahead.insert(ahead.end(), samples.begin(), samples.end());
        }
        // A pawn 6 or more from the target is not what the camera looks at, so a point 1.3 below
        // the target serves as the foot.
        const vec3 foot = pawn && glm::length(*pawn + vec3{0.0f, 0.3f, 0.0f} - t) < 6.0f ? *pawn + vec3{0.0f, 0.3f, 0.0f}
                                                                                          : t - vec3{0.0f, 1.3f, 0.0f};
        const ViewScene scene{sets, *collision_world, *terrain, board->stand_spots, t, foot, ahead, wish,
                              Pose{c.yaw, c.pitch, c.distance}};
        m.cooldown -= dt;
        if (flying) {
            m.glide = std::nullopt;
            m.blocked_for = 0.0f;
            // Renewed each flying frame, so home glides and player swings wait at least a second
            // after a flight or hand steering ends.
            m.cooldown = std::max(m.cooldown, 1.0f);
            if (travel) {
                // A boat pulls the arm in only while boat_pulls_in holds and then eases it back to
                // the wish; other rides pull in all the way. Hand steering leaves the arm alone in
                // both cases.
                if (st.ride->kind == RideKind::Boat) {
                    if (!manual) {
                        if (boat_pulls_in(*st.ride)) flight_pull_in(scene, c, wish, k2);
                        else c.distance += (wish - c.distance) * k2;
                    }
                } else if (!manual) {
                    flight_pull_in(scene, c, wish, k2);
                }
            }
        } else if (m.player) {
            player_handling(h, scene, c, k2);
        } else {
            normal_handling(h, scene, c, *board, foot, calm, k2);
        }
        // Comes after the handler so that a glide begun in this frame takes its first step now and
        // the recorded distance is the final one.
        pose_step(m, c, k7);

        if (env_set("VAKLE_CAMERA_LOG") && n.frame % 120 == 0)
            spdlog::info("camera: yaw {:.2f} pitch {:.2f} distance {:.1f} arm {:.1f} own {} ({})", c.yaw, c.pitch,
                         c.distance, st.arm_wish > 0.0f ? st.arm_wish : 17.0f, pose_debug(st.camera_pose), n.skipped);
        const vec3 eye = eye_of(t, c.yaw, c.pitch, c.distance);
        if (env_set("VAKLE_AUDIT") && world::inside_wall_box(eye, 0.1f))
            spdlog::info("camera: inside dressing at {}, focus {}, yaw {:.2f} pitch {:.2f} distance {:.1f} arm {:.1f} "
                         "glide {}",
                         bracket(eye), bracket(t), c.yaw, c.pitch, c.distance, wish, pose_debug(m.glide));
        n.distance = c.distance;
        n.reach = c.distance;
        n.arm = wish;
        // Tested on the final pose, as the handler or the glide may have moved the camera since
        // the scene was built.
        n.sees = pose_sees(scene, Pose{c.yaw, c.pitch, c.distance});
    }
}

}  // namespace vakle::show
