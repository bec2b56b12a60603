// A stand-in for the game service on 127.0.0.1, for tests of the online client.
//
// It speaks the websocket protocol of the real service closely enough to exercise a client:
// Hello is answered with Welcome (or Refused / TryAgain / nothing, as set), Ping with Pong,
// groups can be created, joined (not while they play) and left (the leader is handed over when
// it leaves or drops),
// SetMember / SetGroup / SetPublic are kept and relayed in Group messages, Start answers
// Started to the group, Game messages are relayed to one member or the group, ListLobbies
// lists public groups (and rows of groups elsewhere a test gives), Chat reaches the group, and
// notices can be pushed. A member whose connection ends stays in its group for the grace (when
// one is set), marked away: the group's games get an Away match message in the leader's name,
// with the seconds left of each away member's grace, again when the member is back or gone.
// Fault switches make it silent, close or cut every connection, or send frames the client cannot
// read.
// Every text frame it receives is logged. A developer name (or token) keeps its player id across
// connections. With a certificate and key it serves "wss" instead of "ws".
//
// Contract note: the double accepts developer sign-in always; the real service must refuse it
// outside development. It takes Start only from the group's leader, since Started carries no
// sender and the games cannot check it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace support::gameservice {

enum class HelloAnswer { Welcome, Refused, TryAgain, Silent };

struct Received {
    std::size_t connection = 0;  // 1 for the first accepted connection
    std::string text;
    nlohmann::json json;  // null when the text did not parse
    std::string t() const { return json.is_object() && json.contains("t") && json["t"].is_string() ? json["t"].get<std::string>() : ""; }
};

// The "wss" mode's certificate chain (leaf first) and private key, as PEM texts.
struct Tls {
    std::string certificate_chain;
    std::string key;
};

class Service {
public:
    Service();  // binds 127.0.0.1 on a free port and starts its thread
    explicit Service(std::optional<Tls> tls);  // with TLS: serves "wss" on 127.0.0.1
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    std::uint16_t port() const;
    std::string url() const;  // "ws://127.0.0.1:PORT/ws", with TLS "wss://localhost:PORT/ws"

    // How the next Hellos are answered (code and reason for Refused and TryAgain).
    void answer_hello(HelloAnswer answer, std::string code = "", std::string reason = "");
    // Battle.net tokens the service accepts, with the name it gives the player.
    void accept_token(std::string token, std::string name);
    // While silent the service reads but answers nothing, not even Pong.
    void set_silent(bool silent);
    // While stopped the service reads nothing more: the connections stay open and a client's
    // frames pile up until the socket buffers are full and its writes wait.
    void stop_reading(bool stopped);
    // Sends a close frame to every open connection.
    void close_all();
    // Cuts every open connection without a close frame.
    void drop_all();
    // Sends a text frame as it is to every open connection.
    void send_text(std::string text);
    // Sends a text frame as it is to the newest connection of one player.
    void send_text_to(std::uint64_t player, std::string text);
    // How long a player whose connection ended stays in its group (0, the default: it leaves at
    // once). A new connection of the player within that time finds it still there.
    void keep_dropped_members(std::chrono::milliseconds grace);
    // The room code of the next group made, once; later groups get codes of the service's own.
    void first_group_code(std::string code);
    // Public groups of players on no connection here: their LobbyInfo rows follow the own groups'
    // in every lobby list of their mode (replacing the rows given before).
    void list_also(std::vector<nlohmann::json> rows);
    // Makes a member of a group its leader; every member gets the group anew.
    void make_leader(std::uint64_t player);
    // The same for the player of a developer name; nothing when no such player is in a group.
    void make_leader_named(std::string dev_name);
    // Whether a leader whose connection ends (and who stays for the grace) hands the lead at once
    // to the first member still connected (default: it leads on until it is gone).
    void hand_lead_on_drop(bool hand);
    // The next Start of a group with this developer name's player in it takes that player out
    // first, as if it had left at the same moment: the others get the group without it, then
    // Started; it gets no group, then Started too. Once.
    void leave_at_start(std::string dev_name);
    // Appends every text frame received from now on to a file, one line each: the connection's
    // number, a blank and the text.
    void log_frames_to(const std::filesystem::path& path);
    // Sends a websocket-level ping frame to every open connection.
    void send_ping_frame();
    // Sends a Notice to one player.
    void notice(std::uint64_t player, std::string code, std::string text,
                std::vector<std::pair<std::string, std::string>> args = {});

    std::vector<Received> received() const;
    std::vector<Received> received(const std::string& t) const;
    std::size_t accepted() const;         // connections accepted so far
    std::size_t open_connections() const;
    std::size_t close_frames() const;     // close frames received from clients
    bool last_close_had_code() const;     // whether the last one carried a status code
    std::vector<std::chrono::steady_clock::time_point> accept_times() const;

    // Polls `done` every few milliseconds until it holds or `limit` has passed.
    static bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace support::gameservice
