// The online client: message codecs and the background websocket thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_online/protocol.hpp"

namespace quorvex_online::client {

// ---- codecs --------------------------------------------------------------

struct DecodeError {
    std::string text;
    const std::string& to_string() const { return text; }
};

struct EncodeError {
    std::string text;
    const std::string& to_string() const { return text; }
};

// One client message as compact JSON, "t" first and members in declared order.
platform::Result<std::string, EncodeError> encode_message(const ToServer& message);

// One received text frame as a server message.
platform::Result<FromServer, DecodeError> decode_message(std::string_view text);

// ---- events --------------------------------------------------------------

// Why a connection ended: a machine code and a German text.
struct Reason {
    std::string code;
    std::string text;
    bool operator==(const Reason&) const = default;
};

// "network" reason from a writer or websocket error text.
Reason network_reason(std::string_view error_text);

namespace event {
struct Server { FromServer message; };
struct Connected { Player me; };
struct Lost { Reason reason; };
struct Refused { Reason reason; };
}  // namespace event

using Event = std::variant<event::Server, event::Connected, event::Lost, event::Refused>;

// How one session ended.
namespace session_end {
struct Stopped {};
struct Lost { Reason reason; };
struct Refused { Reason reason; };
}  // namespace session_end
using SessionEnd = std::variant<session_end::Stopped, session_end::Lost, session_end::Refused>;

// Estimate of the service's clock from Pong answers.
struct Clock {
    std::optional<double> offset;  // service seconds minus local seconds
    double round_trip = 0.0;       // smallest accepted round trip in seconds
};

// Applies one Pong sample (client time c echoed, service time s) taken at local time now.
void update_clock(Clock& clock, double client, double server, double now);

// Wall-clock seconds since 1970-01-01 UTC; 0 before 1970.
double now_seconds();

// ---- the client thread ---------------------------------------------------

struct Timings {
    std::chrono::milliseconds ping_every{2000};
    // Nothing received for longer, or one frame not taken by the service for longer, ends the
    // connection as silent.
    std::chrono::milliseconds silence_limit{30000};          // before a Welcome
    std::chrono::milliseconds silence_limit_welcomed{8000};  // after a Welcome
    std::chrono::milliseconds connect_limit{15000};
    std::chrono::milliseconds backoff_first{1000};
    std::chrono::milliseconds backoff_max{10000};
    // How long the thread may take to end once the handle is dropped: the closing handshake, or
    // a write in progress, is cut when it passes.
    std::chrono::milliseconds close_limit{2000};
};

// What one connection may hold. Passing a bound ends the connection as lost, with a "network"
// reason that names it; the next connection follows after the pause.
struct Limits {
    // One received frame. The full catch-up of a twenty-round match is under 3 KiB; a minigame
    // snapshot some KiB.
    std::size_t frame_bytes = 256 * 1024;
    // One received frame that reads as the service's lobby list (Lobbies), which lists every
    // public group: a listing row of this game is about 200 to 250 bytes, so 2 MiB hold some
    // 8,000 groups. Frames between the two bounds end the connection unless they are one.
    std::size_t lobby_frame_bytes = 2 * 1024 * 1024;
    // Events the game has not polled yet, and the received bytes behind them.
    std::size_t events = 4096;
    std::size_t event_bytes = 8 * 1024 * 1024;
    // Messages queued to send that the thread has not taken yet.
    std::size_t queued = 4096;
};

struct Options {
    Timings timings;
    Limits limits;
    // Extra PEM file of trusted roots for "wss" (besides the system's); empty for none.
    std::string ca_file;
};

namespace detail {
struct Shared;
}

// The game's handle of the online thread. Dropping it asks the thread to stop and returns at
// once; the thread ends within the close limit. At the process's exit every thread still running
// is stopped the same way and waited for up to its close limit, before the static clean-up.
class Client {
public:
    // Starts the thread for a websocket address ("wss://host[:port]/path"; "ws://" only for a
    // loopback host with developer sign-in), a game id and the sign-in proof. Never fails:
    // trouble arrives as events.
    static Client start(std::string address, std::string game, Auth auth, Options options = {});

    Client(Client&&) noexcept = default;
    Client& operator=(Client&&) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();

    // Everything the thread reported since the last call, in order; never waits.
    std::vector<Event> poll() const;
    // Queues one message; dropped when the thread has ended, and when the queue is full (the
    // connection then ends).
    void send(ToServer message) const;
    // The current estimate of the service's clock.
    Clock clock() const;
    // True while the thread runs (it ends after a refusal or when stopped).
    bool running() const;

private:
    explicit Client(std::shared_ptr<detail::Shared> shared) : shared_(std::move(shared)) {}
    void close();
    std::shared_ptr<detail::Shared> shared_;
};

}  // namespace quorvex_online::client
