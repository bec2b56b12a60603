/*
 * Checks the loading page from its pure helpers up to the running page. The helpers choose the
 * tip, decide whether a request is a new load, and work out heading, picture size and bar fill.
 * `advance` ties them together over time: it compares `request` with `shown`, restarts the timers
 * for a new load and turns the tips. The page tests then write a request into the shared
 * `LoadScreen`, run frames and read the texts back from the widget tree. Language and environment
 * are set through scope objects, which have to be in place before the frame that reads them.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/loadscreen.hpp"
#include "quorvex_community/community.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"

namespace vakle::loadscreen {
namespace {

using engine::Entity;
using Status = quorvex_render::loading::InstallStatus;

constexpr LoadRequest BOARD{LoadKind::Board, 0, {}};

TEST(LoadTips, BaseListAndPoolPositions) {
    // The flag says whether the graphics driver was reset. Without a reset the pool holds 28 text
    // ids, numbered from 01, so index 9 is tip 10; with one it holds just the reset note.
    const auto tips = base_tips(false);
    ASSERT_EQ(tips.size(), 28u);
    EXPECT_EQ(tips.front(), "load-tip-01");
    EXPECT_EQ(tips[9], "load-tip-10");
    EXPECT_EQ(tips.back(), "load-tip-28");

    vakle::testing::TextLanguage english(i18n::Language::English);
    const auto reset = base_tips(true);
    ASSERT_EQ(reset, std::vector<std::string>{"load-driver-reset"});
    const std::vector<std::string> facts{"Fact one.", "Fact two."};
    EXPECT_EQ(tip_text(0, reset, facts), "The graphics driver was reset. Kelvoru Vakle has restarted.");
    // Positions run through the base tips first and then the facts. With one note and two facts
    // the pool has three entries, so 1 and 2 are the facts and 3 wraps to the note. The base tips
    // are ids that get translated, while facts are shown as written.
    EXPECT_EQ(tip_text(1, reset, facts), "Fact one.");
    EXPECT_EQ(tip_text(2, reset, facts), "Fact two.");
    EXPECT_EQ(tip_text(3, reset, facts), tip_text(0, reset, facts));
    EXPECT_EQ(tip_text(27, tips, {}), "Joke: A dwarf, an elf and an orc are standing on an ice floe. Now it's just the dwarf.");
    // The same ids now give German text, so the language is looked up on each call and not stored
    // with the list.
    vakle::testing::TextLanguage german(i18n::Language::German);
    EXPECT_EQ(tip_text(0, reset, facts), "Der Grafiktreiber wurde zurückgesetzt. Kelvoru Vakle hat neu gestartet.");
}

TEST(LoadTips, TurnStrictlyAfterFiveSecondsAndWrapAfterTheLastFact) {
    LoadScreen screen;
    screen.request = BOARD;
    // A new load at elapsed 0: the first tip, timers from 0.
    std::vector<std::uint32_t> tips;
    // The last argument is the pool size, here 3. Steps of 2.5 add up exactly in floating point,
    // so the timer really reaches 5.0 and shows that this is not yet enough to turn. After a turn
    // it restarts from 0 and drops the 2.5 s left over.
    for (int i = 0; i < 7; ++i) {
        advance(screen, 0.0, 2.5f, 3);
        tips.push_back(screen.tip);
    }
    // 2.5, 5.0 (not yet), 7.5 turns; 2.5, 5.0, 7.5 turns; and 2.5 again. The third turn wraps.
    EXPECT_EQ(tips, (std::vector<std::uint32_t>{0, 0, 1, 1, 1, 2, 2}));
    // These two steps bring the timer to 5.0 and 7.5, which turns tip 2 on to 0.
    advance(screen, 0.0, 2.5f, 3);
    advance(screen, 0.0, 2.5f, 3);
    EXPECT_EQ(screen.tip, 0u);
}

TEST(LoadTips, NewLoadsResetTheTipAndTheBarRepeatedOnesDoNot) {
    struct Case {
        const char* name;
        LoadRequest shown;
        LoadRequest request;
        bool fresh;
    };
    // A minigame load is the same only if both its number and its key match. For the way back to
    // the board the kind alone counts, so 2 with "x" and 5 with "y" are one load.
    const Case cases[] = {
        {"same board load", BOARD, BOARD, false},
        {"none to board", {}, BOARD, true},
        {"board to minigame", BOARD, {LoadKind::Minigame, 13, "faesser"}, true},
        {"same minigame", {LoadKind::Minigame, 13, "faesser"}, {LoadKind::Minigame, 13, "faesser"}, false},
        {"another minigame", {LoadKind::Minigame, 13, "faesser"}, {LoadKind::Minigame, 3, "gnoll"}, true},
        {"same key, other kind", {LoadKind::Minigame, 13, "faesser"}, {LoadKind::Minigame, 12, "faesser"}, true},
        {"same kind, other key", {LoadKind::Minigame, 13, "faesser"}, {LoadKind::Minigame, 13, "kanone"}, true},
        {"back to the board twice", {LoadKind::BackToBoard, 2, "x"}, {LoadKind::BackToBoard, 5, "y"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_new_load(c.request, c.shown), c.fresh) << c.name;
        // The screen starts in the middle of a load. A repeated request just adds the 0.5 s, and
        // 4.5 is still below the turn at 5. A new one sets both timers to 0 before the frame time
        // is added, so they read 0.5.
        LoadScreen screen{.request = c.request, .shown = c.shown, .tip = 9, .shown_for = 30.0f, .tip_timer = 4.0f};
        advance(screen, 10.0, 0.5f, 40);  // trunc(73) mod 40 = 33
        EXPECT_EQ(screen.tip, c.fresh ? 33u : 9u) << c.name;
        EXPECT_FLOAT_EQ(screen.shown_for, c.fresh ? 0.5f : 30.5f) << c.name;
        EXPECT_FLOAT_EQ(screen.tip_timer, c.fresh ? 0.5f : 4.5f) << c.name;
        // `shown` is compared for new loads only, since a repeated one may differ from the request
        // in number and key, as in the last case.
        if (c.fresh) {
            EXPECT_EQ(screen.shown, c.request) << c.name;
        }
    }
    LoadScreen early;
    early.request = BOARD;
    // A negative elapsed time must give the first tip and not an index outside the pool.
    advance(early, -3.0, 0.0f, 28);
    EXPECT_EQ(early.tip, 0u);
}

TEST(LoadHeading, ByInstallStatus) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    show::BoardGame arriving;
    arriving.rules.board.arrival = "Welcome to the Faire!";
    const show::BoardGame silent;
    struct Case {
        const char* name;
        Status status;
        // May be null: the heading then falls back to the general line, just as for a game without
        // an arrival text.
        const show::BoardGame* game;
        std::string heading;
    };
    // The share is rounded to whole percent, so 0.456 gives 46 and 0.004 gives 0, and NaN counts
    // as 0. The two known labels are replaced by readable names, while others such as "Karten"
    // appear as they are. The arrival line is used only once the installation is ready.
    const Case cases[] = {
        {"opening", Status{Status::Opening{}}, &arriving, "LOADING THE WOW INSTALLATION"},
        {"listfile", Status{Status::Fetching{quorvex_community::LISTFILE_LABEL, 0.456f}}, &arriving,
         "LOADING File list (wowdev listfile)  ·  46 %"},
        {"definitions", Status{Status::Fetching{quorvex_community::DEFINITIONS_LABEL, 1.0f}}, nullptr,
         "LOADING Table definitions (WoWDBDefs)  ·  100 %"},
        {"another download", Status{Status::Fetching{"Karten", 0.004f}}, nullptr, "LOADING Karten  ·  0 %"},
        {"no share yet", Status{Status::Fetching{"Karten", std::numeric_limits<float>::quiet_NaN()}}, nullptr,
         "LOADING Karten  ·  0 %"},
        {"ready with an arrival line", Status{Status::Ready{"wow 11.0"}}, &arriving, "Welcome to the Faire!"},
        {"ready without one", Status{Status::Ready{"wow 11.0"}}, &silent, "Setting up the board"},
        {"ready without a game", Status{Status::Ready{"wow 11.0"}}, nullptr, "Setting up the board"},
        {"failed", Status{Status::Failed{"no install"}}, &arriving, "WAITING FOR WORLD OF WARCRAFT"},
    };
    for (const Case& c : cases) EXPECT_EQ(board_heading(c.status, c.game), c.heading) << c.name;
}

TEST(LoadPicture, CoversTheWindowStandingOnItsBottomEdge) {
    struct Case {
        glm::vec2 window;
        glm::vec2 image;
        glm::vec2 size;
        glm::vec2 offset;
    };
    // The picture is scaled to cover the window and enlarged by 1.16: 2560 * 1.16 = 2969.6. The
    // extra width is split between the sides, (2560 - 2969.6) / 2 = -204.8, while the extra height
    // all goes off the top, 1440 - 1670.4 = -230.4. Taking a height of 0 as 1 avoids a division by
    // zero.
    const Case cases[] = {
        {{2560, 1440}, {1920, 1080}, {2969.6f, 1670.4f}, {-204.8f, -230.4f}},
        {{1000, 1000}, {1920, 1080}, {2062.222f, 1160.0f}, {-531.111f, -160.0f}},  // taller: fit the height
        {{3000, 1000}, {1920, 1080}, {3480.0f, 1957.5f}, {-240.0f, -957.5f}},     // wider: fit the width
        {{800, 600}, {100, 0}, {69600.0f, 696.0f}, {-34400.0f, -96.0f}},          // height taken as 1
    };
    for (const Case& c : cases) {
        const PictureBox box = cover_fit(c.window, c.image);
        EXPECT_NEAR(box.size.x, c.size.x, 0.01f) << c.window.x;
        EXPECT_NEAR(box.size.y, c.size.y, 0.01f) << c.window.x;
        EXPECT_NEAR(box.offset.x, c.offset.x, 0.01f) << c.window.x;
        EXPECT_NEAR(box.offset.y, c.offset.y, 0.01f) << c.window.x;
    }
}

TEST(LoadPicture, WindowSizeInUiUnits) {
    engine::Window big;
    big.resolution.physical_width = 2560;
    big.resolution.physical_height = 1440;
    big.resolution.system_scale_factor = 2.0f;
    // The copy keeps the system factor of 2, so the last check shows that the override of 1
    // replaces that factor and is not multiplied with it.
    engine::Window other = big;
    other.resolution.scale_factor_override = 1.0f;
    const std::vector<const engine::Window*> none, one{&big}, two{&big, &other}, overridden{&other};
    EXPECT_EQ(window_size(none, 1.0f), ASSUMED_WINDOW);
    // The size is taken from a window only when there is exactly one; none or several give the
    // assumed size. Otherwise the physical size is divided by both factors: 2560 / 2 / 2 = 640.
    EXPECT_EQ(window_size(two, 1.0f), ASSUMED_WINDOW);
    EXPECT_EQ(window_size(one, 1.0f), glm::vec2(1280, 720));
    EXPECT_EQ(window_size(one, 2.0f), glm::vec2(640, 360));
    EXPECT_EQ(window_size(overridden, 1.0f), glm::vec2(2560, 1440));
}

TEST(LoadPicture, FillRisesTowardsFull) {
    EXPECT_FLOAT_EQ(fill_percent(0.0f), 0.0f);
    // The fill follows 100 * (1 - exp(-t / 2.5)): 2.5 s give 63.2 % and 25 s 99.995 %. It depends
    // on time alone, not on real progress.
    EXPECT_NEAR(fill_percent(2.5f), 63.212f, 0.001f);
    EXPECT_NEAR(fill_percent(25.0f), 99.995f, 0.001f);
}

// The page's two systems without a renderer: the start-up tree and the frame system over a
// request written by the test, one 1280 x 720 window and a game with two board facts.
class LoadApp : public vakle::testing::ScreenApp {
public:
    LoadApp() {
        app.init_resource<LoadScreen>();
        show::BoardGame game;
        game.rules.board.id = "sturmwind";
        game.rules.board.name = "Stormwind East";
        game.rules.board.facts = {"Fact one.", "Fact two."};
        app.insert_resource(std::move(game));
        engine::Window window;
        window.resolution = engine::WindowResolution(1280, 720);
        // Exactly one window is spawned, so the page uses its size and not the assumed one.
        app.world().spawn(window);
        app.add_systems(engine::STARTUP, engine::sys<&spawn_load_screen>());
        app.add_systems(engine::UPDATE, engine::sys<&update_load_screen>());
    }
    LoadScreen& screen() { return *app.world().resource_ptr<LoadScreen>(); }
    // Finds the entity by its role, or returns the null entity if there is none. The tree is
    // spawned by the start-up system, so a frame has to run before widgets or their texts are
    // read.
    Entity widget(LoadUi role) {
        for (const Entity e : all<LoadUi>())
            if (*app.world().get<LoadUi>(e) == role) return e;
        return Entity::null();
    }
    std::string text(LoadUi role) { return app.world().get<engine::ui::Text>(widget(role))->text; }
};

TEST(LoadPage, TreeTextsAndLayoutWithoutRendering) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    vakle::testing::EnvScope env;
    // This variable decides which base tips are used, so a value left in the environment would
    // change the expected text.
    env.unset("VAKLE_GPU_RESTARTS");
    LoadApp app;
    app.screen().request = BOARD;
    // The first frame runs the start-up system and the frame system, so the tree already stands
    // with its texts filled in.
    app.frame();
    const Entity root = app.widget(LoadUi::Root);
    ASSERT_FALSE(root.is_null());
    EXPECT_EQ(app.all<LoadUi>().size(), 6u);
    EXPECT_EQ(app.app.world().get<engine::ui::GlobalZIndex>(root)->value, 90);
    EXPECT_EQ(app.app.world().get<engine::ui::UiVisibility>(root)->mode, engine::ui::UiVisibility::Mode::Inherited);
    EXPECT_EQ(app.text(LoadUi::Heading), "LOADING THE WOW INSTALLATION");
    EXPECT_EQ(app.text(LoadUi::Subtitle), "Stormwind East");
    // The first tip depends on the elapsed time, so the expected text is built from the index the
    // screen chose.
    EXPECT_EQ(app.text(LoadUi::Tip), tip_text(app.screen().tip, base_tips(false), std::vector<std::string>{"Fact one.", "Fact two."}));
    EXPECT_FALSE(app.text(LoadUi::Tip).empty());

    // Layout is run by hand because no renderer does it here; the computed positions and sizes
    // below exist only after this call.
    engine::ui::layout_ui(app.app.world(), {1280, 720}, 1.0f);
    const auto at = [&](Entity e) { return *app.app.world().get<engine::ui::ComputedNode>(e); };
    const Entity fill = app.widget(LoadUi::Fill);
    const Entity bar = app.app.world().parent_of(fill);
    // 80 are left free on both sides, so the bar is 1280 - 160 = 1120 wide. The column around it
    // ends at 660, 60 above the window's lower edge.
    EXPECT_FLOAT_EQ(at(bar).position.x, 80.0f);
    EXPECT_FLOAT_EQ(at(bar).size.x, 1120.0f);
    EXPECT_FLOAT_EQ(at(bar).size.y, 10.0f);
    const auto column = at(app.app.world().parent_of(bar));
    EXPECT_FLOAT_EQ(column.position.y + column.size.y, 660.0f);
    // The frame lasted 0.1 s, so the fill is at about 3.92 % of 1120, some 43.9 wide.
    EXPECT_NEAR(at(fill).size.x, 1120.0f * fill_percent(0.1f) / 100.0f, 0.01f);

    // A minigame load: its label and title, its place; no renderer, so the picture keeps its size.
    app.screen().request = {LoadKind::Minigame, 13, "faesser"};
    app.frame();
    EXPECT_EQ(app.text(LoadUi::Heading), "MINIGAME  ·  Barrel Run");
    EXPECT_EQ(app.text(LoadUi::Subtitle), "The Pastures of Mulgore");
    EXPECT_EQ(app.app.world().get<engine::ui::Node>(app.widget(LoadUi::Picture))->width, engine::ui::Val::px(0));
    app.screen().request = {LoadKind::BackToBoard, 0, {}};
    app.frame();
    EXPECT_EQ(app.text(LoadUi::Heading), "NEXT ROUND  ·  BACK TO THE BOARD");
    EXPECT_EQ(app.text(LoadUi::Subtitle), "Stormwind East");
    // An empty request hides the page but keeps its tree: the same root is still there to be read.
    app.screen().request = {};
    app.frame();
    EXPECT_EQ(app.app.world().get<engine::ui::UiVisibility>(root)->mode, engine::ui::UiVisibility::Mode::Hidden);
}

TEST(LoadPage, TipsAfterARestartAreTheResetNoteAndTheFacts) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    vakle::testing::EnvScope env;
    // Set before the app is made and its first frame runs, so the page starts with the reset note
    // in place of the usual tips.
    env.set("VAKLE_GPU_RESTARTS", "1");
    LoadApp app;
    // Every frame lasts 5.1 s and so passes the 5 s limit by itself. The load starts at tip 0 for
    // an elapsed time of 0 and turns within that same frame, which is why the first text seen is
    // "Fact one." and the note comes third, after the wrap.
    app.app.insert_resource(engine::Time{.delta = std::chrono::milliseconds(5100), .elapsed = {}});
    app.screen().request = BOARD;
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        app.frame();
        seen.push_back(app.text(LoadUi::Tip));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Fact one.", "Fact two.",
                                              "The graphics driver was reset. Kelvoru Vakle has restarted.",
                                              "Fact one."}));
}

}  // namespace
}  // namespace vakle::loadscreen
