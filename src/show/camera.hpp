// The board camera: where the main orbit camera looks every frame (the board follow, the overview,
// the player's own view with the game pad), the scenes that take it away (podium, stockade cell,
// the cut to a seat, the returns after them) and the shots inside the board view (moon stand,
// close-up, rides), plus the shared line-of-sight tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <glm/glm.hpp>

#include "boardview/view.hpp"
#include "engine/entity.hpp"
#include "engine/input.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "jail/cut.hpp"
#include "jail/dungeon.hpp"
#include "minigame/minigame.hpp"
#include "podium/record.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/sky.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::show {

namespace cam {
inline constexpr float HEAD = 1.6f;
inline constexpr float DEFAULT_ARM = 17.0f;
inline constexpr float EASE_BACK = 1.5f;
inline constexpr float FIRST_SAVE_EASE = 1.2f;
inline constexpr float NEAR_LIGHT = 220.0f;
inline constexpr float PASSAGE_RISE = 35.0f;
inline constexpr float SWEEP_STEP = 0.8f;
inline constexpr float ROUND_REACH = 0.75f;
inline constexpr float DIAGONAL = 0.70710677f;
inline constexpr float STAND_DISTANCE = 16.0f;
inline constexpr float STAND_PITCH = 0.5f;
inline constexpr float MOON_SHOW_AT = 1.4f;
inline constexpr float MOON_SHOT_END = 3.4f;
inline constexpr std::uint32_t MOON_EFFECT = 167151;
inline constexpr std::uint32_t MOON_SOUND = 888;
inline constexpr float POLE_CLEARANCE = 1.5f;
inline constexpr float STALL_REACH = 9.0f;
inline constexpr float STALL_BOX_MARGIN = 0.6f;
inline constexpr float EYE_BOX_MARGIN = 0.3f;
inline constexpr float CELL_PITCH = 0.12f;
inline constexpr float CELL_DISTANCE = 7.8f;
}  // namespace cam

// The board camera's state between frames.
struct CameraMemory {
    bool minigame_seen = false;
    std::optional<bool> last_overview;
    bool scene_taken = false;
    std::optional<Seat> last_cut_seat;
    std::optional<std::uint64_t> last_cut_stand;
    std::optional<std::pair<std::uint64_t, float>> stand_yaw;
    float ease_back = 0.0f;
    float overview_time = 0.0f;
};

// The two sets every view test asks: the sight walls and the collision world.
struct SightSets {
    const quorvex_render::sight::ViewWalls& walls;
    const quorvex_render::collision::CollisionStore& world;
};

// A yaw difference brought into [-pi, pi).
float wrap_angle(float a);
// The unit direction of a camera pose from its target toward its eye.
glm::vec3 view_dir(float yaw, float pitch);
// No registered collider of the set holds any of the max(ceil(|a - b| / 0.8), 1) + 1 samples.
bool collider_sweep_clear(const quorvex_render::sight::ViewWalls& set, glm::vec3 a, glm::vec3 b);
// Room 0.75 around p in ten directions: segment tests on both sets, the collider sweep on `b`.
bool clear_all_round(const quorvex_render::collision::CollisionStore& a, const quorvex_render::sight::ViewWalls& b,
                     glm::vec3 p);
// The line of sight: the sight walls' segment test, their collider sweep, the collision world.
bool sight_line_clear(const SightSets& sets, glm::vec3 from, glm::vec3 to);
// The stand shot's eye (16 at pitch 0.5 and yaw c from `aim`) sees the moon point, the aim and 1 below it.
bool stand_view_clear(const SightSets& sets, glm::vec3 aim, glm::vec3 moon, float yaw);
// The summed clearance of the eyes at `r` in the pose's direction from every point.
float ride_side_clearance(const SightSets& sets, std::span<const glm::vec3> points, float yaw, float pitch, float r);

// The ceremony's view; nothing while the podium is not built.
void podium_view(const podium::Podium& podium, quorvex_render::camera::OrbitCamera& camera);

using CameraPawns = engine::Query<const world::Pawn, const engine::Transform,
                                  engine::Without<quorvex_render::camera::OrbitCamera>>;
using BoardCameras = engine::Query<engine::Entity, quorvex_render::camera::OrbitCamera>;
using CameraPads = engine::Query<const engine::Gamepad>;

// Every frame: the goals of every orbit camera on the board.
void steer_camera(engine::Local<CameraMemory> memory, engine::Res<engine::Time> time,
                  std::optional<engine::ResMut<Stage>> stage, std::optional<engine::Res<BoardGame>> game,
                  std::optional<engine::Res<world::Board>> board,
                  std::optional<engine::Res<boardview::BoardView>> view,
                  std::optional<engine::Res<minigame::Minigame>> minigame,
                  std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                  std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                  std::optional<engine::Res<jail::Cut>> cut, std::optional<engine::Res<jail::Dungeon>> dungeon,
                  std::optional<engine::Res<podium::Podium>> podium,
                  std::optional<engine::ResMut<quorvex_render::sky::CurrentAtmosphere>> atmosphere,
                  std::optional<engine::ResMut<quorvex_render::sky::TimeOfDay>> time_of_day, CameraPads pads,
                  CameraPawns pawns, BoardCameras cameras, engine::Commands commands);

}  // namespace vakle::show
