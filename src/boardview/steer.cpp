/*
 * Turns one frame of input into changes of the board view's target and its open flag. steer
 * gathers keys, mouse, pads and camera into a SteerInput, lets steer_view do the work on copies,
 * and writes back only what changed. steer_view needs no engine resources, so its rules depend on
 * its arguments alone. The click observer just sets a flag that the next steer run consumes, and
 * camera_far_plane widens the camera's range to suit the resulting distance.
 */
#include "boardview/steer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/env.hpp"
#include "world/queries.hpp"

namespace vakle::boardview {

namespace {

using engine::GamepadButton;
using engine::KeyCode;

constexpr float STICK_MIN = 0.2f;
constexpr float TRIGGER_MIN = 0.1f;
constexpr float OPEN_DISTANCE = 75.0f;
constexpr float OPEN_PITCH = 1.2f;
// Lower zoom limit. view_reach is at least 170, so the zoom clamp always has a valid range.
constexpr float MIN_DISTANCE = 35.0f;
constexpr float BOUNDS_MARGIN = 25.0f;

// Order decides, not strength: the first pad past the threshold wins, and a pad at rest does not
// block the ones after it. The member pointer picks which stick is read.
std::optional<glm::vec2> first_stick(Pads pads, glm::vec2 (engine::Gamepad::*stick)() const) {
    for (const engine::Gamepad* pad : pads) {
        if (pad == nullptr) continue;
        const glm::vec2 v = (pad->*stick)();
        if (glm::length(v) > STICK_MIN) return v;
    }
    return std::nullopt;
}

float held(const engine::ButtonInput<KeyCode>& keys, KeyCode a, KeyCode b) {
    return keys.pressed(a) || keys.pressed(b) ? 1.0f : 0.0f;
}

}  // namespace

Bounds points_bounds(std::span<const glm::vec3> points) {
    if (points.empty()) return {};
    // Seeded with the first point rather than zero, so the origin is not pulled into the box.
    Bounds b{points.front(), points.front()};
    for (const glm::vec3 p : points) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

// Uses the box centre on the ground, so a cluster of spaces on one side does not shift it, but the
// mean for the height. For x values 0, 0 and 90 the result is 45, not 30.
glm::vec3 board_middle(std::span<const glm::vec3> points) {
    if (points.empty()) return glm::vec3{0.0f};
    const Bounds b = points_bounds(points);
    float height = 0.0f;
    for (const glm::vec3 p : points) height += p.y;
    return {(b.min.x + b.max.x) / 2.0f, height / static_cast<float>(points.size()), (b.min.z + b.max.z) / 2.0f};
}

float view_reach(const Bounds& bounds) {
    // A board 200 across gives 260; one 100 across would give 130 and is raised to 170.
    return std::max(1.3f * std::max(bounds.max.x - bounds.min.x, bounds.max.z - bounds.min.z), 170.0f);
}

std::optional<glm::vec2> pad_pan_stick(Pads pads) { return first_stick(pads, &engine::Gamepad::left_stick); }
std::optional<glm::vec2> pad_turn_stick(Pads pads) { return first_stick(pads, &engine::Gamepad::right_stick); }

std::optional<float> pad_zoom(Pads pads) {
    for (const engine::Gamepad* pad : pads) {
        if (pad == nullptr) continue;
        const float z = pad->get(GamepadButton::RightTrigger2).value_or(0.0f) -
                        pad->get(GamepadButton::LeftTrigger2).value_or(0.0f);
        // Both triggers pulled equally cancel out, and the search moves on to the next pad.
        if (std::abs(z) > TRIGGER_MIN) return z;
    }
    return std::nullopt;
}

bool any_pad_pressed(Pads pads, GamepadButton button) {
    return std::any_of(pads.begin(), pads.end(),
                       [&](const engine::Gamepad* pad) { return pad != nullptr && pad->just_pressed(button); });
}

void steer_view(const SteerInput& in, std::span<const glm::vec3> positions, float centre_height, BoardView& view,
                bool& open) {
    // Leaves the view and the flag untouched, so an open view stays open through a minigame.
    if (!in.begun || in.minigame || in.ground_wait) return;
    if (in.game_over) {
        // The podium waits for a closed view, and nothing could close it once the game is over.
        open = false;
        return;
    }
    const Bounds bounds = points_bounds(positions);
    const float reach = view_reach(bounds);

    // Does not return: the flag is now set, so the rest of the function runs on the framed view in
    // the same frame.
    if (in.frame_board && !open) {
        view.focus = {(bounds.min.x + bounds.max.x) / 2.0f, centre_height, (bounds.min.z + bounds.max.z) / 2.0f};
        view.distance = reach;
        // A quarter turn when the board is longer in z than in x, which lays its long side across
        // the screen.
        view.yaw = bounds.max.x - bounds.min.x < bounds.max.z - bounds.min.z ? std::numbers::pi_v<float> / 2.0f : 0.0f;
        view.pitch = OPEN_PITCH;
        open = true;
    }

    const bool toggle = in.clicked || in.toggle_key;
    // Escape only closes. With the view closed it falls through and opens nothing.
    if (in.escape && open) {
        open = false;
        return;
    }
    if (!open) {
        if (!toggle) return;
        // Opens over the spot the orbit camera is looking at. Without a single orbit camera, the
        // focus and yaw of the last view are kept.
        if (in.orbit_focus && in.orbit_yaw) {
            view.focus = {in.orbit_focus->x, centre_height, in.orbit_focus->y};
            view.yaw = *in.orbit_yaw;
        }
        view.distance = OPEN_DISTANCE;
        view.pitch = OPEN_PITCH;
        open = true;
        return;
    }
    if (in.pad_east || toggle) {
        open = false;
        return;
    }

    const float dt = in.dt;
    glm::vec2 pan = in.pan_keys + in.pad_pan.value_or(glm::vec2{0.0f});
    // Only shortens. Two keys give (1, 1), cut to about (0.71, 0.71), so diagonals are no faster,
    // while a stick at 0.5 keeps its slower speed.
    if (glm::length(pan) > 1.0f) pan = glm::normalize(pan);
    const float half = in.half_fov.value_or(0.4f);
    // Height of the visible slice at the focus distance: 75 away with a half angle of 0.4 gives
    // about 63 units. Scaling pans and drags by it keeps them equally fast on screen at any zoom.
    const float h = view.distance * 2.0f * std::tan(half);
    const float c = std::cos(view.yaw), s = std::sin(view.yaw);
    // Rotates the pan by the yaw. At yaw 0, forward is -z and right is +x; at full tilt the focus
    // crosses 0.9 of h per second.
    float dx = dt * 0.9f * h * (pan.x * c - pan.y * s);
    float dz = dt * 0.9f * h * (-pan.y * c - pan.x * s);
    if (in.left_held) {
        // Dragging moves the focus against the mouse, so the board follows the pointer. It is not
        // multiplied by dt, because motion is already this frame's distance.
        const float k = h / 900.0f;
        dx -= k * (in.motion.x * c + in.motion.y * s);
        dz += k * (in.motion.x * s - in.motion.y * c);
    }
    if (in.dev_pan) {
        const float a = in.elapsed * 0.4f;
        dx += std::cos(a) * h * 0.5f * dt;
        dz += std::sin(a) * h * 0.5f * dt;
    }
    // The focus may leave the board's box by at most 25 units on each side.
    view.focus.x = std::clamp(view.focus.x + dx, bounds.min.x - BOUNDS_MARGIN, bounds.max.x + BOUNDS_MARGIN);
    view.focus.z = std::clamp(view.focus.z + dz, bounds.min.z - BOUNDS_MARGIN, bounds.max.z + BOUNDS_MARGIN);
    view.focus.y = centre_height;

    // Pixel scrolling counts 40 pixels as one wheel step.
    const float steps = in.pixel_wheel ? in.wheel / 40.0f : in.wheel;
    const float trigger = in.pad_zoom.value_or(0.0f) * 1.2f;
    // Each step multiplies the distance by 0.88, so 75 becomes 66 and a step back restores it. The
    // right trigger zooms in, the left one out.
    view.distance = std::clamp(std::pow(0.88f, steps) * view.distance * (1.0f - trigger * dt), MIN_DISTANCE, reach);

    // Pull towards the middle, growing over the last fifth of the zoom range. With a reach of 170
    // it is 0 up to 136, 0.5 at 153 and 1 at 170.
    const float w = std::clamp((view.distance / reach - 0.8f) / 0.2f, 0.0f, 1.0f);
    // Skipped while the player drags or pans, or the pull would fight the input.
    if (w > 0.0f && !in.left_held && pan == glm::vec2{0.0f}) {
        const glm::vec3 middle = board_middle(positions);
        // The exponential makes the pull independent of frame rate: two steps of dt / 2 cover as
        // much as one of dt.
        const float k = 1.0f - std::exp(-2.5f * w * dt);
        view.focus.x += (middle.x - view.focus.x) * k;
        view.focus.z += (middle.z - view.focus.z) * k;
    }

    view.yaw += dt * 1.6f * (in.turn_keys - (in.pad_turn ? in.pad_turn->x : 0.0f));
    if (in.right_held) {
        view.yaw -= in.motion.x * 0.006f;
        // The upper limit stays below a right angle (about 1.57), short of looking straight down.
        view.pitch = std::clamp(view.pitch + in.motion.y * 0.004f, 0.55f, 1.42f);
    }
}

void steer(engine::Res<engine::Time> time, engine::Res<engine::ButtonInput<KeyCode>> keys,
           engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
           engine::Res<engine::AccumulatedMouseMotion> motion, engine::Res<engine::AccumulatedMouseScroll> scroll,
           engine::Query<const engine::Gamepad> pads, engine::Res<world::SetUpState> setup,
           std::optional<engine::Res<minigame::Minigame>> minigame, engine::Res<world::Board> board,
           engine::ResMut<show::Stage> stage, engine::ResMut<BoardView> view, OrbitCameras cameras) {
    const ProfileScope profile{"boardview::steer"};
    std::vector<const engine::Gamepad*> pad_list;
    for (auto [pad] : pads) pad_list.push_back(&pad);
    const Pads all(pad_list);

    SteerInput in;
    in.dt = time->delta_secs();
    in.elapsed = static_cast<float>(time->elapsed_secs());
    in.begun = setup->game_begun;
    in.minigame = minigame.has_value();
    in.game_over = stage.get().final_ranking.has_value();
    in.ground_wait = stage.get().begin_wait.first;
    in.frame_board = env_set("VAKLE_BOARD_VIEW");
    in.dev_pan = env_set("VAKLE_DEV_PAN");
    in.clicked = view.get().clicked;
    in.toggle_key = keys->just_pressed(KeyCode::KeyM) || any_pad_pressed(all, GamepadButton::North);
    in.escape = keys->just_pressed(KeyCode::Escape);
    in.pad_east = any_pad_pressed(all, GamepadButton::East);
    in.pan_keys = {held(*keys, KeyCode::KeyD, KeyCode::ArrowRight) - held(*keys, KeyCode::KeyA, KeyCode::ArrowLeft),
                   held(*keys, KeyCode::KeyW, KeyCode::ArrowUp) - held(*keys, KeyCode::KeyS, KeyCode::ArrowDown)};
    in.pad_pan = pad_pan_stick(all);
    in.pad_turn = pad_turn_stick(all);
    in.pad_zoom = pad_zoom(all);
    in.turn_keys = (keys->pressed(KeyCode::KeyQ) ? 1.0f : 0.0f) - (keys->pressed(KeyCode::KeyE) ? 1.0f : 0.0f);
    in.left_held = buttons->pressed(engine::MouseButton::Left);
    in.right_held = buttons->pressed(engine::MouseButton::Right);
    in.motion = motion->delta;
    in.wheel = scroll->delta.y;
    in.pixel_wheel = scroll->unit == engine::MouseScrollUnit::Pixel;
    // With more than one orbit camera there is no clear choice, so the optional readings stay
    // empty and steer_view uses its defaults.
    if (cameras.count() == 1) {
        const auto [orbit, camera] = *cameras.begin();
        in.orbit_focus = glm::vec2{orbit.target.x, orbit.target.z};
        in.orbit_yaw = orbit.yaw;
        if (camera)
            if (const auto* p = std::get_if<engine::render::PerspectiveProjection>(&camera->projection))
                in.half_fov = p->fov_y / 2.0f;
    }

    // Cleared even when steer_view returns early, so a click made during a minigame is dropped
    // instead of toggling the view afterwards.
    if (in.clicked) view->clicked = false;
    BoardView next = view.get();
    next.clicked = false;
    bool open = stage.get().overview;
    steer_view(in, board->positions, world::board_centre(*board).y, next, open);
    // The resource is written only when the target moved, and the stage flag only when it flipped.
    if (next.focus != view.get().focus || next.distance != view.get().distance || next.yaw != view.get().yaw ||
        next.pitch != view.get().pitch)
        *view = next;
    if (open != stage.get().overview) stage->overview = open;
    print_profile(profile);
}

void on_view_button_click(engine::On<engine::ui::UiClick> click, engine::Query<const ViewButton> buttons,
                          engine::ResMut<BoardView> view) {
    // Sets a flag instead of toggling, so several clicks before the next steer run count as one.
    if (buttons.contains(click->current)) view->clicked = true;
}

float far_plane(bool open, float distance) {
    if (!open) return 1000.0f;
    const float far = 3.0f * distance;
    // std::max would return a NaN given as its first argument, hence the separate test. A distance
    // of 400 gives 1200, one of 200 stays at 1000.
    return std::isnan(far) ? 1000.0f : std::max(far, 1000.0f);
}

void camera_far_plane(engine::Res<show::Stage> stage, engine::Res<BoardView> view,
                      engine::Query<engine::render::Camera, engine::With<quorvex_render::camera::OrbitCamera>> cameras) {
    const float far = far_plane(stage->overview, view->distance);
    cameras.each([&](engine::Mut<engine::render::Camera> camera) {
        const auto* p = std::get_if<engine::render::PerspectiveProjection>(&camera.get().projection);
        // Reads first and takes mutable access only past the tolerance, so small zoom changes do
        // not touch the camera. Other projections are skipped.
        if (p && std::abs(p->far - far) > 1.0f) std::get<engine::render::PerspectiveProjection>(camera->projection).far = far;
    });
}

}  // namespace vakle::boardview
