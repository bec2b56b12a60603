// Small systems that keep what is displayed in step with the game: the UI scale with the window,
// the load screen's request, the board arrows of the title menu and the start space's marker.
// Each writes only when its value really changes, except the load screen's request.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "screens/loadscreen.hpp"
#include "menu/state.hpp"
#include "menu/widgets.hpp"
#include "minigame/minigame.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle {

// The logical size the interface is drawn for at scale 1, and the scale's bounds.
inline constexpr float UI_BASE_WIDTH = 1920.0f;
inline constexpr float UI_BASE_HEIGHT = 1080.0f;
inline constexpr float UI_SCALE_MIN = 0.55f;
inline constexpr float UI_SCALE_MAX = 2.0f;
// Smaller changes of the scale are not written.
inline constexpr float UI_SCALE_STEP = 0.01f;

// The UI scale for a window's resolution: the smaller of the logical width over 1920 and the
// logical height over 1080 (a NaN side takes the other), clamped to 0.55 .. 2.0 (NaN stays NaN).
float ui_scale_for(const engine::WindowResolution& resolution);

// Each frame with exactly one window: its UI scale, written when it moved by more than 0.01.
void ui_scale(engine::Query<const engine::Window> windows, engine::ResMut<engine::ui::UiScale> scale);

}  // namespace vakle

namespace vakle::loadscreen {

// The load the game waits for: the board set-up, a minigame's loading phase, the board after a
// minigame, or none.
LoadRequest wanted_load(const world::SetUpState& setup, const show::Stage& stage, const minigame::Minigame* minigame);

// Each frame: the load screen's request (always marked changed).
void track_load_mode(engine::Res<world::SetUpState> setup, engine::Res<show::Stage> stage,
                     std::optional<engine::Res<minigame::Minigame>> minigame, engine::ResMut<LoadScreen> screen);

}  // namespace vakle::loadscreen

namespace vakle::menu {

// The row of the board arrows on the new-game screen.
inline constexpr std::uint32_t BOARD_ARROW_ROW = 1;

using ArrowNodes = engine::Query<const MenuArrow, engine::ui::Node>;

// Hides the board arrows when fewer than two boards are offered, unless the menu plays a single
// minigame; every other arrow is shown. A display is written only when it differs.
void show_arrows(bool single, std::size_t boards, ArrowNodes& arrows);

// Each frame: show_arrows for the menu and the built-in boards.
void show_menu_arrows(engine::Res<TitleMenu> menu, ArrowNodes arrows);

}  // namespace vakle::menu

namespace vakle::world {

// Each frame: the start space's marker is hidden on the new-game and online screens; every other
// marker, and the start's on the other screens, is inherited. Written only when it differs.
void hide_start_marker(engine::Res<menu::TitleMenu> menu, engine::Res<show::BoardGame> game,
                       engine::Query<const SpaceMarker, engine::Visibility> markers);

}  // namespace vakle::world
