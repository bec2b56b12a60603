// Picture shots: an offscreen camera renders a board or a minigame place at twice the stored size;
// 45 frames later the picture is read back, halved in linear light, saved in the cache folder and
// stored. A helper run (VAKLE_SNAP_HELPER) ends once its place picture is saved.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "menu/state.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/sight.hpp"
#include "show/match.hpp"
#include "snapshot/snapshots.hpp"
#include "world/board.hpp"

namespace vakle::snapshot {

inline constexpr std::uint32_t SHOT_WIDTH = 3200;
inline constexpr std::uint32_t SHOT_HEIGHT = 1800;
inline constexpr std::uint32_t PICTURE_WIDTH = SHOT_WIDTH / 2;
inline constexpr std::uint32_t PICTURE_HEIGHT = SHOT_HEIGHT / 2;
inline constexpr std::size_t SHOT_BYTES = std::size_t{SHOT_WIDTH} * SHOT_HEIGHT * 4;           // 23,040,000
inline constexpr std::size_t PICTURE_BYTES = std::size_t{PICTURE_WIDTH} * PICTURE_HEIGHT * 4;  // 5,760,000
inline constexpr std::uint32_t CAPTURE_FRAME = 45;
inline constexpr std::uint32_t DROP_FRAME = 49;
// The shot camera takes part only in the frames before the capture that its picture needs: in the
// first it is culled but not recorded, which makes what only it sees visible (animated batches
// follow the next frame); the second draws the picture that is read.
inline constexpr std::uint32_t DRAWN_FRAMES = 2;
// At most this many frames are drawn again while draws wait for their pipelines.
inline constexpr std::uint32_t HOLD_LIMIT = 40;

// The shot camera's look: the main camera's tone mapping, else none.
using MainCameras = engine::Query<const engine::render::Camera, engine::With<quorvex_render::camera::OrbitCamera>>;

// Starts a shot unless the name has a picture or a shot: a 3200 x 1800 target, a camera drawing
// into it (order -10, deband dithering, the map's lighting as the main camera has it) at the eye
// looking at the look point, and the entry in `shots`.
void start_shot(Snapshots& snapshots, engine::Commands& commands, Images& images, std::string_view name,
                std::string_view map, glm::vec3 eye, glm::vec3 look,
                engine::render::Tonemapping tonemapping = engine::render::Tonemapping::None);

// The 2 x 2 box reduction of a 3200-wide RGBA capture into a 1600 x 900 picture: colour averaged in
// linear light (exact sRGB transfer functions), alpha the plain mean; `out` holds PICTURE_BYTES.
// Rows are shared out over the compute pool; the call returns when the picture is whole.
void halve_capture(const std::uint8_t* capture, std::uint8_t* out);

// One output pixel's colour byte straight from the formulas (the reference of halve_capture): the
// four bytes to linear light, their mean, encoded back.
std::uint8_t halve_colour_direct(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
// The byte of a mean in linear light (0 to 1), from the tables halve_capture uses, and straight
// from the formula.
std::uint8_t encode_mean(float mean);
std::uint8_t encode_mean_direct(float mean);

// The captured picture of a shot: halved, saved as a PNG at `path` and stored under the name
// (appended to `saved`). A capture without the whole picture is logged and nothing is stored.
void on_picture_captured(const std::filesystem::path& path, const std::string& name,
                         const engine::render::PixelImage* capture, Snapshots& snapshots, Images& images);

// Reads a shot's target back; none when the read-back fails.
using Capture = std::function<std::optional<engine::render::PixelImage>(const engine::render::Handle<engine::render::Image>&)>;

// One frame of the shots in progress: the camera is culled from frame 43 and draws from frame 44,
// frame 45 captures (a frame whose draws still waited for pipelines is drawn again first: `whole`
// is false), frame 49 despawns the camera and drops the entry (from the highest index down).
void advance_shots(Snapshots& snapshots, engine::Commands& commands, Images& images, const Capture& capture,
                   bool whole = true);

void finish_shots(engine::Commands commands, engine::ResMut<Snapshots> snapshots,
                  engine::Res<engine::render::RenderContext> render,
                  std::optional<engine::Res<engine::render::LastFrame>> last);

// A minigame place's framing: the eye offset from the arena middle, and whether its map is the
// Eastern Kingdoms continent (Map row 0) rather than the minigame's own map name.
struct PlaceView {
    glm::vec3 eye_offset;
    bool eastern_kingdoms = false;
};
inline constexpr glm::vec3 DEFAULT_EYE_OFFSET{16.506712f, 13.0f, 11.29285f};
const PlaceView& place_view(std::uint8_t kind);

// The directory of Map row 0 in lower case; none without the client's tables.
std::optional<std::string> eastern_kingdoms_map(const quorvex_render::loading::OpenedInstall* install);

// Shoots a minigame's place in its intro phase when its picture is missing.
void place_camera(engine::Commands commands, std::optional<engine::Res<minigame::Minigame>> minigame,
                  engine::ResMut<Snapshots> snapshots, engine::Res<engine::render::RenderContext> render,
                  std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install, MainCameras cameras);

// A board file's picture point (client x north, y west, z up) in engine coordinates: (-y, z, -x).
glm::vec3 engine_point(const std::array<float, 3>& client);

// The eye 95 from the look point at the elevation: azimuths 0.52 i for i = 0..11, the first whose
// sight line to 0.85 look + 0.15 eye hits no wall and whose samples every 0.8 meet no crown.
std::optional<glm::vec3> clear_view_at(glm::vec3 look, const quorvex_render::sight::ViewWalls& walls, float elevation);
// The first clear view at the elevations 0.42, 0.6, 0.8, 1.0, 1.2.
std::optional<glm::vec3> find_board_view(glm::vec3 look, const quorvex_render::sight::ViewWalls& walls);

// The board shot's eye and look: the board file's picture record, else a clear view of the space
// nearest the spaces' mean (horizontally), 6 above it; none when no view is clear.
std::optional<std::pair<glm::vec3, glm::vec3>> board_view(const rules::board::BoardModel& model,
                                                          const world::Board& board,
                                                          const quorvex_render::sight::ViewWalls& walls);

// Shoots the board on the title screen 3 s into the menu, once the board is ready.
void board_picture(engine::Commands commands, std::optional<engine::Res<menu::TitleMenu>> menu,
                   std::optional<engine::Res<world::SetUpState>> setup, std::optional<engine::Res<world::Board>> board,
                   std::optional<engine::Res<show::BoardGame>> game,
                   std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                   engine::ResMut<Snapshots> snapshots, engine::Res<engine::render::RenderContext> render,
                   MainCameras cameras);

// What helper_shot keeps between frames.
struct HelperSeen {
    bool seen = false;
    float seen_at = 0.0f;
};

inline constexpr float HELPER_LIMIT_SECONDS = 180.0f;

// In a helper run: success one second after its picture is saved and on disk, error 1 after 180 s.
void helper_shot(engine::Res<Snapshots> snapshots, engine::Res<engine::Time> time, engine::Local<HelperSeen> state,
                 engine::MessageWriter<engine::AppExit> exit);

}  // namespace vakle::snapshot
