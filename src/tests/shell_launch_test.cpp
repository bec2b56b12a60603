/*
 * Checks how VAKLE_ variables and saved settings decide the start screen, window, seed, heroes,
 * rounds and single match. The functions under test read the environment at the time of the call,
 * so each case first builds a Clean, which clears the launch variables, then sets its own and
 * calls. When the Clean goes out of scope the values from outside return, which keeps cases
 * independent of each other and of the shell that runs them.
 */
#include <gtest/gtest.h>

#include "common/launch.hpp"
#include "rules/rng.hpp"
#include "shell_env.hpp"
#include "shell/startup.hpp"

namespace vakle {
namespace {

// A launch variable absent from this list would keep its value from outside and could change the
// results, so a newly read one belongs here too.
const char* const LAUNCH_VARS[] = {"VAKLE_ROUNDS", "VAKLE_AUTO", "VAKLE_DEV_HOST", "VAKLE_DEV_JOIN",
                                   "VAKLE_MENU", "VAKLE_SINGLE", "VAKLE_SINGLE_KIND", "VAKLE_DEV_HERO",
                                   "VAKLE_HIDDEN", "VAKLE_RECORD", "VAKLE_SHOT", "VAKLE_SHOT_SIZE",
                                   "VAKLE_AUDIT", "VAKLE_SEED"};

// Clears the launch variables on construction; its EnvScope restores them on destruction.
// Restoring runs backwards through the saved values, so a variable cleared here and then set
// several times by a test still ends with the value it had before.
struct Clean {
    vakle::testing::EnvScope env;
    Clean() {
        for (const char* v : LAUNCH_VARS) env.unset(v);
    }
};

TEST(ShellLaunch, OptionsFromTheEnvironment) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> vars;
        std::size_t rounds_choice;
        StartScreen screen;
        std::uint64_t menu_page;
        // Empty when the name is not a known kind; the menu page can still be 2 then, since that
        // needs only VAKLE_SINGLE to be set.
        std::optional<std::uint8_t> single;
        std::uint64_t level;
        std::uint64_t dev_hero;
        bool auto_play;
    };
    const std::uint64_t seed = 0x1234'5673;  // seed mod 16 = 3
    // Rounds 5, 10, 15 and 20 map to choices 0 to 3, and anything else falls back to choice 1.
    // VAKLE_AUTO and the two VAKLE_DEV_ online variables count by being set, even when empty, and
    // the first rows with two variables show them winning over VAKLE_MENU. Menu words and kind
    // names must match in case. A hero number is taken as given, so 99 stays 99, while "-1"
    // doesn't parse and leaves the 3 from the seed.
    const Case cases[] = {
        {{}, 1, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_ROUNDS", "5"}}, 0, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_ROUNDS", "+15"}}, 2, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_ROUNDS", "20"}}, 3, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_ROUNDS", "10"}}, 1, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_ROUNDS", "7"}}, 1, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_ROUNDS", "abc"}}, 1, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_AUTO", ""}, {"VAKLE_MENU", "lobby"}}, 1, StartScreen::Auto, 0, std::nullopt, 0, 3, true},
        {{{"VAKLE_DEV_JOIN", ""}, {"VAKLE_MENU", "lobby"}}, 1, StartScreen::DevOnline, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_DEV_HOST", "1"}}, 1, StartScreen::DevOnline, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_MENU", "lobby"}}, 1, StartScreen::Lobby, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_MENU", "settings"}}, 1, StartScreen::Settings, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_MENU", "minigames"}}, 1, StartScreen::Minigames, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_MENU", "Lobby"}}, 1, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_MENU", "minigame"}}, 1, StartScreen::Title, 0, std::nullopt, 0, 3, false},
        {{{"VAKLE_SINGLE", "schaf"}, {"VAKLE_SINGLE_KIND", "5"}}, 1, StartScreen::Title, 2, 4, 2, 3, false},
        {{{"VAKLE_SINGLE", "kanone"}}, 1, StartScreen::Title, 2, 14, 0, 3, false},
        {{{"VAKLE_SINGLE", "Schaf"}}, 1, StartScreen::Title, 2, std::nullopt, 0, 3, false},
        {{{"VAKLE_SINGLE", ""}, {"VAKLE_SINGLE_KIND", "x"}}, 1, StartScreen::Title, 2, std::nullopt, 0, 3, false},
        {{{"VAKLE_DEV_HERO", "99"}}, 1, StartScreen::Title, 0, std::nullopt, 0, 99, false},
        {{{"VAKLE_DEV_HERO", "-1"}}, 1, StartScreen::Title, 0, std::nullopt, 0, 3, false},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so no variable of the previous row is still set.
        Clean clean;
        std::string label;
        for (const auto& [name, value] : c.vars) {
            clean.env.set(name, value);
            label += std::string(name) + "=" + value + " ";
        }
        const LaunchOptions o = launch_options(seed);
        EXPECT_EQ(o.rounds_choice, c.rounds_choice) << label;
        EXPECT_EQ(o.start_screen, c.screen) << label;
        EXPECT_EQ(o.menu_page, c.menu_page) << label;
        EXPECT_EQ(o.single_kind, c.single) << label;
        EXPECT_EQ(o.single_level, c.level) << label;
        EXPECT_EQ(o.dev_hero, c.dev_hero) << label;
        EXPECT_EQ(o.auto_play, c.auto_play) << label;
        EXPECT_EQ(o.seed, seed) << label;
    }
}

TEST(ShellLaunch, WindowSizeAndUnattendedRuns) {
    struct Case {
        // Empty means the variable is not set, which differs from being set to an empty text: only
        // the latter counts as an unattended run.
        std::optional<const char*> size;
        std::pair<std::uint32_t, std::uint32_t> want;
    };
    // The size is the first two words, split at any whitespace including Unicode's; further words
    // are ignored. If either number fails to parse, both fall back to 1600 by 900. Numbers that do
    // parse are clamped, so 0 becomes 1 and 100000 becomes 16384.
    const Case cases[] = {
        {std::nullopt, {1600, 900}},
        {"1280 720", {1280, 720}},
        {"1280x720", {1600, 900}},
        {"1280", {1600, 900}},
        {" 800   600  word", {800, 600}},
        {"640\t\n360", {640, 360}},
        {"640\xe3\x80\x80" "360", {640, 360}},  // ideographic space
        {"+640 360", {640, 360}},
        {"640 -360", {1600, 900}},
        {"4294967296 10", {1600, 900}},
        {"0 360", {1, 360}},
        {"640 100000", {640, 16384}},
        {"", {1600, 900}},
    };
    for (const auto& c : cases) {
        Clean clean;
        if (c.size) clean.env.set("VAKLE_SHOT_SIZE", *c.size);
        EXPECT_EQ(window_size(), c.want) << (c.size ? *c.size : "(unset)");
        // Being set is what counts: "1280x720" gives the default size but still marks the run as
        // unattended.
        EXPECT_EQ(headless_flags(), c.size.has_value());
    }
    for (const char* name : {"VAKLE_HIDDEN", "VAKLE_RECORD", "VAKLE_SHOT", "VAKLE_AUDIT"}) {
        Clean clean;
        EXPECT_FALSE(headless_flags());
        // An empty value is enough for these flags.
        clean.env.set(name, "");
        EXPECT_TRUE(headless_flags()) << name;
    }
}

TEST(ShellLaunch, PrimaryWindow) {
    Settings full;
    full.fullscreen = true;
    {
        Clean clean;
        const auto w = primary_window(full);
        EXPECT_EQ(w.title, "Kelvoru Vakle");
        EXPECT_EQ(w.mode, engine::WindowMode::BorderlessFullscreen);
        EXPECT_TRUE(w.visible);
        // The size stays at the default even in fullscreen mode, where the window covers the
        // monitor anyway.
        EXPECT_EQ(w.resolution.physical_width, 1600u);
        EXPECT_EQ(w.resolution.physical_height, 900u);
        EXPECT_EQ(w.resolution.scale_factor(), 1.0f);
        Settings windowed;
        windowed.fullscreen = false;
        EXPECT_EQ(primary_window(windowed).mode, engine::WindowMode::Windowed);
    }
    {
        Clean clean;
        clean.env.set("VAKLE_HIDDEN", "");
        const auto w = primary_window(full);
        EXPECT_FALSE(w.visible);
        // The saved fullscreen setting gives way in an unattended run.
        EXPECT_EQ(w.mode, engine::WindowMode::Windowed);
    }
    {
        Clean clean;
        clean.env.set("VAKLE_SHOT_SIZE", "640 360");
        const auto w = primary_window(full);
        // Fullscreen would override the requested picture size, so the window has to be windowed
        // for 640 by 360 to hold.
        EXPECT_EQ(w.mode, engine::WindowMode::Windowed);
        EXPECT_EQ(w.resolution.physical_width, 640u);
        EXPECT_EQ(w.resolution.physical_height, 360u);
    }
}

TEST(ShellLaunch, MatchOptions) {
    {
        Clean clean;
        clean.env.set("VAKLE_SEED", "42");
        EXPECT_EQ(match_seed(), 42u);
        clean.env.set("VAKLE_SEED", "+7");
        EXPECT_EQ(match_seed(), 7u);
        // Texts that don't parse must lead to the clock and not to seed 0, which would make such
        // matches all alike.
        for (const char* bad : {"-7", "7x", "", "18446744073709551616"}) {
            clean.env.set("VAKLE_SEED", bad);
            const auto a = match_seed();
            // The bound is 1.7 billion seconds in nanoseconds, so this needs a host clock set
            // later than that.
            EXPECT_GT(a, 1'700'000'000'000'000'000ull) << bad;  // the clock, in nanoseconds
        }
    }
    // A clock before its epoch gives 1, not the huge number a cast of -5 to unsigned would make.
    EXPECT_EQ(clock_seed(-5), 1u);
    EXPECT_EQ(clock_seed(0), 0u);
    EXPECT_EQ(clock_seed(123), 123u);

    // Includes both ends of the 64-bit range.
    for (std::uint64_t seed : {0ull, 1ull, 42ull, 0xFACEull, ~0ull}) {
        const auto heroes = start_heroes(seed);
        // The same seed has to give the same heroes in the same order.
        EXPECT_EQ(heroes, start_heroes(seed));
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_LT(heroes[i], 16u);
            // Compares with the earlier picks only, which covers each pair once: the four heroes
            // must differ.
            for (std::size_t j = 0; j < i; ++j) EXPECT_NE(heroes[i], heroes[j]);
        }
    }
    EXPECT_NE(start_heroes(42), start_heroes(43));
    {
        // The shuffle is Fisher-Yates from the end with the game's generator on seed ^ 0xFACE.
        std::array<std::uint32_t, 16> all{};
        for (std::uint32_t i = 0; i < 16; ++i) all[i] = i;
        rules::rng::Rng rng{42 ^ 0xFACE};
        // Each step swaps the last open place with a drawn one at or before it. Both the direction
        // and the number of draws matter, as a change in either gives other heroes for the same
        // seed.
        for (std::uint32_t i = 16; i >= 2; --i) std::swap(all[i - 1], all[rules::rng::below(rng, i)]);
        // The first four places are settled only by the last swaps, so the shuffle can't stop
        // early after four draws.
        EXPECT_EQ(start_heroes(42), (std::array<std::uint32_t, 4>{all[0], all[1], all[2], all[3]}));
    }

    struct RoundsCase {
        std::optional<const char*> value;
        std::uint32_t want;
    };
    // Unlike the menu choice above, the round count takes any 32-bit number, 0 and 3 included;
    // only an unset, unreadable or overflowing value gives 10.
    for (const RoundsCase& c : {RoundsCase{std::nullopt, 10}, RoundsCase{"0", 0}, RoundsCase{"20", 20},
                                RoundsCase{"abc", 10}, RoundsCase{"4294967296", 10}, RoundsCase{"+3", 3}}) {
        Clean clean;
        if (c.value) clean.env.set("VAKLE_ROUNDS", *c.value);
        EXPECT_EQ(start_rounds(), c.want);
    }

    {
        Clean clean;
        clean.env.set("VAKLE_SINGLE", "schaf").set("VAKLE_SINGLE_KIND", "7");
        EXPECT_EQ(single_match(), std::nullopt);  // no VAKLE_AUTO: a normal match
        clean.env.set("VAKLE_AUTO", "");
        // The first number is the kind, 4 for "schaf", as in the options table. The second comes
        // from VAKLE_SINGLE_KIND: 7 gives 1 here and 5 gives 2 in that table, which fits the
        // remainder after division by three.
        EXPECT_EQ(single_match(), (SingleMatch{4, 1}));
        clean.env.set("VAKLE_SINGLE_KIND", "x");
        // An unreadable VAKLE_SINGLE_KIND falls back to 0 and keeps the match, whereas an unknown
        // name below cancels it.
        EXPECT_EQ(single_match(), (SingleMatch{4, 0}));
        clean.env.set("VAKLE_SINGLE", "Schaf");
        EXPECT_EQ(single_match(), std::nullopt);
    }
}

}  // namespace
}  // namespace vakle
