// The online lobby: the title menu's online screen, where the player signs in, hosts or joins a
// group, picks the match options as host, marks ready and starts the match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/entity.hpp"
#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/system.hpp"
#include "net/match.hpp"
#include "net/online.hpp"
#include "net/setup.hpp"
#include "screens/pads.hpp"
#include "quorvex_online/protocol.hpp"
#include "rules/board.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"

namespace vakle::menu {
struct TitleMenu;
}
namespace vakle::boardpick {
struct BoardPick;
}
namespace vakle::world {
struct SetUpState;
}

namespace vakle::lobby {

// The action a lobby button performs; Join carries the listed lobby's code.
struct LobbyButton {
    enum What : std::uint8_t {
        LogIn, Create, Code, Join, Rounds, Board, Minigame, Kind, Level, Public, Ready, Start, Leave, Back
    };
    LobbyButton(What w = Back, std::string join_code = {}) : what(w), code(std::move(join_code)) {}
    What what;
    std::string code;  // Join only
    bool operator==(const LobbyButton&) const = default;
};

// A lobby button node: its index in the current button list.
struct LobbyButtonIndex {
    std::uint64_t index = 0;
};

// The listing state last sent: the public flag and the single minigame's kind.
using SentListing = std::pair<bool, std::optional<std::uint8_t>>;

struct Lobby {
    std::optional<std::uint64_t> clicked;  // a clicked button's index, taken every frame
    std::string code;                      // the typed room code, at most 6 characters
    std::uint64_t selected = 0;            // the focused button
    bool ready = false;
    bool public_ = false;
    bool chat_sent = false;
    std::optional<net::MemberState> sent_state;
    std::optional<net::Settings> sent_settings;
    std::optional<SentListing> sent_listing;
    std::optional<std::string> warned_group;
    // A member's view of the group's settings: the group's code and the settings last seen.
    std::optional<std::pair<std::string, net::Settings>> seen_settings;
    std::optional<std::string> group_code;  // the group the focus was set for (none: no group)
    std::string fingerprint;
    std::optional<engine::Entity> panel;
    bool operator==(const Lobby&) const = default;
};

inline constexpr std::uint32_t SOUND_MOVE = 852;
inline constexpr std::uint32_t SOUND_CONFIRM = 850;
inline constexpr std::uint32_t SOUND_JOIN = 880;
inline constexpr float NOTICE_SECONDS = 6.0f;
inline constexpr std::size_t CODE_LENGTH = 6;
inline constexpr std::string_view CODE_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t MAX_JOIN_BUTTONS = 5;

// The buttons shown for the connection state and group.
std::vector<LobbyButton> lobby_buttons(const net::Online& online, bool single);
// A seat for each wish, in order: the wished seat when 0..3 and free, then the lowest free seat.
std::vector<std::uint32_t> assign_seats(const std::vector<std::optional<std::uint64_t>>& wishes);
// Every member other than the leader is ready (a member without a state is not); false without
// a group.
bool all_ready(const net::Online& online);
// Every member's state names this build (a member without a state does not); false without a
// group.
bool all_same_build(const net::Online& online, std::string_view build);
// True when the button went down this frame on one of the pads (any range the pad helpers take).
template <class Pads>
bool any_pad_just_pressed(Pads&& pads, engine::GamepadButton button) {
    return pads::any_just_pressed(engine::ButtonInput<engine::KeyCode>{}, pads, {}, button);
}
// The id of minigame kind 0..14; empty for any other kind.
std::string_view kind_id(std::uint8_t kind);
std::string kind_id_string(std::uint8_t kind);
std::optional<std::uint8_t> kind_from_id(std::string_view id);
// The group's first four members, leader first, the others in the service's order.
std::vector<const quorvex_online::Member*> seated_members(const quorvex_online::Group& group);
// Appends the typed characters that belong to a room code (upper-cased), up to six.
void type_code(std::string& code, std::string_view text);

// The boards built into the program (a board file named at launch is never among them), and
// localised copies looked up in them.
const std::vector<rules::board::BoardModel>& builtin_boards();
std::optional<rules::board::BoardModel> builtin_board(std::string_view id);
std::optional<rules::board::BoardModel> builtin_board_step(std::string_view id, std::int32_t offset);
// The built-in board id an online game uses for the current board: its own id when built in,
// else the first built-in board's.
std::string online_board_id(std::string_view current);

// The keys and pad buttons that went down this frame.
struct LobbyKeys {
    bool w = false, a = false, s = false, d = false;
    bool arrow_up = false, arrow_down = false, arrow_left = false, arrow_right = false;
    bool pad_up = false, pad_down = false, pad_left = false, pad_right = false;
    bool space = false, enter = false, pad_south = false;
    bool escape = false, pad_east = false;
};

// Everything one lobby frame reads and changes; what the frame asks of the world comes back in
// the outcome.
struct LobbyFrame {
    Lobby& lobby;
    menu::TitleMenu& menu;
    net::Online& online;
    Settings& settings;
    const show::BoardGame* game = nullptr;
    bool* to_lobby = nullptr;  // the running show's leave-for-lobby flag
    boardpick::BoardPick* pick = nullptr;
    const net::OnlineServices* services = nullptr;
    bool board_ready = false;
    LobbyKeys keys;
    std::vector<engine::KeyboardInput> typed;
};

struct LobbyOutcome {
    std::vector<std::uint32_t> sounds;
    std::optional<show::BoardGame> game;  // replaces the rules game
    std::optional<net::Match> match;      // inserted for a game that begins
    bool close_menu = false;              // the title menu closes for the game
    bool save_settings = false;
};

// One frame of the lobby, in order: gates, started game, buttons, input, code typing, group
// view, settings, left and right, developer switches, back, confirm, sync.
LobbyOutcome step_lobby(LobbyFrame& frame);

using LobbyPads = engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>;

// The lobby's engine system: one lobby frame over the world's resources.
void lobby(engine::MessageReader<engine::KeyboardInput> reader, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
           LobbyPads pads, engine::ResMut<menu::TitleMenu> menu, engine::ResMut<Lobby> state,
           engine::ResMut<net::Online> online, engine::ResMut<Settings> settings,
           std::optional<engine::ResMut<show::BoardGame>> game, std::optional<engine::ResMut<show::Stage>> stage,
           std::optional<engine::ResMut<boardpick::BoardPick>> pick, std::optional<engine::Res<world::SetUpState>> board,
           engine::Res<net::OnlineServices> services, engine::Commands commands);

}  // namespace vakle::lobby
