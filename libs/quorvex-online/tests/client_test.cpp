/*
 * Exercises the online client against a test service over real loopback sockets: handshake, pings,
 * loss and back-off, limits, TLS and shutdown. A test sets the service's behaviour, starts a
 * Client with shortened timings and watches two sides: the events the client reports, gathered by
 * Events, and what the service received or accepted. Since the client works on its own thread,
 * results are awaited with a time limit, and a short sleep stands before checks that something did
 * not happen. Thread counts come from /proc, so these tests need Linux.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log_capture.hpp"

#include "quorvex_online/client.hpp"
#include "support/gameservice/certs.hpp"
#include "support/gameservice/service.hpp"

using namespace quorvex_online;
using namespace std::chrono_literals;
using client::Client;
using client::Event;
using support::gameservice::HelloAnswer;
using support::gameservice::Service;

namespace {

// A TCP socket bound to a free loopback port, not listening yet: the descriptor (-1 on failure)
// and the port.
std::pair<int, int> loopback_socket() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the kernel to pick a free one; getsockname then tells which.
    // The caller closes the descriptor.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {-1, 0};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return {fd, ntohs(addr.sin_port)};
}

// Timings short enough for tests. The arguments are the silence limits before and after the
// Welcome. A Ping every 40 ms leaves room for about 50 of them within the default 2000 ms, so a
// slow machine does not cause a loss by itself.
client::Options fast(std::chrono::milliseconds before = 2000ms, std::chrono::milliseconds after = 2000ms) {
    client::Options o;
    o.timings.ping_every = 40ms;
    o.timings.silence_limit = before;
    o.timings.silence_limit_welcomed = after;
    o.timings.connect_limit = 400ms;
    o.timings.backoff_first = 50ms;
    o.timings.backoff_max = 200ms;
    o.timings.close_limit = 300ms;
    return o;
}

// Collects a client's events.
struct Events {
    // Keeps only a reference: the client must outlive each use of this object, and tests that drop
    // their client do not touch the collector afterwards.
    explicit Events(const Client& c) : client(c) {}
    const Client& client;
    // Everything polled so far, in order. poll() hands events over once, so what is not kept here
    // would be lost to later checks.
    std::vector<Event> all;

    void drain() {
        for (auto& e : client.poll()) all.push_back(std::move(e));
    }
    // Returns the events of one kind since the start of the collection, not just the new ones, so
    // index 0 is the first ever seen.
    template <class T>
    std::vector<T> of() {
        drain();
        std::vector<T> out;
        for (auto& e : all) {
            if (auto* x = std::get_if<T>(&e)) out.push_back(*x);
        }
        return out;
    }
    // The count is a running total: waiting for two Connected events means the first connection
    // and one reconnect, whenever the first was seen.
    template <class T>
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = 3000ms) {
        return Service::wait_until([&] { return of<T>().size() >= count; }, limit);
    }
};

// The message names one connection sent, in order of arrival, such as "Hello", "Ping", "Ping".
// Connections are counted from 1. Filtering matters after a reconnect, when the log holds several.
std::vector<std::string> kinds(const std::vector<support::gameservice::Received>& log, std::size_t connection) {
    std::vector<std::string> out;
    for (const auto& r : log) {
        if (r.connection == connection) out.push_back(r.t());
    }
    return out;
}

}  // namespace

// The normal course of a session: the Hello goes out before anything queued earlier, Pings follow,
// and the game sees the service's messages except those the client uses itself.
TEST(OnlineClient, HelloFirstThenPingsAndServerEvents) {
    Service service;
    auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast());
    c.send(to_server::CreateGroup{});  // queued before the first connection: sent after Hello
    Events ev{c};
    ASSERT_TRUE(ev.wait_for<client::event::Connected>(1));
    EXPECT_EQ(ev.of<client::event::Connected>()[0].me, (Player{100, "Ann"}));
    ASSERT_TRUE(ev.wait_for<client::event::Server>(1));
    // Three Pings take about 120 ms at the test's rate; more than one shows that they repeat.
    ASSERT_TRUE(Service::wait_until([&] { return service.received("Ping").size() >= 3; }, 2000ms));

    auto log = service.received();
    ASSERT_FALSE(log.empty());
    // Compared as text, not as parsed JSON, so the order of the fields and the protocol number are
    // pinned as well.
    EXPECT_EQ(log[0].text, R"({"t":"Hello","protocol":2,"game":"vakle","auth":{"Dev":{"name":"Ann"}}})");
    EXPECT_EQ(service.received("CreateGroup").size(), 1u);
    EXPECT_TRUE(log[0].json["auth"].is_object());

    auto server = ev.of<client::event::Server>();
    auto* group = std::get_if<from_server::Group>(&server[0].message);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->group);
    EXPECT_EQ(group->group->leader, 100u);
    // Welcome and Pong never reach the game; the Pongs feed the clock.
    for (const auto& s : server) {
        EXPECT_FALSE(std::holds_alternative<from_server::Welcome>(s.message));
        EXPECT_FALSE(std::holds_alternative<from_server::Pong>(s.message));
    }
    // The offset is empty until a Pong has been worked in, so it has to be awaited.
    ASSERT_TRUE(Service::wait_until([&] { return c.clock().offset.has_value(); }, 2000ms));
    // Client and service run in one process on one machine, so their clocks can hardly differ.
    EXPECT_LT(std::abs(*c.clock().offset), 1.0);
    EXPECT_GE(c.clock().round_trip, 0.0);
}

// A refusal is final: one Refused event, no Lost, no further attempt, and a thread that ends by
// itself.
TEST(OnlineClient, RefusedEndsForGood) {
    Service service;
    service.answer_hello(HelloAnswer::Refused, "login-invalid", "Anmeldung ungültig");
    auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast());
    Events ev{c};
    ASSERT_TRUE(ev.wait_for<client::event::Refused>(1));
    EXPECT_EQ(ev.of<client::event::Refused>()[0].reason, (client::Reason{"login-invalid", "Anmeldung ungültig"}));
    // Waiting for the end of the thread first makes the send below one to a client that is already
    // finished; it must neither revive it nor produce an event.
    ASSERT_TRUE(Service::wait_until([&] { return !c.running(); }, 2000ms));
    c.send(to_server::CreateGroup{});
    std::this_thread::sleep_for(300ms);  // several back-off periods: no new attempt
    // Still the first connection: with pauses of 50, 100 and 200 ms a retry would have shown up by
    // now.
    EXPECT_EQ(service.accepted(), 1u);
    EXPECT_TRUE(ev.of<client::event::Lost>().empty());
    EXPECT_EQ(ev.of<client::event::Refused>().size(), 1u);
    EXPECT_TRUE(c.poll().empty());
}

// Being told to try again counts as a loss, with the service's own reason, and the client keeps
// coming back after growing pauses.
TEST(OnlineClient, TryAgainIsALossWithBackOff) {
    Service service;
    service.answer_hello(HelloAnswer::TryAgain, "", "Server voll");
    auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast());
    Events ev{c};
    // Six losses need six accepted connections, which gives the five gaps measured below.
    ASSERT_TRUE(ev.wait_for<client::event::Lost>(6, 5000ms));
    auto lost = ev.of<client::event::Lost>();
    EXPECT_EQ(lost[0].reason, (client::Reason{"", "Server voll"}));

    // Pauses 50, 100, 200, 200 ms: doubling up to the cap.
    auto times = service.accept_times();
    ASSERT_GE(times.size(), 6u);
    // The gap between two accepts contains the pause plus the handshake and the service's answer,
    // so it can be longer than the pause but hardly shorter.
    auto gap = [&](std::size_t i) { return std::chrono::duration_cast<std::chrono::milliseconds>(times[i + 1] - times[i]); };
    // The lower bounds lie a few milliseconds under the pauses to allow for rounding and for the
    // moment at which the service notes an accept.
    EXPECT_GE(gap(0), 45ms);
    EXPECT_GE(gap(1), 95ms);
    EXPECT_GE(gap(2), 190ms);
    EXPECT_GE(gap(3), 190ms);
    // The fifth pause without a cap would be 50 ms doubled four times, 800 ms; 600 ms separates
    // that from the capped 200 ms.
    EXPECT_LT(gap(4), 600ms);  // uncapped it would be 800 ms
}

// A successful sign-in makes the next pause start from the first value again, however many losses
// came before.
TEST(OnlineClient, WelcomeResetsTheBackOff) {
    Service service;
    auto o = fast();
    // A larger first pause and a high cap make missing resets visible: the pauses would grow as
    // 100, 200, 400, 800 ms.
    o.timings.backoff_first = 100ms;
    o.timings.backoff_max = 5000ms;
    auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), o);
    Events ev{c};
    for (std::size_t i = 1; i <= 4; ++i) {
        ASSERT_TRUE(ev.wait_for<client::event::Connected>(i));
        service.close_all();
        // The loss must be seen before the next round, so that each round closes a new connection
        // and not the old one again.
        ASSERT_TRUE(ev.wait_for<client::event::Lost>(i));
    }
    ASSERT_TRUE(ev.wait_for<client::event::Connected>(5));
    EXPECT_EQ(ev.of<client::event::Lost>()[0].reason, (client::Reason{"closed", "Verbindung getrennt"}));
    auto times = service.accept_times();
    // Without the reset the fourth pause would be 800 ms.
    EXPECT_GE(times[4] - times[3], 95ms);
    EXPECT_LT(times[4] - times[3], 500ms);
}

// Two limits apply to a service that says nothing, one before the Welcome and one after it. In
// each half the other limit is 5000 ms, longer than the 3000 ms wait, so only the limit under test
// can bring the Lost event in time.
TEST(OnlineClient, SilenceLimits) {
    {
        // Before a Welcome: the long limit, with Pings going out meanwhile.
        Service service;
        service.answer_hello(HelloAnswer::Silent);
        service.set_silent(true);
        auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast(300ms, 5000ms));
        Events ev{c};
        ASSERT_TRUE(ev.wait_for<client::event::Lost>(1));
        EXPECT_EQ(ev.of<client::event::Lost>()[0].reason, (client::Reason{"no-answer", "Keine Antwort vom Server"}));
        auto first = kinds(service.received(), 1);
        // Within 300 ms about seven Pings fit at one every 40 ms; asking for the Hello and two
        // more leaves slack.
        ASSERT_GE(first.size(), 3u);
        EXPECT_EQ(first[0], "Hello");
        EXPECT_EQ(first[1], "Ping");
    }
    {
        // After a Welcome: the short one.
        Service service;
        auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast(5000ms, 200ms));
        Events ev{c};
        ASSERT_TRUE(ev.wait_for<client::event::Connected>(1));
        service.set_silent(true);
        // The last sign of life may lie up to one Ping interval before this moment, so the loss
        // can come a little less than 200 ms after it. Hence the lower bound of 150 ms.
        auto silent_from = std::chrono::steady_clock::now();
        ASSERT_TRUE(ev.wait_for<client::event::Lost>(1, 3000ms));
        auto took = std::chrono::steady_clock::now() - silent_from;
        EXPECT_GE(took, 150ms);
        EXPECT_LT(took, 3000ms);
        EXPECT_EQ(ev.of<client::event::Lost>()[0].reason.code, "no-answer");
    }
}

// The silence limit counts from the last frame of whatever kind, not from the last readable
// message or Pong. Both unreadable text and websocket ping frames must push it back.
TEST(OnlineClient, AnyFrameKeepsTheConnectionAlive) {
    Service service;
    auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast(5000ms, 600ms));
    Events ev{c};
    ASSERT_TRUE(ev.wait_for<client::event::Connected>(1));
    // Stops the Pongs, which would otherwise keep the connection alive and hide what the frames
    // below do.
    service.set_silent(true);
    service.send_text(R"({"t":"NopeAnyFrame"})");  // unreadable, logged, still a sign of life
    for (int i = 0; i < 14; ++i) {  // 840 ms of frames, longer than the limit
        // The 60 ms step is a tenth of the limit, so a delayed sleep does not cause a loss on its
        // own.
        std::this_thread::sleep_for(60ms);
        if (i % 2) {
            service.send_ping_frame();
        } else {
            service.send_text(R"({"t":"NopeAnyFrame"})");
        }
    }
    // Must be checked right after the loop, while the last frame is still recent; the next line
    // then expects the loss once the frames have stopped.
    EXPECT_TRUE(ev.of<client::event::Lost>().empty());
    ASSERT_TRUE(ev.wait_for<client::event::Lost>(1));
    // One text before the loop and seven inside it, for i = 0, 2, up to 12, make eight. The seven
    // ping frames leave no log line.
    EXPECT_EQ(online_test::logged("online: unreadable message (unknown variant `NopeAnyFrame`"), 8u);
    EXPECT_TRUE(ev.of<client::event::Server>().empty());
}

// What is sent between two connections is thrown away, unlike a message queued before the very
// first one, which goes out after the Hello.
TEST(OnlineClient, MessagesQueuedDuringAPauseAreDropped) {
    Service service;
    service.answer_hello(HelloAnswer::TryAgain, "server-full", "voll");
    auto o = fast();
    // The long pause leaves time to change the service's answer and to queue a message before the
    // second attempt starts.
    o.timings.backoff_first = 800ms;
    auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), o);
    Events ev{c};
    ASSERT_TRUE(ev.wait_for<client::event::Lost>(1));
    service.answer_hello(HelloAnswer::Welcome);
    c.send(to_server::Chat{"during the pause"});
    ASSERT_TRUE(ev.wait_for<client::event::Connected>(1));
    // Messages of one connection arrive in order, so had the earlier one been kept, it would have
    // come in before this one.
    c.send(to_server::Chat{"after"});
    ASSERT_TRUE(Service::wait_until([&] { return !service.received("Chat").empty(); }, 2000ms));
    auto chats = service.received("Chat");
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].json["text"], "after");
    // The second connection opens with its own Hello, so no leftover slipped in ahead of it.
    EXPECT_EQ(kinds(service.received(), 2).at(0), "Hello");
}

// Destroying the Client ends it for good, whether it is connected or waiting for its next attempt.
TEST(OnlineClient, DroppingTheHandle) {
    {
        // While connected: one close frame without a status code, no new attempt.
        Service service;
        {
            auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast());
            Events ev{c};
            ASSERT_TRUE(ev.wait_for<client::event::Connected>(1));
        }
        ASSERT_TRUE(Service::wait_until([&] { return service.close_frames() == 1; }, 2000ms));
        EXPECT_FALSE(service.last_close_had_code());
        // Four times the first back-off of 50 ms, so a wrongly started reconnect would have been
        // accepted by now.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(service.accepted(), 1u);
    }
    {
        // While pausing: the thread ends at once.
        Service service;
        service.answer_hello(HelloAnswer::TryAgain, "", "x");
        auto o = fast();
        o.timings.backoff_first = 100ms;
        // Held by pointer so that it can be dropped while the event collector is still in scope.
        // After the reset the collector refers to a destroyed client and is not used again.
        auto c = std::make_unique<Client>(Client::start(service.url(), "vakle", Auth::dev("Ann"), o));
        Events ev{*c};
        ASSERT_TRUE(ev.wait_for<client::event::Lost>(1));
        c.reset();
        // The pause was 100 ms; waiting four times as long shows that it was given up and not
        // merely in progress.
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(service.accepted(), 1u);
    }
}

// Two ways of not getting through share the code "unreachable" but differ in text: an immediate
// error names its cause, a time-out says that there was no answer.
TEST(OnlineClient, ConnectFailures) {
    // Nothing listens: the opening fails at once.
    auto [probe, port] = loopback_socket();
    ASSERT_GE(probe, 0);
    {
        auto c = Client::start("ws://127.0.0.1:" + std::to_string(port) + "/ws", "vakle", Auth::dev("Ann"), fast());
        Events ev{c};
        // A second loss shows that the client retries after a failed opening too.
        ASSERT_TRUE(ev.wait_for<client::event::Lost>(2));
        auto lost = ev.of<client::event::Lost>()[0].reason;
        EXPECT_EQ(lost.code, "unreachable");
        EXPECT_EQ(lost.text.rfind("Server nicht erreichbar (", 0), 0u) << lost.text;
        // An error that came at once must not be reported as the time limit running out.
        EXPECT_NE(lost.text, "Server nicht erreichbar (keine Antwort)");
    }
    // Listening but never answering the handshake: the time limit.
    ASSERT_EQ(::listen(probe, 4), 0);
    {
        // The kernel completes the TCP connection, but nobody answers the websocket request, so
        // the connect limit of 400 ms has to end the attempt.
        auto c = Client::start("ws://127.0.0.1:" + std::to_string(port) + "/ws", "vakle", Auth::dev("Ann"), fast());
        Events ev{c};
        ASSERT_TRUE(ev.wait_for<client::event::Lost>(1));
        EXPECT_EQ(ev.of<client::event::Lost>()[0].reason, (client::Reason{"unreachable", "Server nicht erreichbar (keine Antwort)"}));
    }
    ::close(probe);
}

// Unencrypted connections are accepted only when both conditions hold: a host on this machine and
// a developer sign-in. The two cases break one condition each.
TEST(OnlineClient, PlainWebsocketOnlyForLocalDeveloperSignIn) {
    Service service;
    struct Case {
        std::string address;
        Auth auth;
    };
    const std::vector<Case> refused = {
        {service.url(), Auth::battle_net("secret-token")},
        {"ws://example.invalid/ws", Auth::dev("Ann")},
    };
    for (const auto& r : refused) {
        auto c = Client::start(r.address, "vakle", r.auth, fast());
        Events ev{c};
        // Refused and not Lost: the client rejects the address before it tries to connect, so
        // there are no retries.
        ASSERT_TRUE(ev.wait_for<client::event::Refused>(1)) << r.address;
        EXPECT_EQ(ev.of<client::event::Refused>()[0].reason.code, "insecure");
    }
    // Gives a stray connection time to arrive before the count is taken.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.accepted(), 0u);
    // The token must not appear in anything the service read, whichever message it might have been
    // part of.
    for (const auto& m : service.received()) EXPECT_EQ(m.text.find("secret-token"), std::string::npos);
}

// Two clients play through one service: founding and joining a group, publishing it, member data,
// start, game data, chat, the lobby list, a notice and the change of leader.
TEST(OnlineClient, GroupPlayThroughTheService) {
    Service service;
    auto a = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast());
    auto b = Client::start(service.url(), "vakle", Auth::dev("Bo"), fast());
    Events ea{a}, eb{b};
    ASSERT_TRUE(ea.wait_for<client::event::Connected>(1));
    ASSERT_TRUE(eb.wait_for<client::event::Connected>(1));
    auto id_a = ea.of<client::event::Connected>()[0].me.id;
    auto id_b = eb.of<client::event::Connected>()[0].me.id;

    // The newest group state a client was told. The message may carry no group, which then
    // replaces the earlier one, so none can mean "left" as well as "not yet told".
    auto last_group = [](Events& ev) -> std::optional<Group> {
        std::optional<Group> g;
        for (auto& s : ev.of<client::event::Server>()) {
            if (auto* m = std::get_if<from_server::Group>(&s.message)) g = m->group;
        }
        return g;
    };
    a.send(to_server::CreateGroup{});
    ASSERT_TRUE(Service::wait_until([&] { return last_group(ea).has_value(); }, 2000ms));
    std::string code = last_group(ea)->code;
    // The code made by the service has to pass the client's own check, since Bo joins with it.
    ASSERT_TRUE(check_code(code));
    b.send(to_server::JoinGroup{code});
    // Ann's messages below are meant for a group of two, so she waits until she has been told that
    // Bo is in.
    ASSERT_TRUE(Service::wait_until([&] { auto g = last_group(ea); return g && g->members.size() == 2; }, 2000ms));
    // Ann's messages travel over one connection and are handled in the order they are sent; the
    // wait for Started below relies on that.
    a.send(to_server::SetPublic{Listing{"Ann", "vakle@test", 4, 0, Json::parse(R"({"host":"Ann"})")}});
    b.send(to_server::SetMember{Json::parse(R"({"hero":3,"ready":true})")});
    a.send(to_server::Start{Json::parse(R"({"seed":7})")});
    a.send(to_server::Game{Json::parse(R"({"k":"Rejoin","have":0})"), std::nullopt});
    b.send(to_server::Chat{"hallo"});

    // Looks through everything received so far, so a message that came before the call counts as
    // well.
    auto has = [](Events& ev, auto pred) {
        for (auto& s : ev.of<client::event::Server>()) {
            if (pred(s.message)) return true;
        }
        return false;
    };
    // The two connections are not ordered with each other: ask for the lobby list only once the
    // service has handled Ann's listing (her Start, sent after it, has reached Bo).
    ASSERT_TRUE(Service::wait_until([&] {
        return has(eb, [](const FromServer& m) { return std::holds_alternative<from_server::Started>(m); });
    }, 3000ms));
    b.send(to_server::ListLobbies{std::string("vakle@test"), std::nullopt});
    // All conditions are checked together because messages on two connections may arrive in any
    // order. Bo must hold Ann's game data under her id, the start data and a list of exactly one
    // lobby; Ann must hold Bo's chat and a group that is playing and shows his member data.
    ASSERT_TRUE(Service::wait_until([&] {
        return has(eb, [&](const FromServer& m) { auto* g = std::get_if<from_server::Game>(&m); return g && g->from == id_a && g->data["k"] == "Rejoin"; }) &&
               has(eb, [](const FromServer& m) { auto* s = std::get_if<from_server::Started>(&m); return s && s->setup["seed"] == 7; }) &&
               has(ea, [&](const FromServer& m) { auto* ch = std::get_if<from_server::Chat>(&m); return ch && ch->from == id_b && ch->text == "hallo"; }) &&
               has(eb, [&](const FromServer& m) { auto* l = std::get_if<from_server::Lobbies>(&m); return l && l->lobbies.size() == 1 && l->lobbies[0].code == code; }) &&
               [&] { auto g = last_group(ea); return g && g->playing && g->members.size() == 2 && !g->members[1].state.is_null(); }();
    }, 3000ms));
    auto g = last_group(ea);
    // Fetched anew, since the copy inside the condition is gone.
    ASSERT_TRUE(g && g->public_);
    EXPECT_TRUE(g->playing);
    // Members stand in the order they joined: Ann at 0, Bo at 1.
    EXPECT_EQ(g->members[1].state["hero"], 3);

    // Sent by the service itself and addressed to Bo alone, not caused by a message from Ann.
    service.notice(id_b, "friend-now", "Freund", {{"name", "Ann"}});
    a.send(to_server::LeaveGroup{});  // the leader leaves: Bo leads
    ASSERT_TRUE(Service::wait_until([&] {
        auto gb = last_group(eb);
        return gb && gb->leader == id_b && gb->members.size() == 1 &&
               has(eb, [](const FromServer& m) { auto* n = std::get_if<from_server::Notice>(&m); return n && n->code == "friend-now" && n->args.at(0).second == "Ann"; });
    }, 2000ms));
}

// A "wss" address must not fall back to a plain connection when the other end does not speak TLS.
TEST(OnlineClient, SecureAddressNeedsATlsServer) {
    // A plain websocket server on the other end: the TLS handshake fails, nothing is sent.
    Service service;
    std::string address = "wss://127.0.0.1:" + std::to_string(service.port()) + "/ws";
    auto c = Client::start(address, "vakle", Auth::battle_net("secret-token"), fast());
    Events ev{c};
    ASSERT_TRUE(ev.wait_for<client::event::Lost>(1));
    auto lost = ev.of<client::event::Lost>()[0].reason;
    EXPECT_EQ(lost.code, "unreachable");
    EXPECT_EQ(lost.text.rfind("Server nicht erreichbar (", 0), 0u) << lost.text;
    EXPECT_TRUE(ev.of<client::event::Connected>().empty());
    // The service saw no message at all, so the token was not sent in the clear.
    EXPECT_TRUE(service.received().empty());
}

namespace {

// Threads of this process named like the online thread.
int online_threads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        // A thread may end between the listing and this read; the name then stays empty and is not
        // counted.
        std::string name;
        std::getline(comm, name);
        if (name == "quorvex-online") ++n;
    }
    return n;
}

// Queues more than a loopback connection's socket buffers hold, so that the session's writes
// wait on a service that stopped reading.
void flood(const Client& c) {
    // 48 messages of 1 MiB each. The count must also stay within the default queue limit, or the
    // tests that expect a blocked write would see the error for a full send queue.
    for (int i = 0; i < 48; ++i) c.send(to_server::Chat{std::string(1 << 20, 'x')});
}

// Drops the handle on a thread of its own; the time the drop took, none when it did not return
// within `limit` (the thread is then left behind).
std::optional<std::chrono::steady_clock::duration> timed_drop(std::unique_ptr<Client> handle,
                                                              std::chrono::milliseconds limit) {
    // The promise is shared with the thread, because after a time-out this function returns while
    // the thread may still set the value.
    auto done = std::make_shared<std::promise<std::chrono::steady_clock::duration>>();
    auto took = done->get_future();
    // The handle moves into the thread and is destroyed there. Detached, because joining would
    // block the test on the very hang it looks for.
    std::thread([handle = std::move(handle), done]() mutable {
        const auto before = std::chrono::steady_clock::now();
        handle.reset();
        done->set_value(std::chrono::steady_clock::now() - before);
    }).detach();
    if (took.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return took.get();
}

}  // namespace

// Dropping the handle returns at once whatever the thread is doing, and the thread then ends by
// itself within its close limit. The cases cover the places where it may be waiting: either
// handshake, an idle session and a blocked write.
TEST(OnlineClient, DroppingTheHandleNeverWaits) {
    // A loopback socket that accepts (the kernel's backlog) and never answers.
    auto [probe, port] = loopback_socket();
    ASSERT_GE(probe, 0);
    ASSERT_EQ(::listen(probe, 4), 0);
    const std::string silent = "127.0.0.1:" + std::to_string(port) + "/ws";

    Service service;
    Service deaf;  // stops reading once the client is in
    // Silence limits of ten seconds lie beyond the time each case takes, so they cannot end the
    // thread in place of the drop.
    auto slow = fast(10000ms, 10000ms);
    slow.timings.connect_limit = 15000ms;  // the stop, not the watchdog, must end the wait
    slow.timings.close_limit = 500ms;
    // Added to the close limit of 500 ms, this allows a thread 900 ms to disappear.
    const auto margin = 400ms;
    struct Case {
        const char* name;
        std::string address;
        Auth auth;
        bool connect;
        bool stuck_write;
    };
    const Case cases[] = {
        {"TLS handshake without an answer", "wss://" + silent, Auth::battle_net("t"), false, false},
        {"websocket handshake without an answer", "ws://" + silent, Auth::dev("Ann"), false, false},
        {"mid-session", service.url(), Auth::dev("Ann"), true, false},
        {"a write the service does not take", deaf.url(), Auth::dev("Bo"), true, true},
    };
    // The cases run one after another, and each leaves no online thread behind, which the count at
    // the end of the loop depends on.
    for (const Case& c : cases) {
        auto handle = std::make_unique<Client>(Client::start(c.address, "vakle", c.auth, slow));
        if (c.connect) {
            Events ev{*handle};
            ASSERT_TRUE(ev.wait_for<client::event::Connected>(1)) << c.name;
        } else {
            // There is no event to wait for during a handshake; 200 ms is enough for the thread to
            // be stuck in it.
            std::this_thread::sleep_for(200ms);
        }
        if (c.stuck_write) {
            // Reading stops before the flood, so the data piles up in the socket buffers; the
            // sleep lets the session reach the write that blocks.
            deaf.stop_reading(true);
            flood(*handle);
            std::this_thread::sleep_for(300ms);
        }
        // Guards against a meaningless pass: a client that had already ended would be dropped
        // quickly in any case.
        EXPECT_TRUE(handle->running()) << c.name;
        EXPECT_GE(online_threads(), 1) << c.name;  // with the resolver's helper thread, named after it
        // Waits far longer than the allowed 100 ms, so a slow drop is measured and only a hanging
        // one gives none.
        const auto took = timed_drop(std::move(handle), 5000ms);
        ASSERT_TRUE(took) << c.name << ": the drop waited on the thread";
        EXPECT_LT(*took, 100ms) << c.name << ": the drop waited on the thread";
        // The drop returned without waiting, so the thread's end is checked on its own.
        EXPECT_TRUE(Service::wait_until([] { return online_threads() == 0; }, slow.timings.close_limit + margin))
            << c.name << ": the thread did not end within its close limit";
    }
    // Only the idle session used this service; the one with the blocked write had a service of its
    // own and does not enter this count.
    EXPECT_TRUE(Service::wait_until([&] { return service.close_frames() == 1; }, 1000ms))
        << "the running session said goodbye";

    // A thread that has already ended (a refusal) is gone at once.
    service.answer_hello(HelloAnswer::Refused, "banned", "weg");
    auto refused = std::make_unique<Client>(Client::start(service.url(), "vakle", Auth::dev("Bo"), slow));
    // Once running() is false there is nothing left to say goodbye to, so 200 ms suffices here
    // instead of the close limit.
    ASSERT_TRUE(Service::wait_until([&] { return !refused->running(); }, 2000ms));
    EXPECT_TRUE(Service::wait_until([] { return online_threads() == 0; }, 200ms));
    refused.reset();
    ::close(probe);
}

// A service that stops taking data counts as silent even though the client is busy writing: the
// connection is lost with the same reason as for missing answers, and the client returns later.
TEST(OnlineClient, AWriteTheServiceDoesNotTakeEndsTheConnectionAsSilent) {
    Service service;
    // Long enough for the flood to fill the socket buffers before the session would count the
    // service silent between two writes.
    auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), fast(3000ms, 2500ms));
    Events ev{c};
    ASSERT_TRUE(ev.wait_for<client::event::Connected>(1));
    service.stop_reading(true);
    flood(c);
    // The limit after the Welcome is 2500 ms; the wait of 8000 ms leaves room for moving the flood
    // into the buffers first.
    ASSERT_TRUE(ev.wait_for<client::event::Lost>(1, 8000ms)) << "the session waits on its write";
    EXPECT_EQ(ev.of<client::event::Lost>()[0].reason, (client::Reason{"no-answer", "Keine Antwort vom Server"}));
    // Without this the second connection could not complete, since the service would not read its
    // Hello.
    service.stop_reading(false);
    EXPECT_TRUE(ev.wait_for<client::event::Connected>(2)) << "and connects again";
}

namespace {

// A fresh folder for one test's files, removed afterwards.
struct Scratch {
    std::filesystem::path path;
    Scratch() {
        static int counter = 0;
        // The process id separates test runs going on at the same time, the counter separates
        // several folders within one run.
        path = std::filesystem::temp_directory_path() /
               ("quorvex-online-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        // Errors are collected and ignored, since an exception leaving a destructor would end the
        // process.
        std::filesystem::remove_all(path, ec);
    }
};

// Options for "wss" tests: generous enough for a TLS handshake in a sanitizer build.
client::Options secure_options(const std::filesystem::path& ca_file) {
    auto o = fast();
    o.timings.connect_limit = 3000ms;
    // The services use certificates signed by a root made for the test, which the client accepts
    // only when it is given through this file.
    o.ca_file = ca_file.string();
    return o;
}

}  // namespace

// A whole session over TLS with a certificate the client can verify: sign-in by token, clock,
// messages in both directions and the goodbye.
TEST(OnlineClient, SecureSessionOverLoopback) {
    Scratch scratch;
    support::gameservice::TestAuthority ca("Quorvex Test Root");
    const auto ca_file = scratch.path / "ca.pem";
    ca.write_certificate(ca_file);
    // Issued for the name and for the address. The URL below uses "localhost", so it is the name
    // that has to match.
    const auto leaf = ca.issue("localhost", {"localhost"}, {"127.0.0.1"});
    Service service(support::gameservice::Tls{leaf.certificate, leaf.key});
    ASSERT_EQ(service.url(), "wss://localhost:" + std::to_string(service.port()) + "/ws");
    // Ties the token to a player name; finding that name in the Connected event shows that the
    // token arrived and was recognised.
    service.accept_token("secret-token", "Ann#1234");

    const auto options = secure_options(ca_file);
    auto handle = std::make_unique<Client>(Client::start(service.url(), "vakle", Auth::battle_net("secret-token"), options));
    Events ev{*handle};
    ASSERT_TRUE(ev.wait_for<client::event::Connected>(1));
    EXPECT_EQ(ev.of<client::event::Connected>()[0].me.name, "Ann#1234");
    const auto hellos = service.received("Hello");
    // One Hello only: the first attempt succeeded, without a reconnect that would hide a failed
    // handshake.
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(hellos[0].json["auth"]["BattleNet"]["token"], "secret-token");

    // Pings are answered: the clock gets an offset.
    ASSERT_TRUE(Service::wait_until([&] { return handle->clock().offset.has_value(); }, 3000ms));
    EXPECT_FALSE(service.received("Ping").empty());

    handle->send(to_server::Game{Json{{"k", "Rejoin"}, {"have", 3}}, std::nullopt});
    ASSERT_TRUE(Service::wait_until([&] { return !service.received("Game").empty(); }, 3000ms));
    EXPECT_EQ(service.received("Game")[0].json["data"]["have"], 3);

    // Written by hand, so the client's reading is tested apart from its own writing.
    service.send_text(R"({"t":"Game","from":7,"data":{"k":"Rejoin","have":0}})");
    ASSERT_TRUE(Service::wait_until([&] {
        for (const auto& s : ev.of<client::event::Server>()) {
            if (auto* g = std::get_if<from_server::Game>(&s.message); g && g->from == 7) return true;
        }
        return false;
    }, 3000ms));

    // The event collector still refers to this client, so from here on only the service and the
    // thread count are asked.
    handle.reset();
    EXPECT_TRUE(Service::wait_until([&] { return service.close_frames() == 1; }, 1000ms)) << "the session said goodbye";
    // The count reaches zero only after the TLS session is closed as well, so the close limit plus
    // a margin is allowed.
    EXPECT_TRUE(Service::wait_until([] { return online_threads() == 0; }, options.timings.close_limit + 400ms));
}

// A connection whose certificate does not hold ends as unreachable, before the Hello with its
// token is sent.
TEST(OnlineClient, SecureAddressRefusesAnUntrustedCertificate) {
    Scratch scratch;
    support::gameservice::TestAuthority trusted("Quorvex Test Root");
    support::gameservice::TestAuthority stranger("Somebody Else");
    const auto ca_file = scratch.path / "ca.pem";
    trusted.write_certificate(ca_file);
    struct Case {
        const char* name;
        support::gameservice::Pem leaf;
    };
    // Each certificate is wrong in exactly one way: the first has the right authority but other
    // names, the second the right names but another authority. Both checks are thus tested apart.
    const Case cases[] = {
        {"a certificate for another host name", trusted.issue("elsewhere", {"elsewhere.invalid"}, {"192.0.2.1"})},
        {"a certificate of an authority the client was not given", stranger.issue("localhost", {"localhost"}, {"127.0.0.1"})},
    };
    for (const Case& c : cases) {
        Service service(support::gameservice::Tls{c.leaf.certificate, c.leaf.key});
        service.accept_token("secret-token", "Ann#1234");
        auto handle = Client::start(service.url(), "vakle", Auth::battle_net("secret-token"), secure_options(ca_file));
        Events ev{handle};
        ASSERT_TRUE(ev.wait_for<client::event::Lost>(1)) << c.name;
        const auto lost = ev.of<client::event::Lost>()[0].reason;
        EXPECT_EQ(lost.code, "unreachable") << c.name;
        EXPECT_EQ(lost.text.rfind("Server nicht erreichbar (", 0), 0u) << c.name << ": " << lost.text;
        // Shows that the loss came from the certificate and not from a service that could not be
        // reached.
        EXPECT_GE(service.accepted(), 1u) << c.name << ": the connection was made";
        EXPECT_TRUE(ev.of<client::event::Connected>().empty()) << c.name;
        EXPECT_TRUE(service.received("Hello").empty()) << c.name << ": no token went out";
    }
}

namespace {

// A Chat frame of exactly `bytes` bytes (at least 48).
std::string chat_frame(std::size_t bytes) {
    // The fixed parts take 42 bytes, so 100 bytes hold 58 letters. A size below the fixed parts
    // would wrap round in the subtraction.
    const std::string head = R"({"t":"Chat","from":1,"name":"x","text":")";
    const std::string tail = R"("})";
    return head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
}

// A lobby list of one listed group, exactly `bytes` bytes long (at least 200).
std::string lobby_frame(std::size_t bytes) {
    // A complete and readable lobby list in which only the title grows, so a rejection can come
    // from the size alone.
    const std::string head = R"({"t":"Lobbies","lobbies":[{"code":"ABCDEF","leader":{"id":1,"name":"x"},"listing":{"title":")";
    const std::string tail =
        R"(","mode":"vakle@1","bracket":4,"bots":0,"info":null},"players":1,"free":3,"rating":0,"playing":false}]})";
    return head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
}

// The Server events polled before the first Lost, and that Lost's reason.
struct UntilLost {
    // The reason stays empty when the events contain no Lost, which the test treats as a failure.
    std::size_t server = 0;
    std::optional<client::Reason> reason;
};
// Stops at the first Lost because the same poll may already hold events of the next connection,
// which must not be counted.
UntilLost until_lost(const std::vector<Event>& events) {
    UntilLost out;
    for (const Event& e : events) {
        if (const auto* lost = std::get_if<client::event::Lost>(&e)) {
            out.reason = lost->reason;
            break;
        }
        if (std::holds_alternative<client::event::Server>(e)) ++out.server;
    }
    return out;
}

}  // namespace

// A peer or service that sends more than one connection may hold: the connection ends with a
// reason naming the bound, holding no more than the bound, and the next one comes.
TEST(OnlineClient, BoundsOnWhatAConnectionHolds) {
    // One way of overfilling a connection: the limits, what the service sends, how many messages
    // still get through and the reason given for the end.
    struct Case {
        const char* name;
        client::Limits limits;
        std::function<void(Service&)> send;
        std::size_t taken;  // Server events handed on before the end
        std::string reason;
    };
    client::Limits small_frames;
    // The two bounds differ so that the error text tells which of them was applied.
    small_frames.frame_bytes = 4096;
    small_frames.lobby_frame_bytes = 8192;
    client::Limits few_events;
    // That leaves seven places for messages, so of the 20 sent the eighth ends the connection.
    few_events.events = 8;  // the Connected event is one of them
    client::Limits few_bytes;
    // Three chats of 1000 bytes and the Welcome fit into 3100 bytes; the fourth chat would bring
    // the sum above 4000. The Welcome must therefore stay within 100 bytes.
    few_bytes.event_bytes = 3 * 1000 + 100;  // the Welcome's bytes count too
    const std::string zeros = [] {
        // A Game frame of 16 MiB of zeros, the size the websocket library would take by itself.
        std::string text = R"({"t":"Game","from":1,"data":[)";
        while (text.size() < (16u << 20)) text += "0,";
        // The loop stops after a comma, so one more zero closes the list and the text stays valid
        // JSON. Only its size can be the cause of the refusal.
        return text + "0]}";
    }();
    const Case cases[] = {
        {"16 MiB of zeros", client::Limits{}, [&](Service& s) { s.send_text(zeros); }, 0,
         "Netzwerk: Nachricht über 2097152 Bytes"},
        {"a frame of the limit is taken, one byte more is not", small_frames,
         [](Service& s) {
             // One frame exactly on the bound, then one a single byte above it: the first is
             // handed on, the second ends the connection.
             s.send_text(chat_frame(4096));
             s.send_text(chat_frame(4097));
         },
         1, "Netzwerk: Nachricht über 4096 Bytes"},
        {"a lobby list may be larger, up to a bound of its own", small_frames,
         [](Service& s) {
             // Both frames are larger than the 4096 bytes allowed elsewhere, so the first gets
             // through only because lobby lists are measured by their own bound.
             s.send_text(lobby_frame(8192));
             s.send_text(lobby_frame(8193));
         },
         1, "Netzwerk: Nachricht über 8192 Bytes"},
        {"events the game does not poll", few_events,
         [](Service& s) {
             for (int i = 0; i < 20; ++i) s.send_text(chat_frame(100));
         },
         7, "Netzwerk: zu viele ungelesene Nachrichten"},
        {"the bytes behind them", few_bytes,
         [](Service& s) {
             for (int i = 0; i < 5; ++i) s.send_text(chat_frame(1000));
         },
         3, "Netzwerk: zu viele ungelesene Nachrichten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service service;
        auto o = fast();
        o.limits = c.limits;
        auto client = Client::start(service.url(), "vakle", Auth::dev("Ann"), o);
        // The service's send goes to open connections, so the client has to be in before the case
        // starts.
        ASSERT_TRUE(Service::wait_until([&] { return service.open_connections() == 1 && !service.received("Hello").empty(); },
                                        3000ms));
        std::this_thread::sleep_for(100ms);  // the Welcome is out
        c.send(service);
        // Nothing is polled until the next connection is in.
        ASSERT_TRUE(Service::wait_until([&] { return service.accepted() >= 2; }, 8000ms));
        // A single poll fetches what the first connection left behind, its Lost event and whatever
        // the second has added.
        const UntilLost got = until_lost(client.poll());
        // Messages taken before the end are still handed on; the bound does not discard them.
        EXPECT_EQ(got.server, c.taken);
        ASSERT_TRUE(got.reason);
        EXPECT_EQ(*got.reason, (client::Reason{"network", c.reason}));
    }
}

// Queueing more than the limit ends the connection at once, even while the session's thread is
// held up in a write and cannot empty the queue.
TEST(OnlineClient, AFullSendQueueEndsTheConnectionEvenDuringAWrite) {
    Service service;
    auto o = fast(10000ms, 10000ms);  // the write limit would end it only after ten seconds
    // The flood sends 48 messages, so the limit is exceeded even if some have already left the
    // queue for the socket.
    o.limits.queued = 8;
    auto c = Client::start(service.url(), "vakle", Auth::dev("Ann"), o);
    Events ev{c};
    ASSERT_TRUE(ev.wait_for<client::event::Connected>(1));
    service.stop_reading(true);
    const auto before = std::chrono::steady_clock::now();
    flood(c);
    // The 3000 ms lie well below the silence limit of ten seconds, so only the full queue can
    // explain a loss in this time.
    ASSERT_TRUE(ev.wait_for<client::event::Lost>(1, 3000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3000ms);
    EXPECT_EQ(ev.of<client::event::Lost>()[0].reason,
              (client::Reason{"network", "Netzwerk: zu viele Nachrichten warten auf den Versand"}));
    // The service must read again before it can take the Hello of the second connection.
    service.stop_reading(false);
    ASSERT_TRUE(ev.wait_for<client::event::Connected>(2));
    c.send(to_server::Chat{"after"});
    // The service may still be reading the first connection's flood when "after" arrives on the
    // second, so "after" need not be the last chat it read.
    const auto after_read = [&] {
        // Looks for the text anywhere among the chats read so far, whichever connection they came
        // from.
        const auto chats = service.received("Chat");
        return std::any_of(chats.begin(), chats.end(), [](const auto& m) { return m.json["text"] == "after"; });
    };
    ASSERT_TRUE(Service::wait_until(after_read, 10000ms)) << "the next connection sends again";
}

// At the process's exit a thread still saying goodbye is waited for, up to its close limit,
// before the static clean-up. The test runs itself again as a child that drops its handle and
// exits while a service that reads nothing keeps the closing handshake open.
namespace {
// An exit handler takes no arguments, so the path has to reach it through a variable that lives
// until then.
std::string exit_report_path;
void report_online_threads_at_exit() {
    // Registered before the client's own exit handler: it runs after it.
    int left = online_threads();
    // Allows up to 50 times 10 ms, because a thread that has finished its work may still be listed
    // for a moment.
    for (int i = 0; i < 50 && left > 0; ++i) {
        std::this_thread::sleep_for(10ms);
        left = online_threads();
    }
    // The parent reads this number; the file is closed within the statement, before the process
    // goes on ending.
    std::ofstream(exit_report_path) << left;
}
}  // namespace

// One test in two roles, told apart by an environment variable. The parent provides the service
// and starts the child; the child drops its client and exits at once, and its exit handler writes
// down how many online threads were left.
TEST(OnlineClient, TheExitWaitsForTheThreadsGoodbye) {
    if (const char* child = std::getenv("QUORVEX_TEST_EXIT_URL")) {
        exit_report_path = std::getenv("QUORVEX_TEST_EXIT_REPORT");
        // Has to come before Client::start: exit handlers run in reverse order of registration, so
        // the report is made after the client's own waiting.
        std::atexit(report_online_threads_at_exit);
        auto o = fast();
        // Long enough that the exit really has to wait, since the service does not take part in
        // the closing.
        o.timings.close_limit = 3000ms;
        {
            auto c = Client::start(child, "vakle", Auth::dev("Ann"), o);
            // Gives the client time to connect; it is dropped at the end of this block, directly
            // before the exit.
            std::this_thread::sleep_for(1000ms);
        }
        // Leaves through the exit handlers without returning to the test framework, so the parent
        // sees exactly this status.
        std::exit(0);
    }
    Service service;
    // Set before the child starts, so nothing it sends is read at any point.
    service.stop_reading(true);
    Scratch scratch;
    const auto report = scratch.path / "threads.txt";
    // The resolved path names the running test program itself, whatever folder it was started
    // from.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter limits the child to this one test, and the two variables put it into the child's
    // role.
    const std::string command = "env QUORVEX_TEST_EXIT_URL='" + service.url() + "' QUORVEX_TEST_EXIT_REPORT='" +
                                report.string() + "' '" + self + "' --gtest_filter=OnlineClient.TheExitWaitsForTheThreadsGoodbye";
    const auto before = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    // A result of -1 means that no child could be started; the next check rules out one ended by a
    // signal, which has no exit status.
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    EXPECT_EQ(service.accepted(), 1u) << "the child was connected";
    std::ifstream in(report);
    // Stays -1 when the child wrote no report, so a missing file fails the check instead of
    // passing as zero threads.
    int left = -1;
    in >> left;
    EXPECT_EQ(left, 0) << "the online thread still ran when the static clean-up began";
    // The child needs one second to connect, up to three for the goodbye and half a second for the
    // report; 20 seconds only catch an exit that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
}
