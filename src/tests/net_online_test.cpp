#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "i18n.hpp"
#include "net/connect.hpp"
#include "net/online.hpp"
#include "net_fixture.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/gameservice/service.hpp"

namespace vakle::net {
namespace {

namespace qo = quorvex_online;
namespace fs = std::filesystem;
using testing::EnvScope;

TEST(NetOnline, ShortNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Name#1234", "Name"}, {"Name#1234#5", "Name"}, {"#1234", ""}, {"Plain", "Plain"}, {"", ""}};
    for (const auto& [name, want] : cases) EXPECT_EQ(short_name(name), want) << name;
}

TEST(NetOnline, SignInErrorTexts) {
    const std::pair<const char*, std::string> cases[] = {
        {"Das hat zu lange gedauert", i18n::tr("net-login-slow")},
        {"in einem anderen Netz", i18n::tr("net-login-elsewhere")},
        {"zu lange, und aus einem anderen Netz", i18n::tr("net-login-slow")},
        {"Zeitüberschreitung", i18n::tr("net-login-failed", platform::fluent::Args{{"why", "Zeitüberschreitung"}})},
    };
    for (const auto& [error, want] : cases) EXPECT_EQ(login_error_text(error), want) << error;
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
    env.set("VAKLE_ONLINE", "ws://\xff");
    EXPECT_EQ(online_url(), DEFAULT_ONLINE_URL) << "not UTF-8 counts as unset";

    env.set("LOCALAPPDATA", "/data");
    EXPECT_EQ(online_game_path(), fs::path("/data/KelvoruVakleRodo/cache/vakle/online-game.txt"));
}

std::string account(std::uint64_t expires_at) {
    return qo::login::account_json(qo::login::Account{5, "Vak#1", "tok-" + std::to_string(expires_at), expires_at});
}

TEST(NetOnline, AuthChoice) {
    EnvScope env;
    env.unset("VAKLE_DEV_NAME");
    const std::uint64_t now = 1'000'000;
    struct Case {
        std::optional<std::uint64_t> expires_in;
        bool used;
    };
    for (const Case c : {Case{60, false}, Case{61, true}, Case{std::nullopt, false}}) {
        auto services = testing::quiet_services(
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
    auto services = testing::quiet_services([&]() -> std::optional<std::string> {
        ++reads;
        return account(now + 3600);
    });
    EXPECT_EQ(auth_choice(services), qo::Auth::dev("Tester"));
    EXPECT_EQ(reads, 0) << "a developer sign-in never reads the store";
}

TEST(NetOnline, SendWithoutAClientDoesNothing) {
    Online online;
    online.send(qo::to_server::Chat{"hallo"});
    report_insult(online, 4);
    EXPECT_FALSE(online.client);
}

TEST(NetConnect, MarkerAge) {
    testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).unset("VAKLE_DEV_NAME").unset("VAKLE_DEV_BLIP");
    const fs::path marker = online_game_path();
    fs::create_directories(marker.parent_path());
    std::ofstream(marker) << "on";
    OnlineServices services{testing::quiet_services(testing::no_account), "http://127.0.0.1:9", {}};
    using namespace std::chrono_literals;
    struct Case {
        std::chrono::seconds age;
        bool wanted;
    };
    for (const Case c : {Case{319s, true}, Case{320s, false}, Case{-30s, false}}) {
        fs::last_write_time(marker, fs::file_time_type::clock::now() - c.age);
        Online online;
        ConnectState own;
        run_connect(online, own, services, 0.016f, 0.0f);
        EXPECT_EQ(online.want_online, c.wanted) << c.age.count();
        EXPECT_FALSE(online.client);
        EXPECT_EQ(is<state::LoggedOut>(online.state), c.wanted) << "no stored account: signed out";
        // Read on the first frame only.
        online.want_online = false;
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
    testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string()).set("VAKLE_DEV_NAME", "Dev");
    OnlineServices services{testing::quiet_services(testing::no_account), "http://127.0.0.1:9", {}};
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
    testing::TempDir dir;
    EnvScope env;
    env.set("LOCALAPPDATA", dir.path().string())
        .set("VAKLE_ONLINE", service.url())
        .set("VAKLE_DEV_NAME", "Blip")
        .set("VAKLE_DEV_BLIP", "5 3");
    OnlineServices services{testing::quiet_services(testing::no_account), "http://127.0.0.1:9", {}};
    Online online;
    online.want_online = true;
    ConnectState own;
    run_connect(online, own, services, 0.016f, 1.0f);
    ASSERT_TRUE(online.client);
    EXPECT_TRUE(is<state::Connecting>(online.state));
    EXPECT_FALSE(own.blip.active) << "the variable is read only while online";

    online.state = state::Online{};
    run_connect(online, own, services, 0.016f, 2.0f);
    EXPECT_TRUE(own.blip.active);
    EXPECT_FLOAT_EQ(own.blip.start, 7.0f);
    EXPECT_FLOAT_EQ(own.blip.end, 10.0f);
    EXPECT_TRUE(online.client);

    run_connect(online, own, services, 0.016f, 7.0f);
    EXPECT_FALSE(online.client);
    EXPECT_EQ(online.state, OnlineState(state::Lost{Reason{"", "dev"}}));
    run_connect(online, own, services, 0.016f, 9.9f);
    EXPECT_FALSE(online.client) << "no connection inside the window";

    run_connect(online, own, services, 0.016f, 10.0f);
    ASSERT_TRUE(online.client);
    EXPECT_TRUE(is<state::Connecting>(online.state));
    online.state = state::Online{};
    run_connect(online, own, services, 0.016f, 20.0f);
    EXPECT_TRUE(online.client) << "the window is used once";
    EXPECT_FLOAT_EQ(own.blip.start, 7.0f);
}

TEST(NetConnect, DevBlipThatDoesNotRead) {
    EnvScope env;
    OnlineServices services{testing::quiet_services(testing::no_account), "http://127.0.0.1:9", {}};
    for (const char* text : {"5", "5  3", "a 3", "5 3 1", "\xff 3"}) {
        env.set("VAKLE_DEV_BLIP", text);
        Online online;
        online.state = state::Online{};
        ConnectState own;
        own.first_run_done = true;
        run_connect(online, own, services, 0.016f, 0.0f);
        EXPECT_FALSE(own.blip.active) << text;
    }
}

}  // namespace
}  // namespace vakle::net
