/*
 * Exercises the sign-in from the browser address through the poll to the stored account. Browser,
 * secret store and both clocks are callbacks in a Services value bound to a Fake, so a test steers
 * the next call by changing a field and checks expiry without waiting. HTTP requests still go out,
 * to a server the test starts and scripts route by route. One test goes to the system's secret
 * store instead, and the last chains start, poll and load against a sign-in stub.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "log_capture.hpp"

#include "platform/os/secret_store.hpp"
#include "quorvex_online/login.hpp"
#include "support/gameservice/signin.hpp"
#include "support/http/server.hpp"

using namespace quorvex_online::login;
using namespace std::chrono_literals;
using support::http::Response;

namespace {

// Services with a recording browser, an in-memory store and set clocks.
struct Fake {
    std::vector<std::string> opened;
    std::optional<std::string> stored;
    bool store_fails = false;
    int erased = 0;
    std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::time_point{} + 1000h;
    // Wall clock in seconds, used for account expiry; the steady clock above only measures how
    // long a sign-in has been pending.
    std::uint64_t unix = 1'700'000'000;

    // The callbacks capture `this`, so the Fake must stay in place and outlive every copy of the
    // returned Services.
    Services services() {
        Services s;
        s.open_url = [this](const std::string& url) -> platform::Result<void, std::string> {
            opened.push_back(url);
            return {};
        };
        s.store = [this](const std::string& secret) -> platform::Result<void, std::string> {
            if (store_fails) return platform::err(std::string("kein Schlüsselbund"));
            stored = secret;
            return {};
        };
        s.load = [this] { return stored; };
        s.erase = [this] {
            // Counts calls, including those made when nothing is stored.
            ++erased;
            stored.reset();
        };
        s.steady_now = [this] { return steady; };
        s.unix_now = [this] { return unix; };
        s.request_limit = 2000ms;
        return s;
    }
};

// Skips start_login and its browser call. The state has the 32 hex digits StartAddress expects,
// and the start equals the fake steady clock, so no waiting time has passed yet.
PendingLogin pending_for(const support::http::Server& server, Fake& fake) {
    return PendingLogin{server.base_url(), "0123456789abcdef0123456789abcdef", fake.steady};
}

}  // namespace

TEST(OnlineLogin, StartAddress) {
    Fake fake;
    auto s = fake.services();
    struct Case {
        std::string base;
        std::optional<std::string> game, lang;
        std::string tail;  // what follows the state
    };
    // The third case has a language but no game and expects neither parameter; the fourth has an
    // empty language and expects the game alone.
    const std::vector<Case> cases = {
        {"https://login.example///", std::string("vakle"), std::string("en"), "&game=vakle&lang=en"},
        {"https://login.example", std::string("vakle"), std::string("de"), "&game=vakle&lang=de"},
        {"https://login.example/", std::nullopt, std::string("de-DE"), ""},
        {"https://login.example", std::string("vakle"), std::string(""), "&game=vakle"},
        {"http://127.0.0.1:8080/", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        fake.opened.clear();
        auto p = start_login(c.base, c.game, c.lang, s);
        ASSERT_TRUE(p.ok()) << c.base;
        // The base is kept without its trailing slashes, because the address check below adds
        // exactly one.
        EXPECT_EQ(p->base.back() == '/', false);
        ASSERT_EQ(p->state.size(), 32u);
        EXPECT_EQ(p->state.find_first_not_of("0123456789abcdef"), std::string::npos);
        ASSERT_EQ(fake.opened.size(), 1u);
        EXPECT_EQ(fake.opened[0], p->base + "/auth/start?state=" + p->state + c.tail);
    }
    // Same input twice: the state has to differ, since it is what the poll sends to name its
    // sign-in.
    auto a = start_login("https://x", std::nullopt, std::nullopt, s);
    auto b = start_login("https://x", std::nullopt, std::nullopt, s);
    EXPECT_NE(a->state, b->state);

    // The poll's answer carries the token: plain http only towards this machine.
    fake.opened.clear();
    EXPECT_FALSE(start_login("http://login.example", std::nullopt, std::nullopt, s).ok());
    EXPECT_TRUE(fake.opened.empty());

    s.open_url = [](const std::string&) -> platform::Result<void, std::string> { return platform::err(std::string("nicht da")); };
    auto failed = start_login("https://x", std::nullopt, std::nullopt, s);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Browser konnte nicht geöffnet werden: nicht da");
}

TEST(OnlineLogin, PollAnswers) {
    support::http::Server server;
    Fake fake;
    auto s = fake.services();
    auto pending = pending_for(server, fake);

    // Each of these answers has status 200 yet leaves the sign-in waiting instead of failing it:
    // no JSON, no token, an account id written as 1.0, a negative lifetime, or text after a
    // complete object.
    for (const char* waiting : {"", "bitte warten", R"({"status":"waiting"})",
                                R"({"access_token":"t","account_id":1.0,"battletag":"A#1","expires_in":60})",
                                R"({"access_token":"t","account_id":1,"battletag":"A#1","expires_in":-5})",
                                R"({"access_token":"t","account_id":1,"battletag":"A#1","expires_in":60} x)"}) {
        server.route("/auth/poll", Response::text(200, waiting));
        EXPECT_TRUE(std::holds_alternative<poll::Waiting>(poll_login(pending, s))) << waiting;
    }
    EXPECT_FALSE(fake.stored);

    server.clear_log();
    // Accepted despite another key order, an unknown key, surrounding whitespace and an escaped
    // quote in the token.
    server.route("/auth/poll", Response::text(200, " {\"battletag\":\"Ann#1234\",\"extra\":[1],\"expires_in\":3600,"
                                                   "\"access_token\":\"tok\\\"en\",\"account_id\":42}\n"));
    auto r = poll_login(pending, s);
    ASSERT_TRUE(std::holds_alternative<poll::Finished>(r));
    // The lifetime becomes an absolute expiry: 1700000000 + 3600 = 1700003600.
    Account want{42, "Ann#1234", "tok\"en", fake.unix + 3600};
    EXPECT_EQ(std::get<poll::Finished>(r).account, want);
    // Compared as text, so the key order and the escaping of the stored JSON are fixed too.
    EXPECT_EQ(fake.stored, std::string(R"({"account_id":42,"battletag":"Ann#1234","access_token":"tok\"en","expires_at":1700003600})"));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/auth/poll?state=" + pending.state);
    EXPECT_EQ(requests[0].header("User-Agent"), "Quorvex (fan project)");
    EXPECT_EQ(requests[0].method, "GET");
}

TEST(OnlineLogin, PollFailures) {
    support::http::Server server;
    Fake fake;
    auto s = fake.services();
    auto pending = pending_for(server, fake);
    // Captures by reference, so later changes to the routes, the clock and `s.request_limit` apply
    // to the next call. The fallback text matches none of the expected messages.
    auto failed = [&] {
        auto r = poll_login(pending, s);
        return std::holds_alternative<poll::Failed>(r) ? std::get<poll::Failed>(r).text : std::string("(not failed)");
    };
    const std::string address = server.base_url() + "/auth/poll?state=" + pending.state;

    server.route("/auth/poll", Response::text(403, "nope"));
    EXPECT_EQ(failed(), "Die Anmeldung kam aus einem anderen Netz. Bitte im Spiel neu anmelden.");
    server.route("/auth/poll", Response::text(500, "boom"));
    // rfind from position 0 is a prefix test: the message must begin with the polled address,
    // while the reason after it stays open.
    EXPECT_EQ(failed().rfind(address + ": ", 0), 0u);
    Response hang;
    hang.hang = true;
    server.route("/auth/poll", hang);
    // Ends the hanging request after 200 ms instead of the 2 s set by Fake; it also holds for the
    // polls below.
    s.request_limit = 200ms;
    EXPECT_EQ(failed().rfind(address + ": ", 0), 0u);
    // Short plain text with status 200 counts as waiting, so the failure here comes from the size
    // of 11 MiB.
    Response huge = Response::text(200, std::string(11 * 1024 * 1024, 'x'));
    server.route("/auth/poll", huge);
    EXPECT_EQ(failed().rfind(address + ": ", 0), 0u);

    // The sign-in runs out 300 s after its start; no request is made then.
    server.route("/auth/poll", Response::text(200, "warten"));
    server.clear_log();
    fake.steady = pending.started + 299s;
    EXPECT_TRUE(std::holds_alternative<poll::Waiting>(poll_login(pending, s)));
    fake.steady = pending.started + 301s;
    EXPECT_EQ(failed(), "Die Anmeldung hat zu lange gedauert.");
    // The one hit is the poll at 299 s; the one at 301 s failed without reaching the server.
    EXPECT_EQ(server.hits("/auth/poll"), 1u);
}

TEST(OnlineLogin, FinishedEvenWhenTheStoreFails) {
    support::http::Server server;
    Fake fake;
    fake.store_fails = true;
    auto s = fake.services();
    // A lifetime of 0 is accepted, unlike the -5 in PollAnswers, and gives an expiry equal to the
    // current time.
    server.route("/auth/poll", Response::text(200, R"({"access_token":"t","account_id":1,"battletag":"A#1","expires_in":0})"));
    auto r = poll_login(pending_for(server, fake), s);
    ASSERT_TRUE(std::holds_alternative<poll::Finished>(r));
    EXPECT_EQ(std::get<poll::Finished>(r).account.expires_at, fake.unix);
    // The sink is shared by the whole test program and not cleared here, so another test logging
    // this text would raise the count.
    EXPECT_EQ(online_test::logged("could not keep the login in the key store: kein Schlüsselbund"), 1u);
}

TEST(OnlineLogin, StoredAccount) {
    Fake fake;
    auto s = fake.services();
    EXPECT_FALSE(load_account(s));
    // Exactly 60 s left already counts as expired; the account with 61 s left is the first to
    // load.
    fake.stored = account_json(Account{1, "A#1", "t", fake.unix + 60});
    EXPECT_FALSE(load_account(s));  // expires within 60 s
    Account ok{1, "A#1", "t", fake.unix + 61};
    fake.stored = account_json(ok);
    EXPECT_EQ(load_account(s), ok);
    fake.stored = R"({"expires_at":1700000100,"access_token":"t","unknown":true,"battletag":"A#1","account_id":1})";
    EXPECT_EQ(load_account(s), (Account{1, "A#1", "t", 1700000100}));
    for (const char* bad : {"", "{", R"({"account_id":1,"battletag":"A","access_token":"t"})", R"({"account_id":"1","battletag":"A","access_token":"t","expires_at":1})"}) {
        fake.stored = bad;
        EXPECT_FALSE(load_account(s)) << bad;
    }
    forget_account(s);
    forget_account(s);  // nothing stored: still quiet
    EXPECT_EQ(fake.erased, 2);
    EXPECT_FALSE(fake.stored);
}

TEST(OnlineLogin, PollOnAWorker) {
    support::http::Server server;
    Fake fake;
    server.route("/auth/poll", Response::text(200, R"({"access_token":"t","account_id":5,"battletag":"B#2","expires_in":100})"));
    // The callbacks handed over still point into `fake`, so it and the server are declared before
    // the poll and destroyed after it.
    auto poll = LoginPoll::begin(pending_for(server, fake), fake.services());
    std::optional<PollResult> answer;
    // Uses the real clock, because the fake one never advances by itself; the deadline turns a
    // lost answer into a failure instead of an endless loop.
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!answer && std::chrono::steady_clock::now() < end) {
        answer = poll.take();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<poll::Finished>(*answer).account.account_id, 5u);
    EXPECT_FALSE(poll.take());  // handed over once
    EXPECT_FALSE(poll.busy());

    // Dropping a poll whose request hangs does not wait for the request's time limit.
    Response hang;
    hang.hang = true;
    server.route("/auth/poll", hang);
    auto started = std::chrono::steady_clock::now();
    {
        // The inner scope destroys the poll while its request is still hanging, before the elapsed
        // time is read.
        auto slow = LoginPoll::begin(pending_for(server, fake), fake.services());
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(slow.busy());
        EXPECT_FALSE(slow.take());
    }
    // The bound lies below the request limit of 2000 ms, so a destructor that waited for the limit
    // would fail; the 50 ms sleep is included.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

// Against the system's secret service. On Linux the test runs itself again inside a private
// session bus (dbus-run-session) with a gnome-keyring of its own, unlocked, in a fresh home.
TEST(OnlineLogin, SystemSecretStore) {
#ifndef _WIN32
    // The variable is set only for the inner run; without it the test would start itself again
    // without end.
    if (!std::getenv("QUORVEX_TEST_PRIVATE_BUS")) {
        namespace fs = std::filesystem;
        // The process id keeps the homes of simultaneous runs apart.
        const fs::path home = fs::temp_directory_path() / ("quorvex-keyring-" + std::to_string(::getpid()));
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        // Resolved here, because inside the shell the link would name the shell itself.
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        // The program's path is passed to `sh -c` as `$0`. The test starts only if the keyring
        // daemon was unlocked, and `exec` makes its exit status that of the shell.
        const std::string command =
            "env QUORVEX_TEST_PRIVATE_BUS=1 HOME='" + home.string() + "' XDG_DATA_HOME='" + home.string() +
            "/data' XDG_RUNTIME_DIR='" + home.string() + "/run' dbus-run-session -- sh -c "
            "'printf unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
            "exec \"$0\" --gtest_filter=OnlineLogin.SystemSecretStore' '" + self + "'";
        const int status = std::system(command.c_str());
        std::error_code ec;
        // Runs before the assertions, which may leave the test early, and takes an error code so
        // that a failed removal does not throw.
        fs::remove_all(home, ec);
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 0) << command;
        // The outer run stops here and never touches the secret service of the user's own session.
        return;
    }
#endif
    auto stored = platform::os::store_secret("QuorvexTest", "online-test", R"({"a":1})");
    ASSERT_TRUE(stored.ok()) << stored.error().text;
    auto loaded = platform::os::load_secret("QuorvexTest", "online-test");
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    EXPECT_EQ(loaded.value(), R"({"a":1})");
    EXPECT_TRUE(platform::os::delete_secret("QuorvexTest", "online-test").ok());
    auto gone = platform::os::load_secret("QuorvexTest", "online-test");
    ASSERT_FALSE(gone.ok());
    // A missing entry has its own error kind, and its text names the key before the service.
    EXPECT_EQ(gone.error().kind, platform::os::SecretError::Kind::NotFound);
    EXPECT_EQ(gone.error().text, "secret store: no entry for online-test.QuorvexTest");
}

TEST(OnlineLogin, WholeSignInAgainstTheStub) {
    support::gameservice::SignIn service;
    Fake fake;
    auto s = fake.services();
    auto pending = start_login(service.base_url() + "/", std::string("vakle"), std::string("de"), s);
    ASSERT_TRUE(pending.ok()) << pending.error();
    // The stub has not finished this state yet, so the first poll waits.
    EXPECT_TRUE(std::holds_alternative<poll::Waiting>(poll_login(pending.value(), s)));
    service.finish(pending->state, {"tok", 77, "Ann#2", 600});
    auto r = poll_login(pending.value(), s);
    ASSERT_TRUE(std::holds_alternative<poll::Finished>(r));
    EXPECT_EQ(std::get<poll::Finished>(r).account, (Account{77, "Ann#2", "tok", fake.unix + 600}));
    // Reads back what the successful poll put into the fake store.
    EXPECT_EQ(load_account(s), std::get<poll::Finished>(r).account);
    service.other_network(true);
    auto refused = poll_login(pending.value(), s);
    ASSERT_TRUE(std::holds_alternative<poll::Failed>(refused));
    EXPECT_NE(std::get<poll::Failed>(refused).text.find("anderen Netz"), std::string::npos);
    // One request for each of the three poll_login calls, the refused one included.
    EXPECT_EQ(service.polls(), 3u);
}
