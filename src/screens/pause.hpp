// The game menu: the panel Escape or the pad's Start button opens over a running board game, with
// resume, settings, leave and quit; offline it pauses the game clock while it is open.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "net/match.hpp"
#include "screens/settingsui.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "screens/value_click.hpp"
#include "world/board.hpp"

namespace vakle::target {
struct Target;
}  // namespace vakle::target

namespace vakle::pause {

inline constexpr std::uint32_t BUTTONS = 4;
inline constexpr std::uint32_t BUTTON_RESUME = 0;
inline constexpr std::uint32_t BUTTON_SETTINGS = 1;
inline constexpr std::uint32_t BUTTON_LEAVE = 2;
inline constexpr std::uint32_t BUTTON_QUIT = 3;
inline constexpr std::uint32_t CLICK_SOUND = 852;

// Resource: the menu's state.
struct GameMenu {
    std::optional<std::uint32_t> clicked;  // button clicked since the last frame
    std::uint32_t selected = 0;            // highlighted button
    std::optional<engine::Entity> root;    // the widget tree while it exists
    bool open = false;
    // The menu paused the game clock: it resumes it on closing, or, when the settings were chosen,
    // once they are closed.
    bool paused_clock = false;
    friend bool operator==(const GameMenu&, const GameMenu&) = default;
};

// A button with its index.
struct GameMenuButton {
    std::uint64_t index = 0;
};

// The text keys of the buttons by index, offline and online.
std::string_view button_key(std::uint32_t index, bool online);

// Online: a match runs that is not local-only.
bool is_online(const net::Match* match);

// Whether Escape belongs to the board show's own decision input now: no rule events queued, a
// moon, shop or stockade prompt, and its seat is the game's local seat.
bool escape_is_the_shows(const show::BoardGame& game);

using MenuPads = engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>;

// Input system: toggling, moving, activating and closing; pauses and resumes the game clock. While
// open it takes every input source (engine::take_input), so nothing under it sees a press.
void drive_game_menu(engine::Res<engine::ButtonInput<engine::KeyCode>> keys, MenuPads pads,
                     std::optional<engine::Res<world::SetUpState>> board, std::optional<engine::ResMut<show::Stage>> stage,
                     std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<net::Match>> match,
                     std::optional<engine::ResMut<target::Target>> card,
                     std::optional<engine::ResMut<settings::SettingsUi>> settings_ui,
                     std::optional<engine::ResMut<engine::VirtualTime>> clock, engine::ResMut<GameMenu> menu,
                     engine::MessageWriter<engine::AppExit> exit, engine::Local<bool> dev_checked,
                     engine::Commands commands);

using ButtonLooks = engine::Query<const GameMenuButton, engine::ui::BackgroundColor, engine::ui::BorderColor,
                                  engine::Opt<const engine::ui::Hovered>>;

// View system: builds the panel for the current online state once per opening, recolours the
// buttons and removes it on close.
void show_game_menu(std::optional<engine::Res<net::Match>> match, engine::ResMut<GameMenu> menu, ButtonLooks buttons,
                    engine::Commands commands);

// The buttons' click observer.
inline constexpr auto on_button_click = &on_value_click<&GameMenuButton::index, &GameMenu::clicked>;

}  // namespace vakle::pause
