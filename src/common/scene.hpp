// The scene every other part draws into: the sun, the main camera over the start space with its
// lighting, streaming, sound and eye adaptation, the hidden render target of unattended runs and
// the clock; the view reset for the menu; the window icon.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/window.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/sky.hpp"
#include "show/match.hpp"
#include "world/board.hpp"

namespace vakle {

// Resource, only in hidden runs (VAKLE_HIDDEN): the image the main camera and the interface draw
// into instead of the window.
struct HiddenTarget {
    engine::render::Handle<engine::render::Image> image;
};

inline constexpr float CAMERA_LIFT = 1.6f;  // the camera's focus above the start space
inline constexpr float START_DISTANCE = 17.0f;

// The start space's world position raised by CAMERA_LIFT (the origin raised when the board
// world does not hold the start space).
glm::vec3 start_focus(const world::Board& board, const rules::board::BoardModel& model);

// The main camera's lighting: the board's map, the fog ending at most 320 away, slot 0.
quorvex_render::sky::WorldLighting board_lighting(const rules::board::BoardModel& model);

// The sun of the board scene: white, 8000 lx with shadows in two cascades up to 140.
engine::render::DirectionalLight scene_sun();

// Start-up: the sun, the orbit camera at the start space with its components, in hidden runs the
// render target (each side clamped to the device's largest image) and the clock from VAKLE_TIME
// or the board's time of day.
void scene_start(engine::Commands commands, engine::Res<world::Board> board, engine::Res<show::BoardGame> game,
                 std::optional<engine::Res<engine::render::RenderContext>> render,
                 std::optional<engine::ResMut<engine::render::UiDrawList>> ui);

// The state a back-to-menu system keeps and the reset clears.
struct MenuReturn {
    bool pending = false;
    std::uint32_t frames = 0;
};

// Puts every orbit camera back over the start space of the next game, re-queues their lighting
// and streaming, sets the clock to the board's time and starts the lighting over.
void reset_view_for_menu(engine::Commands& commands, const rules::board::BoardModel& model, const world::Board& board,
                         engine::Query<engine::Entity, quorvex_render::camera::OrbitCamera>& cameras,
                         quorvex_render::sky::TimeOfDay& time, quorvex_render::sky::CurrentAtmosphere& atmosphere,
                         MenuReturn& state);

// The embedded window icon (256 x 256 RGBA PNG).
std::span<const std::uint8_t> window_icon_png();

// Sets the icon of a window that exists (has its native window): `done` is set once the window
// is found, whether the picture then decodes or not; every failure is silent.
void window_icon(engine::Commands& commands, engine::Entity window, bool has_native_window, bool& done,
                 std::span<const std::uint8_t> png);

// Each frame until done: the icon of the one primary window (never with two).
void set_window_icon(engine::Commands commands,
                     engine::Query<engine::Entity, engine::Opt<const engine::NativeWindow>, engine::With<engine::PrimaryWindow>> windows,
                     engine::Local<bool> done);

// Once the primary window exists: a shown window that `VAKLE_SHOT_SIZE` asks larger than the
// display (the runner shrinks it to fit) gets one warning with both sizes.
void warn_unfitted_window(
    engine::Query<const engine::Window, engine::Opt<const engine::NativeWindow>, engine::With<engine::PrimaryWindow>> windows,
    engine::Local<bool> done);

}  // namespace vakle
