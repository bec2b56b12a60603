// The scene audit (VAKLE_AUDIT = report path): watches every frame for visual faults of the four
// pawns and of the main camera, counts them per scene and tag, takes a few pictures of each,
// logs diagnostic lines and keeps a Markdown report up to date.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/query.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "quorvex_render/water.hpp"
#include "common/scene.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "show/view_clear.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::audit {

namespace tag {
inline constexpr const char* TELEPORT = "sprung-teleport";
inline constexpr const char* THROUGH_COLLISION = "durch-kollision";
inline constexpr const char* THROUGH_DRAWN_WALL = "durch-gezeichnete-wand";
inline constexpr const char* NO_FLOOR = "kein-boden";
inline constexpr const char* FLOATS = "schwebt";
inline constexpr const char* SINKS = "sinkt-ein";
inline constexpr const char* IN_WATER = "im-wasser";
inline constexpr const char* IN_DECOR = "in-deko";
inline constexpr const char* OVERLAP = "figuren-ineinander";
inline constexpr const char* CAMERA_COVERED = "kamera-verdeckt";
inline constexpr const char* CAMERA_IN_GROUND = "kamera-im-boden";
inline constexpr const char* CAMERA_BEHIND_HILL = "kamera-hinter-huegel";
inline constexpr const char* CAMERA_IN_DECOR = "kamera-in-deko";
inline constexpr const char* FIGURE_OUT_OF_PICTURE = "figur-ausserhalb-des-bilds";
inline constexpr const char* CAMERA_AWAY = "kamera-unterwegs";
inline constexpr const char* FIGURE_COVERED = "figur-verdeckt";
}  // namespace tag

struct SeenPawn {
    bool valid = false;
    glm::vec3 position{0.0f};
};

struct FirstFinding {
    std::uint64_t seat = 0;
    float at = 0.0f;
    glm::vec3 position{0.0f};
};

struct KindStats {
    std::optional<FirstFinding> first;
    float total = 0.0f;
    std::uint32_t frames = 0;
    float largest = 0.0f;
};

struct SceneStats {
    std::map<std::string, KindStats> kinds;
    float time = 0.0f;
};

struct ShotCount {
    std::uint32_t count = 0;
    float last = 0.0f;
};

// Engine resource: the audit's counts and memory.
struct Audit {
    std::string scene;
    std::array<SeenPawn, 4> last_seen{};
    std::map<std::string, ShotCount> shots;
    std::map<std::string, SceneStats> scenes;
    float camera_log_at = 0.0f;
    float figure_log_at = 0.0f;
    float clock = 0.0f;
    float report_at = 0.0f;
};

struct Finding {
    std::string tag;
    std::uint64_t seat = 0;
    float value = 0.0f;
    glm::vec3 position{0.0f};
};

// The world tables the checks ask.
struct AuditWorld {
    const quorvex_render::terrain::TerrainHeights& terrain;
    const quorvex_render::collision::WorldCollision& collision;
    const quorvex_render::sight::ViewWalls& walls;
    const quorvex_render::water::WaterLevels& water;
};

// One seat's pawn in this frame.
struct PawnSlot {
    glm::vec3 position{0.0f};
    bool airborne = false;
};
using PawnSlots = std::array<std::optional<PawnSlot>, 4>;

// What the frame is: its scene and the show's state the checks read.
struct FrameState {
    bool board = true;    // no minigame is running
    bool playing = true;  // no minigame, or it is in its play phase
    bool riding = false;  // the stage has a ride in progress
};

// The audited camera.
struct CameraView {
    glm::vec3 eye{0.0f};
    glm::mat4 world_from_camera{1.0f};
    engine::render::Projection projection;
    float aspect = 1.0f;
    glm::vec3 focus{0.0f};
    float yaw = 0.0f;
    float pitch = 0.0f;
    float distance = 0.0f;
};

// The show's values the log lines carry.
struct ShowState {
    show::CameraNote note;
    bool walk = false;
    bool ride = false;
    bool reveal = false;
    float close = 0.0f;
};

// The scene name: "spiel-{kind}" while a minigame is in its intro, countdown, play or results
// phase; else "brett-{board}" while the board game has begun and the show is not putting the
// pawns back after a minigame; else none.
std::optional<std::string> scene_name(const minigame::Minigame* minigame, const std::string& board_id, bool begun,
                                      bool waiting_after_minigame);

// The pawn checks of every seat, in seat order; updates the remembered positions.
void check_pawns(Audit& audit, const AuditWorld& world, const PawnSlots& pawns, const FrameState& frame,
                 std::vector<Finding>& out);
// The camera checks; `seats` are the seats whose figure counts. Logs the diagnostic lines.
void check_camera(Audit& audit, const AuditWorld& world, const CameraView& camera, const PawnSlots& pawns,
                  const std::vector<std::size_t>& seats, const FrameState& frame, const ShowState& shown,
                  std::vector<Finding>& out);
// Counts the frame's findings under the scene; returns the picture keys, in order.
std::vector<std::string> count_findings(Audit& audit, const std::string& scene, float dt,
                                        const std::vector<Finding>& findings);
// The names of the pictures due for the keys ("{key}-{n}"), counted in `shots`.
std::vector<std::string> pictures_due(Audit& audit, const std::vector<std::string>& keys);
// The Markdown report of every scene.
std::string report_text(const Audit& audit);
// Where a picture goes: beside the report (the working folder for a bare file name).
std::filesystem::path picture_path(const std::filesystem::path& report, const std::string& name);

// Whether the point projects inside the picture: in front of the camera, |x| and |y| below 1 and
// the depth strictly between the near and far planes.
bool inside_picture(const CameraView& camera, glm::vec3 point);

using AuditPawns = engine::Query<const world::Pawn, const engine::GlobalTransform, const quorvex_render::units::Unit,
                                 const engine::InheritedVisibility>;
using AuditCameras = engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                   const quorvex_render::camera::OrbitCamera>;
using AuditWindows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>;

void audit_frame(engine::Commands commands, engine::ResMut<Audit> audit, engine::Res<engine::Time> time,
                 std::optional<engine::Res<minigame::Minigame>> minigame, std::optional<engine::Res<show::BoardGame>> game,
                 std::optional<engine::Res<show::Stage>> stage, std::optional<engine::Res<world::SetUpState>> setup,
                 std::optional<engine::Res<show::CameraNote>> note,
                 std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                 std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                 std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                 std::optional<engine::Res<quorvex_render::water::WaterLevels>> water,
                 std::optional<engine::Res<HiddenTarget>> hidden,
                 std::optional<engine::Res<engine::render::RenderContext>> render, AuditPawns pawns,
                 AuditCameras cameras, AuditWindows windows);

}  // namespace vakle::audit
