// The dice over the rolling pawn: one die hovering while the seat has still to throw, then one die
// per rolled value tossed sideways, tumbling, landing with the rolled face turned to the camera,
// popping up and vanishing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "dice/dice.hpp"
#include "engine/render/renderer.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "show/stage.hpp"
#include "world/pieces.hpp"

namespace vakle::dice {

inline constexpr float DICE_HEIGHT = 3.5f;
inline constexpr glm::vec3 HOVER_AXIS{0.32461727f, 0.9274779f, 0.18549559f};
inline constexpr float DICE_SPACING = 2.9f;
inline constexpr std::array<glm::vec3, 2> TUMBLE_AXES{glm::vec3{0.7017566f, 0.45112926f, 0.5513802f},
                                                      glm::vec3{0.7017566f, -0.45112926f, 0.5513802f}};
inline constexpr float THROW_TIME = 0.95f;
inline constexpr float POP_END = 1.3f;
inline constexpr float SHRINK_START = 1.7f;
inline constexpr float GONE_AFTER = 1.95f;

// One thrown die: its face, tumble axis, start and end points.
struct Toss {
    DieFace face;
    glm::vec3 axis{0.0f};
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
};

// The system's own state: its clock and the tosses of the thrown roll.
struct DiceClock {
    float t = 0.0f;
    std::vector<Toss> tosses;
};

// The face entry a rolled value shows: 0 shows 1, above 10 shows 10.
std::uint32_t shown_value(std::uint32_t value);

// The tosses of a roll thrown at `start` (at most two) seen from a camera at `eye` whose right axis
// is `camera_right`: one lands where it started, two land 2.9 apart across the view.
std::vector<Toss> toss_dice(const std::vector<std::uint32_t>& values, const DieFaces& faces, glm::vec3 start,
                            glm::vec3 eye, glm::vec3 camera_right);

// The rotation that turns the face's normal from `at` towards `eye` and its up onto the camera's
// up as seen along that line.
glm::quat face_rotation(const DieFace& face, glm::vec3 at, glm::vec3 eye, glm::vec3 camera_up);

// Where a thrown die stands `t` seconds after the throw; none once it is gone.
std::optional<engine::Transform> toss_pose(const Toss& toss, float t, glm::vec3 eye, glm::vec3 camera_up);

// The one die shown while the seat has still to throw, at the system's clock `clock`.
engine::Transform hover_pose(glm::vec3 start, float clock);

using MainCameras = engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                  engine::With<quorvex_render::camera::OrbitCamera>>;

// Every frame: places, turns, scales, shows and hides the die models for the stage's roll over the
// rolling pawn, turned to the main camera (the active orbit camera).
void show_dice(engine::Res<engine::Time> time, engine::Res<show::Stage> stage,
               std::optional<engine::Res<DieFaces>> faces, std::optional<engine::Res<minigame::Minigame>> minigame,
               engine::Query<const world::Pawn, const engine::Transform, engine::Without<DieModel>> pawns,
               MainCameras cameras,
               engine::Query<const DieModel, engine::Transform, engine::Visibility> dice,
               engine::Local<DiceClock> clock);

}  // namespace vakle::dice
