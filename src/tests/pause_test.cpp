/*
 * Runs the game menu inside a small app with a begun board game and checks when it opens, what
 * each button does and how it holds the game clock. Input reaches drive_game_menu in PRE_UPDATE,
 * which changes the GameMenu resource, the clock and the show's flags; show_game_menu then builds
 * the view in UPDATE. Tests press keys and pad buttons or set the clicked field directly, run
 * frames, and read back resources, entities and sounds. The menu must release only a pause it made
 * itself.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jail/cut.hpp"
#include "screens/pause.hpp"
#include "common/settings.hpp"
#include "show/coins.hpp"
#include "target/target.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"

namespace vakle::pause {
namespace {

using engine::Entity;
using engine::GamepadButton;
using engine::KeyCode;

// The menu's two systems after the engine's input, during a begun offline game whose local seat
// is 0 and whose turn prompt is pending; the game clock running.
class MenuApp : public vakle::testing::ScreenApp {
public:
    // The defaults give an offline game in which Escape may open the menu at once; begun = false
    // leaves the board ready but the game not started.
    explicit MenuApp(bool online = false, bool begun = true) {
        app.init_resource<GameMenu>();
        world::SetUpState board;
        board.ready = true;
        board.game_begun = begun;
        app.insert_resource(board);
        app.init_resource<show::Stage>();
        show::BoardGame game;
        game.local_seat = 0;
        game.rules.prompt = rules::prompt::Turn{0};
        app.insert_resource(std::move(game));
        app.init_resource<target::Target>();
        app.init_resource<settings::SettingsUi>();
        app.init_resource<engine::VirtualTime>();
        // The menu goes by the presence of net::Match, so the resource is added for online tests
        // alone. A match with local_only set still counts as offline.
        if (online) app.init_resource<net::Match>();
        app.add_systems(engine::PRE_UPDATE, engine::sys<&drive_game_menu>().after(engine::INPUT_SYSTEMS));
        app.add_systems(engine::UPDATE, engine::sys<&show_game_menu>());
        // Connecting the pad already runs a frame with both menu systems, so it must come after
        // all resources and systems are in place.
        pad = connect_pad();
    }
    GameMenu& menu() { return *app.world().resource_ptr<GameMenu>(); }
    show::Stage& stage() { return *app.world().resource_ptr<show::Stage>(); }
    show::BoardGame& game() { return *app.world().resource_ptr<show::BoardGame>(); }
    engine::VirtualTime& clock() { return *app.world().resource_ptr<engine::VirtualTime>(); }
    settings::SettingsUi& settings_ui() { return *app.world().resource_ptr<settings::SettingsUi>(); }
    Entity button(std::uint64_t index) {
        // Searches the buttons now on screen by index and gives the null entity when there is no
        // match, for example while the menu is closed.
        for (const Entity e : all<GameMenuButton>())
            if (app.world().get<GameMenuButton>(e)->index == index) return e;
        return Entity::null();
    }
    // Opens the menu with Escape and lets the view build it.
    void open() {
        // Escape toggles, so this needs a closed menu. The opening sound is thrown away at the
        // end, and later sound checks see only what the test itself caused.
        press({KeyCode::Escape});
        frame();
        take_sounds();
    }
    // Counts the exit messages still held by the queue; tests compare it before and after an
    // action instead of expecting a fixed total.
    std::size_t exits() { return app.world().resource<engine::Messages<engine::AppExit>>()->size(); }
    Entity pad;
};

// Escape stays with the show while the local seat has its own moon, shop or stockade decision to
// make and no events are queued. In the other cases it opens the menu, and the pad's Start button
// opens it in all of them.
TEST(GameMenu, EscapeIsLeftToTheShowsOwnDecisionsOnly) {
    struct Case {
        const char* name;
        rules::Prompt prompt;
        std::optional<rules::Seat> local;
        bool queued;
        bool opens;
    };
    // The rows change one condition at a time: the same moon prompt opens the menu once an event
    // is queued, and a stockade prompt does so without a local seat. A steal prompt is not among
    // the reserved decisions.
    const Case cases[] = {
        {"turn", rules::prompt::Turn{0}, 0, false, true},
        {"own moon", rules::prompt::Moon{0}, 0, false, false},
        {"own shop", rules::prompt::Shop{0, {}}, 0, false, false},
        {"own stockade", rules::prompt::Stockade{0}, 0, false, false},
        {"own moon with events queued", rules::prompt::Moon{0}, 0, true, true},
        {"another seat's shop", rules::prompt::Shop{1, {}}, 0, false, true},
        {"stockade without a local seat", rules::prompt::Stockade{0}, std::nullopt, false, true},
        {"own steal", rules::prompt::Steal{0, {1}}, 0, false, true},
    };
    for (const Case& c : cases) {
        for (const bool start : {false, true}) {
            MenuApp app;
            app.game().rules.prompt = c.prompt;
            app.game().local_seat = c.local;
            if (c.queued) app.game().events.push_back(rules::event::TurnStarted{0});
            if (start) app.press(app.pad, GamepadButton::Start);
            else app.press({KeyCode::Escape});
            // Start ignores the opens column. Opening plays one sound, and an Escape left to the
            // show plays none.
            const bool want = start || c.opens;
            EXPECT_EQ(app.menu().open, want) << c.name << (start ? " (Start)" : " (Escape)");
            EXPECT_EQ(app.take_sounds(), want ? std::vector<std::uint32_t>{852} : std::vector<std::uint32_t>{})
                << c.name;
        }
    }
}

TEST(GameMenu, OtherWindowsComeFirst) {
    {
        MenuApp app;
        // The first Escape cancels the pending target and is consumed, so later systems in that
        // frame no longer see it as just pressed. Only a second Escape reaches the menu.
        app.app.world().resource_ptr<target::Target>()->kind = target::Kind::Seat;
        app.press({KeyCode::Escape});
        EXPECT_FALSE(app.menu().open);
        EXPECT_FALSE(app.app.world().resource<target::Target>()->kind);
        EXPECT_FALSE(app.app.world().resource<engine::ButtonInput<KeyCode>>()->just_pressed(KeyCode::Escape));
        app.press({KeyCode::Escape});
        EXPECT_TRUE(app.menu().open);
    }
    // Unlike a pending target, the overview and the settings screen block Start as well as Escape,
    // and without a sound.
    for (const bool overview : {true, false}) {
        MenuApp app;
        if (overview) app.stage().overview = true;
        else app.settings_ui().open = true;
        app.press({KeyCode::Escape});
        app.press(app.pad, GamepadButton::Start);
        EXPECT_FALSE(app.menu().open) << overview;
        EXPECT_TRUE(app.take_sounds().empty()) << overview;
    }
}

TEST(GameMenu, WorksOnlyBetweenTheBeginAndTheFinalRanking) {
    MenuApp app(false, false);
    app.press({KeyCode::Escape});
    EXPECT_FALSE(app.menu().open);
    // The same app accepts Escape as soon as the game has begun, so the refusal above came from
    // this flag alone.
    app.app.world().resource_ptr<world::SetUpState>()->game_begun = true;
    app.open();
    ASSERT_TRUE(app.menu().open);
    EXPECT_TRUE(app.clock().paused);
    // A final ranking that arrives while the menu is open closes it without input: the view goes,
    // the clock runs again and no sound plays. Escape has no effect from then on.
    app.stage().final_ranking = std::vector<show::Seat>{0, 1, 2, 3};
    app.frame();
    app.frame();
    EXPECT_FALSE(app.menu().open);
    EXPECT_FALSE(app.clock().paused);
    EXPECT_FALSE(app.menu().root);
    EXPECT_TRUE(app.take_sounds().empty());
    app.press({KeyCode::Escape});
    EXPECT_FALSE(app.menu().open);
}

// Goes through six ways of closing, each with the clock running and already paused beforehand. The
// clock must end as it was before the menu opened.
TEST(GameMenu, ClosingResumesOnlyItsOwnPause) {
    enum class Way { Resume, Back, Escape, Start, Settings, Leave };
    for (const Way way : {Way::Resume, Way::Back, Way::Escape, Way::Start, Way::Settings, Way::Leave}) {
        for (const bool paused_before : {false, true}) {
            MenuApp app;
            app.clock().paused = paused_before;
            app.open();
            ASSERT_TRUE(app.menu().open);
            EXPECT_TRUE(app.clock().paused);
            // paused_clock records whether the menu made the pause. If the clock was already
            // paused it stays false, and closing leaves the clock alone.
            EXPECT_EQ(app.menu().paused_clock, !paused_before);
            switch (way) {
                // Enter works without moving the cursor, because the menu opens with Resume
                // selected.
                case Way::Resume: app.press({KeyCode::Enter}); break;
                case Way::Back: app.press(app.pad, GamepadButton::East); break;
                case Way::Escape: app.press({KeyCode::Escape}); break;
                case Way::Start: app.press(app.pad, GamepadButton::Start); break;
                // Setting clicked by hand has the effect of a mouse click; the next frame acts on
                // it.
                case Way::Settings: app.menu().clicked = BUTTON_SETTINGS; app.frame(); break;
                case Way::Leave: app.menu().clicked = BUTTON_LEAVE; app.frame(); break;
            }
            const int w = static_cast<int>(way);
            EXPECT_FALSE(app.menu().open) << w;
            if (way == Way::Settings) {
                // The settings chosen keep the game paused until they close.
                EXPECT_TRUE(app.clock().paused) << w;
                // The pause is let go in a frame after the settings have closed, not by the flag
                // itself, hence the extra frame.
                app.settings_ui().open = false;
                app.frame();
            }
            EXPECT_EQ(app.clock().paused, paused_before) << w;
            EXPECT_FALSE(app.menu().paused_clock) << w;
            // Activating a button makes a sound; leaving by East, Escape or Start is silent.
            const bool activated = way == Way::Resume || way == Way::Settings || way == Way::Leave;
            EXPECT_EQ(app.take_sounds(), activated ? std::vector<std::uint32_t>{852} : std::vector<std::uint32_t>{})
                << w;
        }
    }
}

TEST(GameMenu, OnlineKeepsTheClockAndSaysSo) {
    struct Case {
        bool online;
        std::vector<std::string> texts;
        std::vector<std::string> absent;
    };
    // Both directions are checked, since online and offline differ in title, leave label and note,
    // and a menu that showed both variants would pass a test for presence alone.
    const Case cases[] = {
        {false, {"PAUSED", "Game menu", "Resume", "Settings", "Back to main menu", "Quit game"},
         {"GAME MENU", "Leave game", "The game goes on."}},
        {true, {"GAME MENU", "Game menu", "Resume", "Settings", "Leave game", "Quit game", "The game goes on."},
         {"PAUSED", "Back to main menu"}},
    };
    vakle::testing::TextLanguage english(i18n::Language::English);
    for (const Case& c : cases) {
        MenuApp app(c.online);
        app.open();
        ASSERT_TRUE(app.menu().root);
        // An online game cannot be held by one player, so the clock runs on under the open menu.
        EXPECT_EQ(app.clock().paused, !c.online);
        const Entity root = *app.menu().root;
        EXPECT_EQ(app.app.world().get<engine::ui::GlobalZIndex>(root)->value, 94);
        for (const auto& t : c.texts) EXPECT_FALSE(app.text_under(root, t).is_null()) << t;
        for (const auto& t : c.absent) EXPECT_TRUE(app.text_under(root, t).is_null()) << t;
    }
    // A local-only match counts as offline.
    MenuApp app(true);
    // The flag is set before the menu opens, as opening is the moment when the clock is paused or
    // left running.
    app.app.world().resource_ptr<net::Match>()->local_only = true;
    app.open();
    EXPECT_TRUE(app.clock().paused);
}

// The jailing step, the release countdown and the stolen coins run on the game clock: an open
// menu holds them, and the show's pace, even at its fastest, leaves them at frame seconds.
TEST(GameMenu, AnOpenMenuHoldsTheJailingStepAndTheStolenCoins) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_FAST", "1");
    MenuApp app;
    // The engine's clock step, 0.1 s a frame: the game clock copied into Time, nothing while paused.
    app.app.insert_resource(engine::RealTime{});
    app.app.add_systems(engine::FIRST,
                        engine::sys("clock", [](engine::ResMut<engine::RealTime> real, engine::ResMut<engine::VirtualTime> virt,
                                                engine::ResMut<engine::Time> time) {
                            engine::advance_time(*real, *virt, *time,
                                                 engine::TimeUpdateStrategy::fixed(std::chrono::milliseconds(100)),
                                                 std::chrono::steady_clock::now());
                        }));
    Settings settings;
    // Index of the last pace, the fastest one. If the pace scaled these steps, the closing checks
    // for exactly 0.1 s would fail.
    settings.pace = settings::PACES.size() - 1;
    app.app.insert_resource(settings);
    app.app.add_systems(engine::UPDATE, engine::group(engine::sys<&jail::cell_step>(), engine::sys<&show::fly_coins>()));
    app.open();
    ASSERT_TRUE(app.menu().open);
    // The values are set once the menu is open, so no earlier frame can move them. Each is less
    // than one 0.1 s step from its effect: 1.05 grows to 1.15 and jails seat 1, while 0.05 runs
    // out and frees seat 2.
    app.stage().jail_cut = std::pair<show::Seat, float>{1, 1.05f};
    app.stage().leave_cell = std::pair<show::Seat, float>{2, 0.05f};
    app.game().shown.jailed[2] = true;
    const engine::Entity coin = app.app.world().spawn(show::StolenCoin{{0, 0, 0}, {7, 0, 0}, {3, 2, 0}, 0.0f, {}},
                                                      engine::Transform{});
    // Five frames are 0.5 s of real time, enough for both changes if any of it leaked into the
    // game clock.
    for (int frame = 0; frame < 5; ++frame) app.frame();
    EXPECT_FLOAT_EQ(app.stage().jail_cut->second, 1.05f);
    EXPECT_FALSE(app.game().shown.jailed[1]) << "the seat is not put in the cell";
    EXPECT_TRUE(app.stage().sounds.empty());
    ASSERT_TRUE(app.stage().leave_cell);
    EXPECT_FLOAT_EQ(app.stage().leave_cell->second, 0.05f);
    EXPECT_TRUE(app.game().shown.jailed[2]) << "the release waits";
    EXPECT_FLOAT_EQ(app.app.world().get<show::StolenCoin>(coin)->age, 0.0f);

    // Closed again: one frame of 0.1 s moves each by 0.1 s.
    app.press({KeyCode::Escape});
    ASSERT_FALSE(app.menu().open);
    app.frame();  // the clock, resumed after this frame's time step, runs from the next one
    // One step has passed: 1.05 + 0.1 = 1.15. The small tolerance allows for float rounding in the
    // addition.
    EXPECT_NEAR(app.stage().jail_cut->second, 1.15f, 1e-5f);
    EXPECT_TRUE(app.game().shown.jailed[1]);
    EXPECT_FALSE(app.stage().leave_cell);
    EXPECT_FALSE(app.game().shown.jailed[2]);
    EXPECT_NEAR(app.app.world().get<show::StolenCoin>(coin)->age, 0.1f, 1e-5f);
}

TEST(GameMenu, LeaveSetsTheShowsFlagsByOnlineState) {
    for (const bool online : {false, true}) {
        MenuApp app(online);
        app.open();
        // Two steps down from Resume pass Settings and reach Leave, once with the arrow and once
        // with the letter key, so both bindings are covered.
        app.press({KeyCode::ArrowDown});
        app.press({KeyCode::KeyS});
        EXPECT_EQ(app.menu().selected, BUTTON_LEAVE);
        app.press({KeyCode::Space});
        EXPECT_FALSE(app.menu().open);
        // Online the player goes to the lobby and neither other flag may be set; offline leave and
        // to_title are set together.
        EXPECT_EQ(app.stage().to_lobby, online);
        EXPECT_EQ(app.stage().leave, !online);
        EXPECT_EQ(app.stage().to_title, !online);
    }
}

TEST(GameMenu, QuitLogsAndAsksTheAppToEnd) {
    vakle::testing::CaptureLog log;
    MenuApp app;
    app.open();
    // The total is taken first, so the check below proves that this click added exactly one exit
    // message.
    const std::size_t before = app.exits();
    app.menu().clicked = BUTTON_QUIT;
    app.frame();
    EXPECT_EQ(app.exits(), before + 1);
    const auto exits = app.app.world().resource<engine::Messages<engine::AppExit>>()->read_from(0);
    // The newest message is the one from the click, and it must report a normal end and not an
    // error.
    EXPECT_FALSE(exits.at(exits.size() - 1).is_error());
    EXPECT_NE(log.text().find("game menu: quit"), std::string::npos);
}

TEST(GameMenu, CursorWrapsAndAClickBeatsConfirmButNotBack) {
    MenuApp app;
    app.open();
    // The cursor starts on the first button, so one step up wraps to the last, and one step down
    // on the pad wraps back. Each move plays a sound.
    app.press({KeyCode::ArrowUp});
    EXPECT_EQ(app.menu().selected, BUTTON_QUIT);
    app.press(app.pad, GamepadButton::DPadDown);
    EXPECT_EQ(app.menu().selected, BUTTON_RESUME);
    EXPECT_EQ(app.take_sounds(), (std::vector<std::uint32_t>{852, 852}));
    // Up and down together keep the cursor, and still click.
    app.press({KeyCode::KeyW, KeyCode::ArrowDown});
    EXPECT_EQ(app.menu().selected, BUTTON_RESUME);
    EXPECT_EQ(app.take_sounds(), std::vector<std::uint32_t>{852});
    // The keyboard is empty for the board game while the menu is open.
    app.key(KeyCode::KeyW, engine::ButtonState::Pressed);
    app.frame();
    EXPECT_FALSE(app.app.world().resource<engine::ButtonInput<KeyCode>>()->pressed(KeyCode::KeyW));
    app.key(KeyCode::KeyW, engine::ButtonState::Released);

    // A click on a button's label with Escape in the same frame: selected, closed, not activated.
    app.take_sounds();
    // The click lands on the label, a child of the button, and must still count for the button. It
    // stays pending in clicked after its frame, so the Escape below is handled together with it.
    app.click(app.children(app.button(BUTTON_LEAVE)).front());
    EXPECT_EQ(app.menu().clicked, std::optional<std::uint32_t>{BUTTON_LEAVE});
    app.press({KeyCode::Escape});
    EXPECT_FALSE(app.menu().open);
    // Back wins over the click: the cursor has moved to the clicked button, but its action has not
    // run and nothing has sounded.
    EXPECT_EQ(app.menu().selected, BUTTON_LEAVE);
    EXPECT_FALSE(app.stage().leave);
    EXPECT_TRUE(app.take_sounds().empty());

    // A click with Enter: the clicked button acts, not the selected one.
    app.open();
    // The click names Settings while the cursor is elsewhere, so the settings can open only if the
    // click takes precedence over Enter.
    app.menu().clicked = BUTTON_SETTINGS;
    app.press({KeyCode::Enter});
    EXPECT_FALSE(app.menu().open);
    EXPECT_TRUE(app.settings_ui().open);
}

TEST(GameMenu, SettingsCloseTheMenuOpenAtTheFirstRowAndKeepTheGamePaused) {
    MenuApp app;
    // A focus left over from an earlier visit; choosing Settings must set it back to 0.
    app.settings_ui().focus = 5;
    app.open();
    app.menu().clicked = BUTTON_SETTINGS;
    app.frame();
    EXPECT_FALSE(app.menu().open);
    EXPECT_TRUE(app.clock().paused) << "the game stays paused under the settings";
    EXPECT_TRUE(app.settings_ui().open);
    EXPECT_EQ(app.settings_ui().focus, 0u);
    // With the settings screen open, Escape is not the menu's.
    app.press({KeyCode::Escape});
    EXPECT_FALSE(app.menu().open);
    EXPECT_TRUE(app.clock().paused);
    // Closing the settings is what finally lets the clock go, one frame later, although the menu
    // itself closed long before.
    app.settings_ui().open = false;
    app.frame();
    EXPECT_FALSE(app.clock().paused);
}

TEST(GameMenu, ButtonColoursFollowSelectionAndHover) {
    using engine::ui::Color;
    MenuApp app;
    app.open();
    app.frame();
    const Color plain = Color::srgba(0.094f, 0.161f, 0.353f, 0.95f);
    const Color lit = Color::srgba(0.16f, 0.30f, 0.62f, 0.98f);
    const Color gold = Color::srgba(1.0f, 0.776471f, 0.227451f, 1.0f);
    const Color faint = Color::srgba(1.0f, 0.776f, 0.227f, 0.25f);
    // Hover is set by hand on the third button, which gives one button per state: 0 selected, 1
    // plain, 2 hovered.
    app.app.world().get_mut<engine::ui::Hovered>(app.button(2))->value = true;
    app.frame();
    const auto fill = [&](std::uint64_t i) { return app.app.world().get<engine::ui::BackgroundColor>(app.button(i))->color; };
    // One side stands for the whole border.
    const auto edge = [&](std::uint64_t i) { return app.app.world().get<engine::ui::BorderColor>(app.button(i))->sides[3]; };
    EXPECT_EQ(fill(0), lit);
    EXPECT_EQ(edge(0), gold);
    EXPECT_EQ(fill(1), plain);
    EXPECT_EQ(edge(1), faint);
    // Hover uses the selection's colour with alpha 0.7 instead of 0.98 and leaves the border
    // faint, so the selected button remains the only one with a gold edge.
    EXPECT_EQ(fill(2), Color::srgba(0.16f, 0.30f, 0.62f, 0.7f)) << "hovered, lighter than the selection";
    EXPECT_EQ(edge(2), faint);
}

TEST(GameMenu, DeveloperSwitchOpensOnceOnTheFirstWorkingFrame) {
    vakle::testing::EnvScope env;
    // The variable must be set before the app is built, because the constructor already runs a
    // frame in which the switch can act.
    env.set("VAKLE_DEV_GAME_MENU", "1");
    MenuApp app;  // its pad connection ran one working frame already
    EXPECT_TRUE(app.menu().open);
    // The switch is spent after one opening; if it were tested on every frame, the menu would come
    // back in the two frames after Escape.
    app.press({KeyCode::Escape});
    app.frame();
    app.frame();
    EXPECT_FALSE(app.menu().open);

    // Frames before the game has begun do not use the switch up. It waits, and the first frame
    // after game_begun turns true opens the menu.
    MenuApp late(false, false);
    late.frame();
    EXPECT_FALSE(late.menu().open);
    late.app.world().resource_ptr<world::SetUpState>()->game_begun = true;
    late.frame();
    EXPECT_TRUE(late.menu().open);
}

}  // namespace
}  // namespace vakle::pause
