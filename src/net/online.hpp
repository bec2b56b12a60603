// The game's connection to the game service: state, the client handle, what the session gathers
// for the lobby and the board, and the helpers around sign-in and addresses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "net/msg.hpp"
#include "net/setup.hpp"
#include "quorvex_online/client.hpp"
#include "quorvex_online/login.hpp"
#include "quorvex_online/protocol.hpp"
#include "rules/mod.hpp"

namespace vakle::net {

// Why a connection ended or was refused: a short code and a readable text.
using Reason = quorvex_online::client::Reason;

namespace state {
struct Idle { bool operator==(const Idle&) const = default; };
struct LoggedOut { bool operator==(const LoggedOut&) const = default; };
struct LoggingIn { bool operator==(const LoggingIn&) const = default; };
struct Connecting { bool operator==(const Connecting&) const = default; };
struct Online { bool operator==(const Online&) const = default; };
struct Lost { Reason reason; bool operator==(const Lost&) const = default; };
struct Refused { Reason reason; bool operator==(const Refused&) const = default; };
}  // namespace state

using OnlineState = std::variant<state::Idle, state::LoggedOut, state::LoggingIn, state::Connecting,
                                 state::Online, state::Lost, state::Refused>;

struct ChatLine {
    std::string name;  // the sender's short name
    std::string text;  // at most the first 200 characters sent
    std::uint64_t from = 0;
    bool mine = false;
    std::uint64_t number = 0;  // arrival number, from 1 up (Online::chat_received)
    bool operator==(const ChatLine&) const = default;
};

// A minigame result: its number and the places.
using Done = std::pair<std::uint32_t, std::vector<std::uint32_t>>;

// Acts and minigame result a new match starts from, as a Catchup carried them.
struct CatchUp {
    std::vector<std::pair<std::uint64_t, rules::Action>> acts;
    std::optional<Done> done;
    bool operator==(const CatchUp&) const = default;
};

// The connect system's window of the developer blip.
struct DevBlip {
    bool active = false;
    float start = 0.0f;
    float end = 0.0f;
};

// A line shown to the player while seconds are left.
struct Notice {
    std::string text;
    float seconds = 0.0f;
};

struct Online {
    std::optional<Setup> start;
    OnlineState state = state::Idle{};
    std::vector<quorvex_online::LobbyInfo> lobbies;
    std::vector<ChatLine> chat;
    std::uint64_t chat_received = 0;  // chat lines taken into `chat` so far
    std::vector<std::uint64_t> muted;
    std::set<std::uint64_t> away;  // only players of the match's seats, or of the group's first four
    std::string chat_group;        // the code of the group the chat lines came from
    std::optional<quorvex_online::Player> me;
    std::optional<quorvex_online::Group> group;
    std::optional<quorvex_online::login::PendingLogin> login;
    std::optional<Notice> notice;
    std::optional<CatchUp> catch_up;
    std::optional<quorvex_online::client::Client> client;
    float login_poll = 0.0f;
    float list_timer = 0.0f;
    float come_back_timer = 0.0f;
    float rejoin_timer = 0.0f;
    bool want_online = false;
    bool check_game = false;
    bool stay_out = false;
    // A restart came back for a game together (its marker was recent): a notice tells the player
    // when that game is not to be had.
    bool coming_back = false;

    // Queues one message on the client; dropped without a client or after its thread ended.
    void send(quorvex_online::ToServer message) const;
    // One match message to a player, or to the whole group when `to` is none.
    void send_msg(const Msg& message, std::optional<std::uint64_t> to) const;
    // A chat line to the group.
    void send_chat(std::string text) const;
    // This player's lobby state (SetMember).
    void send_member_state(const MemberState& state) const;
    // The host's match settings (SetGroup).
    void send_settings(const Settings& settings) const;
    // The group's public listing (SetPublic): none unless `listed`; otherwise titled with the own
    // short name, in this build's listing mode, with the rounds and the single minigame's id.
    void set_public(bool listed, std::uint32_t rounds, const std::optional<std::string>& single) const;
    // Removes every occurrence of the player from the muted list; muting appends it once and
    // drops that player's chat lines.
    void set_muted(std::uint64_t player, bool mute);
};

// What the helpers take from the system; tests put their own in place.
struct OnlineServices {
    quorvex_online::login::Services login = quorvex_online::login::system_services();
    // The sign-in service's base address.
    std::string login_base = "https://login.kelvoru.net";
    // The client options used for every started client.
    quorvex_online::client::Options client_options;
};

// The built-in address of the game service's websocket endpoint.
inline constexpr std::string_view DEFAULT_ONLINE_URL = "wss://play.kelvoru.net/ws";
// The game id sent in every Hello and sign-in.
inline constexpr std::string_view GAME_ID = "vakle";

// VAKLE_ONLINE when set and valid UTF-8 (an empty value kept), else the built-in address.
std::string online_url();
// VAKLE_DEV_NAME as developer sign-in (the store is not read); else the stored account.
std::optional<quorvex_online::Auth> auth_choice(const quorvex_online::login::Services& services);
// The marker of a game together: cache/vakle/online-game.txt in the game's data folder.
std::filesystem::path online_game_path();
// The part of an account name before its first '#', as the interface shows a name (shown_text,
// at most NAME_CHARS characters).
std::string short_name(std::string_view name);
// A player's name as the interface shows it: the short name, or, when nothing of that shows, the
// text of "net-nameless" with the player's id, which tells two such players apart.
std::string player_name(std::string_view name, std::uint64_t id);
// The text of a notice or refusal of the service (i18n::server_text) as the interface shows it: its
// own wording held to NOTICE_CHARS, every argument to ACCOUNT_CHARS, both as shown_text gives them.
std::string service_text(std::string_view code, std::string_view text,
                         const std::vector<std::pair<std::string, std::string>>& args);
// The display text of a sign-in error.
std::string login_error_text(std::string_view error);
// Starts the browser sign-in; failures become a notice.
void start_login(Online& online, const OnlineServices& services);
// Reports a player for insults.
void report_insult(const Online& online, std::uint64_t player);
// The listing mode of this build: the game id, "@" and the build id.
std::string listing_mode();
// A public lobby's line in the lobby list.
std::string listing_line(const quorvex_online::Listing& listing);

// Sets the notice line.
void raise_notice(Online& online, std::string text, float seconds);
// Whether the state is the given variant.
template <class S>
bool is(const OnlineState& state) {
    return std::holds_alternative<S>(state);
}

}  // namespace vakle::net
