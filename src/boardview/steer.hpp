// Opening, closing and steering the board view, the view buttons' click observer and the far
// plane of the orbit camera.
#pragma once

#include <optional>
#include <span>

#include <glm/glm.hpp>

#include "boardview/view.hpp"
#include "engine/input.hpp"
#include "engine/render/renderer.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"

namespace vakle::boardview {

using Pads = std::span<const engine::Gamepad* const>;

// Smallest box around the positions (both zero without any).
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};
Bounds points_bounds(std::span<const glm::vec3> points);
// Centre of the x/z box with the mean height as y; the origin without positions.
glm::vec3 board_middle(std::span<const glm::vec3> points);
// 1.3 x the larger ground extent, at least 170.
float view_reach(const Bounds& bounds);

// The first pad's left / right stick pushed farther than 0.2; the first pad's right minus left
// analog trigger when they differ by more than 0.1.
std::optional<glm::vec2> pad_pan_stick(Pads pads);
std::optional<glm::vec2> pad_turn_stick(Pads pads);
std::optional<float> pad_zoom(Pads pads);
// Whether any pad has the button just pressed this frame.
bool any_pad_pressed(Pads pads, engine::GamepadButton button);

// One frame's readings for the view.
struct SteerInput {
    float dt = 0.0f;
    float elapsed = 0.0f;
    bool begun = false;
    bool minigame = false;
    bool game_over = false;
    bool ground_wait = false;
    bool frame_board = false;  // VAKLE_BOARD_VIEW
    bool dev_pan = false;      // VAKLE_DEV_PAN
    bool clicked = false;
    bool toggle_key = false;   // M or pad North just pressed
    bool escape = false;
    bool pad_east = false;
    glm::vec2 pan_keys{0.0f};  // x right, y forward
    std::optional<glm::vec2> pad_pan;
    std::optional<glm::vec2> pad_turn;
    std::optional<float> pad_zoom;
    float turn_keys = 0.0f;    // Q minus E
    bool left_held = false;
    bool right_held = false;
    glm::vec2 motion{0.0f};    // physical pixels, y down
    float wheel = 0.0f;
    bool pixel_wheel = false;
    std::optional<float> half_fov;  // of a perspective orbit camera
    std::optional<glm::vec2> orbit_focus;  // x, z of the single orbit camera
    std::optional<float> orbit_yaw;
};

// Steps the view by one frame: `open` is the Stage's overview flag.
void steer_view(const SteerInput& in, std::span<const glm::vec3> positions, float centre_height, BoardView& view,
                bool& open);

using OrbitCameras = engine::Query<const quorvex_render::camera::OrbitCamera, engine::Opt<const engine::render::Camera>>;

// System: reads and clears `clicked`, then opens, closes or steers the view.
void steer(engine::Res<engine::Time> time, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
           engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
           engine::Res<engine::AccumulatedMouseMotion> motion, engine::Res<engine::AccumulatedMouseScroll> scroll,
           engine::Query<const engine::Gamepad> pads, engine::Res<world::SetUpState> setup,
           std::optional<engine::Res<minigame::Minigame>> minigame, engine::Res<world::Board> board,
           engine::ResMut<show::Stage> stage, engine::ResMut<BoardView> view, OrbitCameras cameras);

// Global observer: a click on any ViewButton sets `clicked`.
void on_view_button_click(engine::On<engine::ui::UiClick> click, engine::Query<const ViewButton> buttons,
                          engine::ResMut<BoardView> view);

// The far plane wanted: 1000, or 3 x the view's distance when larger while the view is open.
float far_plane(bool open, float distance);
// System: sets the far plane of every perspective orbit camera when it is off by more than 1.
void camera_far_plane(engine::Res<show::Stage> stage, engine::Res<BoardView> view,
                      engine::Query<engine::render::Camera, engine::With<quorvex_render::camera::OrbitCamera>> cameras);

}  // namespace vakle::boardview
