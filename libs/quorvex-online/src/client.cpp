// The online thread: one websocket connection at a time, pings, silence detection and reconnects.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "quorvex_online/client.hpp"
#include "url.hpp"

namespace quorvex_online::client {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;
using SteadyClock = std::chrono::steady_clock;

namespace detail {

// What the handle and the thread share. `wake` is set by the thread while its runtime lives
// and posts a nudge to it; it is only called under the mutex.
struct Shared {
    std::mutex mutex;
    std::deque<ToServer> out;
    std::deque<Event> events;
    std::size_t event_bytes = 0;   // the received bytes behind `events`
    std::size_t refused_sends = 0;  // messages not queued since the queue was last emptied
    bool closed = false;  // the handle is gone: both queues are closed
    bool ended = false;   // the thread has finished
    Clock clock;
    std::function<void()> wake;

    std::string address;
    std::string game;
    Auth auth;
    Options options;
};

}  // namespace detail

namespace {

constexpr const char* THREAD_NAME = "quorvex-online";

Reason unreachable_timeout() { return Reason{"unreachable", "Server nicht erreichbar (keine Antwort)"}; }
Reason unreachable(std::string_view text) { return Reason{"unreachable", fmt::format("Server nicht erreichbar ({})", text)}; }
Reason closed_reason() { return Reason{"closed", "Verbindung getrennt"}; }
Reason no_answer() { return Reason{"no-answer", "Keine Antwort vom Server"}; }

// Pushes an event; false when the game's end of the queue is gone.
bool push_event(detail::Shared& sh, Event e) {
    std::lock_guard lock(sh.mutex);
    if (sh.closed) return false;
    sh.events.push_back(std::move(e));
    return true;
}

enum class Pushed { Taken, Gone, Full };

// Pushes the event of a received frame of `bytes`; Full, pushing nothing, when the waiting events
// would pass their limits.
Pushed push_frame_event(detail::Shared& sh, Event e, std::size_t bytes) {
    std::size_t waiting = 0, waiting_bytes = 0;
    {
        std::lock_guard lock(sh.mutex);
        if (sh.closed) return Pushed::Gone;
        const Limits& limits = sh.options.limits;
        const std::size_t room = limits.event_bytes - std::min(sh.event_bytes, limits.event_bytes);
        if (sh.events.size() < limits.events && bytes <= room) {
            sh.events.push_back(std::move(e));
            sh.event_bytes += bytes;
            return Pushed::Taken;
        }
        waiting = sh.events.size();
        waiting_bytes = sh.event_bytes;
    }
    spdlog::warn("online: {} events of {} bytes wait unread, the connection ends", waiting, waiting_bytes);
    return Pushed::Full;
}

Reason flooded() { return network_reason("zu viele ungelesene Nachrichten"); }
Reason send_queue_full() { return network_reason("zu viele Nachrichten warten auf den Versand"); }
Reason frame_too_big(std::size_t limit) { return network_reason(fmt::format("Nachricht über {} Bytes", limit)); }

// The bound of the websocket's reads: the larger of the two frame bounds.
std::size_t largest_frame(const Limits& limits) { return std::max(limits.frame_bytes, limits.lobby_frame_bytes); }

// The threads not ended yet, for the wait at the process's exit. Never destroyed: the exit
// handler and threads that outlive it still use it.
struct Threads {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::weak_ptr<detail::Shared>> running;
};

Threads& threads() {
    static Threads* const all = new Threads;
    return *all;
}

bool thread_ended(const std::weak_ptr<detail::Shared>& weak) {
    const auto sh = weak.lock();
    if (!sh) return true;
    std::lock_guard lock(sh->mutex);
    return sh->ended;
}

// Closes both queues of a thread and wakes it: it ends within its close limit.
void close_queues(detail::Shared& sh) {
    std::lock_guard lock(sh.mutex);
    sh.closed = true;
    sh.events.clear();
    sh.event_bytes = 0;
    sh.out.clear();
    if (sh.wake) sh.wake();
}

// At the exit: every thread still running is stopped as a dropped handle stops it, and waited
// for up to the longest close limit among them, so that none still says goodbye while the TLS
// library and the log are cleaned up.
void wait_for_threads_at_exit() {
    Threads& all = threads();
    std::unique_lock lock(all.mutex);
    auto deadline = SteadyClock::now();
    for (const auto& weak : all.running) {
        const auto sh = weak.lock();
        if (!sh) continue;
        close_queues(*sh);
        deadline = std::max(deadline, SteadyClock::now() + sh->options.timings.close_limit);
    }
    all.changed.wait_until(lock, deadline, [&] {
        return std::all_of(all.running.begin(), all.running.end(), thread_ended);
    });
}

// Registers a starting thread; the first one also sets up the wait at the exit, after the TLS
// library's own exit handler, so that the wait runs before it.
void register_thread(const std::shared_ptr<detail::Shared>& shared) {
    static std::once_flag once;
    std::call_once(once, [] {
        OPENSSL_init_ssl(0, nullptr);
        std::atexit(wait_for_threads_at_exit);
    });
    Threads& all = threads();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.running, [](const std::weak_ptr<detail::Shared>& w) { return w.expired(); });
    all.running.push_back(shared);
}

void thread_has_ended() {
    Threads& all = threads();
    std::lock_guard lock(all.mutex);
    all.changed.notify_all();
}

// A one-shot watchdog: after `limit` it runs `on_expiry`, unless cancelled first.
class Watchdog {
public:
    Watchdog(asio::io_context& ioc, std::chrono::milliseconds limit, std::function<void()> on_expiry)
        : state_(std::make_shared<State>(ioc)) {
        state_->on_expiry = std::move(on_expiry);
        state_->timer.expires_after(limit);
        state_->timer.async_wait([s = state_](boost::system::error_code ec) {
            if (!ec && !s->cancelled) {
                s->fired = true;
                if (s->on_expiry) s->on_expiry();
            }
        });
    }
    ~Watchdog() { cancel(); }
    void cancel() {
        state_->cancelled = true;
        state_->on_expiry = nullptr;
        state_->timer.cancel();
    }
    bool fired() const { return state_->fired; }

private:
    struct State {
        explicit State(asio::io_context& ioc) : timer(ioc) {}
        asio::steady_timer timer;
        std::function<void()> on_expiry;
        bool fired = false;
        bool cancelled = false;
    };
    std::shared_ptr<State> state_;
};

class Runner {
public:
    Runner(asio::io_context& ioc, std::shared_ptr<detail::Shared> shared)
        : ioc_(ioc), sh_(std::move(shared)), signal_(ioc), rng_(std::random_device{}()) {
        std::lock_guard lock(sh_->mutex);
        sh_->wake = [this] { asio::post(ioc_, [this] { nudge(); }); };
    }
    ~Runner() {
        std::lock_guard lock(sh_->mutex);
        sh_->wake = nullptr;
    }

    awaitable<void> run();

private:
    struct SessionState {
        bool welcomed = false;
        std::optional<SessionEnd> end;
        bool reader_done = false;
        bool quit_without_close = false;
        SteadyClock::time_point last_heard;
    };

    // Wakes the task; once the handle is gone it also cuts short a connect in progress and gives
    // an open connection the close limit to say goodbye.
    void nudge() {
        signal_.cancel();
        end_if_queue_full();
        if (!handle_closed()) return;
        if (stop_connect_) stop_connect_();
        arm_closing();
    }

    // A game that queued more than the queue holds ends the open connection, a write in
    // progress included; the queue is emptied before the next one.
    void end_if_queue_full() {
        if (!session_end_ || *session_end_) return;
        const std::size_t refused = sends_refused();
        if (refused == 0) return;
        spdlog::warn("online: {} messages to send wait, {} more were dropped, the connection ends",
                     sh_->options.limits.queued, refused);
        *session_end_ = session_end::Lost{send_queue_full()};
        if (stop_session_) stop_session_();
    }

    // From the handle's drop on, an open connection has the close limit for everything still to
    // do, a write in progress included; then its socket is closed under it.
    void arm_closing() {
        if (stop_session_ && !closing_) closing_.emplace(ioc_, sh_->options.timings.close_limit, stop_session_);
    }

    // Sets how an open connection is cut for the guard's lifetime.
    struct SessionGuard {
        Runner& runner;
        SessionGuard(Runner& r, std::function<void()> stop) : runner(r) {
            runner.stop_session_ = std::move(stop);
            if (runner.handle_closed()) runner.arm_closing();
        }
        ~SessionGuard() {
            runner.closing_.reset();
            runner.stop_session_ = nullptr;
        }
        SessionGuard(const SessionGuard&) = delete;
        SessionGuard& operator=(const SessionGuard&) = delete;
    };

    // Sets how a connect in progress is cut short for the guard's lifetime, and cuts it at once
    // when the handle is already gone.
    struct ConnectGuard {
        Runner& runner;
        ConnectGuard(Runner& r, std::function<void()> stop) : runner(r) {
            runner.stop_connect_ = std::move(stop);
            if (runner.handle_closed()) runner.stop_connect_();
        }
        ~ConnectGuard() { runner.stop_connect_ = nullptr; }
        ConnectGuard(const ConnectGuard&) = delete;
        ConnectGuard& operator=(const ConnectGuard&) = delete;
    };

    // Waits until `deadline` or a nudge, whichever comes first.
    awaitable<void> wait_signal(SteadyClock::time_point deadline) {
        boost::system::error_code ec;
        signal_.expires_at(deadline);
        co_await signal_.async_wait(redirect_error(use_awaitable, ec));
    }

    bool handle_closed() {
        std::lock_guard lock(sh_->mutex);
        return sh_->closed;
    }
    std::optional<ToServer> take_message() {
        std::lock_guard lock(sh_->mutex);
        if (sh_->out.empty()) return std::nullopt;
        ToServer m = std::move(sh_->out.front());
        sh_->out.pop_front();
        return m;
    }
    void discard_messages() {
        std::lock_guard lock(sh_->mutex);
        sh_->out.clear();
        sh_->refused_sends = 0;
    }
    // How many messages the game queued beyond what the queue holds.
    std::size_t sends_refused() {
        std::lock_guard lock(sh_->mutex);
        return sh_->refused_sends;
    }

    void on_pong(const from_server::Pong& p) {
        std::lock_guard lock(sh_->mutex);
        update_clock(sh_->clock, p.client, p.server, now_seconds());
    }

    awaitable<SessionEnd> session(bool reconnecting, bool& welcomed);

    template <class WS>
    awaitable<SessionEnd> talk(WS& ws, bool reconnecting, bool& welcomed);

    template <class WS>
    awaitable<void> reader(WS& ws, SessionState& st);

    // Writes one message as a text frame; the reason when that failed. A write the service does
    // not take within `limit` (it stopped reading) cuts the connection as silent; that end is
    // set in `end`, when given, before the reader sees its read cut short.
    template <class WS>
    awaitable<std::optional<Reason>> write_frame(WS& ws, const ToServer& message, std::chrono::milliseconds limit,
                                                 std::optional<SessionEnd>* end = nullptr) {
        auto text = encode_message(message);
        if (!text) co_return std::optional<Reason>(network_reason(text.error().text));
        std::string frame = std::move(text).value();
        boost::system::error_code ec;
        Watchdog dog(ioc_, limit, [&ws, end] {
            if (end && !*end) *end = session_end::Lost{no_answer()};
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws).socket().close(ignored);
        });
        co_await ws.async_write(asio::buffer(frame), redirect_error(use_awaitable, ec));
        if (dog.fired()) co_return std::optional<Reason>(no_answer());
        if (ec) co_return std::optional<Reason>(network_reason(ec.message()));
        co_return std::optional<Reason>();
    }

    // Handles one decoded frame of `bytes`; sets st.end when the session must end.
    void on_message(FromServer&& message, std::size_t bytes, SessionState& st);

    asio::io_context& ioc_;
    std::shared_ptr<detail::Shared> sh_;
    asio::steady_timer signal_;
    std::mt19937 rng_;
    std::function<void()> stop_connect_;
    std::function<void()> stop_session_;
    std::optional<Watchdog> closing_;
    std::optional<SessionEnd>* session_end_ = nullptr;  // the open session's end, once it talks
};

awaitable<void> Runner::run() {
    const Timings& t = sh_->options.timings;
    auto pause = t.backoff_first;
    bool reconnecting = false;

    {
        // A bearer token only travels over TLS; plain websockets are for local development.
        auto url = parse_ws_url(sh_->address);
        if (url && !url->secure && (sh_->auth.is_battle_net() || !is_loopback_host(url->host))) {
            push_event(*sh_, event::Refused{Reason{"insecure", "Unverschlüsselte Verbindung abgelehnt (ws:// nur lokal mit Entwickler-Anmeldung)"}});
            co_return;
        }
    }

    for (;;) {
        bool welcomed = false;
        SessionEnd end = co_await session(reconnecting, welcomed);
        reconnecting = true;
        if (welcomed) pause = t.backoff_first;

        if (std::holds_alternative<session_end::Stopped>(end)) co_return;
        if (auto* refused = std::get_if<session_end::Refused>(&end)) {
            push_event(*sh_, event::Refused{refused->reason});
            co_return;
        }
        auto& lost = std::get<session_end::Lost>(end);
        if (!push_event(*sh_, event::Lost{lost.reason})) co_return;
        spdlog::info("online: {} - again in {}s", lost.reason.text,
                     std::chrono::duration_cast<std::chrono::seconds>(pause).count());

        auto deadline = SteadyClock::now() + pause;
        for (;;) {
            discard_messages();
            if (handle_closed()) co_return;
            if (SteadyClock::now() >= deadline) break;
            co_await wait_signal(deadline);
        }
        pause = std::min(pause * 2, t.backoff_max);
    }
}

awaitable<SessionEnd> Runner::session(bool reconnecting, bool& welcomed) {
    const Timings& t = sh_->options.timings;
    auto url = parse_ws_url(sh_->address);
    if (!url) co_return session_end::Lost{unreachable(url.error())};

    asio::ip::tcp::resolver resolver(ioc_);
    boost::system::error_code ec;

    if (!url->secure) {
        websocket::stream<beast::tcp_stream> ws(ioc_);
        {
            auto cut = [&] {
                resolver.cancel();
                beast::get_lowest_layer(ws).socket().close();
            };
            Watchdog dog(ioc_, t.connect_limit, cut);
            ConnectGuard guard(*this, cut);
            auto endpoints = co_await resolver.async_resolve(url->host, url->port, redirect_error(use_awaitable, ec));
            if (!ec) co_await beast::get_lowest_layer(ws).async_connect(endpoints, redirect_error(use_awaitable, ec));
            if (!ec) co_await ws.async_handshake(url->host_header, url->target, redirect_error(use_awaitable, ec));
            if (dog.fired()) co_return session_end::Lost{unreachable_timeout()};
            if (ec) co_return session_end::Lost{unreachable(ec.message())};
        }
        co_return co_await talk(ws, reconnecting, welcomed);
    }

    asio::ssl::context ctx(asio::ssl::context::tls_client);
    ctx.set_default_verify_paths(ec);
    if (!sh_->options.ca_file.empty()) ctx.load_verify_file(sh_->options.ca_file, ec);
    ctx.set_verify_mode(asio::ssl::verify_peer);
    SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(ioc_, ctx);
    {
        auto cut = [&] {
            resolver.cancel();
            beast::get_lowest_layer(ws).socket().close();
        };
        Watchdog dog(ioc_, t.connect_limit, cut);
        ConnectGuard guard(*this, cut);
        auto endpoints = co_await resolver.async_resolve(url->host, url->port, redirect_error(use_awaitable, ec));
        if (!ec) co_await beast::get_lowest_layer(ws).async_connect(endpoints, redirect_error(use_awaitable, ec));
        if (!ec) {
            if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), url->host.c_str())) {
                ec = boost::system::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
            }
        }
        if (!ec) {
            ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(url->host));
            co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, redirect_error(use_awaitable, ec));
        }
        if (!ec) co_await ws.async_handshake(url->host_header, url->target, redirect_error(use_awaitable, ec));
        if (dog.fired()) co_return session_end::Lost{unreachable_timeout()};
        if (ec) co_return session_end::Lost{unreachable(ec.message())};
    }
    co_return co_await talk(ws, reconnecting, welcomed);
}

template <class WS>
awaitable<SessionEnd> Runner::talk(WS& ws, bool reconnecting, bool& welcomed) {
    const Timings& t = sh_->options.timings;
    boost::system::error_code ec;
    if (reconnecting) discard_messages();

    SessionGuard guard(*this, [&ws] {
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    });
    ws.text(true);
    ws.read_message_max(largest_frame(sh_->options.limits));
    ToServer hello = to_server::Hello{2, sh_->game, sh_->auth};
    std::optional<Reason> failed = co_await write_frame(ws, hello, t.silence_limit);
    if (failed) co_return SessionEnd(session_end::Lost{*failed});

    SessionState st;
    session_end_ = &st.end;
    end_if_queue_full();
    const auto write_limit = [&] { return st.welcomed ? t.silence_limit_welcomed : t.silence_limit; };
    st.last_heard = SteadyClock::now();
    ws.control_callback([&st](websocket::frame_type, beast::string_view) { st.last_heard = SteadyClock::now(); });
    asio::co_spawn(ioc_, reader(ws, st), [this, &st](std::exception_ptr failure) {
        if (!failure) return;
        if (!st.end) st.end = session_end::Lost{network_reason("Lesefehler")};
        st.reader_done = true;
        nudge();
    });

    auto next_tick = SteadyClock::now();
    bool send_close = false;
    while (!st.end) {
        if (handle_closed()) {
            st.end = session_end::Stopped{};
            send_close = true;
            break;
        }
        auto now = SteadyClock::now();
        if (now >= next_tick) {
            next_tick += t.ping_every;
            auto silent = now > st.last_heard ? now - st.last_heard : SteadyClock::duration::zero();
            auto limit = st.welcomed ? t.silence_limit_welcomed : t.silence_limit;
            if (silent > limit) {
                st.end = session_end::Lost{no_answer()};
                break;
            }
            ToServer ping = to_server::Ping{now_seconds()};
            failed = co_await write_frame(ws, ping, write_limit(), &st.end);
            if (failed) {
                if (!st.end) st.end = session_end::Lost{*failed};
                break;
            }
            continue;
        }
        std::optional<ToServer> message = take_message();
        if (message) {
            failed = co_await write_frame(ws, *message, write_limit(), &st.end);
            if (failed) {
                if (!st.end) st.end = session_end::Lost{*failed};
                break;
            }
            continue;
        }
        co_await wait_signal(next_tick);
    }
    welcomed = st.welcomed;

    if (send_close) {
        arm_closing();  // the close limit, counted from the handle's drop, bounds the handshake
        websocket::close_reason no_code;
        co_await ws.async_close(no_code, redirect_error(use_awaitable, ec));
    }
    beast::get_lowest_layer(ws).socket().close(ec);
    while (!st.reader_done) co_await wait_signal(SteadyClock::time_point::max());
    session_end_ = nullptr;
    ws.control_callback();
    co_return std::move(*st.end);
}

template <class WS>
awaitable<void> Runner::reader(WS& ws, SessionState& st) {
    beast::flat_buffer buffer;
    while (!st.end) {
        boost::system::error_code ec;
        buffer.clear();
        co_await ws.async_read(buffer, redirect_error(use_awaitable, ec));
        if (st.end) break;
        if (ec == websocket::error::closed || ec == asio::error::eof || ec == beast::http::error::end_of_stream) {
            st.end = session_end::Lost{closed_reason()};
            break;
        }
        st.last_heard = SteadyClock::now();
        if (ec == websocket::error::message_too_big) {
            const std::size_t limit = largest_frame(sh_->options.limits);
            spdlog::warn("online: a frame over {} bytes, the connection ends", limit);
            st.end = session_end::Lost{frame_too_big(limit)};
            break;
        }
        if (ec) {
            st.end = session_end::Lost{network_reason(ec.message())};
            break;
        }
        if (!ws.got_text()) continue;
        const std::size_t bytes = buffer.size();
        auto decoded = decode_message(beast::buffers_to_string(buffer.data()));
        const std::size_t limit = sh_->options.limits.frame_bytes;
        if (bytes > limit && !(decoded && std::holds_alternative<from_server::Lobbies>(decoded.value()))) {
            spdlog::warn("online: a frame of {} bytes, over {} and no lobby list, the connection ends", bytes, limit);
            st.end = session_end::Lost{frame_too_big(limit)};
            break;
        }
        if (!decoded) {
            // Once the handle is gone the game may be ending, its log with it.
            if (!handle_closed()) spdlog::warn("online: unreadable message ({})", decoded.error().text);
            continue;
        }
        on_message(std::move(decoded).value(), bytes, st);
    }
    st.reader_done = true;
    nudge();
}

void Runner::on_message(FromServer&& message, std::size_t bytes, SessionState& st) {
    const auto hand_on = [&](Event e) {
        switch (push_frame_event(*sh_, std::move(e), bytes)) {
            case Pushed::Taken: break;
            case Pushed::Gone: st.end = session_end::Stopped{}; break;
            case Pushed::Full: st.end = session_end::Lost{flooded()}; break;
        }
    };
    if (auto* w = std::get_if<from_server::Welcome>(&message)) {
        st.welcomed = true;
        hand_on(event::Connected{std::move(w->me)});
        return;
    }
    if (auto* r = std::get_if<from_server::Refused>(&message)) {
        st.end = session_end::Refused{Reason{std::move(r->code), std::move(r->reason)}};
        return;
    }
    if (auto* r = std::get_if<from_server::TryAgain>(&message)) {
        st.end = session_end::Lost{Reason{std::move(r->code), std::move(r->reason)}};
        return;
    }
    if (auto* p = std::get_if<from_server::Pong>(&message)) {
        on_pong(*p);
        return;
    }
    hand_on(event::Server{std::move(message)});
}

void thread_body(std::shared_ptr<detail::Shared> shared) {
    try {
        asio::io_context ioc(1);
        {
            Runner runner(ioc, shared);
            // A failure escaping the task ends the client as a refusal the game can show.
            asio::co_spawn(ioc, runner.run(), [shared](std::exception_ptr failure) {
                if (!failure) return;
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    push_event(*shared, event::Refused{network_reason(e.what())});
                } catch (...) {
                    push_event(*shared, event::Refused{network_reason("unbekannter Fehler")});
                }
            });
            ioc.run();
        }
    } catch (const std::exception& e) {
        push_event(*shared, event::Refused{network_reason(e.what())});
    }
    // The thread's own TLS state goes now, while the library surely still stands.
    OPENSSL_thread_stop();
    {
        std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->out.clear();
    }
    thread_has_ended();
}

}  // namespace

void update_clock(Clock& clock, double client, double server, double now) {
    double r = now - client;
    if (clock.offset && !(r < 1.5 * clock.round_trip)) return;
    clock.round_trip = clock.offset ? std::min(clock.round_trip, r) : r;
    clock.offset = server + r * 0.5 - now;
}

double now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0.0;
    auto steps = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(since);
    return static_cast<double>(steps.count()) / 1e7;
}

Client Client::start(std::string address, std::string game, Auth auth, Options options) {
    auto shared = std::make_shared<detail::Shared>();
    shared->address = std::move(address);
    shared->game = std::move(game);
    shared->auth = std::move(auth);
    shared->options = std::move(options);
    register_thread(shared);
    try {
        // Nobody waits for the thread: after the handle's drop it ends within the close limit.
        std::thread([shared] {
#ifndef _WIN32
            pthread_setname_np(pthread_self(), THREAD_NAME);
#endif
            thread_body(shared);
        }).detach();
    } catch (const std::exception& e) {
        spdlog::warn("online thread: {}", e.what());
        {
            std::lock_guard lock(shared->mutex);
            shared->ended = true;
        }
        thread_has_ended();
    }
    return Client(std::move(shared));
}

Client& Client::operator=(Client&& other) noexcept {
    if (this != &other) {
        close();
        shared_ = std::move(other.shared_);
    }
    return *this;
}

Client::~Client() { close(); }

void Client::close() {
    if (!shared_) return;
    // The thread sees the closed queues at its next wake-up and ends by itself: a session says
    // goodbye within the close limit.
    close_queues(*shared_);
    shared_.reset();
}

std::vector<Event> Client::poll() const {
    std::vector<Event> list;
    if (!shared_) return list;
    std::lock_guard lock(shared_->mutex);
    list.reserve(shared_->events.size());
    for (auto& e : shared_->events) list.push_back(std::move(e));
    shared_->events.clear();
    shared_->event_bytes = 0;
    return list;
}

void Client::send(ToServer message) const {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    if (shared_->ended || shared_->closed) return;
    if (shared_->out.size() >= shared_->options.limits.queued) {
        ++shared_->refused_sends;  // the thread ends the connection and empties the queue
    } else {
        shared_->out.push_back(std::move(message));
    }
    if (shared_->wake) shared_->wake();
}

Clock Client::clock() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->clock;
}

bool Client::running() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return !shared_->ended;
}

}  // namespace quorvex_online::client
