/*
 * Drives orbit cameras and the mouse cursor that turns them. An OrbitCamera holds target, yaw,
 * pitch and distance; input changes these, and steer_orbit_cameras rebuilds the Transform from
 * them on each run, so a Transform edited elsewhere is overwritten. Collision and ground height
 * then adjust the eye without touching the wanted distance. capture_cursor runs earlier, in
 * PRE_UPDATE, and hides and locks the cursor while a drag lasts.
 */
#include "quorvex_render/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "engine/audio/audio.hpp"

namespace quorvex_render::camera {

using engine::KeyCode;
using engine::MouseButton;

// Angles are in radians. Yaw 0 and pitch 0 put the eye on the +Z side of the target; with distance
// 10, a yaw of pi/2 moves it to +10 on X, and a small positive pitch raises it.
glm::vec3 eye_position(glm::vec3 target, float yaw, float pitch, float distance) {
    return target + glm::vec3(distance * std::cos(pitch) * std::sin(yaw), distance * std::sin(pitch),
                              distance * std::cos(pitch) * std::cos(yaw));
}

engine::Transform look_from(glm::vec3 eye, glm::vec3 target) {
    engine::Transform t;
    t.translation = eye;
    t.look_at(target, {0.0f, 1.0f, 0.0f});
    return t;
}

// The home_ values copy the starting pose, which is what the R key goes back to.
engine::Entity spawn_orbit_camera(engine::Commands& cmds, glm::vec3 target, float distance, float angle) {
    OrbitCamera orbit;
    orbit.home_target = orbit.target = target;
    orbit.home_yaw = orbit.yaw = angle + SPAWN_YAW_OFFSET;
    orbit.home_pitch = orbit.pitch = SPAWN_PITCH;
    orbit.home_distance = orbit.distance = distance;
    engine::Transform transform = look_from(eye_position(target, orbit.yaw, orbit.pitch, distance), target);
    return cmds.spawn(engine::render::Camera{}, engine::audio::SpatialListener{0.15f}, transform, orbit).id();
}

namespace {

// Gives 1 or 0 so that opposite keys can be subtracted and cancel out; a null keyboard reads as
// nothing pressed.
float key(const engine::ButtonInput<KeyCode>* keys, KeyCode k) { return keys && keys->pressed(k) ? 1.0f : 0.0f; }

float clamp_pitch(float p) { return std::clamp(p, -PITCH_LIMIT, PITCH_LIMIT); }

}  // namespace

void steer_orbit_cameras(engine::Query<engine::Entity, OrbitCamera, engine::Transform> cameras,
                         engine::Query<const engine::Transform, engine::Without<OrbitCamera>> others,
                         engine::Query<const engine::Gamepad> pads,
                         std::optional<engine::Res<engine::ButtonInput<MouseButton>>> mouse,
                         std::optional<engine::Res<engine::ButtonInput<KeyCode>>> keys,
                         std::optional<engine::Res<engine::AccumulatedMouseMotion>> motion,
                         std::optional<engine::Res<engine::AccumulatedMouseScroll>> scroll,
                         std::optional<engine::Res<engine::Time>> time,
                         std::optional<engine::Res<CameraSettings>> settings,
                         std::optional<engine::Res<terrain::TerrainHeights>> terrain,
                         std::optional<engine::Res<collision::WorldCollision>> collision) {
    const float s = settings ? (*settings)->sensitivity : 1.0f;
    const float v = settings && (*settings)->invert_vertical ? -1.0f : 1.0f;
    // Radians per unit of mouse motion: at sensitivity 1, a drag of 100 units turns 0.6 radians.
    // It is not scaled by dt because the delta is already an accumulated movement.
    const float k = 0.006f * s;
    float gx = 0.0f, gy = 0.0f;
    for (auto [pad] : pads) {
        glm::vec2 stick = pad.right_stick();
        // The first pad past the threshold wins. gx and gy are rates in radians per second, so
        // they are multiplied by dt later.
        if (glm::length(stick) > STICK_THRESHOLD) {
            gx = 3.0f * stick.x * s;
            gy = 3.0f * stick.y * s * 0.6f * v;
            break;
        }
    }
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    const glm::vec2 mouse_delta = motion ? (*motion)->delta : glm::vec2(0.0f);
    float lines = 0.0f;
    if (scroll) {
        lines = (*scroll)->delta.y;
        if ((*scroll)->unit == engine::MouseScrollUnit::Pixel) lines /= 40.0f;
    }
    const engine::ButtonInput<MouseButton>* buttons = mouse ? &mouse->get() : nullptr;
    const engine::ButtonInput<KeyCode>* keyboard = keys ? &keys->get() : nullptr;

    for (auto [entity, orbit_mut, transform_mut] : cameras) {
        (void)entity;
        OrbitCamera& cam = *orbit_mut;
        bool following = false;
        if (cam.follow) {
            // others leaves out entities with an OrbitCamera, which keeps this read apart from the
            // mutable Transform in cameras. If the followed entity is not found, the last target
            // stays and following is false.
            if (auto followed = others.get(*cam.follow)) {
                cam.target = std::get<0>(*followed).translation + glm::vec3(0.0f, cam.follow_height, 0.0f);
                following = true;
            }
        }
        if (cam.user_control) {
            const MouseButton turn = cam.drag_button.value_or(MouseButton::Left);
            if (buttons && buttons->pressed(turn)) {
                cam.yaw -= k * mouse_delta.x;
                cam.pitch = clamp_pitch(cam.pitch + k * mouse_delta.y * v);
            }
            // Zoom is multiplicative: one line forward takes distance 10 to 9, two take it to 8.1.
            if (lines != 0.0f)
                cam.distance = std::clamp(cam.distance * std::pow(0.9f, lines), cam.min_distance, cam.max_distance);
            if (cam.keys_and_pad) {
                cam.yaw += (key(keyboard, KeyCode::ArrowLeft) - key(keyboard, KeyCode::ArrowRight)) * 1.8f * dt;
                cam.pitch = clamp_pitch(cam.pitch +
                                        (key(keyboard, KeyCode::ArrowUp) - key(keyboard, KeyCode::ArrowDown)) * 1.8f * dt);
                cam.yaw -= gx * dt;
                cam.pitch = clamp_pitch(cam.pitch - gy * dt);
                const float z = key(keyboard, KeyCode::PageDown) - key(keyboard, KeyCode::PageUp);
                if (z != 0.0f)
                    cam.distance =
                        std::clamp(cam.distance * (1.0f + 1.5f * z * dt), cam.min_distance, cam.max_distance);
            }
            if (keyboard && keyboard->just_pressed(KeyCode::KeyR)) {
                cam.target = cam.home_target;
                cam.yaw = cam.home_yaw;
                cam.pitch = cam.home_pitch;
                cam.distance = cam.home_distance;
            }
        }

        glm::vec3 eye = eye_position(cam.target, cam.yaw, cam.pitch, cam.distance);
        if (collision && cam.distance <= PULL_IN_RANGE && (following || cam.collide_free)) {
            // A free camera starts the test a little way out from its target, one unit but at most
            // half the distance: f is 0.1 at distance 10 and 0.5 at distance 1. A following camera
            // tests from the target itself.
            const float f = following ? 0.0f : std::min(1.0f / std::max(cam.distance, 0.001f), 0.5f);
            const glm::vec3 from = cam.target + (eye - cam.target) * f;
            float allowed = cam.distance;
            // t is used as the fraction of the segment up to the hit. With distance 10, f 0.1 and
            // t 0.5, the hit is 5.5 from the target and allowed becomes 5.25; the lower bound of
            // 0.2 keeps the eye off the target.
            if (auto t = collision::segment_blocked(*(*collision)->store, from, eye))
                allowed = std::max(cam.distance * (f + (1.0f - f) * *t) - 0.25f, 0.2f);
            const float previous = cam.effective_distance.value_or(cam.distance);
            // Pulls in at once so the eye does not spend frames behind a wall, but eases back out
            // at EASE_OUT_SPEED.
            const float next = previous > allowed ? allowed : std::min(previous + EASE_OUT_SPEED * dt, allowed);
            cam.effective_distance = next;
            const glm::vec3 offset = eye - cam.target;
            const float len = glm::length(offset);
            if (len > 0.0f) eye = cam.target + offset * (next / len);
        } else {
            cam.effective_distance.reset();
        }

        std::optional<float> floor;
        if (terrain) floor = terrain::ground_height(**terrain, eye.x, eye.z);
        if (cam.min_height) floor = floor ? std::max(*floor, *cam.min_height) : *cam.min_height;
        // Comes after the pull-in, which can move the eye to other ground, and before look_from,
        // so a raised eye still aims at the target.
        if (floor && *floor + EYE_CLEARANCE > eye.y) eye.y = *floor + EYE_CLEARANCE;
        *transform_mut = look_from(eye, cam.target);
    }
}

void capture_cursor(engine::Query<const OrbitCamera, const engine::render::Camera> cameras,
                    engine::Query<engine::Entity, const engine::Window, engine::Opt<engine::CursorOptions>,
                                  engine::With<engine::PrimaryWindow>> windows,
                    std::optional<engine::Res<engine::ButtonInput<MouseButton>>> mouse,
                    std::optional<engine::Res<engine::AccumulatedMouseMotion>> motion,
                    std::optional<engine::Res<engine::ui::UiPointer>> pointer, engine::Commands cmds,
                    engine::Local<bool> capturing) {
    if (windows.count() != 1) return;
    auto item = *windows.single();
    const engine::Entity window_entity = std::get<0>(item);
    const engine::Window& window = std::get<1>(item);
    engine::Mut<engine::CursorOptions> options = std::get<2>(item);

    const OrbitCamera* active = nullptr;
    bool controllable = false;
    for (auto [orbit, camera] : cameras) {
        if (!camera.active) continue;
        // The first active camera supplies the drag button, while one active camera with
        // user_control is enough to allow capture.
        if (!active) active = &orbit;
        if (orbit.user_control) controllable = true;
    }
    auto pressed = [&](MouseButton b) { return mouse && (*mouse)->pressed(b); };
    bool held = false;
    if (active && active->drag_button) {
        const MouseButton b = *active->drag_button;
        held = (b == MouseButton::Left || b == MouseButton::Right || b == MouseButton::Middle) && pressed(b);
    } else {
        held = pressed(MouseButton::Left) || pressed(MouseButton::Right) || pressed(MouseButton::Middle);
    }

    auto write = [&](engine::CursorOptions next) {
        if (options) options.set_if_neq(next);
        else cmds.entity(window_entity).insert(next);
    };
    // During a capture the checks further down are skipped, so moving over UI does not break off a
    // drag.
    if (*capturing) {
        if (!held) {
            write(engine::CursorOptions{true, engine::CursorGrabMode::None});
            *capturing = false;
        }
        return;
    }
    if (!held || !controllable) return;
    if (pointer && !(*pointer)->under.empty()) return;
    // A click without movement leaves the cursor visible.
    if (!motion || (*motion)->delta == glm::vec2(0.0f)) return;
    if (!window.cursor_position) return;
    const float scale = window.resolution.scale_factor();
    // Logical to physical pixels, to match the size compared below: 100 at scale 2 becomes 200.
    const glm::vec2 p = *window.cursor_position * scale;
    if (p.x < 0.0f || p.y < 0.0f || p.x >= static_cast<float>(window.resolution.physical_width) ||
        p.y >= static_cast<float>(window.resolution.physical_height))
        return;
    write(engine::CursorOptions{false, engine::CursorGrabMode::Locked});
    *capturing = true;
}

void OrbitCameraPlugin::build(engine::App& app) {
    app.add_systems(engine::PRE_UPDATE, engine::sys<&capture_cursor>().after(engine::INPUT_SYSTEMS));
    // Runs before propagation, so global transforms derived this frame use the new camera pose.
    app.add_systems(engine::POST_UPDATE, engine::sys<&steer_orbit_cameras>().before(engine::TRANSFORM_PROPAGATE));
}

}  // namespace quorvex_render::camera
