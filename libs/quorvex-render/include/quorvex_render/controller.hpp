// Player control: keys, mouse buttons and pad steer the marked unit in third person.
#pragma once

#include <optional>

#include "engine/input.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/units.hpp"

namespace quorvex_render::controller {

// Marker: the local player steers this unit.
struct PlayerControl {};

// Key bindings (optional resource; these defaults without it). Right Shift always walks too.
struct ControlKeys {
    engine::KeyCode forward = engine::KeyCode::KeyW;
    engine::KeyCode back = engine::KeyCode::KeyS;
    engine::KeyCode turn_left = engine::KeyCode::KeyA;
    engine::KeyCode turn_right = engine::KeyCode::KeyD;
    engine::KeyCode strafe_left = engine::KeyCode::KeyQ;
    engine::KeyCode strafe_right = engine::KeyCode::KeyE;
    engine::KeyCode jump = engine::KeyCode::Space;  // rise for flying units
    engine::KeyCode walk = engine::KeyCode::ShiftLeft;
    engine::KeyCode down = engine::KeyCode::KeyX;  // sink, flying units only
};

// The right button steers (the figure takes the camera's yaw, turn keys strafe); the left one
// looks (turn keys leave the camera alone). Both held walk forward.
inline constexpr engine::MouseButton STEER_BUTTON = engine::MouseButton::Right;
inline constexpr engine::MouseButton LOOK_BUTTON = engine::MouseButton::Left;

// First system of the unit chain: sets the facing and the Steer or Idle order, and jumps.
void control_player(std::optional<engine::Res<ControlKeys>> bindings,
                    std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                    std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                    engine::Query<const engine::Gamepad> pads, std::optional<engine::Res<engine::Time>> time,
                    engine::Query<camera::OrbitCamera> cameras,
                    engine::Query<engine::Entity, units::Unit, engine::Transform, engine::With<PlayerControl>> players);

}  // namespace quorvex_render::controller
