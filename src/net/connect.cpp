/*
 * Decides once per frame whether the game should hold a connection to the service, and moves it
 * along by at most a step. `run_connect` leaves early while a client exists or nobody wants to be
 * online; otherwise it either polls a running sign-in or starts a client from credentials at hand.
 * The outcome is left in `online.state`, `online.client` and `online.login`, while `ConnectState`
 * carries the poll in flight and the dev blip from frame to frame.
 */
#include "net/connect.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "net/match.hpp"
#include "net/session.hpp"

namespace vakle::net {

namespace qo = quorvex_online;
namespace fs = std::filesystem;

namespace {

constexpr auto MARKER_AGE = std::chrono::seconds(320);

// Tells whether the marker file was written less than 320 seconds ago. A file that is absent or
// unreadable sets `ec` and counts as not recent, and so does a write time in the future.
bool marker_recent() {
    std::error_code ec;
    const auto written = fs::last_write_time(online_game_path(), ec);
    if (ec) return false;
    const auto now = fs::file_time_type::clock::now();
    return written <= now && now - written < MARKER_AGE;
}

void start_client(Online& online, const OnlineServices& services, qo::Auth auth) {
    online.client = qo::client::Client::start(online_url(), std::string(GAME_ID), std::move(auth), services.client_options);
    online.state = state::Connecting{};
}

// The blip window: drops the client inside it. True while the window holds.
bool in_blip(Online& online, const DevBlip& blip, float elapsed) {
    // The window is half open: with start 10 and end 15, second 10 is inside and second 15 is not.
    if (!(elapsed >= blip.start && elapsed < blip.end)) return false;
    if (online.client) {
        spdlog::warn("online: dev blip, the connection goes");
        online.client.reset();
        online.state = state::Lost{Reason{"", "dev"}};
    }
    return true;
}

// "a b": two 32-bit floats split at the first blank.
std::optional<std::pair<float, float>> blip_window(const std::string& text) {
    const auto blank = text.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    auto a = parse_f32(std::string_view(text).substr(0, blank));
    auto b = parse_f32(std::string_view(text).substr(blank + 1));
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

// A result that is neither failed nor finished changes nothing, so the sign-in stays and is polled
// again later.
void take_poll(Online& online, const OnlineServices& services, qo::login::PollResult result) {
    if (auto* failed = std::get_if<qo::login::poll::Failed>(&result)) {
        online.login.reset();
        online.state = state::LoggedOut{};
        raise_notice(online, login_error_text(failed->text), 6.0f);
    } else if (auto* finished = std::get_if<qo::login::poll::Finished>(&result)) {
        online.login.reset();
        start_client(online, services, qo::Auth::battle_net(finished->account.access_token));
    }
}

}  // namespace

void run_connect(Online& online, ConnectState& own, const OnlineServices& services, float delta, float elapsed) {
    if (!own.first_run_done) {
        own.first_run_done = true;
        if (marker_recent()) {
            spdlog::info("online: a game together was on a moment ago, connecting");
            online.want_online = true;
            online.coming_back = true;
        }
    }
    DevBlip& blip = own.blip;
    if (blip.active) {
        // Returning here keeps the client from being started again while the window holds;
        // afterwards the state is Lost, which the code below lets reconnect.
        if (in_blip(online, blip, elapsed)) return;
    } else if (is<state::Online>(online.state)) {
        if (auto text = env_text("VAKLE_DEV_BLIP")) {
            if (auto window = blip_window(*text)) {
                // The window's first number counts from this frame, the second is its length: "5
                // 10" read at second 100 gives 105 to 115. Once active, the variable is not read
                // again.
                blip.start = elapsed + window->first;
                blip.end = blip.start + window->second;
                blip.active = true;
                if (in_blip(online, blip, elapsed)) return;
            }
        }
    }
    if (online.client || !online.want_online) return;
    if (online.login) {
        if (own.poll) {
            auto result = own.poll->take();
            if (!result) return;
            own.poll.reset();
            // The pause is counted from the answer, not from the request, because the countdown
            // below is not reached while a poll is in flight.
            online.login_poll = 1.5f;
            // The answer about a sign-in that a new one replaced meanwhile is not this one's.
            if (own.poll_state == online.login->state) take_poll(online, services, std::move(*result));
            return;
        }
        online.login_poll -= delta;
        if (!(online.login_poll > 0.0f)) {
            own.poll = qo::login::LoginPoll::begin(*online.login, services.login);
            own.poll_state = online.login->state;
        }
        return;
    }
    own.poll.reset();
    // These two states wait for something else to change them; without this return the credentials
    // would be looked up again every frame.
    if (is<state::LoggedOut>(online.state) || is<state::Refused>(online.state)) return;
    if (auto auth = auth_choice(services.login)) start_client(online, services, std::move(*auth));
    else online.state = state::LoggedOut{};
}

void connect(engine::ResMut<Online> online, engine::Res<OnlineServices> services, engine::Res<engine::Time> time,
             engine::Local<ConnectState> own) {
    run_connect(*online, *own, *services, time->delta_secs(), time->elapsed_secs());
}

void add_online(engine::App& app) {
    app.init_resource<Online>();
    app.init_resource<OnlineServices>();
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&connect>(), engine::sys<&session>()).chain());
}

}  // namespace vakle::net
