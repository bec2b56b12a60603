/*
 * Drives the player menu through a small app and checks muting, stepping back, reporting,
 * rebuilding and closing. MenuApp registers close_on_escape ahead of the update and
 * run_player_menu in it, and shares the PlayerMenu, net::Online and Settings resources with them.
 * A case changes a resource, clicks a button or presses a key, runs frames, then reads the
 * resources, the spawned buttons or the saved settings back. The first two cases call the plain
 * functions without an app, and the reporting case connects to a local service first.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/connect.hpp"
#include "net/session.hpp"
#include "net_fixture.hpp"
#include "screens/pause.hpp"
#include "support/gameservice/service.hpp"
#include "playermenu/playermenu.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "target/target.hpp"

namespace vakle::playermenu {
namespace {

using engine::KeyCode;

TEST(PlayerMenu, SetMutedRemovesEveryOccurrence) {
    net::Online online;
    online.muted = {4, 9, 4};
    online.chat = {{"A", "one", 4, false}, {"B", "two", 9, false}, {"A", "three", 4, false}};
    online.set_muted(9, true);
    // Muting 9 again takes out its old entry and appends a new one, so {4, 9, 4} becomes {4, 4,
    // 9}. Muting 4 next removes both fours before appending one.
    EXPECT_EQ(online.muted, (std::vector<std::uint64_t>{4, 4, 9})) << "appended once";
    online.set_muted(4, true);
    EXPECT_EQ(online.muted, (std::vector<std::uint64_t>{9, 4}));
    EXPECT_TRUE(online.chat.empty()) << "the muted players' lines are gone";
    online.set_muted(4, false);
    // The second call finds no 4 left and must leave the list as it is.
    online.set_muted(4, false);
    EXPECT_EQ(online.muted, (std::vector<std::uint64_t>{9}));
}

TEST(PlayerMenu, WindowKey) {
    PlayerMenu menu;
    EXPECT_EQ(window_key(menu, false, 3), "") << "closed";
    open_menu(menu, 12, "Mira#1234", true);
    // The key joins the player's id, full name, two flags and the language number. Both flags are
    // 1 here, so the string does not show which comes first.
    EXPECT_EQ(window_key(menu, true, 3), "12|Mira#1234|1|1|3");
    EXPECT_NE(window_key(menu, true, 4), window_key(menu, true, 3)) << "a language change rebuilds";
    // The language has to be switched before reason_buttons is called, because the labels are made
    // in the current language. The ids run from 10 to 13 in button order.
    vakle::testing::TextLanguage german(i18n::Language::German);
    const auto reasons = reason_buttons();
    ASSERT_EQ(reasons.size(), 4u);
    EXPECT_EQ(reasons[0], (std::pair<std::uint8_t, std::string>{10, "Beleidigung oder Hass"}));
    EXPECT_EQ(reasons[3].first, 13);
}

struct MenuApp : vakle::testing::ScreenApp {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    MenuApp() {
        // Both data variables point into the temporary directory, so the settings written by a
        // mute do not land in the user's own file on either platform. The unset variable keeps a
        // developer's shell from influencing the menu.
        env.set("LOCALAPPDATA", dir.path().string()).set("XDG_DATA_HOME", dir.path().string()).unset("VAKLE_DEV_PLAYERMENU");
        app.init_resource<PlayerMenu>();
        net::Online online;
        // A signed-in player is needed: without me, run_player_menu closes the menu, as the
        // sign-out case shows.
        online.me = quorvex_online::Player{1, "Me#1"};
        app.insert_resource(std::move(online));
        Settings settings;
        // net::Online starts with no muted ids, so a 5 appearing there must have been loaded from
        // these settings.
        settings.muted = {5};
        app.insert_resource(settings);
        // Ordered after the input systems so that a key pressed in this frame is already visible
        // to it.
        app.add_systems(engine::PRE_UPDATE, engine::sys<&close_on_escape>().after(engine::INPUT_SYSTEMS));
        app.add_systems(engine::UPDATE, engine::sys<&run_player_menu>());
    }
    PlayerMenu& menu() { return *app.world().resource_ptr<PlayerMenu>(); }
    net::Online& online() { return *app.world().resource_ptr<net::Online>(); }
    // Clicks the first button with this id and runs a frame. It returns straight away because that
    // frame may rebuild the window, leaving the remaining entities of the loop stale.
    void click_button(std::uint8_t id) {
        for (const engine::Entity e : all<PlayerMenuButton>())
            if (app.world().get<PlayerMenuButton>(e)->id == id) {
                // On the label: the click bubbles up to the button.
                const auto labels = children(e);
                click(labels.empty() ? e : labels.front());
                frame();
                return;
            }
        ADD_FAILURE() << "no button " << int(id);
    }
    // Ids come in query order and the cases compare whole lists, so spawning the buttons in
    // another order fails them. An empty list means that no window is up.
    std::vector<std::uint8_t> buttons() {
        std::vector<std::uint8_t> ids;
        for (const engine::Entity e : all<PlayerMenuButton>()) ids.push_back(app.world().get<PlayerMenuButton>(e)->id);
        return ids;
    }
};

TEST(PlayerMenu, MuteFromTheMenuAndTheCard) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    MenuApp a;
    a.frame();
    EXPECT_EQ(a.online().muted, (std::vector<std::uint64_t>{5})) << "loaded once from the settings";
    open_menu(a.menu(), 8, "Mira#1234", false);
    a.online().chat = {{"Mira", "hey", 8, false}};
    a.frame();
    EXPECT_EQ(a.buttons(), (std::vector<std::uint8_t>{0, 1, 2}));
    a.click_button(BUTTON_MUTE);
    EXPECT_EQ(a.take_sounds(), std::vector<std::uint32_t>{CLICK_SOUND});
    EXPECT_EQ(a.online().muted, (std::vector<std::uint64_t>{5, 8}));
    EXPECT_TRUE(a.online().chat.empty());
    EXPECT_TRUE(a.menu().name) << "the menu stays open";
    // The mute flag is part of the window key, so the toggle leads to a rebuilt window with new
    // texts. That is why root is read again below.
    a.frame();
    ASSERT_TRUE(a.menu().root);
    EXPECT_FALSE(a.text_under(*a.menu().root, "Unmute").is_null());
    EXPECT_FALSE(a.text_under(*a.menu().root, "Muted: you don't see this person's messages.").is_null());
    const Settings saved = settings::load_settings();
    EXPECT_EQ(saved.muted, (std::vector<std::uint64_t>{5, 8})) << "saved on the toggle";

    // A request toggles: 8 is muted by now, so this unmutes it. The request must be cleared once
    // handled, or the following frame would mute 8 again.
    a.menu().mute_request = 8;  // the card's button
    a.frame();
    EXPECT_EQ(a.online().muted, (std::vector<std::uint64_t>{5}));
    EXPECT_FALSE(a.menu().mute_request);
    EXPECT_EQ(settings::load_settings().muted, (std::vector<std::uint64_t>{5}));
}

TEST(PlayerMenu, EscapeOrEastStepsBackThenClosesAndNeverReachesTheGameMenu) {
    MenuApp a;
    a.app.init_resource<pause::GameMenu>();
    world::SetUpState begun;
    begun.game_begun = true;
    a.app.insert_resource(begun);
    // The game menu runs second, so the player menu has dealt with Escape or the pad before the
    // game menu looks at them.
    a.app.add_systems(engine::PRE_UPDATE, engine::sys<&pause::drive_game_menu>().after<&close_on_escape>());
    const engine::Entity pad = a.connect_pad();
    open_menu(a.menu(), 8, "Mira#1234", true);
    a.frame();
    EXPECT_EQ(a.buttons(), (std::vector<std::uint8_t>{10, 11, 12, 13, 20}));
    a.press(pad, engine::GamepadButton::Start);
    EXPECT_FALSE(a.app.world().resource_ptr<pause::GameMenu>()->open) << "the pad is the player menu's too";
    a.press({KeyCode::Escape});
    // The menu was opened directly on the reasons page, yet the first step back leads to the main
    // page instead of closing it. An empty name is what marks the menu as closed.
    EXPECT_FALSE(a.menu().reasons_page);
    EXPECT_TRUE(a.menu().name);
    a.press(pad, engine::GamepadButton::East);
    EXPECT_FALSE(a.menu().name);
    EXPECT_FALSE(a.app.world().resource_ptr<pause::GameMenu>()->open);
    a.frame();
    EXPECT_TRUE(a.buttons().empty()) << "the window goes with the menu";
    a.press({KeyCode::Escape});
    EXPECT_TRUE(a.app.world().resource_ptr<pause::GameMenu>()->open) << "closed, Escape is the game menu's again";
}

TEST(PlayerMenu, ReportWithoutConnectionKeepsThePage) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    MenuApp a;
    open_menu(a.menu(), 8, "Mira#1234", true);
    a.frame();
    // This Online has a player but no connection, so the report cannot go out. The page stays open
    // and the player can try again.
    a.click_button(BUTTON_REASON + 1);
    ASSERT_TRUE(a.online().notice);
    EXPECT_EQ(a.online().notice->text, "Connection lost \u2013 trying again \u2026");
    EXPECT_FLOAT_EQ(a.online().notice->seconds, NOTICE_SECONDS);
    EXPECT_TRUE(a.menu().name);
    EXPECT_TRUE(a.menu().reasons_page);
}

TEST(PlayerMenu, ReportSendsTheGermanReason) {
    using namespace std::chrono_literals;
    vakle::testing::TextLanguage english(i18n::Language::English);
    MenuApp a;
    support::gameservice::Service service;
    a.env.set("VAKLE_ONLINE", service.url()).set("VAKLE_DEV_NAME", "Me").unset("VAKLE_DEV_BLIP");
    // The connection is made on a separate Online, since the app runs no network systems, and is
    // moved into the app once it is up.
    net::Online online;
    net::ConnectState own;
    const net::OnlineServices services{vakle::testing::quiet_services(vakle::testing::no_account), "http://127.0.0.1:9", {}};
    online.want_online = true;
    float elapsed = 0.0f;
    // Each poll advances the simulated time by 0.05 s. Being online is not enough: me must be
    // filled in too, or the menu would close on its first frame.
    ASSERT_TRUE(support::gameservice::Service::wait_until(
        [&] {
            elapsed += 0.05f;
            net::run_connect(online, own, services, 0.05f, elapsed);
            net::SessionFrame f{online, nullptr, 0.05f, std::chrono::steady_clock::now()};
            net::run_session(f);
            return net::is<net::state::Online>(online.state) && online.me;
        },
        5000ms));
    a.online() = std::move(online);
    open_menu(a.menu(), 8, "Mira#1234", true);
    a.frame();
    a.click_button(BUTTON_REASON + 2);
    // The report arrives at the service on its own time, so the case waits for it before counting.
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] { return !service.received("ReportPlayer").empty(); }, 5000ms));
    const auto reports = service.received("ReportPlayer");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].json["id"], 8);
    // The interface is English here, but the reason travels in German, whatever language the
    // player reads.
    EXPECT_EQ(reports[0].json["reason"], "Anst\u00F6\u00DFiger Name");
    ASSERT_TRUE(a.online().notice);
    EXPECT_EQ(a.online().notice->text, "Mira reported. Thanks!");
    EXPECT_FLOAT_EQ(a.online().notice->seconds, 6.0f);
    EXPECT_FALSE(a.menu().name) << "closed after the report";
}

TEST(PlayerMenu, LanguageChangeRebuildsAndSignOutCloses) {
    MenuApp a;
    vakle::testing::TextLanguage english(i18n::Language::English);
    open_menu(a.menu(), 8, "Mira#1234", false);
    a.frame();
    ASSERT_TRUE(a.menu().root);
    EXPECT_FALSE(a.text_under(*a.menu().root, "Close").is_null());
    const engine::Entity first = *a.menu().root;
    a.frame();
    // Comparing entities detects a rebuild, since a rebuilt window gets a new root.
    EXPECT_EQ(*a.menu().root, first) << "same key: not rebuilt";
    {
        vakle::testing::TextLanguage german(i18n::Language::German);
        a.frame();
        ASSERT_TRUE(a.menu().root);
        EXPECT_NE(*a.menu().root, first);
        EXPECT_FALSE(a.text_under(*a.menu().root, "Schlie\u00DFen").is_null());
        EXPECT_FALSE(a.text_under(*a.menu().root, "Mira").is_null()) << "the short name";
    }
    // Clearing me is the sign-out. One frame must both close the menu and drop its root.
    a.online().me.reset();
    a.frame();
    EXPECT_FALSE(a.menu().name);
    EXPECT_FALSE(a.menu().root);
}

}  // namespace
}  // namespace vakle::playermenu
