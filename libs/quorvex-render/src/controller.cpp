/*
 * Turns keyboard, mouse and gamepad input into a facing, a movement direction and a gait for each
 * controlled unit. Input shared by all players is read once, then each player is matched with the
 * camera that follows it. Yaw has to be settled before the direction, since movement is expressed
 * relative to the new facing.
 */
#include "quorvex_render/controller.hpp"

#include <cmath>
#include <numbers>

namespace quorvex_render::controller {

namespace {

// Stick lengths up to this are ignored. Above it the unit walks, and from STICK_RUN on it runs, so
// 0.3 walks and 0.55 runs.
constexpr float STICK_DEAD = 0.18f;
constexpr float STICK_RUN = 0.55f;

glm::quat yaw_rotation(float yaw) { return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)); }

// Inverse of yaw_rotation(): yaw 0 faces -Z and a positive yaw turns towards -X. Any pitch in the
// rotation is dropped.
float yaw_of(glm::quat rotation) {
    const glm::vec3 f = rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    return std::atan2(-f.x, -f.z);
}

// With no input the vector is zero, and dividing by its length would produce NaN.
glm::vec3 normalised(glm::vec3 v) {
    const float len = glm::length(v);
    return len > 0.0f ? v / len : glm::vec3(0.0f);
}

}  // namespace

void control_player(std::optional<engine::Res<ControlKeys>> bindings,
                    std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                    std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                    engine::Query<const engine::Gamepad> pads, std::optional<engine::Res<engine::Time>> time,
                    engine::Query<camera::OrbitCamera> cameras,
                    engine::Query<engine::Entity, units::Unit, engine::Transform, engine::With<PlayerControl>> players) {
    static const ControlKeys defaults;
    const ControlKeys& k = bindings ? **bindings : defaults;
    const auto held = [&](engine::KeyCode c) { return keys && (*keys)->pressed(c); };
    const auto button = [&](engine::MouseButton b) { return mouse && (*mouse)->pressed(b); };
    const float dt = time ? (*time)->delta_secs() : 0.0f;

    glm::vec2 stick{0.0f};
    bool pad_jump = false;
    bool stick_found = false;
    for (auto [pad] : pads) {
        const glm::vec2 s = pad.left_stick();
        // The first pad pushed past the dead zone supplies the stick, while a jump is accepted
        // from any pad.
        if (!stick_found && glm::length(s) > STICK_DEAD) {
            stick = s;
            stick_found = true;
        }
        pad_jump = pad_jump || pad.just_pressed(engine::GamepadButton::South);
    }
    const bool jump_pressed = (keys && (*keys)->just_pressed(k.jump)) || pad_jump;
    const bool steering = button(STEER_BUTTON);
    const bool looking = button(LOOK_BUTTON);
    const auto flag = [](bool b) { return b ? 1.0f : 0.0f; };

    for (auto [entity, unit, transform] : players) {
        engine::Mut<camera::OrbitCamera> cam;
        for (auto [orbit] : cameras) {
            if (orbit.get().follow == entity) {
                cam = orbit;
                break;
            }
        }
        // While steering, the unit faces where its camera looks; otherwise it continues from its
        // present rotation.
        float yaw = steering && cam ? cam.get().yaw : yaw_of(transform.get().rotation);
        const float turn = flag(held(k.turn_left)) - flag(held(k.turn_right));
        float strafe = flag(held(k.strafe_right)) - flag(held(k.strafe_left));
        float forward = steering && looking ? 1.0f : flag(held(k.forward)) - flag(held(k.back));
        // Steering already fixes the yaw, so the turn keys become strafe keys. Otherwise they turn
        // by half a circle per second, about 3.6 degrees in a 0.02 s frame.
        if (steering) {
            strafe -= turn;
        } else if (turn != 0.0f) {
            const float step = turn * std::numbers::pi_v<float> * dt;
            yaw += step;
            // The camera turns by the same step to keep its place relative to the unit, unless the
            // look button is held.
            if (cam && !looking) cam->yaw += step;
        }
        uint8_t gait = units::GAIT_RUN;
        // The stick counts only when the keys ask for no movement. Its direction is relative to
        // the camera: the unit turns to face it and moves forward, so pushing right at camera yaw
        // 0 gives yaw -pi/2.
        if (stick != glm::vec2(0.0f) && strafe == 0.0f && forward == 0.0f) {
            const float around = cam ? cam.get().yaw : yaw;
            const glm::vec3 d = yaw_rotation(around) * glm::vec3(stick.x, 0.0f, -stick.y);
            yaw = std::atan2(-d.x, -d.z);
            forward = 1.0f;
            gait = glm::length(stick) >= STICK_RUN ? units::GAIT_RUN : units::GAIT_WALK;
        }
        if (held(k.walk) || held(engine::KeyCode::ShiftRight)) gait = units::GAIT_WALK;
        transform->rotation = yaw_rotation(yaw);

        glm::vec3 direction;
        if (unit.get().flies) {
            const float pitch = cam ? cam.get().pitch : 0.0f;
            // A positive camera pitch tilts forward flight downwards. Rise and descent are added
            // along the world's up axis, whatever the pitch.
            const glm::quat r = yaw_rotation(yaw) * glm::angleAxis(-pitch, glm::vec3(1.0f, 0.0f, 0.0f));
            const float rise = flag(held(k.jump)) - flag(held(k.down));
            direction = r * glm::vec3(1, 0, 0) * strafe + r * glm::vec3(0, 0, -1) * forward + glm::vec3(0, rise, 0);
        } else {
            direction = yaw_rotation(yaw) * glm::vec3(strafe, 0.0f, -forward);
        }
        // Unit length keeps diagonal movement from being longer than straight movement.
        direction = normalised(direction);
        // The rotation is already written, so a held unit can still turn but is neither steered
        // nor made to jump.
        if (unit.get().mode.is(units::UnitMode::Tag::Held)) continue;
        unit->steer(direction, gait);
        if (jump_pressed && !unit.get().flies) unit->jump();
    }
}

}  // namespace quorvex_render::controller
