/*
 * Runs the game's display systems one at a time in small worlds and checks what they write and, in
 * several tests, what they leave alone. Each test builds a new engine::App, inserts the resources
 * and entities the system reads, registers the system under UPDATE, calls app.update() once and
 * then reads the world back. Change ticks taken before the update tell a real write from a value
 * that merely looks right. Many starting values are the opposite of the wanted ones, so a system
 * that does nothing would fail.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "common/boards.hpp"
#include "screens/display.hpp"
#include "engine/app.hpp"
#include "common/launch.hpp"

namespace vakle {
namespace {

engine::WindowResolution resolution(std::uint32_t width, std::uint32_t height, float factor = 1.0f) {
    engine::WindowResolution r;
    r.physical_width = width;
    r.physical_height = height;
    // Were this factor used, 1920 x 1080 would count as 960 x 540 and the full HD case would end
    // at the lower limit instead of 1.0.
    r.system_scale_factor = 2.0f;  // the override wins
    r.scale_factor_override = factor;
    return r;
}

engine::Window window_of(const engine::WindowResolution& r) {
    engine::Window w;
    w.resolution = r;
    return w;
}

// Small differences must not be written: 1925 x 1083 would give about 1.0026 against 1.0 and is
// left, while 1900 x 1080 gives 0.9896 and is written. The smallest change that counts thus lies
// between these two.
TEST(DisplayUiScale, FollowsTheLogicalSizeAndWritesOnlyRealChanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float current;
        engine::WindowResolution window;
        std::optional<float> written;  // none: the scale and its change tick stay
    };
    // The wanted scale is the smaller of logical width / 1920 and logical height / 1080, held
    // between 0.55 and 2.0. For 1280 x 600 that is min(0.667, 0.556) = 0.556; for 1000 x 400 it is
    // 0.37, raised to 0.55.
    const Case cases[] = {
        {"full HD", 0.5f, resolution(1920, 1080), 1.0f},
        {"1600 x 900", 1.0f, resolution(1600, 900), 0.8333333f},
        {"2880 x 1620 at 1.5 is full HD", 0.5f, resolution(2880, 1620, 1.5f), 1.0f},
        {"3840 x 2160", 1.0f, resolution(3840, 2160), 2.0f},
        {"the narrower side counts", 1.0f, resolution(1280, 600), 0.5555556f},
        {"1925 x 1083 is too small a change", 1.0f, resolution(1925, 1083), std::nullopt},
        {"1900 x 1080 is not", 1.0f, resolution(1900, 1080), 0.9895833f},
        {"1000 x 400 is clamped", 1.0f, resolution(1000, 400), 0.55f},
        {"far too large is clamped", 1.0f, resolution(16000, 9000), 2.0f},
        {"a NaN scale factor writes nothing", 1.0f, resolution(1920, 1080, nan), std::nullopt},
        {"a NaN current scale is not replaced", nan, resolution(1920, 1080), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::App app;
        app.insert_resource(engine::ui::UiScale{c.current});
        app.world().spawn(window_of(c.window));
        app.add_systems(engine::UPDATE, engine::sys<&ui_scale>());
        // Read after the resource is inserted and before the update, so that a difference can only
        // come from the system.
        const engine::Tick before = app.world().resource_ticks<engine::ui::UiScale>()->changed;
        app.update();
        const float got = app.world().resource<engine::ui::UiScale>()->value;
        const engine::Tick after = app.world().resource_ticks<engine::ui::UiScale>()->changed;
        if (c.written) {
            // The tolerance covers the table's rounded decimals, such as 0.8333333 for 5/6.
            EXPECT_NEAR(got, *c.written, 1e-5f);
            EXPECT_NE(after, before);
        } else {
            // NaN is unequal even to itself, so the case that starts with NaN needs the second
            // test.
            EXPECT_TRUE(got == c.current || (std::isnan(got) && std::isnan(c.current))) << got;
            EXPECT_EQ(after, before);
        }
    }
}

TEST(DisplayUiScale, OneWindowOrNothing) {
    // With one such window the scale would become 1.0, so 0.7 surviving shows that neither window
    // of a pair is picked.
    for (const std::size_t windows : {0u, 2u}) {
        engine::App app;
        app.insert_resource(engine::ui::UiScale{0.7f});
        for (std::size_t i = 0; i < windows; ++i) app.world().spawn(window_of(resolution(1920, 1080)));
        app.add_systems(engine::UPDATE, engine::sys<&ui_scale>());
        app.update();
        EXPECT_EQ(app.world().resource<engine::ui::UiScale>()->value, 0.7f) << windows << " windows";
    }
}

// The cases fix an order of precedence: a board that is not ready beats a loading minigame, which
// beats the wait for the board. Only when none of these holds is the request None.
TEST(DisplayLoadMode, BoardThenMinigameThenBackToTheBoard) {
    using loadscreen::LoadKind;
    using loadscreen::LoadRequest;
    struct Case {
        const char* name;
        bool ready;
        std::optional<std::uint8_t> phase;  // none: no minigame
        bool begin_wait;
        LoadRequest want;
    };
    const Case cases[] = {
        {"board being set up", false, std::nullopt, false, {LoadKind::Board, 0, {}}},
        {"a minigame loading while the board is not ready", false, minigame::PHASE_LOADING, true,
         {LoadKind::Board, 0, {}}},
        {"a minigame loading", true, minigame::PHASE_LOADING, true, {LoadKind::Minigame, 9, "riese"}},
        {"a minigame in its intro, waiting for the board", true, minigame::PHASE_INTRO, true,
         {LoadKind::BackToBoard, 0, {}}},
        {"waiting for the board", true, std::nullopt, true, {LoadKind::BackToBoard, 0, {}}},
        {"nothing loads", true, minigame::PHASE_PLAY, false, {LoadKind::None, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::App app;
        world::SetUpState setup;
        setup.ready = c.ready;
        app.insert_resource(std::move(setup));
        show::Stage stage;
        stage.begin_wait.first = c.begin_wait;
        app.insert_resource(std::move(stage));
        // Without a phase the Minigame resource is not inserted at all, so the system has to run
        // without it.
        if (c.phase) {
            minigame::Minigame mg;
            mg.kind = minigame::MgKind::Riese;
            mg.phase = *c.phase;
            app.insert_resource(std::move(mg));
        }
        loadscreen::LoadScreen screen;
        screen.request = c.want;  // the request is marked changed even when it stays
        app.insert_resource(std::move(screen));
        app.add_systems(engine::UPDATE, engine::sys<&loadscreen::track_load_mode>());
        const engine::Tick before = app.world().resource_ticks<loadscreen::LoadScreen>()->changed;
        app.update();
        // This alone would also pass if the system never ran, because the screen started with the
        // wanted request; the tick check below proves the write.
        EXPECT_EQ(app.world().resource<loadscreen::LoadScreen>()->request, c.want);
        EXPECT_NE(app.world().resource_ticks<loadscreen::LoadScreen>()->changed, before);
    }
}

TEST(DisplayMenuArrows, BoardArrowsGoWithASingleBoardOutsideSingleMinigames) {
    struct Case {
        const char* name;
        // When true, the board arrows stay visible even with one board.
        bool single;
        std::size_t boards;
        bool board_arrows_shown;
    };
    const Case cases[] = {
        {"one board", false, 1, false},
        {"no board", false, 0, false},
        {"two boards", false, 2, true},
        {"one board, a single minigame", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::App app;
        engine::World& w = app.world();
        const auto node = [](engine::ui::Display d) {
            engine::ui::Node n;
            n.display = d;
            return n;
        };
        // Start from the opposite of what is wanted, plus one arrow already right.
        const engine::ui::Display board_wrong =
            c.board_arrows_shown ? engine::ui::Display::None : engine::ui::Display::Flex;
        // The pair shares the first value 1 and differs only in direction; both must follow the
        // same rule.
        const engine::Entity board_left = w.spawn(menu::MenuArrow{1u, -1}, node(board_wrong));
        const engine::Entity board_right = w.spawn(menu::MenuArrow{1u, 1}, node(board_wrong));
        // Starts hidden and must be shown in every case, whatever the number of boards.
        const engine::Entity rounds = w.spawn(menu::MenuArrow{2u, 1}, node(engine::ui::Display::None));
        const engine::Entity hero = w.spawn(menu::MenuArrow{std::nullopt, -1}, node(engine::ui::Display::Flex));
        // The case values are captured by copy, so the system holds no reference into the table.
        app.add_systems(engine::UPDATE, engine::sys("arrows", [single = c.single, boards = c.boards](menu::ArrowNodes arrows) {
                            menu::show_arrows(single, boards, arrows);
                        }));
        // This arrow is already right, so its tick must stay: show_arrows may write only nodes
        // whose display differs.
        const engine::Tick hero_before = w.get_mut<engine::ui::Node>(hero).ticks().changed;
        app.update();
        const engine::ui::Display board_want =
            c.board_arrows_shown ? engine::ui::Display::Flex : engine::ui::Display::None;
        EXPECT_EQ(w.get<engine::ui::Node>(board_left)->display, board_want);
        EXPECT_EQ(w.get<engine::ui::Node>(board_right)->display, board_want);
        EXPECT_EQ(w.get<engine::ui::Node>(rounds)->display, engine::ui::Display::Flex);
        EXPECT_EQ(w.get<engine::ui::Node>(hero)->display, engine::ui::Display::Flex);
        EXPECT_EQ(w.get_mut<engine::ui::Node>(hero).ticks().changed, hero_before);
    }
}

TEST(DisplayMenuArrows, TheSystemCountsTheBuiltInBoards) {
    engine::App app;
    menu::TitleMenu title;
    app.insert_resource(title);
    engine::ui::Node shown;
    const engine::Entity arrow = app.world().spawn(menu::MenuArrow{1u, 1}, shown);
    app.add_systems(engine::UPDATE, engine::sys<&menu::show_menu_arrows>());
    app.update();
    // Derived from the table itself, so the expectation follows when boards are added or removed.
    const bool several = BOARDS.size() >= 2;
    EXPECT_EQ(app.world().get<engine::ui::Node>(arrow)->display,
              several ? engine::ui::Display::Flex : engine::ui::Display::None);
}

TEST(DisplayStartMarker, HiddenOnTheLobbyScreens) {
    struct Case {
        StartScreen screen;
        bool start_hidden;
    };
    // Both directions are covered: on Lobby the marker starts visible and must be hidden, on Title
    // it starts hidden and must come back.
    const Case cases[] = {{StartScreen::Title, false},    {StartScreen::Lobby, true},
                          {StartScreen::DevOnline, true}, {StartScreen::Settings, false},
                          {StartScreen::Minigames, false}, {StartScreen::Auto, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.screen));
        engine::App app;
        engine::World& w = app.world();
        menu::TitleMenu title;
        title.screen = static_cast<std::uint8_t>(c.screen);
        app.insert_resource(title);
        show::BoardGame game;
        // The marker to hide is found by comparing its space with this one, so 3 matches
        // start_marker and 4 does not.
        game.rules.board.start = 3;
        app.insert_resource(std::move(game));
        world::SpaceMarker start_marker;
        start_marker.space = 3;
        world::SpaceMarker other;
        other.space = 4;
        // The start starts out wrong, the other marker right.
        const engine::Entity start =
            w.spawn(start_marker, c.start_hidden ? engine::Visibility::Inherited : engine::Visibility::Hidden);
        const engine::Entity rest = w.spawn(other, engine::Visibility::Inherited);
        app.add_systems(engine::UPDATE, engine::sys<&world::hide_start_marker>());
        const engine::Tick rest_before = w.get_mut<engine::Visibility>(rest).ticks().changed;
        app.update();
        EXPECT_EQ(*w.get<engine::Visibility>(start),
                  c.start_hidden ? engine::Visibility::Hidden : engine::Visibility::Inherited);
        EXPECT_EQ(*w.get<engine::Visibility>(rest), engine::Visibility::Inherited);
        // The visibility check above would also pass after a needless rewrite of the same value;
        // the tick rules that out.
        EXPECT_EQ(w.get_mut<engine::Visibility>(rest).ticks().changed, rest_before);
    }
}

}  // namespace
}  // namespace vakle
