/*
 * Derives display values from the game's state, once per call: the interface scale, the load
 * screen's request, the menu's arrows and the visibility of board markers. The decisions for
 * scale, load and arrows sit in plain functions that the systems call with the current resources.
 */
#include "screens/display.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/boards.hpp"
#include "common/launch.hpp"

namespace vakle {

float ui_scale_for(const engine::WindowResolution& resolution) {
    const float factor = resolution.scale_factor();
    const float w = static_cast<float>(resolution.physical_width) / factor / UI_BASE_WIDTH;
    const float h = static_cast<float>(resolution.physical_height) / factor / UI_BASE_HEIGHT;
    // A physical size of 3840 x 2160 at factor 2 gives 1 on both sides, so 1.0; 800 x 600 at
    // factor 1 gives 0.417 and 0.556, and the smaller is raised to 0.55.
    float s = std::isnan(w) ? h : std::isnan(h) ? w : std::min(w, h);
    if (!std::isnan(s)) s = std::clamp(s, UI_SCALE_MIN, UI_SCALE_MAX);
    return s;
}

void ui_scale(engine::Query<const engine::Window> windows, engine::ResMut<engine::ui::UiScale> scale) {
    const engine::Window* only = nullptr;
    std::size_t count = 0;
    for (auto [window] : windows) {
        only = &window;
        ++count;
    }
    if (count != 1) return;
    const float s = ui_scale_for(only->resolution);
    // Compared with the last written scale, so small steps add up until they pass the threshold. A
    // NaN scale fails the comparison and is not written.
    if (std::abs(scale.get().value - s) > UI_SCALE_STEP) scale->value = s;
}

}  // namespace vakle

namespace vakle::loadscreen {

// The order is the priority: an unready board hides a loading minigame, which hides the wait for
// the board. A kind beyond MINIGAME_IDS gets an empty id.
LoadRequest wanted_load(const world::SetUpState& setup, const show::Stage& stage, const minigame::Minigame* minigame) {
    if (!setup.ready) return {LoadKind::Board, 0, {}};
    if (minigame && minigame->phase == minigame::PHASE_LOADING) {
        const auto kind = static_cast<std::uint8_t>(minigame->kind);
        return {LoadKind::Minigame, kind, kind < MINIGAME_IDS.size() ? MINIGAME_IDS[kind] : std::string_view{}};
    }
    return {stage.begin_wait.first ? LoadKind::BackToBoard : LoadKind::None, 0, {}};
}

void track_load_mode(engine::Res<world::SetUpState> setup, engine::Res<show::Stage> stage,
                     std::optional<engine::Res<minigame::Minigame>> minigame, engine::ResMut<LoadScreen> screen) {
    screen->request = wanted_load(*setup, *stage, minigame ? &**minigame : nullptr);
}

}  // namespace vakle::loadscreen

namespace vakle::menu {

void show_arrows(bool single, std::size_t boards, ArrowNodes& arrows) {
    // One board outside single play hides the row; two boards, or single play, show it.
    const bool hide = !single && boards < 2;
    for (auto [arrow, node] : arrows) {
        const bool board_row = arrow.row == BOARD_ARROW_ROW;
        const engine::ui::Display want = hide && board_row ? engine::ui::Display::None : engine::ui::Display::Flex;
        if (node.get().display != want) node->display = want;
    }
}

void show_menu_arrows(engine::Res<TitleMenu> menu, ArrowNodes arrows) { show_arrows(menu->single, BOARDS.size(), arrows); }

}  // namespace vakle::menu

namespace vakle::world {

void hide_start_marker(engine::Res<menu::TitleMenu> menu, engine::Res<show::BoardGame> game,
                       engine::Query<const SpaceMarker, engine::Visibility> markers) {
    const bool lobby = menu->screen == static_cast<std::uint8_t>(StartScreen::Lobby) ||
                       menu->screen == static_cast<std::uint8_t>(StartScreen::DevOnline);
    const std::size_t start = game->rules.board.start;
    // Visits every marker, so the start marker comes back once the screen changes, and a marker
    // that stops being the start is shown again.
    for (auto [marker, visibility] : markers) {
        const bool hidden = lobby && marker.space == start;
        visibility.set_if_neq(hidden ? engine::Visibility::Hidden : engine::Visibility::Inherited);
    }
}

}  // namespace vakle::world
