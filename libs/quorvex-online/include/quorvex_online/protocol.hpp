// Messages and records of the game service's websocket protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvex_online {

// A raw JSON value carried unchanged (objects sorted by key, last duplicate kept).
using Json = nlohmann::json;

// ---- records -------------------------------------------------------------

struct Player {
    std::uint64_t id = 0;
    std::string name;
    // Compares id and name together, so the same id under a changed name counts as a different
    // value; compare `id` alone to ask whether two records mean the same player.
    bool operator==(const Player&) const = default;
};

enum class Presence : std::uint8_t { Offline, Online, InGroup, Playing };

struct Friend {
    Player player;
    Presence presence = Presence::Offline;
    bool operator==(const Friend&) const = default;
};

struct Member {
    Player player;
    Json state;
    // The JSON part is compared by value: key order plays no role, and the numbers 1 and 1.0 are
    // equal.
    bool operator==(const Member&) const = default;
};

struct Listing {
    std::string title;
    std::string mode;
    std::uint32_t bracket = 0;
    std::uint32_t bots = 0;
    Json info;  // null when absent
    bool operator==(const Listing&) const = default;
};

struct Group {
    std::string code;
    std::uint64_t leader = 0;
    std::vector<Member> members;
    Json settings;
    bool playing = false;
    // The trailing underscore is there because `public` is a C++ keyword. An empty optional is
    // distinct from a Listing whose fields all hold their defaults.
    std::optional<Listing> public_;  // "public": the group's public listing, none when not listed
    bool operator==(const Group&) const = default;
};

struct LobbyInfo {
    std::string code;
    Player leader;
    Listing listing;
    std::uint32_t players = 0;
    std::uint32_t free = 0;
    std::int32_t rating = 0;
    bool playing = false;
    bool operator==(const LobbyInfo&) const = default;
};

struct Search {
    std::string mode;
    // Order counts in the comparison below: {1, 2} and {2, 1} are unequal.
    std::vector<std::uint32_t> brackets;
    double since = 0.0;
    std::uint32_t waiting = 0;
    bool operator==(const Search&) const = default;
};

struct Rating {
    std::int32_t rating = 0;
    std::uint32_t games = 0;
    std::uint32_t wins = 0;
    bool operator==(const Rating&) const = default;
};

struct BracketRating {
    std::uint32_t bracket = 0;
    Rating rating;
    bool operator==(const BracketRating&) const = default;
};

struct Ranked {
    Player player;
    std::uint32_t place = 0;
    // Signed, like `after`, so that a loss subtracts without wrapping: 1500 before and 1480 after
    // give -20.
    std::int32_t before = 0;
    std::int32_t after = 0;
    bool operator==(const Ranked&) const = default;
};

struct TrackInfo {
    std::uint64_t id = 0;
    std::string title;
    std::string site;
    Player author;
    std::vector<std::string> tags;
    // An eight-bit integer holds 0 to 255; an iostream prints it as a character unless it is
    // widened first.
    std::uint8_t difficulty = 0;
    double created = 0.0;
    double updated = 0.0;
    std::uint32_t version = 0;
    std::uint32_t likes = 0;
    std::uint32_t plays = 0;
    bool liked = false;
    bool operator==(const TrackInfo&) const = default;
};

struct TrackBest {
    Player player;
    double seconds = 0.0;
    bool operator==(const TrackBest&) const = default;
};

// One argument of a notice: name, then value.
using ArgPair = std::pair<std::string, std::string>;

enum class TrackSort : std::uint8_t { Popular, New, MostPlayed, TopRated };

// The sign-in proof sent in every Hello.
struct Auth {
    struct BattleNet {
        std::string token;
        bool operator==(const BattleNet&) const = default;
    };
    struct Dev {
        std::string name;
        bool operator==(const Dev&) const = default;
    };
    // BattleNet is the first alternative, so a default-constructed Auth holds a BattleNet with an
    // empty token and is_battle_net() is true for it.
    std::variant<BattleNet, Dev> value;
    bool operator==(const Auth&) const = default;

    static Auth battle_net(std::string token) { return Auth{BattleNet{std::move(token)}}; }
    static Auth dev(std::string name) { return Auth{Dev{std::move(name)}}; }
    bool is_battle_net() const { return std::holds_alternative<BattleNet>(value); }
};

// ---- client messages -----------------------------------------------------

namespace to_server {
// The first frame written on each connection, ahead of pings and queued messages. The client fills
// it by position (2, game, auth), so reordering the fields would break that initialiser.
struct Hello {
    std::uint32_t protocol = 2;
    std::string game;
    Auth auth;
};
struct AddFriend { std::string name; };
// `accept` starts as false, so a message built with the id alone is a refusal.
struct AnswerFriend { std::uint64_t id = 0; bool accept = false; };
struct RemoveFriend { std::uint64_t id = 0; };
// Carries no data: the variant alternative alone says which message it is.
struct CreateGroup {};
struct JoinGroup { std::string code; };
struct LeaveGroup {};
struct Invite { std::uint64_t id = 0; };
struct Kick { std::uint64_t id = 0; };
struct SetMember { Json state; };
struct SetGroup { Json settings; };
struct Start { Json setup; };
struct Finish {};
struct Game {
    Json data;
    std::optional<std::uint64_t> to;  // none: the whole group
};
// Only an element of Report; it is no alternative of ToServer and can't be sent by itself.
struct Seen { std::uint64_t id = 0; double score = 0.0; };
struct Report { double score = 0.0; std::vector<Seen> seen; };
// `client` is now_seconds() when the message is built. The first one follows Hello at once, since
// the talk loop's first tick is already due, and the next ones come every `ping_every`.
struct Ping { double client = 0.0; };
struct SetPublic { std::optional<Listing> listing; };
// None and zero differ here: a bracket of 0 is a value, an empty optional is no bracket at all.
struct ListLobbies {
    std::optional<std::string> mode;
    std::optional<std::uint32_t> bracket;
};
struct JoinLobby { std::string code; };
struct Search { std::string mode; std::vector<std::uint32_t> brackets; };
struct CancelSearch {};
struct UploadTrack {
    std::optional<std::uint64_t> id;
    std::string title;
    std::string site;
    std::vector<std::string> tags;
    std::uint8_t difficulty = 0;
    std::string level;
};
struct ListTracks {
    std::optional<std::string> query;
    std::optional<std::string> site;
    TrackSort sort = TrackSort::Popular;
    std::uint32_t page = 0;
    bool mine = false;
};
struct GetTrack { std::uint64_t id = 0; };
struct LikeTrack { std::uint64_t id = 0; bool like = false; };
struct ReportTrack { std::uint64_t id = 0; std::string reason; };
struct DeleteTrack { std::uint64_t id = 0; };
struct TrackPlayed { std::uint64_t id = 0; };
struct TrackTime { std::uint64_t id = 0; double seconds = 0.0; };
struct Chat { std::string text; };
struct ReportPlayer { std::uint64_t id = 0; std::string reason; };
}  // namespace to_server

// Client messages, in declared order (the index is the variant's position).
using ToServer = std::variant<
    to_server::Hello, to_server::AddFriend, to_server::AnswerFriend, to_server::RemoveFriend,
    to_server::CreateGroup, to_server::JoinGroup, to_server::LeaveGroup, to_server::Invite,
    to_server::Kick, to_server::SetMember, to_server::SetGroup, to_server::Start,
    to_server::Finish, to_server::Game, to_server::Report, to_server::Ping,
    to_server::SetPublic, to_server::ListLobbies, to_server::JoinLobby, to_server::Search,
    to_server::CancelSearch, to_server::UploadTrack, to_server::ListTracks, to_server::GetTrack,
    to_server::LikeTrack, to_server::ReportTrack, to_server::DeleteTrack, to_server::TrackPlayed,
    to_server::TrackTime, to_server::Chat, to_server::ReportPlayer>;

// ---- server messages -----------------------------------------------------

namespace from_server {
// Marks the session as welcomed, which switches to the welcomed silence limit and resets the
// reconnect pause to its first value. The game receives it as event::Connected, not as
// event::Server.
struct Welcome { Player me; bool operator==(const Welcome&) const = default; };
struct Rating {
    // Needs the namespace: inside this struct a plain `Rating` names the struct itself, which is
    // still incomplete here.
    quorvex_online::Rating rating;
    std::vector<BracketRating> brackets;
    bool operator==(const Rating&) const = default;
};
struct Ranked {
    std::vector<quorvex_online::Ranked> results;
    bool operator==(const Ranked&) const = default;
};
// Final: the client reports event::Refused and its thread ends without reconnecting. Note the
// order when converting, as Reason takes the code first and then the text.
struct Refused {
    std::string reason;
    std::string code;
    bool operator==(const Refused&) const = default;
};
// Has the same fields as Refused but ends only this connection: it becomes event::Lost and the
// client connects again after the pause. Without a Welcome in between, that pause doubles each
// time up to `backoff_max`.
struct TryAgain {
    std::string reason;
    std::string code;
    bool operator==(const TryAgain&) const = default;
};
struct Friends {
    std::vector<Friend> friends;
    std::vector<Player> incoming;
    std::vector<Player> outgoing;
    bool operator==(const Friends&) const = default;
};
struct Notice {
    std::string text;
    std::string code;
    // A list of pairs rather than a map, so the arguments keep their order and a repeated name is
    // not merged.
    std::vector<ArgPair> args;
    bool operator==(const Notice&) const = default;
};
struct Invited {
    Player by;
    std::string code;
    bool operator==(const Invited&) const = default;
};
struct Group {
    // None is a message of its own and still reaches the game, so readers must test the optional
    // before using it.
    std::optional<quorvex_online::Group> group;
    bool operator==(const Group&) const = default;
};
struct Started {
    Json setup;
    double at = 0.0;
    bool operator==(const Started&) const = default;
};
// Like other messages handed to the game, it waits in the event queue and counts with its whole
// frame size until poll() empties the queue; passing the event limits ends the connection.
struct Game {
    std::uint64_t from = 0;
    Json data;
    bool operator==(const Game&) const = default;
};
// Feeds the clock estimate and is not passed to the game. With client 100.0, server 105.1 and
// arrival at 100.2, the round trip is 0.2 and the offset 105.1 + 0.1 - 100.2 = 5.0. A later answer
// taking 0.4 is ignored, being no less than 1.5 times 0.2.
struct Pong {
    double client = 0.0;
    double server = 0.0;
    bool operator==(const Pong&) const = default;
};
// The one message that may exceed `frame_bytes`, up to the larger of the two frame limits. The
// reader checks this after decoding, by the variant alternative, so another type of that size ends
// the connection.
struct Lobbies {
    std::vector<LobbyInfo> lobbies;
    bool operator==(const Lobbies&) const = default;
};
struct Searching {
    std::optional<quorvex_online::Search> search;
    bool operator==(const Searching&) const = default;
};
struct Tracks {
    std::vector<TrackInfo> tracks;
    std::uint32_t page = 0;
    bool more = false;
    bool operator==(const Tracks&) const = default;
};
struct Track {
    TrackInfo info;
    // Counts towards the ordinary `frame_bytes` limit together with the rest of the message, as
    // only Lobbies is exempt.
    std::string level;
    std::vector<TrackBest> best;
    bool operator==(const Track&) const = default;
};
struct TrackSaved { TrackInfo info; bool operator==(const TrackSaved&) const = default; };
struct Chat {
    std::uint64_t from = 0;
    std::string name;
    std::string text;
    bool operator==(const Chat&) const = default;
};
}  // namespace from_server

// Server messages, in declared order (the index is the variant's position).
using FromServer = std::variant<
    from_server::Welcome, from_server::Rating, from_server::Ranked, from_server::Refused,
    from_server::TryAgain, from_server::Friends, from_server::Notice, from_server::Invited,
    from_server::Group, from_server::Started, from_server::Game, from_server::Pong,
    from_server::Lobbies, from_server::Searching, from_server::Tracks, from_server::Track,
    from_server::TrackSaved, from_server::Chat>;

// The "t" name of a message.
std::string_view message_name(const ToServer& m);
// Both namespaces have a Game and a Chat; the variant type picks the overload, and a bare message
// struct converts to just one of the two.
std::string_view message_name(const FromServer& m);

// Room codes: drops Unicode white space and "-", upper-cases a to z, keeps the rest.
std::string normalise_code(std::string_view typed);
// The normalised code when it is six characters of "ABCDEFGHJKMNPQRSTUVWXYZ23456789".
std::optional<std::string> check_code(std::string_view typed);

}  // namespace quorvex_online
