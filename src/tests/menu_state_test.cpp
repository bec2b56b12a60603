/*
 * Checks how launch options become the first state of the title menu. A table pairs options with
 * the menu fields they should give, and one loop runs the rows through initial_menu. The loop
 * fills a default TitleMenu with the row's values and compares whole objects, so a field that
 * initial_menu sets unexpectedly fails the row too.
 */
#include <gtest/gtest.h>

#include "common/launch.hpp"
#include "menu/state.hpp"

namespace vakle::menu {
namespace {

TEST(MenuState, InitialMenuFromTheLaunchOptions) {
    struct Case {
        const char* label;
        LaunchOptions options;
        std::uint8_t screen;
        bool closing;
        std::uint32_t cursor;
        std::uint32_t rounds;
        bool single;
        std::uint8_t kind;
        std::uint8_t teams;
        std::uint32_t hero;
    };
    // Only the values that matter to a row are passed in. auto_play is derived from the screen, so
    // the Auto row has both set together, and the seed is the same for the whole table.
    auto options = [](StartScreen screen, std::uint64_t page, std::size_t rounds, std::optional<std::uint8_t> kind,
                      std::uint64_t level, std::uint64_t hero) {
        LaunchOptions o;
        o.start_screen = screen;
        o.auto_play = screen == StartScreen::Auto;
        o.menu_page = page;
        o.rounds_choice = rounds;
        o.single_kind = kind;
        o.single_level = level;
        o.dev_hero = hero;
        o.seed = 0xABCD'0123;
        return o;
    };
    // The cursor follows the page, except for a single minigame on the minigame menu, where it is
    // the kind (page 2, kind 6 gives cursor 6). Heroes from 16 up wrap: 99 = 6 x 16 + 3 gives 3,
    // and the largest even 64-bit number gives 14.
    const Case cases[] = {
        {"title", options(StartScreen::Title, 0, 1, std::nullopt, 0, 3), 0, false, 0, 1, false, 0, 0, 3},
        {"lobby", options(StartScreen::Lobby, 0, 0, std::nullopt, 0, 15), 1, false, 0, 0, false, 0, 0, 15},
        {"dev online", options(StartScreen::DevOnline, 0, 3, std::nullopt, 0, 0), 2, false, 0, 3, false, 0, 0, 0},
        {"settings", options(StartScreen::Settings, 0, 2, std::nullopt, 0, 1), 3, false, 0, 2, false, 0, 0, 1},
        {"minigames", options(StartScreen::Minigames, 0, 1, std::nullopt, 0, 2), 4, false, 0, 1, false, 0, 0, 2},
        {"auto closes", options(StartScreen::Auto, 0, 1, std::nullopt, 0, 2), 5, true, 0, 1, false, 0, 0, 2},
        // A single minigame comes chosen: the new-game screen on its start row, the minigame menu on its card.
        {"single", options(StartScreen::Title, 2, 1, 14, 2, 4), 1, false, 2, 1, true, 14, 2, 4},
        {"single on the minigame menu", options(StartScreen::Minigames, 2, 1, 6, 0, 4), 4, false, 6, 1, true, 6, 0, 4},
        {"single in the settings", options(StartScreen::Settings, 2, 1, 6, 0, 4), 3, false, 2, 1, true, 6, 0, 4},
        {"single word", options(StartScreen::Title, 2, 1, std::nullopt, 1, 4), 0, false, 2, 1, false, 0, 1, 4},
        // The hero indexes the sixteen-row hero table, whatever number the environment gave.
        {"hero 16", options(StartScreen::Title, 0, 1, std::nullopt, 0, 16), 0, false, 0, 1, false, 0, 0, 0},
        {"hero 99", options(StartScreen::Title, 0, 1, std::nullopt, 0, 99), 0, false, 0, 1, false, 0, 0, 3},
        {"hero huge", options(StartScreen::Title, 0, 1, std::nullopt, 0, 0xFFFF'FFFF'FFFF'FFFEull), 0, false, 0, 1,
         false, 0, 0, 14},
    };
    for (const auto& c : cases) {
        const TitleMenu m = initial_menu(c.options);
        TitleMenu want;
        want.screen = c.screen;
        want.closing = c.closing;
        want.cursor = c.cursor;
        want.rounds = c.rounds;
        want.single = c.single;
        want.kind = c.kind;
        want.teams = c.teams;
        want.hero = c.hero;
        // The card follows the kind only when a minigame was chosen. The "single word" row has a
        // level but no kind, so it keeps card 0 while teams is still 1.
        want.card = c.single ? c.kind : 0;
        want.seed = 0xABCD'0123;
        // Every other field keeps its zero, false or empty start.
        EXPECT_EQ(m, want) << c.label;
    }
}

}  // namespace
}  // namespace vakle::menu
