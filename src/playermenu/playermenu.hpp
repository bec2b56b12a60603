// The player menu: a small window to mute another player of the online group or to report that
// player with a reason. Opened from a lobby member row (first page) or the target card's report
// button (reasons page); the muted list lives in the online connection and the settings file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/input.hpp"
#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "lobby/member.hpp"
#include "net/online.hpp"
#include "common/settings.hpp"

namespace vakle::playermenu {

inline constexpr std::uint32_t CLICK_SOUND = 852;
inline constexpr float NOTICE_SECONDS = 6.0f;
inline constexpr float DEV_WAIT_SECONDS = 8.0f;

inline constexpr std::uint8_t BUTTON_MUTE = 0;
inline constexpr std::uint8_t BUTTON_REPORT = 1;
inline constexpr std::uint8_t BUTTON_CLOSE = 2;
inline constexpr std::uint8_t BUTTON_REASON = 10;  // 10 + reason, reasons 0..3
inline constexpr std::uint8_t BUTTON_BACK = 20;

// The reason texts sent to the game service, the same in every interface language.
inline constexpr std::array<std::string_view, 4> REASONS{"Beleidigung oder Hass", "Spam", "Anstößiger Name",
                                                         "Stört das Spiel"};

// Resource.
struct PlayerMenu {
    std::optional<std::uint64_t> mute_request;  // from the target card's mute button
    std::string built_key;                      // the state the window on screen was built for
    std::uint64_t player = 0;
    std::optional<std::string> name;  // the menu is open exactly while it is present
    std::optional<float> dev_wait;    // when the developer switch first saw a member
    bool dev_spent = false;
    std::optional<engine::Entity> root;
    bool clicked = false;
    std::uint8_t button = 0;
    bool reasons_page = false;
    bool muted_loaded = false;
};

// Component of each window button: its id.
struct PlayerMenuButton {
    std::uint8_t id = 0;
};

// The four reason buttons in order: (10 + reason, translated label).
std::vector<std::pair<std::uint8_t, std::string>> reason_buttons();

// The window's key: player|name|page|muted|language generation; empty while closed.
std::string window_key(const PlayerMenu& menu, bool muted, std::uint32_t language);

// Opens the menu on a player, any name held before dropped.
void open_menu(PlayerMenu& menu, std::uint64_t player, std::string name, bool reasons_page);

using MemberRows = engine::Query<const engine::ui::Hovered, engine::ui::BackgroundColor,
                                 engine::Without<PlayerMenuButton>, engine::With<lobby::LobbyMember>>;
using MenuButtons = engine::Query<const PlayerMenuButton, const engine::ui::Hovered, engine::ui::BackgroundColor,
                                  engine::ui::BorderColor>;

void run_player_menu(engine::ResMut<PlayerMenu> menu, engine::ResMut<net::Online> online,
                     std::optional<engine::ResMut<Settings>> settings, engine::Res<engine::Time> time,
                     MemberRows rows, MenuButtons buttons, engine::Commands commands);

// Pre-update, after the chat's typing and before the game menu: Escape or a pad's East steps back
// or closes; while the menu is open it takes every input source (engine::take_input), so nothing
// after it sees a press (its own buttons still get their clicks).
void close_on_escape(engine::ResMut<PlayerMenu> menu, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                     engine::Query<const engine::Gamepad> pads, engine::Commands commands);

// Observer of a lobby member row: opens the menu on that member, first page.
void on_member_click(engine::On<engine::ui::UiClick> click, engine::Query<const lobby::LobbyMember> members,
                     engine::ResMut<PlayerMenu> menu);

// Observer: a click on a menu button records its id.
void on_button_click(engine::On<engine::ui::UiClick> click, engine::Query<const PlayerMenuButton> buttons,
                     engine::ResMut<PlayerMenu> menu);

}  // namespace vakle::playermenu
