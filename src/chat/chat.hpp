// The chat of an online group: the one-line input (T in a match, Enter on the online screen),
// sending the line, the lobby's chat panel and the match's lines in the board feed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "menu/state.hpp"
#include "net/match.hpp"
#include "net/online.hpp"
#include "playermenu/playermenu.hpp"
#include "screens/boardpick.hpp"
#include "screens/pause.hpp"
#include "screens/settingsui.hpp"
#include "show/stage.hpp"

namespace vakle::chat {

inline constexpr std::size_t MAX_CHARACTERS = 200;
inline constexpr std::size_t LOBBY_LINES = 5;

// Resource.
struct Chat {
    std::string input;
    std::uint64_t seen = 0;  // the arrival number of the newest line handled
    std::optional<engine::Entity> panel;
    bool typing = false;
};

// Component of the panel's entities: 0 the panel, 1 the lines text, 2 the input text.
struct ChatUi {
    std::uint8_t part = 0;
};

// Appends the characters of UTF-8 `text` a player can type (net::printable) while the line holds
// fewer than 200.
void append_typed(std::string& line, std::string_view text);
// Removes the last character (not byte).
void remove_last(std::string& line);
// The lines of `now` numbered after `seen`, the newest line handled: each arriving line once,
// whatever the list dropped (its oldest lines, a muted player's) and however alike the lines are.
std::vector<net::ChatLine> new_lines(std::uint64_t seen, const std::vector<net::ChatLine>& now);

// Opens the input, types and sends the line. While the input is open it takes every input source
// (engine::take_input), so nothing after it sees a press; while a page stands over it (the game
// menu, the settings panel, the board pick, the player menu) it neither opens nor types.
void type_chat(engine::MessageReader<engine::KeyboardInput> reader,
               engine::Res<engine::ButtonInput<engine::KeyCode>> keys, std::optional<engine::Res<net::Online>> online,
               std::optional<engine::Res<net::Match>> match, std::optional<engine::Res<menu::TitleMenu>> title,
               std::optional<engine::Res<pause::GameMenu>> game_menu,
               std::optional<engine::Res<settings::SettingsUi>> settings,
               std::optional<engine::Res<boardpick::BoardPick>> board_pick,
               std::optional<engine::Res<playermenu::PlayerMenu>> player_menu, engine::ResMut<Chat> chat,
               engine::Commands commands);

using ChatNodes =
    engine::Query<const ChatUi, engine::ui::Node, engine::Opt<engine::ui::UiVisibility>, engine::Opt<engine::ui::Text>>;

void show_chat(engine::ResMut<Chat> chat, std::optional<engine::Res<net::Online>> online,
               std::optional<engine::Res<net::Match>> match, std::optional<engine::Res<menu::TitleMenu>> title,
               engine::Res<engine::Time> time, std::optional<engine::ResMut<show::Stage>> stage, ChatNodes nodes,
               engine::Commands commands);

}  // namespace vakle::chat
