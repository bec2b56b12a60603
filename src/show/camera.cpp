/*
 * Steers the board cameras from steer_camera, which passes a row of early exits (podium, pending
 * cut, stockade cell, minigame) before the normal steering. That finds one focus point, lets
 * steer_one follow it and then hands the camera to one shot: moon stand, close-up, ride or the
 * player's own view. Shots put the wished arm length in Stage, and CameraMemory carries what must
 * last between frames. A pose is yaw, pitch and distance around a target, with the eye at target +
 * distance * view_dir; the sight tests in the lower half judge such poses.
 */
#include "show/camera.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "common/env.hpp"
#include "quorvex_render/streaming.hpp"
#include "show/figures.hpp"
#include "world/heroes.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"

namespace vakle::show {

namespace collision = quorvex_render::collision;
namespace sight = quorvex_render::sight;
namespace sky = quorvex_render::sky;
using quorvex_render::camera::OrbitCamera;
using glm::vec3;

namespace {

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

vec3 raised(vec3 p, float h) { return p + vec3{0.0f, h, 0.0f}; }
// Moves x towards v by the share k: 0 keeps x, 1 lands on v.
float ease(float x, float v, float k) { return x + (v - x) * k; }
// Eases 0..1 with level ends: 0.25 gives about 0.16, 0.5 gives 0.5. Callers clamp x first, as the
// curve turns back outside that range.
float smooth(float x) { return x * x * (3.0f - 2.0f * x); }
// Clamped to [0, 1]; not a number counts 0.
float unit_clamp(float x) { return x > 0.0f ? std::min(x, 1.0f) : 0.0f; }
// An arm wish of zero or less means that none is set.
float wish_of(const Stage& stage) { return stage.arm_wish > 0.0f ? stage.arm_wish : cam::DEFAULT_ARM; }
std::size_t prompt_kind(const BoardGame& game) { return game.rules.prompt.index(); }

// The stall place's facing as a yaw.
float stall_yaw(const world::StallPlace& place) { return std::atan2(place.facing_x, place.facing_z); }

// Everything one frame of the steering reads besides the cameras.
struct Frame {
    CameraMemory& memory;
    Stage& stage;
    const BoardGame& game;
    const world::Board& board;
    const SightSets sets;
    const jail::Cut* cut;
    const boardview::BoardView* view;
    std::array<std::optional<vec3>, 4> pawns;
    engine::Commands& commands;
    float dt = 0.0f;
    // Easing shares for this frame. They are set late in steer_camera, so the scenes handled
    // before that point see 0.
    float k3 = 0.0f, k4 = 0.0f, k22 = 0.0f;
    bool overview = false;
    // Set by steer_one in the frame where the shown moon stand changes; moon_stand_shot then jumps
    // instead of easing.
    bool stand_cut_frame = false;

    std::optional<Seat> cut_seat() const { return cut ? cut->close_shot : std::nullopt; }
    std::optional<std::uint64_t> cut_stand() const { return cut ? cut->moon_shot : std::nullopt; }
    std::optional<vec3> pawn(std::optional<Seat> seat) const {
        return seat && *seat < pawns.size() ? pawns[*seat] : std::nullopt;
    }
};

// The cut snap: the screen is dark, the camera jumps to a clear pose next to the pawn.
void cut_snap(Frame& f, BoardCameras& cameras, vec3 pawn) {
    const vec3 p = raised(pawn, cam::HEAD);
    const bool close = f.stage.close_up > 0.0f;
    // A far cut clears the wish, which makes wish_of fall back to the default arm.
    f.stage.arm_wish = close ? 7.5f : 0.0f;
    const float r = close ? 7.5f : cam::DEFAULT_ARM;
    static constexpr std::array<float, 4> CLOSE_PITCHES{0.3f, 0.45f, 0.6f, 0.8f};
    static constexpr std::array<float, 4> FAR_PITCHES{0.6f, 0.45f, 0.8f, 1.0f};
    const auto& pitches = close ? CLOSE_PITCHES : FAR_PITCHES;
    const float fallback = close ? 0.28f : 0.6f;
    for (auto [entity, camera] : cameras) {
        OrbitCamera& c = *camera;
        c.target = p;
        c.distance = r;
        const float gy = c.yaw;
        std::optional<std::pair<float, float>> found;
        // Pitches are in order of preference: all twelve yaws are tried at one pitch before the
        // next pitch gets a turn, and the first clear pose wins.
        for (const float pitch : pitches) {
            for (int k = 0; k < 12 && !found; ++k) {
                // Fans out from the present yaw to alternating sides: k = 0, 1, 2, 3 gives 0,
                // -0.5, 0.5, -1.0, and k = 11 ends at -3.0.
                const float offset = 0.5f * static_cast<float>((k + 1) / 2) * (k % 2 == 1 ? -1.0f : 1.0f);
                const float yaw = gy + offset;
                const vec3 eye = p + r * view_dir(yaw, pitch);
                // Three lines, to the head and to 0.6 and 1.3 below it, keep the figure's body in
                // view and not just its top; the eye also needs free space around it.
                if (sight_line_clear(f.sets, eye, p) && sight_line_clear(f.sets, eye, raised(p, -0.6f)) &&
                    sight_line_clear(f.sets, eye, raised(p, -1.3f)) && clear_all_round(f.sets.world, f.sets.walls, eye) &&
                    !world::inside_wall_box(eye, cam::EYE_BOX_MARGIN))
                    found = std::pair{yaw, pitch};
            }
            if (found) break;
        }
        if (found) {
            c.yaw = found->first;
            c.pitch = found->second;
        } else {
            // With no clear pose the yaw stays as it was.
            c.pitch = fallback;
        }
    }
}

// The stockade cell: the camera stands on the cell's forward side at the hero's eye height.
void cell_view(Frame& f, BoardCameras& cameras, const jail::Dungeon* dungeon, Seat seat) {
    // Any missing piece leaves the cameras untouched, though the caller still counts the frame as
    // a scene.
    if (!dungeon || !dungeon->ready || seat >= f.game.shown.jailed.size() || seat >= f.game.heroes.size()) return;
    // Cells are filled in seat order: with seats 1 and 3 jailed, seat 3 has one jailed seat before
    // it and takes spot 1. The spot index is capped at 3.
    std::size_t k = 0;
    for (Seat s = 0; s < seat; ++s)
        if (f.game.shown.jailed[s]) ++k;
    const auto spot = jail::cell_spot(*dungeon, std::min<std::size_t>(k, 3));
    const std::uint32_t hero = f.game.heroes[seat];
    if (!spot || hero >= world::HEROES.size()) return;
    const vec3 target = raised(*spot, jail::hero_height(world::HEROES[hero].name));
    const vec3 forward = dungeon->facing;
    for (auto [entity, camera] : cameras) {
        OrbitCamera& c = *camera;
        c.target = target;
        c.yaw = std::atan2(-forward.x, -forward.z);
        c.pitch = cam::CELL_PITCH;
        c.distance = cam::CELL_DISTANCE;
        // The player gets control back through re_aim once the scene is over.
        c.user_control = false;
    }
}

// Back from a scene: aim at the focused pawn again and hand the camera back.
void re_aim(Frame& f, BoardCameras& cameras) {
    // The yaw is kept, and without a focused pawn so is the target.
    const auto pawn = f.pawn(f.stage.focus);
    for (auto [entity, camera] : cameras) {
        OrbitCamera& c = *camera;
        if (pawn) c.target = raised(*pawn, cam::HEAD);
        c.pitch = 0.6f;
        c.distance = f.stage.arm_wish > 0.0f ? f.stage.arm_wish : cam::DEFAULT_ARM;
        c.user_control = true;
    }
}

// Back from a minigame: the camera looks at the prompt's seat (seat 0 past the stockade prompt).
void return_after_minigame(Frame& f, BoardCameras& cameras, sky::TimeOfDay* time_of_day) {
    f.memory.minigame_seen = false;
    // An empty value differs from both overview states, so steer_one sets the board's lighting
    // again in this same frame.
    f.memory.last_overview = std::nullopt;
    const auto owner = rules::prompt_seat(f.game.rules.prompt);
    const Seat seat = prompt_kind(f.game) <= 5 && owner ? static_cast<Seat>(*owner) : 0;
    const auto& model = f.game.rules.board;
    for (auto [entity, camera] : cameras) {
        OrbitCamera& c = *camera;
        c.user_control = true;
        f.stage.focus = seat;
        if (seat < f.game.shown.pos.size() && f.game.shown.pos[seat] < f.board.positions.size())
            c.target = raised(f.board.positions[f.game.shown.pos[seat]], cam::HEAD);
        f.commands.entity(entity).insert(world::stream_request(f.board, model.map));
    }
    if (time_of_day) time_of_day->hours = model.time;
}

// The horizontal distance from q to the segment a..b, its squared length at least 0.01.
float ground_distance_to_segment(vec3 q, vec3 a, vec3 b) {
    // The floor of 0.01 avoids a division by zero when a and b coincide, and the clamp keeps the
    // nearest point on the segment. For a = (0, 0), b = (10, 0) and q = (12, 3), t is cut from 1.2
    // to 1 and the distance is about 3.6.
    const glm::vec2 ab{b.x - a.x, b.z - a.z};
    const glm::vec2 aq{q.x - a.x, q.z - a.z};
    const float t = std::clamp(glm::dot(aq, ab) / std::max(glm::dot(ab, ab), 0.01f), 0.0f, 1.0f);
    return glm::length(aq - t * ab);
}

// The moon stand shot's yaw: clear of walls and, in the first pass, of the stand's pole.
float choose_stand_yaw(const Frame& f, std::uint64_t stand, vec3 moon, float goal_yaw) {
    static constexpr std::array<float, 12> OFFSETS{0.5f, -0.5f, 0.0f, 1.0f,  -1.0f, 1.5f,
                                                   -1.5f, 2.0f, -2.0f, 2.6f, -2.6f, std::numbers::pi_v<float>};
    // Offsets are measured from the facing of the stand's first stall, or from the camera's
    // present yaw when it has no stall.
    const auto stall = world::first_stall_of(stand);
    const float yaw0 = stall ? stall_yaw(*stall) : goal_yaw;
    const vec3 pole = stand < f.board.stand_spots.size() ? f.board.stand_spots[stand] : moon;
    const vec3 aim = raised(moon, -1.5f);
    const float reach = cam::STAND_DISTANCE * std::cos(cam::STAND_PITCH);
    for (const float o : OFFSETS) {
        const float c = yaw0 + o;
        const vec3 far = aim + reach * vec3{std::sin(c), 0.0f, std::cos(c)};
        if (stand_view_clear(f.sets, aim, moon, c) && ground_distance_to_segment(pole, far, aim) > cam::POLE_CLEARANCE)
            return c;
    }
    // Second pass: a pole in the picture is accepted before a blocked view is. If this fails too,
    // the first offset is taken unchecked.
    for (const float o : OFFSETS)
        if (stand_view_clear(f.sets, aim, moon, yaw0 + o)) return yaw0 + o;
    return yaw0 + 0.5f;
}

// Plays one stand's shot; t is its running time, which is advanced here and written back to Stage
// for the next frame.
void moon_stand_shot(Frame& f, OrbitCamera& c, std::uint64_t stand, float t) {
    const auto& moons = f.board.moon_spots;
    const vec3 moon = stand < moons.size() ? moons[stand] : c.target;
    const bool arrived = f.cut_stand() == stand;
    // 1 in a cut frame makes every easing below land at once, so no glide is seen after the cut.
    const float s = f.stand_cut_frame ? 1.0f : f.k3;
    const float w = wish_of(f.stage);
    f.stage.arm_wish = w + (cam::STAND_DISTANCE - w) * s;
    c.pitch = ease(c.pitch, cam::STAND_PITCH, s);
    // Chosen once per stand and remembered. The camera's own yaw can be the base of the choice and
    // changes as it turns, so choosing anew each frame could make the goal wander.
    auto& chosen = f.memory.stand_yaw;
    if (!chosen || chosen->first != stand) chosen = std::pair{stand, choose_stand_yaw(f, stand, moon, c.yaw)};
    // Until the cut shows this stand, the camera does not turn towards the chosen yaw.
    if (arrived) {
        c.yaw += wrap_angle(chosen->second - c.yaw) * s;
        if (f.stand_cut_frame) c.distance = wish_of(f.stage);
    }
    const float later = t + f.dt;
    // Clearing moon_hidden makes the effect and its sound happen once, in the first frame that
    // reaches the show time.
    if (later >= cam::MOON_SHOW_AT && f.stage.moon_hidden) {
        f.stage.moon_hidden = std::nullopt;
        spawn_effect_model(f.commands, cam::MOON_EFFECT, moon);
        f.stage.sounds.push_back(cam::MOON_SOUND);
    }
    if (later < cam::MOON_SHOT_END) f.stage.moon_view = std::pair{static_cast<std::size_t>(stand), later};
    else f.stage.moon_view = std::nullopt;
    // Refilled in every frame of the shot, so own_view begins its countdown when the shot has
    // ended.
    f.memory.ease_back = cam::EASE_BACK;
}

void close_up_shot(Frame& f, OrbitCamera& c) {
    const float w = wish_of(f.stage);
    const vec3 t = c.target;
    const float pitch = ease(c.pitch, 0.28f, f.k4);
    // The arm may still be shorter than wished, so the test eye stands at most 0.5 beyond the
    // present distance.
    const float r = std::min(w, c.distance + 0.5f);
    const vec3 eye = t + r * view_dir(c.yaw, pitch);
    // The lower pitch is taken only if its eye is clear; otherwise the camera keeps its pitch and
    // tries again next frame.
    if (sight_line_clear(f.sets, eye, t) && clear_all_round(f.sets.world, f.sets.walls, eye)) c.pitch = pitch;
    if (const auto stall = world::nearest_stall_within(t, cam::STALL_REACH)) {
        const float d = wrap_angle(stall_yaw(*stall) - c.yaw);
        bool clear = true;
        // The whole turn is tested in six parts, not just its end, so the camera does not swing
        // through a wall on the way: a turn of 1.2 is checked every 0.2. One blocked part cancels
        // the turn for this frame.
        for (int i = 1; i <= 6 && clear; ++i) {
            const vec3 e = t + w * view_dir(c.yaw + static_cast<float>(i) * d / 6.0f, c.pitch);
            clear = !world::inside_wall_box(e, cam::STALL_BOX_MARGIN) && sight_line_clear(f.sets, e, t);
        }
        if (clear) c.yaw += d * f.k4;
    }
    f.memory.ease_back = cam::EASE_BACK;
}

void ride_shot(Frame& f, OrbitCamera& c, Ride& ride) {
    // Travel progress after a lead of 0.45; u then covers its last 40 percent, so t = 0.8 gives u
    // = 0.5. unit_clamp also turns the 0 / 0 of a zero duration into 0.
    const float t = unit_clamp((ride.elapsed - 0.45f) / ride.duration);
    const float u = unit_clamp((t - 0.6f) / 0.4f);
    // Runs from half the duration after the hop over 0.45 of the duration: with a hop of 1 and a
    // duration of 10, from elapsed 6.45 to 10.95.
    const float b = unit_clamp((ride.elapsed - 0.45f - ride.hop - 0.5f * ride.duration) / (0.45f * ride.duration));
    float pitch = 0.0f, r = 0.0f;
    switch (ride.kind) {
    case RideKind::Boat: pitch = 0.5f + 0.65f * smooth(b), r = 12.0f + 2.0f * b; break;
    case RideKind::Passage: pitch = 1.3f, r = 55.0f; break;
    case RideKind::Flight: pitch = 0.42f + 0.75f * smooth(u), r = 20.0f; break;
    case RideKind::Cannon: pitch = 0.95f + 0.35f * smooth(u), r = 24.0f; break;
    }
    const float w = wish_of(f.stage);
    f.stage.arm_wish = w + (r - w) * f.k22;
    c.pitch = ease(c.pitch, pitch, f.k22);
    f.memory.ease_back = cam::EASE_BACK;
    // Passage and cannon rides change pitch and arm but leave the yaw alone.
    if (ride.kind != RideKind::Boat && ride.kind != RideKind::Flight) return;
    const glm::vec2 along{ride.from.x - ride.to.x, ride.from.z - ride.to.z};
    const float length = glm::length(along);
    // Equal end points, or ones so close that the inverse overflows, give no direction of travel
    // to turn to.
    if (!(length > 0.0f) || !std::isfinite(1.0f / length)) return;
    const glm::vec2 d = along / length;
    // The vector runs from the destination back to the start, so this yaw puts the eye behind the
    // traveller, looking along the way.
    const float travel_yaw = std::atan2(d.x, d.y);
    float side = ride.camera_side;
    // 0 means that no side is chosen yet. The choice is stored in the ride, so the camera does not
    // change sides on the way.
    if (side == 0.0f) {
        if (ride.kind == RideKind::Flight) {
            side = 0.55f;
        } else if (ride.course && !ride.course->empty()) {
            const std::array<vec3, 2> ends{vec3{ride.course->front().x, ride.level + cam::HEAD, ride.course->front().z},
                                           vec3{ride.course->back().x, ride.level + cam::HEAD, ride.course->back().z}};
            const float arm = wish_of(f.stage);
            const float left = ride_side_clearance(f.sets, ends, travel_yaw - 0.75f, pitch, arm);
            const float right = ride_side_clearance(f.sets, ends, travel_yaw + 0.75f, pitch, arm);
            // The left side must win by more than 0.5 in summed clearance: 20 against 19.6 still
            // goes right.
            side = left > right + 0.5f ? -0.75f : 0.75f;
        }
        ride.camera_side = side;
    }
    // A boat without a course stores no side; it uses the right side for now and looks again next
    // frame.
    const float offset = side == 0.0f ? 0.75f : side;
    c.yaw += wrap_angle(travel_yaw + offset - c.yaw) * f.k22;
}

// The player's own view: easing back to it, or the game pad turning and zooming it.
void own_view(Frame& f, OrbitCamera& c, CameraPads& pads) {
    Stage& stage = f.stage;
    // While easing back the pads are not read. The goal is the saved pose, or the default pitch
    // and arm at the present yaw.
    if (f.memory.ease_back > 0.0f) {
        f.memory.ease_back -= f.dt;
        const auto pose = stage.camera_pose.value_or(std::array<float, 3>{c.yaw, 0.45f, 14.0f});
        const float w = wish_of(stage);
        stage.arm_wish = w + (pose[2] - w) * f.k4;
        c.pitch = ease(c.pitch, pose[1], f.k4);
        c.yaw += wrap_angle(pose[0] - c.yaw) * f.k4;
        return;
    }
    if (f.cut_stand() || stage.theft) return;
    glm::vec2 stick{0.0f};
    float zoom = 0.0f;
    for (auto [pad] : pads) {
        const glm::vec2 s = pad.right_stick();
        // Inside the 0.2 dead zone a stick counts as at rest; the first pad beyond it wins. The
        // triggers are searched separately, so another pad may do the zooming.
        if (std::sqrt(s.x * s.x + s.y * s.y) > 0.2f) {
            stick = s;
            break;
        }
    }
    for (auto [pad] : pads) {
        const float z = pad.get(engine::GamepadButton::RightTrigger2).value_or(0.0f) -
                        pad.get(engine::GamepadButton::LeftTrigger2).value_or(0.0f);
        if (std::abs(z) > 0.1f) {
            zoom = z;
            break;
        }
    }
    if (stick != glm::vec2{0.0f}) {
        c.yaw += -2.4f * stick.x * f.dt;
        // The limits keep the eye above the target and short of straight overhead, which is about
        // 1.57.
        c.pitch = std::clamp(c.pitch - 1.6f * stick.y * f.dt, 0.12f, 1.4f);
    }
    if (zoom != 0.0f) {
        const float lo = std::max(c.min_distance, 4.0f);
        const float hi = std::min(c.max_distance, 40.0f);
        // Zoom scales the arm instead of adding to it: a full right trigger for 0.1 s turns 20
        // into 17.2. The guard matters because std::clamp is undefined when the lower bound
        // exceeds the upper.
        if (lo <= hi) stage.arm_wish = std::clamp((1.0f - 1.4f * zoom * f.dt) * wish_of(stage), lo, hi);
    }
    // Saved each frame so that scenes can return to the player's pose. The first save stores the
    // default pitch and arm instead and eases towards them.
    if (stage.camera_pose) {
        stage.camera_pose = std::array<float, 3>{c.yaw, c.pitch, wish_of(stage)};
    } else {
        stage.camera_pose = std::array<float, 3>{c.yaw, 0.45f, 14.0f};
        f.memory.ease_back = cam::FIRST_SAVE_EASE;
    }
}

// The focus point the camera follows.
std::optional<vec3> focus_point(const Frame& f) {
    std::optional<vec3> point;
    if (f.overview) {
        point = f.view->focus;
    } else if (const auto pawn = f.pawn(f.stage.focus)) {
        point = raised(*pawn, cam::HEAD);
    } else {
        const auto start = f.game.rules.board.start;
        if (start < f.board.positions.size()) point = raised(f.board.positions[start], cam::HEAD);
    }
    // No pawn and no valid start space: steer_camera then skips the steering for this frame.
    if (!point) return point;
    const auto& ride = f.stage.ride;
    if (ride && ride->kind == RideKind::Passage && ride->phase == RidePhase::Travel && f.stage.focus == ride->seat)
        point = raised(*point, cam::PASSAGE_RISE);
    const auto stand = f.cut_stand();
    // Outside the overview a shown moon stand overrides the pawn; the drop of 1.5 matches the aim
    // point in choose_stand_yaw.
    if (!f.overview && stand && *stand < f.board.moon_spots.size()) point = raised(f.board.moon_spots[*stand], -1.5f);
    return point;
}

void follow(Frame& f, OrbitCamera& c, vec3 focus) {
    // Restarts the overview clock, so the next overview opens with its slow approach.
    f.memory.overview_time = 0.0f;
    const Stage& stage = f.stage;
    const float gd = c.distance;
    // A close camera follows faster, as the same offset looks larger: distance 17 gives 1, 8.5
    // gives 2, and from 4.25 down it is 4.
    float zk = std::clamp(17.0f / std::max(gd, 1.0f), 1.0f, 4.0f);
    if (stage.ride) zk = std::max(zk, 3.0f);
    // During ride travel the target sticks to the focus with no lag.
    const float a = stage.ride && stage.ride->phase == RidePhase::Travel ? 1.0f : 1.0f - std::exp(-14.0f * zk * f.dt);
    const std::size_t kind = prompt_kind(f.game);
    float lead = 0.0f;
    // A negative lead puts the target below the focus, so the pawn appears higher in the picture;
    // the final ranking does the opposite.
    if ((kind == 3 || kind == 5) && f.game.events.empty() && !stage.walk) lead = -0.2f * gd;
    else if (stage.final_ranking) lead = 0.2f * gd;
    const vec3 o = view_dir(c.yaw, c.pitch);
    // The picture's up direction: world up without its part along the view. Looking straight down
    // leaves no length, and the result becomes zero instead of not a number.
    vec3 n = UP - o * glm::dot(o, UP);
    const float inverse = 1.0f / glm::length(n);
    n = std::isfinite(inverse) ? n * inverse : vec3{0.0f};
    vec3 wanted = focus + lead * n;
    if (wanted.y < focus.y - 1.0f) wanted.y = focus.y - 1.0f;
    c.target = c.target * (1.0f - a) + wanted * a;
    // Caps how far the target may trail: at distance 14 without a lead, 0.57. As the limit is at
    // least 0.15, the division by away below cannot be by zero.
    const float limit = 0.03f * gd + std::abs(lead) + 0.15f;
    const vec3 off = c.target - focus;
    const float away = glm::length(off);
    if (away > limit) c.target = focus + off * (limit / away);
}

// Steps 10 to 16 of one camera.
void steer_one(Frame& f, engine::Entity entity, OrbitCamera& c, vec3 focus, CameraPads& pads,
               std::optional<engine::ResMut<sky::CurrentAtmosphere>>& atmosphere) {
    Stage& stage = f.stage;
    CameraMemory& memory = f.memory;
    if (!c.drag_button) c.drag_button = engine::MouseButton::Right;

    // True in the first frame, on each switch of the overview and after a minigame. The lighting's
    // fog reach grows with the overview: distance 250 gives 750, and anything below 200 gives 600.
    if (memory.last_overview != stage.overview) {
        memory.last_overview = stage.overview;
        sky::WorldLighting lighting;
        lighting.map = f.game.rules.board.map;
        lighting.light_slot = 0;
        lighting.fog_end_max =
            f.overview ? std::max(3.0f * f.view->distance, 600.0f) : cam::NEAR_LIGHT;
        f.commands.entity(entity).insert(std::move(lighting));
        if (atmosphere) (**atmosphere).values.reset();
        c.user_control = !stage.overview;
        if (!stage.overview) memory.ease_back = cam::EASE_BACK;
    }

    if (f.overview) {
        memory.overview_time += f.dt;
        // Glides in at rate 3 for the first 1.2 s, then holds tightly to the view at rate 12.
        const float s = 1.0f - std::exp((memory.overview_time < 1.2f ? -3.0f : -12.0f) * f.dt);
        c.distance = ease(c.distance, f.view->distance, s);
        c.pitch = ease(c.pitch, f.view->pitch, s);
        c.yaw += wrap_angle(f.view->yaw - c.yaw) * s;
        c.target = c.target + (focus - c.target) * s;
        return;
    }
    follow(f, c, focus);

    const auto stand = f.cut_stand();
    // Both ends of a stand cut jump: the target lands on the focus, and on leaving, the player's
    // saved pose is restored without easing.
    if (stand != memory.last_cut_stand) {
        memory.last_cut_stand = stand;
        c.target = focus;
        if (!stand) {
            if (stage.camera_pose) {
                const auto [y, p, r] = *stage.camera_pose;
                c.yaw = y, c.pitch = p, c.distance = r;
                stage.arm_wish = r;
            } else {
                c.pitch = 0.45f, c.distance = 14.0f;
                stage.arm_wish = 14.0f;
            }
        }
        f.stand_cut_frame = true;
    }

    if (!stage.moon_view && !stand) memory.stand_yaw = std::nullopt;
    // The shot has run out but the cut still shows the stand, so the pose is held. The checks
    // below are in order of priority, and the first match takes the camera.
    if (stand && !stage.moon_view) return;
    if (stage.moon_view) return moon_stand_shot(f, c, stage.moon_view->first, stage.moon_view->second);
    if (stage.close_up > 0.0f) return close_up_shot(f, c);
    if (stage.ride && stage.focus && stage.ride->seat == *stage.focus) return ride_shot(f, c, *stage.ride);
    own_view(f, c, pads);
}

// An empty set used when the resource is absent; being static, it outlives the references handed
// out.
const sight::ViewWalls& no_walls() {
    static const sight::ViewWalls walls{};
    return walls;
}
const collision::WorldCollision& no_collision() {
    static const collision::WorldCollision world{};
    return world;
}

}  // namespace

// Brings an angle into [-pi, pi). fmod keeps the sign of its first operand, hence the correction
// for negative results. On yaw differences this gives the short way round: from 3.0 to -3.0 is
// -6.0, which becomes about 0.28.
float wrap_angle(float a) {
    constexpr float PI = std::numbers::pi_v<float>;
    float m = std::fmod(a + PI, 2.0f * PI);
    if (m < 0.0f) m += 2.0f * PI;
    return m - PI;
}

// Unit vector from the target towards the eye: yaw 0 and pitch 0 give +Z, and a larger pitch lifts
// the eye.
vec3 view_dir(float yaw, float pitch) {
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

bool collider_sweep_clear(const sight::ViewWalls& set, vec3 a, vec3 b) {
    const float steps = std::ceil(glm::length(a - b) / cam::SWEEP_STEP);
    // Not a number counts as 0 steps, and the cap comes before the cast because converting an
    // oversized float is undefined. At least one step remains, so equal points still get tested.
    const auto n = std::max<std::uint32_t>(std::isnan(steps) ? 0u : static_cast<std::uint32_t>(std::min(steps, 1e6f)), 1u);
    for (std::uint32_t k = 0; k <= n; ++k)
        if (collision::collider_hit_at_step(a, b, n, set, k)) return false;
    return true;
}

bool clear_all_round(const collision::CollisionStore& a, const sight::ViewWalls& b, vec3 p) {
    constexpr float H = cam::DIAGONAL;
    static constexpr std::array<vec3, 10> DIRECTIONS{vec3{1, 0, 0},  vec3{-1, 0, 0}, vec3{0, 0, 1},  vec3{0, 0, -1},
                                                     vec3{0, 1, 0},  vec3{0, -1, 0}, vec3{H, 0, H},  vec3{-H, 0, H},
                                                     vec3{H, 0, -H}, vec3{-H, 0, -H}};
    for (const vec3& d : DIRECTIONS) {
        // Feels outwards in ten directions (both ways on each axis and the level diagonals); one
        // blocked probe is enough to reject the point.
        const vec3 q = p + cam::ROUND_REACH * d;
        if (collision::segment_blocked(a, p, q) || collision::segment_blocked(b.walls.get(), p, q) ||
            !collider_sweep_clear(b, p, q))
            return false;
    }
    return true;
}

bool sight_line_clear(const SightSets& sets, vec3 from, vec3 to) {
    return !collision::segment_blocked(sets.walls.walls.get(), from, to) && collider_sweep_clear(sets.walls, from, to) &&
           !collision::segment_blocked(sets.world, from, to);
}

bool stand_view_clear(const SightSets& sets, vec3 aim, vec3 moon, float yaw) {
    const float reach = cam::STAND_DISTANCE * std::cos(cam::STAND_PITCH);
    const vec3 eye = aim + vec3{reach * std::sin(yaw), cam::STAND_DISTANCE * std::sin(cam::STAND_PITCH),
                                reach * std::cos(yaw)};
    return sight_line_clear(sets, eye, moon) && sight_line_clear(sets, eye, aim) &&
           sight_line_clear(sets, eye, raised(aim, -1.0f));
}

float ride_side_clearance(const SightSets& sets, std::span<const vec3> points, float yaw, float pitch, float r) {
    float sum = 0.0f;
    for (const vec3& q : points) {
        const vec3 eye = q + r * view_dir(yaw, pitch);
        const auto hit = collision::segment_blocked(sets.world, q, eye);
        // The hit is a fraction of the segment, so 0.5 on an arm of 14 leaves 7. Each point adds
        // the smaller of this and the clearance from the view walls.
        const float g = hit ? r * *hit : r;
        const float c = collision::camera_clearance(sets.walls, eye, q);
        sum += std::isnan(g) ? c : std::min(c, g);
    }
    return sum;
}

// The pose is computed from the ceremony clock alone, with no easing: a slight sway while the
// distance shrinks from 12 to 10.6 over 9 s. Without a centre the camera is left as it is.
void podium_view(const podium::Podium& podium, OrbitCamera& c) {
    if (!podium.centre) return;
    const float t = podium.ceremony_clock;
    const float s = std::clamp(t / 9.0f, 0.0f, 1.0f);
    c.target = raised(*podium.centre, 2.9f);
    c.yaw = std::atan2(podium.facing.x, podium.facing.z) + 0.04f * std::sin(0.35f * t);
    c.pitch = 0.16f;
    c.distance = 12.0f - 1.4f * smooth(s);
    c.user_control = false;
}

void steer_camera(engine::Local<CameraMemory> memory, engine::Res<engine::Time> time,
                  std::optional<engine::ResMut<Stage>> stage, std::optional<engine::Res<BoardGame>> game,
                  std::optional<engine::Res<world::Board>> board,
                  std::optional<engine::Res<boardview::BoardView>> view,
                  std::optional<engine::Res<minigame::Minigame>> minigame,
                  std::optional<engine::Res<sight::ViewWalls>> walls,
                  std::optional<engine::Res<collision::WorldCollision>> collision_world,
                  std::optional<engine::Res<jail::Cut>> cut, std::optional<engine::Res<jail::Dungeon>> dungeon,
                  std::optional<engine::Res<podium::Podium>> podium,
                  std::optional<engine::ResMut<sky::CurrentAtmosphere>> atmosphere,
                  std::optional<engine::ResMut<sky::TimeOfDay>> time_of_day, CameraPads pads, CameraPawns pawns,
                  BoardCameras cameras, engine::Commands commands) {
    const ProfileScope profile{"steer_camera"};
    // Prints the profile on every return path. It is declared after the scope and so destroyed
    // before it, while the reference still holds.
    struct Report {
        const ProfileScope& scope;
        ~Report() { print_profile(scope); }
    } report{profile};
    if (!stage || !game || !board) return;
    Stage& st = **stage;
    const float dt = time->delta_secs();
    const sight::ViewWalls& wall_set = walls ? **walls : no_walls();
    const collision::WorldCollision& world_set = collision_world ? **collision_world : no_collision();
    Frame f{*memory, st, **game, **board, SightSets{wall_set, world_set.store.get()}, cut ? &**cut : nullptr,
            view ? &**view : nullptr, {}, commands};
    f.dt = dt;
    f.overview = st.overview && f.view != nullptr;
    // The first pawn found for a seat counts; later ones are ignored.
    for (auto [pawn, transform] : pawns)
        if (pawn.seat < f.pawns.size() && !f.pawns[pawn.seat]) f.pawns[pawn.seat] = transform.translation;

    const bool playing = minigame.has_value();
    if (!playing && f.cut && f.cut->podium) {
        if (podium)
            for (auto [entity, camera] : cameras) podium_view(**podium, *camera);
        memory->scene_taken = true;
        return;
    }
    // A cut has been asked for but is not shown yet, so the camera waits rather than moving off
    // before it.
    if (!playing && !f.overview && st.cut_to && f.cut_seat() != st.cut_to) return;

    // Snaps once per newly shown seat. Clearing the memory when no seat is shown lets the same
    // seat be cut to again later.
    if (const auto shown = f.cut_seat(); !shown) {
        memory->last_cut_seat = std::nullopt;
    } else if (memory->last_cut_seat != shown) {
        memory->last_cut_seat = shown;
        if (const auto pawn = f.pawn(shown)) cut_snap(f, cameras, *pawn);
    }

    if (!playing) {
        if (f.cut && f.cut->cell) {
            cell_view(f, cameras, dungeon ? &**dungeon : nullptr, *f.cut->cell);
            memory->scene_taken = true;
            return;
        }
        const auto& jailed = f.game.shown.jailed;
        // The focused hero is jailed but the cell is not shown: hold the pose instead of
        // following.
        if (!f.overview && st.focus && *st.focus < jailed.size() && jailed[*st.focus]) return;
    }
    // Runs in the first frame after a podium or cell scene, before the minigame check, so it
    // happens even when a minigame follows directly.
    if (memory->scene_taken) {
        memory->scene_taken = false;
        re_aim(f, cameras);
    }
    if (playing) {
        memory->minigame_seen = true;
        return;
    }
    if (memory->minigame_seen) return_after_minigame(f, cameras, time_of_day ? &**time_of_day : nullptr);

    const auto focus = focus_point(f);
    // Exponential shares make the easing independent of the frame rate: at rate 4, one step of 0.1
    // s covers 33 percent, the same as two of 0.05 s.
    f.k3 = 1.0f - std::exp(-3.0f * dt);
    f.k4 = 1.0f - std::exp(-4.0f * dt);
    f.k22 = 1.0f - std::exp(-2.2f * dt);
    if (focus)
        for (auto [entity, camera] : cameras) steer_one(f, entity, *camera, *focus, pads, atmosphere);
    // Counted down after the cameras have used it, and not in frames that returned early, so a
    // scene does not use up the close-up's time.
    st.close_up = std::max(st.close_up - dt, 0.0f);
}

}  // namespace vakle::show
