/*
 * Tests the online side of the game client, from plain helpers (shown names, error texts, listing
 * lines) up to the browser sign-in and the connection to a local service. Time is passed into
 * run_connect by hand, so waits such as the 1.5 s before a poll cost no real time; where a request
 * or a service has to answer, wait_until repeats frames up to a limit. Online holds what the
 * connect step, the session and the tests share, while ConnectState keeps what the connect step
 * remembers between frames. Connect runs before the session in each full frame, and several
 * expected values depend on that order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/app.hpp"
#include "common/i18n.hpp"
#include "net/connect.hpp"
#include "net/online.hpp"
#include "net/session.hpp"
#include "net_fixture.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/gameservice/certs.hpp"
#include "support/gameservice/service.hpp"
#include "support/gameservice/signin.hpp"

namespace vakle::net {
namespace {

namespace qo = quorvex_online;
namespace fs = std::filesystem;
using vakle::testing::EnvScope;

TEST(NetOnline, ShortNames) {
    // The name ends at the first '#', so "Name#1234#5" gives "Name" and "#1234" gives nothing. A
    // line break turns into a space, and the direction override and the private-use character at
    // the end of the last case are dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"Name#1234", "Name"}, {"Name#1234#5", "Name"}, {"#1234", ""}, {"Plain", "Plain"}, {"", ""},
        // as the interface shows a name: what a player can type, sixteen characters
        {"Zwölf\nYou#12", "Zwölf You"}, {"Sixteen_Letters_and_more#1", "Sixteen_Letters_"},
        {"\u0416\u0416a\u00df\u202e\ue000", "\u0416\u0416a\u00df"}};
    for (const auto& [name, want] : cases) EXPECT_EQ(short_name(name), want) << name;
}

TEST(NetOnline, SignInErrorTexts) {
    // The kind of error is recognised by words within the German text. When both phrases occur, as
    // in the third case, the slow one wins. Text that matches neither is shown inside the general
    // message.
    const std::pair<const char*, std::string> cases[] = {
        {"Das hat zu lange gedauert", i18n::tr("net-login-slow")},
        {"in einem anderen Netz", i18n::tr("net-login-elsewhere")},
        {"zu lange, und aus einem anderen Netz", i18n::tr("net-login-slow")},
        {"Zeitüberschreitung", i18n::tr("net-login-failed", platform::fluent::Args{{"why", "Zeitüberschreitung"}})},
    };
    for (const auto& [error, want] : cases) EXPECT_EQ(login_error_text(error), want) << error;
    // If the two translations were equal, the cases above could not notice a mix-up.
    EXPECT_NE(i18n::tr("net-login-slow"), i18n::tr("net-login-elsewhere"));
}

TEST(NetOnline, Addresses) {
    EnvScope env;
    env.unset("VAKLE_ONLINE");
    EXPECT_EQ(online_url(), DEFAULT_ONLINE_URL);
    EXPECT_TRUE(online_url().starts_with("wss://"));
    EXPECT_TRUE(online_url().ends_with("/ws"));
    env.set("VAKLE_ONLINE", "ws://127.0.0.1:9/ws");
    EXPECT_EQ(online_url(), "ws://127.0.0.1:9/ws");
    env.set("VAKLE_ONLINE", "");
    EXPECT_EQ(online_url(), "") << "an empty value is kept";
    // The byte 0xff cannot occur in UTF-8. Unlike an empty value, which is passed on, such a value
    // falls back to the default.
    env.set("VAKLE_ONLINE", "ws://\xff");
    EXPECT_EQ(online_url(), DEFAULT_ONLINE_URL) << "not UTF-8 counts as unset";

    // The marker file lies below LOCALAPPDATA, which is how the connect tests move it into a
    // temporary directory.
    env.set("LOCALAPPDATA", "/data");
    EXPECT_EQ(online_game_path(), fs::path("/data/KelvoruVakleRodo/cache/vakle/online-game.txt"));
}

std::string account(std::uint64_t expires_at) {
    // The token contains the expiry time, so a test can tell which account was used: 1000061 gives
    // "tok-1000061".
    return qo::login::account_json(qo::login::Account{5, "Vak#1", "tok-" + std::to_string(expires_at), expires_at});
}

TEST(NetOnline, AuthChoice) {
    EnvScope env;
    env.unset("VAKLE_DEV_NAME");
    // The services get this fixed time as their clock, which makes the expiry limit exact.
    const std::uint64_t now = 1'000'000;
    struct Case {
        std::optional<std::uint64_t> expires_in;
        bool used;
    };
    // A stored account needs more than 60 seconds of life left: at exactly 60 it is passed over,
    // at 61 it is used. The empty case stands for a store without an account.
    for (const Case c : {Case{60, false}, Case{61, true}, Case{std::nullopt, false}}) {
        auto services = vakle::testing::quiet_services(
            [&]() -> std::optional<std::string> {
                if (!c.expires_in) return std::nullopt;
                return account(now + *c.expires_in);
            },
            now);
        auto auth = auth_choice(services);
        if (c.used) {
            ASSERT_TRUE(auth);
            EXPECT_EQ(*auth, qo::Auth::battle_net("tok-" + std::to_string(now + *c.expires_in)));
        } else {
            EXPECT_FALSE(auth);
        }
    }

    env.set("VAKLE_DEV_NAME", "Tester");
    int reads = 0;
    // The store would offer a perfectly usable account here, so the result shows that the
    // developer name takes precedence and not just that it fills a gap.
    auto services = vakle::testing::quiet_services([&]() -> std::optional<std::string> {
        ++reads;
        return account(now + 3600);
    });
    EXPECT_EQ(auth_choice(services), qo::Auth::dev("Tester"));
    EXPECT_EQ(reads, 0) << "a developer sign-in never reads the store";
}

TEST(NetOnline, SendWithoutAClientDoesNothing) {
    // A default Online has no client. Both calls have to cope with that, and neither may open a
    // connection on its own.
    Online online;
    online.send(qo::to_server::Chat{"hallo"});
    report_insult(online, 4);
    EXPECT_FALSE(online.client);
}

TEST(NetConnect, MarkerAge) {
    vakle::testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_DEV_NAME").unset("VAKLE_DEV_BLIP");
    const fs::path marker = online_game_path();
    fs::create_directories(marker.parent_path());
    std::ofstream(marker) << "on";
    OnlineServices services{vakle::testing::quiet_services(vakle::testing::no_account), "http://127.0.0.1:9", {}};
    using namespace std::chrono_literals;
    struct Case {
        std::chrono::seconds age;
        bool wanted;
    };
    // A marker younger than 320 seconds asks for going online. The case of 319 leaves a second for
    // the call to run, while 320 can only grow older. A time 30 seconds in the future does not
    // count as fresh.
    for (const Case c : {Case{319s, true}, Case{320s, false}, Case{-30s, false}}) {
        fs::last_write_time(marker, fs::file_time_type::clock::now() - c.age);
        Online online;
        ConnectState own;
        run_connect(online, own, services, 0.016f, 0.0f);
        EXPECT_EQ(online.want_online, c.wanted) << c.age.count();
        EXPECT_FALSE(online.client);
        // A fresh marker leads straight to an attempt, which ends as signed out because the store
        // is empty. Without one the state stays as it was.
        EXPECT_EQ(is<state::LoggedOut>(online.state), c.wanted) << "no stored account: signed out";
        // Read on the first frame only.
        online.want_online = false;
        // Now the file is as fresh as can be, so a second reading would switch want_online back
        // on.
        fs::last_write_time(marker, fs::file_time_type::clock::now());
        run_connect(online, own, services, 0.016f, 0.1f);
        EXPECT_FALSE(online.want_online);
    }
    fs::remove(marker);
    Online online;
    ConnectState own;
    run_connect(online, own, services, 0.016f, 0.0f);
    EXPECT_FALSE(online.want_online);
    EXPECT_TRUE(is<state::Idle>(online.state)) << "nothing wanted, nothing tried";
}

TEST(NetConnect, SignedOutAndRefusedAreEnds) {
    vakle::testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).set("VAKLE_DEV_NAME", "Dev");
    OnlineServices services{vakle::testing::quiet_services(vakle::testing::no_account), "http://127.0.0.1:9", {}};
    // Going online is wanted and a developer name is at hand, so the state is the one thing
    // holding the connect step back. It must also stay as it is, with the reason of a refusal kept
    // for display.
    for (OnlineState end : {OnlineState{state::LoggedOut{}}, OnlineState{state::Refused{Reason{"banned", "weg"}}}}) {
        Online online;
        online.want_online = true;
        online.state = end;
        ConnectState own;
        run_connect(online, own, services, 0.016f, 0.0f);
        EXPECT_FALSE(online.client);
        EXPECT_EQ(online.state, end);
    }
}

TEST(NetConnect, DevBlip) {
    support::gameservice::Service service;
    vakle::testing::TempDir dir;
    EnvScope env;
    // The value "5 3" asks for a break that starts 5 seconds after it is read and lasts 3 seconds.
    env.set("LOCALAPPDATA", dir.path().string())
        .set("VAKLE_ONLINE", service.url())
        .set("VAKLE_DEV_NAME", "Blip")
        .set("VAKLE_DEV_BLIP", "5 3");
    OnlineServices services{vakle::testing::quiet_services(vakle::testing::no_account), "http://127.0.0.1:9", {}};
    Online online;
    online.want_online = true;
    ConnectState own;
    run_connect(online, own, services, 0.016f, 1.0f);
    ASSERT_TRUE(online.client);
    EXPECT_TRUE(is<state::Connecting>(online.state));
    EXPECT_FALSE(own.blip.active) << "the variable is read only while online";

    // The state is set by hand, as no session runs here to move it on from Connecting. The
    // variable is then read at 2.0, which puts the window at 7.0 to 10.0.
    online.state = state::Online{};
    run_connect(online, own, services, 0.016f, 2.0f);
    EXPECT_TRUE(own.blip.active);
    EXPECT_FLOAT_EQ(own.blip.start, 7.0f);
    EXPECT_FLOAT_EQ(own.blip.end, 10.0f);
    EXPECT_TRUE(online.client);

    // The start belongs to the window: at exactly 7.0 the client is dropped and the state becomes
    // Lost.
    run_connect(online, own, services, 0.016f, 7.0f);
    EXPECT_FALSE(online.client);
    EXPECT_EQ(online.state, OnlineState(state::Lost{Reason{"", "dev"}}));
    run_connect(online, own, services, 0.016f, 9.9f);
    EXPECT_FALSE(online.client) << "no connection inside the window";

    // The end does not belong to it: at exactly 10.0 a new client is started.
    run_connect(online, own, services, 0.016f, 10.0f);
    ASSERT_TRUE(online.client);
    EXPECT_TRUE(is<state::Connecting>(online.state));
    online.state = state::Online{};
    // Online again, the variable is still set. A second reading would move the start to 25, so the
    // unchanged 7.0 below shows that there was none.
    run_connect(online, own, services, 0.016f, 20.0f);
    EXPECT_TRUE(online.client) << "the window is used once";
    EXPECT_FLOAT_EQ(own.blip.start, 7.0f);
}

TEST(NetConnect, DevBlipThatDoesNotRead) {
    EnvScope env;
    OnlineServices services{vakle::testing::quiet_services(vakle::testing::no_account), "http://127.0.0.1:9", {}};
    // The form is strict: two numbers with exactly one space between them. A missing or third
    // part, a double space, a letter and a byte that is not UTF-8 each leave the blip off.
    for (const char* text : {"5", "5  3", "a 3", "5 3 1", "\xff 3"}) {
        env.set("VAKLE_DEV_BLIP", text);
        Online online;
        online.state = state::Online{};
        ConnectState own;
        // Marked as past the first frame, so that a marker file on this machine, whose directory
        // is not redirected here, plays no part.
        own.first_run_done = true;
        run_connect(online, own, services, 0.016f, 0.0f);
        EXPECT_FALSE(own.blip.active) << text;
    }
}

TEST(NetOnline, ListingLines) {
    auto listing = [](std::string title, qo::Json info) {
        qo::Listing l;
        l.title = std::move(title);
        l.mode = "vakle@x";
        l.info = std::move(info);
        return l;
    };
    // The expected lines are built through the same translation keys, so the cases hold in
    // whichever language is active.
    auto vakle_line = [](const std::string& name) {
        return i18n::tr("net-listing-vakle", platform::fluent::Args{{"name", name}});
    };
    auto minigame_line = [](const std::string& name, const char* id) {
        return i18n::tr("net-listing-minigame",
                        platform::fluent::Args{{"name", name}, {"game", i18n::tr(std::string("mg-") + id)}});
    };
    const std::string someone = i18n::tr("net-someone");
    struct Case {
        const char* name;
        qo::Listing listing;
        std::string want;
    };
    // The name is `host` when that is text, otherwise the title, and an empty result becomes the
    // word for someone. An empty host therefore does not fall back to the title "Tisch". The
    // minigame line needs `single` to be a known id in its exact case: "Kloppe" yields the plain
    // line.
    const Case cases[] = {
        {"host from info", listing("Tisch", {{"host", "Ann"}}), vakle_line("Ann")},
        {"no info: the title", listing("Tisch", nullptr), vakle_line("Tisch")},
        {"a host that is no text", listing("Tisch", {{"host", 5}}), vakle_line("Tisch")},
        {"info that is no object", listing("Tisch", qo::Json::array({"host", "Ann"})), vakle_line("Tisch")},
        {"an empty host", listing("Tisch", {{"host", ""}}), vakle_line(someone)},
        {"an empty title", listing("", nullptr), vakle_line(someone)},
        {"one minigame", listing("Tisch", {{"host", "Ann"}, {"single", "kloppe"}}), minigame_line("Ann", "kloppe")},
        {"the last minigame", listing("Tisch", {{"single", "kanone"}}), minigame_line("Tisch", "kanone")},
        {"an unknown id", listing("Tisch", {{"single", "Kloppe"}}), vakle_line("Tisch")},
        {"an id that is no text", listing("Tisch", {{"single", 1}}), vakle_line("Tisch")},
    };
    for (const Case& c : cases) EXPECT_EQ(listing_line(c.listing), c.want) << c.name;
    EXPECT_NE(minigame_line("Ann", "kloppe"), vakle_line("Ann"));
}

// Sign-in services that record the opened address.
struct Browser {
    std::vector<std::string> opened;
    OnlineServices services(const std::string& base) {
        OnlineServices s{vakle::testing::quiet_services(vakle::testing::no_account), base, {}};
        // The function keeps `this`, so the Browser has to outlive the services made from it.
        // Copies of those services write into the same list.
        s.login.open_url = [this](const std::string& url) -> platform::Result<void, std::string> {
            opened.push_back(url);
            return {};
        };
        return s;
    }
};

TEST(NetOnline, StartLogin) {
    support::gameservice::SignIn signin;
    Browser browser;
    // The language is one value for the whole process, so it is remembered here and put back after
    // the loop.
    const auto before = i18n::current_language.load();
    struct Case {
        i18n::Language language;
        const char* lang;
    };
    for (const Case c : {Case{i18n::Language::German, "lang=de"}, Case{i18n::Language::English, "lang=en"}}) {
        // The sign-in page is to open in the game's language, which goes into the address as
        // `lang`.
        i18n::current_language = static_cast<std::uint8_t>(c.language);
        Online online;
        online.state = state::LoggedOut{};
        start_login(online, browser.services(signin.base_url()));
        ASSERT_TRUE(online.login) << c.lang;
        EXPECT_EQ(online.login->base, signin.base_url());
        EXPECT_FLOAT_EQ(online.login_poll, 1.5f);
        EXPECT_TRUE(is<state::LoggingIn>(online.state));
        EXPECT_FALSE(online.notice);
        ASSERT_FALSE(browser.opened.empty());
        const std::string& url = browser.opened.back();
        EXPECT_TRUE(url.starts_with(signin.base_url() + "/auth/start?")) << url;
        EXPECT_NE(url.find("game=vakle"), std::string::npos) << url;
        EXPECT_NE(url.find(c.lang), std::string::npos) << url;

        // A second start replaces the pending one.
        const std::string first = online.login->state;
        // Moved off its starting value, so the check below can see that a new start sets the wait
        // back to 1.5.
        online.login_poll = 0.2f;
        start_login(online, browser.services(signin.base_url()));
        ASSERT_TRUE(online.login);
        EXPECT_NE(online.login->state, first);
        EXPECT_FLOAT_EQ(online.login_poll, 1.5f);
    }
    i18n::current_language = before;

    // Failures: a notice for 6 s; the state and a pending sign-in stay.
    auto no_browser = browser.services(signin.base_url());
    // This copy of the services fails at the last step, when the address is handed to the browser.
    no_browser.login.open_url = [](const std::string&) -> platform::Result<void, std::string> {
        return platform::err(std::string("kein Browser"));
    };
    struct Failure {
        const char* name;
        OnlineServices services;
    };
    // The second case uses plain http to another host, which start_login turns down; on this
    // machine plain http works, as the loop above shows.
    const Failure failures[] = {
        {"the browser does not open", no_browser},
        {"a plain address off this machine", browser.services("http://login.example.com")},
    };
    for (const Failure& f : failures) {
        Online online;
        online.state = state::Online{};
        // Recognisable values for a sign-in already under way: if a failed start touched it, the
        // base or the remaining 0.7 seconds would change.
        online.login = qo::login::PendingLogin{"https://kept", std::string(32, 'a'), {}};
        online.login_poll = 0.7f;
        start_login(online, f.services);
        EXPECT_TRUE(is<state::Online>(online.state)) << f.name;
        ASSERT_TRUE(online.login) << f.name;
        EXPECT_EQ(online.login->base, "https://kept") << f.name;
        EXPECT_FLOAT_EQ(online.login_poll, 0.7f) << f.name;
        ASSERT_TRUE(online.notice) << f.name;
        EXPECT_FLOAT_EQ(online.notice->seconds, 6.0f) << f.name;
        // The error's own wording is not fixed here. To find the part before it, the message is
        // made with "x" as the reason and cut at the first x; the notice has to begin with that
        // part and go on beyond it.
        const std::string failed = i18n::tr("net-login-failed", platform::fluent::Args{{"why", "x"}});
        const std::string lead = failed.substr(0, failed.find('x'));
        EXPECT_TRUE(online.notice->text.starts_with(lead)) << f.name << ": " << online.notice->text;
        EXPECT_GT(online.notice->text.size(), lead.size()) << f.name << ": the error text follows";
    }
}

// The connect system and the session of one game, driven frame by frame.
struct Driven {
    Online online;
    ConnectState own;
    OnlineServices services;
    float elapsed = 0.0f;

    // Connect runs first and the session second with the same delta. A notice raised by connect
    // has therefore lost one delta by the end of its first frame: 6.0 becomes 5.5 in a frame of
    // 0.5.
    void frame(float delta) {
        elapsed += delta;
        run_connect(online, own, services, delta, elapsed);
        SessionFrame f{online, nullptr, delta, std::chrono::steady_clock::now()};
        run_session(f);
    }
    // Starts the browser sign-in and runs frames of `delta` until the state is `S`.
    template <class S>
    bool sign_in_until(float delta) {
        online.want_online = true;
        start_login(online, services);
        // `delta` is game time only, so the 1.5 seconds before the first poll pass within a few
        // frames. The 3 seconds are real time and bound the wait for the answer.
        return support::gameservice::Service::wait_until([&] {
            frame(delta);
            return is<S>(online.state);
        }, std::chrono::milliseconds(3000));
    }
};

TEST(NetConnect, SignInPoll) {
    using namespace std::chrono_literals;
    vakle::testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_DEV_NAME").unset("VAKLE_DEV_BLIP");
    // The client refuses to send a Battle.net token to a plain address, so the service has to
    // speak TLS. Its certificate comes from a root made for this test, which the client learns
    // through ca_file.
    support::gameservice::TestAuthority ca("Vakle Test Root");
    const auto leaf = ca.issue("localhost", {"localhost"}, {"127.0.0.1"});
    ca.write_certificate(dir.path() / "ca.pem");
    support::gameservice::Service service(support::gameservice::Tls{leaf.certificate, leaf.key});
    service.accept_token("tok-7", "Vak#7");
    env.set("VAKLE_ONLINE", service.url());
    support::gameservice::SignIn signin;
    // The delay holds the answer back long enough for several frames to run while the request is
    // open.
    signin.delay_polls(300ms);
    Browser browser;

    Driven game{{}, {}, browser.services(signin.base_url())};
    game.services.client_options.ca_file = (dir.path() / "ca.pem").string();
    game.services.client_options.timings.connect_limit = 3000ms;
    game.online.want_online = true;
    start_login(game.online, game.services);
    ASSERT_TRUE(game.online.login);

    // 1.5 less 1.0 leaves 0.5, too early for a poll. The next frame of 1.0 uses up the rest and
    // starts one.
    game.frame(1.0f);
    EXPECT_FALSE(game.own.poll) << "1.5 s to the first poll";
    EXPECT_FLOAT_EQ(game.online.login_poll, 0.5f);
    game.frame(1.0f);
    ASSERT_TRUE(game.own.poll) << "the poll runs";
    // The frames go on while the request waits; one request at a time, the spacing counted from
    // its end.
    int frames = 0;
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        game.frame(1.0f);
        ++frames;
        return !game.own.poll;
    }, 3000ms));
    EXPECT_GT(frames, 1) << "the answer came in a later frame";
    EXPECT_EQ(signin.polls(), 1u);
    // The wait starts afresh when the answer is in. Had the frames during the request counted, a
    // frame of 1.0 each, the value would be lower.
    EXPECT_FLOAT_EQ(game.online.login_poll, 1.5f);
    EXPECT_TRUE(game.online.login) << "still waiting";
    EXPECT_TRUE(is<state::LoggingIn>(game.online.state));
    // Again 1.5 less 1.0, so no request may go out and the counter stays at 1.
    game.frame(1.0f);
    EXPECT_FALSE(game.own.poll);
    EXPECT_EQ(signin.polls(), 1u);

    // The finished sign-in starts a client with the account's token.
    signin.delay_polls(0ms);
    signin.finish_all(support::gameservice::Finished{"tok-7", 7, "Vak#7", 3600});
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        game.frame(0.5f);
        return game.online.client.has_value();
    }, 3000ms));
    EXPECT_FALSE(game.online.login);
    EXPECT_TRUE(is<state::Connecting>(game.online.state));
    // The client works outside the frame loop, so frames are repeated until the session has picked
    // up that the service let the player in.
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        game.frame(0.05f);
        return is<state::Online>(game.online.state);
    }, 5000ms));
    ASSERT_TRUE(game.online.me);
    EXPECT_EQ(game.online.me->name, "Vak#7");
    const auto hellos = service.received("Hello");
    // One Hello in total: the sign-in made a single connection, and it carried the token from the
    // finished poll.
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(hellos[0].json["auth"]["BattleNet"]["token"], "tok-7");
}

TEST(NetConnect, SignInPollFailsOrMeetsAPlainAddress) {
    using namespace std::chrono_literals;
    vakle::testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_DEV_NAME").unset("VAKLE_DEV_BLIP");
    support::gameservice::Service service;
    env.set("VAKLE_ONLINE", service.url());
    support::gameservice::SignIn signin;
    Browser browser;

    // Signed in on another network: signed out, with the matching text.
    {
        signin.other_network(true);
        Driven game{{}, {}, browser.services(signin.base_url())};
        ASSERT_TRUE(game.sign_in_until<state::LoggedOut>(0.5f));
        EXPECT_FALSE(game.online.login);
        EXPECT_FALSE(game.online.client);
        ASSERT_TRUE(game.online.notice);
        EXPECT_EQ(game.online.notice->text, i18n::tr("net-login-elsewhere"));
        // The waiting loop stops in the very frame that raised the notice, so exactly one delta
        // has gone.
        EXPECT_FLOAT_EQ(game.online.notice->seconds, 6.0f - 0.5f) << "counted down by the session";
        signin.other_network(false);
    }

    // A Battle.net token and a plain address: refused by the client, signed out once, no retry.
    vakle::testing::CaptureLog log;
    signin.finish_all(support::gameservice::Finished{"tok-8", 8, "Vak#8", 3600});
    Driven game{{}, {}, browser.services(signin.base_url())};
    ASSERT_TRUE(game.sign_in_until<state::LoggedOut>(0.5f));
    // Five more seconds of game time with want_online still set, which gives a retry the chance to
    // show itself as a client or as a second warning.
    for (int i = 0; i < 10; ++i) game.frame(0.5f);
    EXPECT_FALSE(game.online.client);
    EXPECT_TRUE(is<state::LoggedOut>(game.online.state));
    EXPECT_EQ(service.accepted(), 0u) << "the token never went out";
    const std::string text = log.text();
    // The first and the last place found are the same, so the line occurs exactly once.
    const auto first = text.find("online: refused (");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(first, text.rfind("online: refused (")) << "one warning line: " << text;
}

TEST(NetConnect, AnAnswerForAReplacedSignInIsDropped) {
    using namespace std::chrono_literals;
    vakle::testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_DEV_NAME").unset("VAKLE_DEV_BLIP");
    env.set("VAKLE_ONLINE", "ws://127.0.0.1:9/ws");  // refused at once for the token: nothing leaves
    support::gameservice::SignIn signin;
    // The delay keeps the first poll open while the sign-in is replaced.
    signin.delay_polls(300ms);
    signin.other_network(true);  // the answer of the first poll: a failure
    Browser browser;
    Driven game{{}, {}, browser.services(signin.base_url())};
    game.online.want_online = true;
    start_login(game.online, game.services);
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        game.frame(0.5f);
        return game.own.poll.has_value();
    }, 3000ms));
    start_login(game.online, game.services);  // the player starts again while the poll runs
    // The state string identifies a sign-in. It tells the answer for the old one from the one now
    // pending.
    const std::string second = game.online.login->state;
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        game.frame(0.0f);  // no time passes: no new poll begins
        return !game.own.poll;
    }, 3000ms));
    signin.other_network(false);
    EXPECT_EQ(signin.polls(), 1u);
    // The late answer was a failure, but for the first sign-in. Applied to the new one it would
    // have signed the player out and shown a notice.
    EXPECT_TRUE(is<state::LoggingIn>(game.online.state));
    ASSERT_TRUE(game.online.login);
    EXPECT_EQ(game.online.login->state, second);
    EXPECT_FALSE(game.online.notice);

    // The new sign-in is polled and finishes.
    signin.delay_polls(0ms);
    signin.finish(second, support::gameservice::Finished{"tok-9", 9, "Vak#9", 3600});
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        game.elapsed += 0.5f;
        // Connect runs alone here. A full frame would let the session see the client's refusal of
        // the plain address, and the state might already have left Connecting when it is checked
        // below.
        run_connect(game.online, game.own, game.services, 0.5f, game.elapsed);
        return !game.online.login;
    }, 3000ms));
    EXPECT_TRUE(game.online.client);
    EXPECT_TRUE(is<state::Connecting>(game.online.state));
    // One poll for the replaced sign-in and one for the new.
    EXPECT_EQ(signin.polls(), 2u);
}

TEST(NetConnect, AddOnlineRunsConnectBeforeSession) {
    using namespace std::chrono_literals;
    vakle::testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_DEV_BLIP").unset("VAKLE_DEV_NAME");
    support::gameservice::SignIn signin;
    signin.other_network(true);
    Browser browser;
    support::gameservice::Service service;

    engine::App app;
    // From here on the engine calls connect and session itself. The time and the services are put
    // in as resources before the first update, since both systems work from them.
    add_online(app);
    app.insert_resource(engine::Time{});
    app.insert_resource(browser.services(signin.base_url()));
    ASSERT_TRUE(app.world().has_resource<Online>());
    auto online = [&]() -> Online& { return *app.world().resource_ptr<Online>(); };
    auto frame = [&](float delta) {
        auto& time = *app.world().resource_ptr<engine::Time>();
        // The engine keeps time in its own duration type, so the float seconds are converted and
        // the total grows by the converted value.
        time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(delta));
        time.elapsed += time.delta;
        app.update();
    };
    EXPECT_TRUE(is<state::Idle>(online().state));
    online().want_online = true;
    start_login(online(), *app.world().resource_ptr<OnlineServices>());
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        frame(0.25f);
        return is<state::LoggedOut>(online().state);
    }, 3000ms));
    EXPECT_EQ(signin.polls(), 1u) << "the services resource is used";
    // The connect system raised the notice and the session counted it down in the same frame.
    const Online& after = online();
    ASSERT_TRUE(after.notice);
    // 6.0 less one frame of 0.25. In the opposite order the session would have run before the
    // notice existed, and the value would still be 6.0.
    EXPECT_FLOAT_EQ(after.notice->seconds, 5.75f);

    // With a developer name the pair reaches the service: connect starts, session follows.
    env.set("VAKLE_ONLINE", service.url()).set("VAKLE_DEV_NAME", "Engine#1");
    // LoggedOut is an end that connect does not leave by itself, so the state is set back to Idle.
    // The developer name then needs no stored account.
    online().state = state::Idle{};
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        frame(0.05f);
        return is<state::Online>(online().state);
    }, 5000ms));
    EXPECT_EQ(online().me->name, "Engine#1");
    // The request for the lobby list reaches the service some time after the state turns to
    // Online, so frames go on until it has arrived.
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        frame(0.05f);
        return !service.received("ListLobbies").empty();
    }, 3000ms));
}

}  // namespace
}  // namespace vakle::net
