// The orbit camera: the main 3-D view looks at `target` from `yaw`, `pitch` and `distance`, can
// follow an entity, is steered by mouse, keys and game pad, is pulled in front of walls and kept
// above the ground. Game code moves it by writing the OrbitCamera fields.
//
//   engine::Entity cam = quorvex_render::camera::spawn_orbit_camera(cmds, {0, 0, 0}, 12.0f, 0.0f);
#pragma once

#include <optional>

#include <glm/vec3.hpp>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"

namespace quorvex_render::camera {

// Lengths in yards, angles in radians.
struct OrbitCamera {
    std::optional<float> min_height;          // lowest eye height besides the terrain
    std::optional<float> effective_distance;  // the eased distance after the wall pull-in
    std::optional<engine::Entity> follow;
    float min_distance = 0.2f;
    float max_distance = 500.0f;
    glm::vec3 home_target{0.0f};
    float home_yaw = 0.0f;
    float home_pitch = 0.25f;
    float home_distance = 10.0f;
    std::optional<engine::MouseButton> drag_button;  // none: left turns, any of three captures
    glm::vec3 target{0.0f};
    float yaw = 0.0f;
    float pitch = 0.25f;
    float distance = 10.0f;
    float follow_height = 1.8f;
    bool keys_and_pad = false;
    bool user_control = true;
    bool collide_free = false;
};

// The player's look settings; without the resource sensitivity 1 and no inversion.
struct CameraSettings {
    float sensitivity = 1.0f;
    bool invert_vertical = false;
};

inline constexpr float PITCH_LIMIT = 1.5f;
inline constexpr float SPAWN_PITCH = 0.25f;
inline constexpr float SPAWN_YAW_OFFSET = 3.6415927f;  // pi + 0.5
inline constexpr float PULL_IN_RANGE = 60.0f;
inline constexpr float EASE_OUT_SPEED = 8.0f;  // yards per second
inline constexpr float STICK_THRESHOLD = 0.18f;
inline constexpr float EYE_CLEARANCE = 0.3f;

// The eye for a target, yaw, pitch and distance (+Y up).
glm::vec3 eye_position(glm::vec3 target, float yaw, float pitch, float distance);
// A transform at `eye` looking at `target` with +Y up, scale 1.
engine::Transform look_from(glm::vec3 eye, glm::vec3 target);

// Queues an orbit camera: an engine camera with its defaults, a spatial listener (ears 0.15 to
// each side), the transform and the OrbitCamera. yaw = angle + pi + 0.5, pitch 0.25.
engine::Entity spawn_orbit_camera(engine::Commands& cmds, glm::vec3 target, float distance, float angle);

// POST_UPDATE, before transform propagation: follow, turn, zoom, keys and pad, reset, then the
// transform with the wall pull-in and the floor.
void steer_orbit_cameras(engine::Query<engine::Entity, quorvex_render::camera::OrbitCamera, engine::Transform> cameras,
                         engine::Query<const engine::Transform, engine::Without<quorvex_render::camera::OrbitCamera>> others,
                         engine::Query<const engine::Gamepad> pads,
                         std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                         std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                         std::optional<engine::Res<engine::AccumulatedMouseMotion>> motion,
                         std::optional<engine::Res<engine::AccumulatedMouseScroll>> scroll,
                         std::optional<engine::Res<engine::Time>> time,
                         std::optional<engine::Res<quorvex_render::camera::CameraSettings>> settings,
                         std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                         std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision);

// PRE_UPDATE, after input: hides and locks the cursor of the primary window while a drag that
// began over the 3-D view (not over an interface node, with motion, inside the window) is held.
void capture_cursor(engine::Query<const quorvex_render::camera::OrbitCamera, const engine::render::Camera> cameras,
                    engine::Query<engine::Entity, const engine::Window, engine::Opt<engine::CursorOptions>,
                                  engine::With<engine::PrimaryWindow>> windows,
                    std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                    std::optional<engine::Res<engine::AccumulatedMouseMotion>> motion,
                    std::optional<engine::Res<engine::ui::UiPointer>> pointer, engine::Commands cmds,
                    engine::Local<bool> capturing);

struct OrbitCameraPlugin : engine::Plugin {
    void build(engine::App& app) override;
    std::string name() const override { return "quorvex_render::camera::OrbitCameraPlugin"; }
};

}  // namespace quorvex_render::camera
