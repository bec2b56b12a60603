/*
 * Runs a websocket server on one io_context thread: an accept loop starts a coroutine per
 * connection, which reads text frames, logs them and hands them to the message handler, while
 * outgoing texts pass through a queue per connection. Groups, players and open connections belong
 * to that thread alone, so public methods post jobs to reach them. The log, the counters and the
 * simple switches are shared with test threads under a mutex. It is not recursive and the reply
 * path locks it, so it must be released before anything is sent. The destructor closes the
 * sockets, waits for the coroutines and joins the thread.
 */
#include "support/gameservice/service.hpp"

#include <utility>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <atomic>
#include <optional>
#include <variant>
#include <condition_variable>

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

namespace support::gameservice {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;
using json = nlohmann::json;
using tcp = asio::ip::tcp;

namespace {

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// One client, from accept to the end of its coroutines. `outbox` holds texts not yet handed to a
// write, and `writing` is true while a writer drains it. Shared ownership keeps the object alive
// for a coroutine still waiting on the socket after it has left `open`.
struct Connection {
    std::size_t id = 0;
    std::variant<std::unique_ptr<PlainSocket>, std::unique_ptr<TlsSocket>> socket;
    std::deque<std::string> outbox;
    bool writing = false;
    bool closed = false;
    std::uint64_t player = 0;  // 0 until welcomed
    std::string name;
    Connection(tcp::socket s, asio::ssl::context* tls) {
        if (tls) socket = std::make_unique<TlsSocket>(std::move(s), *tls);
        else socket = std::make_unique<PlainSocket>(std::move(s));
    }
    // Calls `f` with the websocket stream, plain or over TLS.
    template <class F>
    decltype(auto) ws(F&& f) {
        // std::visit needs one return type for both alternatives, so `f` must give the same type
        // for either stream; the awaitables of the async calls do.
        return std::visit([&](auto& p) -> decltype(auto) { return f(*p); }, socket);
    }
    tcp::socket& lowest() {
        return ws([](auto& w) -> tcp::socket& { return beast::get_lowest_layer(w).socket(); });
    }
};

// `members` is in joining order, and a leader who leaves is followed by the first one left. Every
// player in `away` is still in `members`, so it keeps its place and counts towards the limit of
// four. A group that loses its last member is erased.
struct GroupState {
    std::string code;
    std::uint64_t leader = 0;
    std::vector<std::uint64_t> members;
    std::map<std::uint64_t, json> states;
    json settings;
    bool playing = false;
    json listing;  // null when not public
    // Members whose connection ended, within their grace, with the moment it ends.
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> away;
};

struct Service::Impl {
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::optional<asio::ssl::context> tls;  // set in the "wss" mode
    std::thread thread;
    std::atomic<bool> finished{false};
    std::uint16_t port = 0;

    mutable std::mutex mutex;  // guards the log and the switches below
    std::vector<Received> log;
    std::size_t accepted = 0;
    std::size_t close_frames = 0;
    bool last_close_had_code = false;
    std::vector<std::chrono::steady_clock::time_point> accept_times;
    HelloAnswer hello = HelloAnswer::Welcome;
    std::string hello_code, hello_reason;
    std::map<std::string, std::string> tokens;
    bool silent = false;
    bool reading_stopped = false;
    std::chrono::milliseconds grace{0};
    bool lead_on_drop = false;
    std::ofstream frames;  // the frame log, when one is kept

    // Only touched on the service's thread.
    std::map<std::size_t, std::shared_ptr<Connection>> open;
    std::map<std::string, GroupState> groups;
    // The reverse of GroupState::members: a player is in at most one group, and creating, joining
    // and leaving must change both together.
    std::map<std::uint64_t, std::string> group_of;
    std::uint64_t next_player = 100;
    std::map<std::string, std::uint64_t> ids;  // one id per developer name or token
    std::map<std::uint64_t, std::string> names;  // each player's name, kept while it is away
    std::set<std::shared_ptr<asio::steady_timer>> grace_timers;
    unsigned next_code = 0;
    std::string first_code;  // the next group's code, when set
    std::string start_leaver;  // the developer name that leaves at the next Start, when set
    nlohmann::json listed_elsewhere = nlohmann::json::array();  // rows added to every lobby list

    bool is_silent() {
        std::lock_guard lock(mutex);
        return silent;
    }
    bool reads() {
        std::lock_guard lock(mutex);
        return !reading_stopped;
    }

    // Queues the text and starts a writer if none is running. Two sends in a row give one writer
    // and two queued texts; a second writer could start an async_write while the first is pending,
    // which Beast forbids on one stream. `outbox` has no lock, so call this on the service's
    // thread only.
    void send(const std::shared_ptr<Connection>& c, std::string text) {
        if (c->closed) return;
        c->outbox.push_back(std::move(text));
        if (!c->writing) {
            c->writing = true;  // one writer per connection; set before it first runs
            asio::co_spawn(ioc, writer(c), asio::detached);
        }
    }
    // Replies and relayed messages pass through here, so a silent service drops them for good
    // instead of holding them back.
    void send_json(const std::shared_ptr<Connection>& c, const json& j) {
        if (!is_silent()) send(c, j.dump());
    }
    // The newest open connection of a player.
    std::shared_ptr<Connection> by_player(std::uint64_t player) {
        // Connection ids rise with each accept, so the last match in the map is the newest.
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (it->second->player == player) return it->second;
        }
        return nullptr;
    }
    void to_player(std::uint64_t player, const json& j) {
        if (auto c = by_player(player)) send_json(c, j);
    }

    // Sends the outbox one frame at a time. Each text is moved into a local, which lives in the
    // coroutine's frame, because the buffer given to async_write must stay valid until the write
    // ends. Texts queued during a write are picked up by the next round.
    awaitable<void> writer(std::shared_ptr<Connection> c) {
        while (!c->outbox.empty() && !c->closed) {
            std::string text = std::move(c->outbox.front());
            c->outbox.pop_front();
            boost::system::error_code ec;
            co_await c->ws([&](auto& ws) {
                ws.text(true);
                return ws.async_write(asio::buffer(text), redirect_error(use_awaitable, ec));
            });
            if (ec) break;
        }
        c->writing = false;
    }

    // A member that has sent no SetMember has a null state, and `public` is null for a group that
    // is not listed. Names come from `names` rather than from a connection, so away members still
    // have one.
    json group_json(const GroupState& g) {
        json members = json::array();
        for (auto p : g.members) {
            json state = g.states.count(p) ? g.states.at(p) : json(nullptr);
            members.push_back({{"player", {{"id", p}, {"name", names[p]}}}, {"state", state}});
        }
        return {{"code", g.code}, {"leader", g.leader}, {"members", members}, {"settings", g.settings},
                {"playing", g.playing}, {"public", g.listing}};
    }
    void group_changed(const std::string& code) {
        auto it = groups.find(code);
        if (it == groups.end()) return;
        json msg = {{"t", "Group"}, {"group", group_json(it->second)}};
        for (auto p : it->second.members) to_player(p, msg);
    }
    // The group's away members, as an Away match message in the leader's name to every member,
    // with the seconds left of each one's grace.
    void away_changed(const std::string& code) {
        auto it = groups.find(code);
        if (it == groups.end()) return;
        const GroupState& g = it->second;
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::uint64_t> players;
        std::vector<double> left;
        for (const auto& [player, until] : g.away) {
            players.push_back(player);
            // Clamped at 0, as the message can go out after the deadline but before the grace
            // timer's handler has run. A deadline 2.5 seconds ahead gives 2.5.
            left.push_back(std::max(0.0, std::chrono::duration<double>(until - now).count()));
        }
        json data = {{"k", "Away"}, {"players", players}, {"left", left}};
        json msg = {{"t", "Game"}, {"from", g.leader}, {"data", data}};
        for (auto p : g.members) to_player(p, msg);
    }
    // Takes a player out of its group, if it has one. The code is copied first because erasing the
    // entry destroys the string. The player is told with a null group if it is connected, then the
    // others get the group anew, with the next leader already set. The last one out removes the
    // group. If the player was away, the others also get an Away message without it.
    void leave(std::uint64_t player) {
        auto g = group_of.find(player);
        if (g == group_of.end()) return;
        std::string code = g->second;
        group_of.erase(g);
        auto& group = groups[code];
        std::erase(group.members, player);
        group.states.erase(player);
        const bool was_away = group.away.erase(player) > 0;
        to_player(player, {{"t", "Group"}, {"group", nullptr}});
        if (group.members.empty()) {
            groups.erase(code);
            return;
        }
        if (group.leader == player) group.leader = group.members.front();
        group_changed(code);
        if (was_away) away_changed(code);
    }
    void lead_to(std::uint64_t player) {
        auto g = group_of.find(player);
        if (g == group_of.end()) return;
        groups[g->second].leader = player;
        group_changed(g->second);
    }
    // A member whose last connection ended and who stays for the grace.
    void mark_away(std::uint64_t player, std::chrono::milliseconds kept) {
        auto g = group_of.find(player);
        if (g == group_of.end()) return;
        GroupState& group = groups[g->second];
        group.away[player] = std::chrono::steady_clock::now() + kept;
        bool lead_on = false;
        {
            std::lock_guard lock(mutex);
            lead_on = lead_on_drop;
        }
        // With members 100, 101 and 102, of whom 101 is away too, a dropped leader 100 is followed
        // by 102. When nobody is connected the lead stays where it is.
        if (lead_on && group.leader == player) {
            const auto next = std::find_if(group.members.begin(), group.members.end(),
                                           [&](std::uint64_t p) { return p != player && by_player(p); });
            if (next != group.members.end()) lead_to(*next);
        }
        away_changed(g->second);
    }
    // The checks come before the leave, so a player who is refused gets a Notice and keeps its
    // present group. Away members count towards the four places.
    void join(std::uint64_t player, const std::string& code) {
        auto it = groups.find(code);
        if (it == groups.end()) {
            to_player(player, {{"t", "Notice"}, {"text", "Gruppe unbekannt"}, {"code", "group-unknown"}, {"args", json::array()}});
            return;
        }
        if (it->second.members.size() >= 4) {
            to_player(player, {{"t", "Notice"}, {"text", "Gruppe voll"}, {"code", "group-full"}, {"args", json::array()}});
            return;
        }
        if (it->second.playing) {
            to_player(player, {{"t", "Notice"}, {"text", "Die Gruppe spielt gerade"}, {"code", "group-busy"}, {"args", json::array()}});
            return;
        }
        leave(player);
        it->second.members.push_back(player);
        group_of[player] = code;
        group_changed(code);
    }
    std::string new_code() {
        // The preset code is used once; while a group already has it, it is kept for a later call.
        if (!first_code.empty() && !groups.count(first_code)) return std::exchange(first_code, std::string());
        static constexpr char ALPHA[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
        std::string code;
        // Spells a counter as six characters. The first time n is 7919: 7919 % 31 = 14 gives R and
        // n becomes 255 + 17 = 272, then 272 % 31 = 24 gives 3, and so on to R3NYH4. If a group
        // has that code, the call repeats with the next counter value.
        unsigned n = ++next_code * 7919u;
        for (int i = 0; i < 6; ++i) {
            code.push_back(ALPHA[n % 31]);
            n = n / 31 + 17u * static_cast<unsigned>(i + 1);
        }
        return groups.count(code) ? new_code() : code;
    }

    // Answers as the switches say and, on success, ties the connection to a player id. The
    // switches are copied under the lock and used after it. A connection that was never welcomed
    // keeps player 0, and on_message then ignores everything from it but Hello and Ping.
    void on_hello(const std::shared_ptr<Connection>& c, const json& m) {
        HelloAnswer answer;
        std::string code, reason;
        std::map<std::string, std::string> known;
        {
            std::lock_guard lock(mutex);
            answer = hello;
            code = hello_code;
            reason = hello_reason;
            known = tokens;
        }
        if (answer == HelloAnswer::Silent) return;
        if (answer == HelloAnswer::Refused || answer == HelloAnswer::TryAgain) {
            send_json(c, {{"t", answer == HelloAnswer::Refused ? "Refused" : "TryAgain"}, {"reason", reason}, {"code", code}});
            return;
        }
        const json& auth = m.value("auth", json::object());
        std::string key;
        if (auth.contains("Dev")) {
            c->name = auth["Dev"].value("name", "");
            key = "dev:" + c->name;
        } else if (auth.contains("BattleNet")) {
            auto token = auth["BattleNet"].value("token", "");
            auto it = known.find(token);
            if (it == known.end()) {
                send_json(c, {{"t", "Refused"}, {"reason", "Anmeldung ungültig"}, {"code", "login-invalid"}});
                return;
            }
            c->name = it->second;
            key = "token:" + token;
        } else {
            send_json(c, {{"t", "Refused"}, {"reason", "Anmeldung fehlt"}, {"code", "login-invalid"}});
            return;
        }
        // The first key gets 100, the next new one 101; a key seen before keeps its id, which is
        // how a reconnecting player finds its group again. The prefixes keep a developer name and
        // a token with the same text apart.
        auto [id, fresh] = ids.try_emplace(key, next_player);
        if (fresh) ++next_player;
        c->player = id->second;
        names[c->player] = c->name;
        send_json(c, {{"t", "Welcome"}, {"me", {{"id", c->player}, {"name", c->name}}}});
        // A player back within the grace period is still in its group.
        if (auto g = group_of.find(c->player); g != group_of.end()) {
            group_changed(g->second);
            // An Away message follows only if the player had been marked away, not for a second
            // connection beside a live one.
            if (groups[g->second].away.erase(c->player) > 0) away_changed(g->second);
        }
    }

    // A player whose last connection ended leaves its group, at once or after the grace period
    // when no new connection of the player came meanwhile.
    void connection_ended(std::uint64_t player) {
        std::chrono::milliseconds wait;
        {
            std::lock_guard lock(mutex);
            wait = grace;
        }
        // Another open connection keeps the player in place. The caller must have taken the ended
        // one out of `open` first, or it would be found here.
        if (by_player(player)) return;
        if (wait.count() <= 0) return leave(player);
        mark_away(player, wait);
        auto timer = std::make_shared<asio::steady_timer>(ioc, wait);
        grace_timers.insert(timer);
        // The handler holds the timer itself, so erasing it from the set does not destroy it while
        // the handler runs. A cancelled wait arrives with an error and takes nobody out of a
        // group.
        timer->async_wait([this, timer, player](boost::system::error_code ec) {
            grace_timers.erase(timer);
            if (!ec && !by_player(player)) leave(player);
        });
    }

    // Handles one parsed frame. Hello and Ping work before sign-in; the rest is ignored until the
    // connection has a player. A message whose conditions fail, such as SetGroup from a member who
    // does not lead, matches no branch and gets no answer.
    void on_message(const std::shared_ptr<Connection>& c, const json& m) {
        std::string t = m.is_object() ? m.value("t", "") : "";
        if (t == "Hello") return on_hello(c, m);
        if (t == "Ping") {
            send_json(c, {{"t", "Pong"}, {"client", m.value("client", json(nullptr))}, {"server", wall_seconds()}});
            return;
        }
        if (c->player == 0) return;
        std::uint64_t me = c->player;
        // Empty for a player in no group. The branches that use it test for that first, since
        // operator[] would otherwise add a group.
        auto group = group_of.count(me) ? group_of[me] : std::string();
        if (t == "CreateGroup") {
            leave(me);
            GroupState g;
            g.code = new_code();
            g.leader = me;
            g.members = {me};
            std::string code = g.code;
            groups[code] = std::move(g);
            group_of[me] = code;
            group_changed(code);
        } else if (t == "JoinGroup" || t == "JoinLobby") {
            join(me, m.value("code", ""));
        } else if (t == "LeaveGroup") {
            leave(me);
        } else if (t == "SetMember" && !group.empty()) {
            groups[group].states[me] = m.value("state", json(nullptr));
            group_changed(group);
        } else if (t == "SetGroup" && !group.empty() && groups[group].leader == me) {
            groups[group].settings = m.value("settings", json(nullptr));
            group_changed(group);
        } else if (t == "SetPublic" && !group.empty() && groups[group].leader == me) {
            groups[group].listing = m.value("listing", json(nullptr));
            group_changed(group);
        } else if (t == "Start" && !group.empty() && groups[group].leader == me) {
            json started = {{"t", "Started"}, {"setup", m.value("setup", json(nullptr))}, {"at", wall_seconds()}};
            // The list from before the leave, so that the leaver still gets Started. With 100
            // leading and 101 set to leave: 101 gets a null Group and 100 the group without 101,
            // both get Started, then 100 gets the group with `playing` set.
            std::vector<std::uint64_t> told = groups[group].members;
            if (!start_leaver.empty()) {
                const auto leaver = ids.find("dev:" + start_leaver);
                // The switch stays set until a Start comes in a group that holds that player. The
                // leader who sent it is not taken out, so the group still exists below.
                if (leaver != ids.end() && group_of.count(leaver->second) && group_of[leaver->second] == group &&
                    leaver->second != me) {
                    start_leaver.clear();
                    leave(leaver->second);
                }
            }
            groups[group].playing = true;
            for (auto p : told) to_player(p, started);
            group_changed(group);
        } else if (t == "Finish" && !group.empty()) {
            // Any member may end the game, not only the leader; the group can be joined again from
            // here on.
            groups[group].playing = false;
            group_changed(group);
        } else if (t == "Game" && !group.empty()) {
            json relay = {{"t", "Game"}, {"from", me}, {"data", m.value("data", json(nullptr))}};
            const json& to = m.value("to", json(nullptr));
            for (auto p : groups[group].members) {
                if (p == me) continue;
                // A numeric `to` picks one member; without it everyone but the sender gets the
                // data. In a group of 100, 101 and 102, a message from 100 with `to` 101 reaches
                // 101 alone.
                if (to.is_number_unsigned() && to.get<std::uint64_t>() != p) continue;
                to_player(p, relay);
            }
        } else if (t == "ListLobbies") {
            // Asking needs no group of one's own. Without a `mode` string every public group is
            // listed, also those at play. A group of three shows 3 players and 1 free place, with
            // away members counted as players.
            json rows = json::array();
            const json& mode = m.value("mode", json(nullptr));
            for (auto& [code, g] : groups) {
                if (g.listing.is_null()) continue;
                if (mode.is_string() && g.listing.value("mode", "") != mode.get<std::string>()) continue;
                rows.push_back({{"code", code}, {"leader", {{"id", g.leader}, {"name", names[g.leader]}}},
                                {"listing", g.listing}, {"players", g.members.size()}, {"free", 4 - g.members.size()},
                                {"rating", 0}, {"playing", g.playing}});
            }
            for (const json& row : listed_elsewhere)
                if (!mode.is_string() || row.at("listing").value("mode", "") == mode.get<std::string>()) rows.push_back(row);
            send_json(c, {{"t", "Lobbies"}, {"lobbies", rows}});
        } else if (t == "Chat" && !group.empty()) {
            json line = {{"t", "Chat"}, {"from", me}, {"name", c->name}, {"text", m.value("text", "")}};
            // The sender gets its own line back too, unlike with a Game message.
            for (auto p : groups[group].members) to_player(p, line);
        }
    }

    awaitable<void> serve(std::shared_ptr<Connection> c) {
        boost::system::error_code ec;
        // Entered before the handshakes, so that the destructor and drop_all also reach a client
        // still in the middle of them.
        open[c->id] = c;
        if (auto* secure = std::get_if<std::unique_ptr<TlsSocket>>(&c->socket)) {
            co_await (*secure)->next_layer().async_handshake(asio::ssl::stream_base::server,
                                                             redirect_error(use_awaitable, ec));
        }
        if (!ec) co_await c->ws([&](auto& ws) { return ws.async_accept(redirect_error(use_awaitable, ec)); });
        for (; !ec;) {
            // Looks at the switch every 10 ms instead of reading. `closed` is tested too, so that
            // a service destroyed while reading is stopped can leave this loop.
            while (!reads() && !c->closed) {
                asio::steady_timer pause(ioc, std::chrono::milliseconds(10));
                co_await pause.async_wait(redirect_error(use_awaitable, ec));
            }
            if (c->closed) break;
            beast::flat_buffer buffer;
            co_await c->ws([&](auto& ws) { return ws.async_read(buffer, redirect_error(use_awaitable, ec)); });
            if (ec) {
                // Counts close frames only; a connection that is cut ends with another error. A
                // close frame without a body has the code `none`.
                if (ec == websocket::error::closed) {
                    std::lock_guard lock(mutex);
                    ++close_frames;
                    last_close_had_code = c->ws([](auto& ws) { return ws.reason().code; }) != websocket::close_code::none;
                }
                break;
            }
            if (!c->ws([](auto& ws) { return ws.got_text(); })) continue;
            Received r;
            r.connection = c->id;
            r.text = beast::buffers_to_string(buffer.data());
            // With exceptions off, bad text gives a discarded value. It is stored as null, so the
            // frame is still logged and on_message ignores it.
            r.json = json::parse(r.text, nullptr, false);
            if (r.json.is_discarded()) r.json = nullptr;
            {
                // Logged before it is handled, so a test that has seen the answer finds the frame
                // in the log. The flush lets another process read the line at once. The scope
                // releases the lock before on_message sends.
                std::lock_guard lock(mutex);
                log.push_back(r);
                if (frames.is_open()) frames << r.connection << ' ' << r.text << '\n' << std::flush;
            }
            on_message(c, r.json);
        }
        // Stops the writer. The erase below must come before connection_ended, which looks for
        // other connections of this player.
        c->closed = true;
        open.erase(c->id);
        if (c->player) connection_ended(c->player);
    }

    awaitable<void> accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket(ioc);
            co_await acceptor.async_accept(socket, redirect_error(use_awaitable, ec));
            // Closing the acceptor fails the pending accept, which is how this loop ends.
            if (ec) co_return;
            auto c = std::make_shared<Connection>(std::move(socket), tls ? &*tls : nullptr);
            {
                std::lock_guard lock(mutex);
                c->id = ++accepted;
                accept_times.push_back(std::chrono::steady_clock::now());
            }
            asio::co_spawn(ioc, serve(c), asio::detached);
        }
    }

    // Runs `f` on the service's thread and returns at once, so the caller may go on before the
    // change is made. Jobs posted from one thread run in their order. A plain pointer is enough
    // because the thread's own shared_ptr keeps the Impl alive while the context runs.
    template <class F>
    void on_thread(F f) {
        asio::post(ioc, [self = this, f = std::move(f)]() mutable { f(*self); });
    }
};

Service::Service() : Service(std::nullopt) {}

// Opens the listener on the calling thread and only then starts the runtime, so the port is
// settled and a client can connect as soon as the constructor returns. A certificate that does not
// load or a failed bind aborts the process, with the reason on stderr.
Service::Service(std::optional<Tls> tls) : impl_(std::make_shared<Impl>()) {
    boost::system::error_code ec;
    if (tls) {
        auto& ctx = impl_->tls.emplace(asio::ssl::context::tls_server);
        ctx.use_certificate_chain(asio::buffer(tls->certificate_chain), ec);
        if (!ec) ctx.use_private_key(asio::buffer(tls->key), asio::ssl::context::pem, ec);
        if (ec) {
            std::fprintf(stderr, "game-service double: the certificate does not load: %s\n", ec.message().c_str());
            std::abort();
        }
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "game-service double: cannot listen on 127.0.0.1: %s\n", ec.message().c_str());
        std::abort();
    }
    impl_->port = impl_->acceptor.local_endpoint().port();
    // Spawned before run(), which would return at once if it had no work.
    asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
    impl_->thread = std::thread([impl = impl_] {
        impl->ioc.run();
        impl->finished = true;
    });
}

Service::~Service() {
    // Closing the acceptor and every socket lets each coroutine unwind; the runtime then runs
    // out of work and its thread ends.
    impl_->on_thread([](Impl& s) {
        boost::system::error_code ec;
        s.acceptor.close(ec);
        for (auto& timer : s.grace_timers) timer->cancel();
        for (auto& [id, c] : s.open) {
            c->closed = true;
            // Closing the TCP socket makes pending reads and writes fail, and that ends their
            // coroutines.
            c->lowest().close(ec);
        }
    });
    // Should anything still wait (a peer that never closes), stop the runtime after a moment.
    Service::wait_until([&] { return impl_->finished.load(); }, std::chrono::milliseconds(1000));
    // This also ends grace timers that the closing connections have just started. The join must
    // follow in any case, as destroying a joinable std::thread terminates the program.
    impl_->ioc.stop();
    impl_->thread.join();
}

std::uint16_t Service::port() const { return impl_->port; }
std::string Service::url() const {
    if (impl_->tls) return "wss://localhost:" + std::to_string(impl_->port) + "/ws";
    return "ws://127.0.0.1:" + std::to_string(impl_->port) + "/ws";
}

void Service::keep_dropped_members(std::chrono::milliseconds grace) {
    std::lock_guard lock(impl_->mutex);
    impl_->grace = grace;
}

void Service::answer_hello(HelloAnswer answer, std::string code, std::string reason) {
    std::lock_guard lock(impl_->mutex);
    impl_->hello = answer;
    impl_->hello_code = std::move(code);
    impl_->hello_reason = std::move(reason);
}

void Service::accept_token(std::string token, std::string name) {
    std::lock_guard lock(impl_->mutex);
    impl_->tokens[std::move(token)] = std::move(name);
}

void Service::set_silent(bool silent) {
    std::lock_guard lock(impl_->mutex);
    impl_->silent = silent;
}

void Service::stop_reading(bool stopped) {
    std::lock_guard lock(impl_->mutex);
    impl_->reading_stopped = stopped;
}

void Service::close_all() {
    impl_->on_thread([](Impl& s) {
        for (auto& entry : s.open) {
            // Each close has its own coroutine, so a peer slow to answer holds up no other. The
            // captured pointer keeps the connection alive until the close is done.
            asio::co_spawn(s.ioc, [c = entry.second]() -> awaitable<void> {
                boost::system::error_code ec;
                websocket::close_reason reason(websocket::close_code::going_away);
                co_await c->ws([&](auto& ws) { return ws.async_close(reason, redirect_error(use_awaitable, ec)); });
            }, asio::detached);
        }
    });
}

void Service::drop_all() {
    impl_->on_thread([](Impl& s) {
        boost::system::error_code ec;
        // shutdown does not close the socket object: the pending read fails and serve does its
        // usual clean-up, group and grace included.
        for (auto& [id, c] : s.open) c->lowest().shutdown(tcp::socket::shutdown_both, ec);
    });
}

void Service::send_text(std::string text) {
    impl_->on_thread([text = std::move(text)](Impl& s) {
        // Uses send rather than send_json: a test's raw text goes out even while the service is
        // silent.
        for (auto& [id, c] : s.open) s.send(c, text);
    });
}

void Service::send_text_to(std::uint64_t player, std::string text) {
    impl_->on_thread([player, text = std::move(text)](Impl& s) {
        if (auto c = s.by_player(player)) s.send(c, text);
    });
}

void Service::first_group_code(std::string code) {
    impl_->on_thread([code = std::move(code)](Impl& s) { s.first_code = code; });
}

void Service::make_leader_named(std::string dev_name) {
    impl_->on_thread([name = std::move(dev_name)](Impl& s) {
        // The key must match the one on_hello builds. A name that has not signed in yet has no id,
        // and nothing happens.
        if (const auto id = s.ids.find("dev:" + name); id != s.ids.end()) s.lead_to(id->second);
    });
}

void Service::hand_lead_on_drop(bool hand) {
    std::lock_guard lock(impl_->mutex);
    impl_->lead_on_drop = hand;
}

void Service::leave_at_start(std::string dev_name) {
    impl_->on_thread([name = std::move(dev_name)](Impl& s) { s.start_leaver = name; });
}

void Service::list_also(std::vector<nlohmann::json> rows) {
    impl_->on_thread([rows = std::move(rows)](Impl& s) { s.listed_elsewhere = rows; });
}

void Service::make_leader(std::uint64_t player) {
    impl_->on_thread([player](Impl& s) { s.lead_to(player); });
}

void Service::log_frames_to(const std::filesystem::path& path) {
    std::lock_guard lock(impl_->mutex);
    // Under the lock because serve writes to this stream on the service's thread. Lines already in
    // the file are kept.
    impl_->frames.open(path, std::ios::binary | std::ios::app);
}

void Service::send_ping_frame() {
    impl_->on_thread([](Impl& s) {
        for (auto& entry : s.open) {
            asio::co_spawn(s.ioc, [c = entry.second]() -> awaitable<void> {
                boost::system::error_code ec;
                websocket::ping_data payload;
                co_await c->ws([&](auto& ws) { return ws.async_ping(payload, redirect_error(use_awaitable, ec)); });
            }, asio::detached);
        }
    });
}

void Service::notice(std::uint64_t player, std::string code, std::string text, std::vector<std::pair<std::string, std::string>> args) {
    json a = json::array();
    // Each pair becomes a two-element array, in the order given: the pair name and Ann goes out as
    // ["name","Ann"].
    for (auto& [k, v] : args) a.push_back(json::array({k, v}));
    json msg = {{"t", "Notice"}, {"text", std::move(text)}, {"code", std::move(code)}, {"args", a}};
    impl_->on_thread([player, msg](Impl& s) { s.to_player(player, msg); });
}

std::vector<Received> Service::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<Received> Service::received(const std::string& t) const {
    std::vector<Received> out;
    // Filters a copy. received() takes the lock itself, so holding it here as well would deadlock.
    for (auto& r : received()) {
        if (r.t() == t) out.push_back(r);
    }
    return out;
}

std::size_t Service::accepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

std::size_t Service::open_connections() const {
    std::size_t n = 0;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // `open` belongs to the service's thread, so a job counts it there while the caller waits.
    // `done` covers a job that finishes before the wait begins.
    impl_->on_thread([&](Impl& s) {
        std::lock_guard lock(m);
        n = s.open.size();
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(2), [&] { return done; });
    return n;
}

std::size_t Service::close_frames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->close_frames;
}

bool Service::last_close_had_code() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->last_close_had_code;
}

std::vector<std::chrono::steady_clock::time_point> Service::accept_times() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accept_times;
}

// Tests `done` before the clock, so it is called at least once even with a limit of 0. It runs on
// the caller's thread, and a slow `done` can stretch the wait past the limit.
bool Service::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace support::gameservice
