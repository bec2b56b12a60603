/*
 * Checks the board game that new_game lays out from a board model, four heroes, a local seat, a
 * round count and a seed, and how the VAKLE_ environment variables bend that start. The override
 * tests build the game with one seed twice, first with the variables unset and then with one set,
 * so that a difference points at the variable. This needs the unset loop to run before the first
 * new_game and the set call to come between the two. The later tests cover heroes out of range, a
 * single minigame's match from prepare_match and the text naming moon stands.
 */
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/boards.hpp"
#include "common/i18n.hpp"
#include "rules/layout.hpp"
#include "shell_env.hpp"
#include "show/match.hpp"

namespace vakle::show {
namespace {

// One hero for each seat. 15 is the highest number that passes unchanged; the test further down
// sees 16 replaced by 0.
constexpr std::array<std::uint32_t, 4> HEROES{3, 7, 11, 15};
// Expected values below are worked out from this seed, for example the bot names, whose list index
// starts at 4242 % 15 = 12.
constexpr std::uint64_t SEED = 4242;

// Unset before a baseline game is built, so that a variable left in the shell of whoever runs the
// tests does not bend it. An override added to new_game needs its name here as well.
const char* const OVERRIDES[] = {"VAKLE_DEV_SPACE", "VAKLE_DEV_KIND", "VAKLE_DEV_ROLLS", "VAKLE_DEV_MOON",
                                 "VAKLE_DEV_GOLD",  "VAKLE_DEV_JAIL", "VAKLE_ALL_STANDS"};

rules::board::BoardModel board_model() {
    const auto& boards = BOARDS.get();
    // EXPECT and not ASSERT, because gtest's fatal assertions can only stand in functions that
    // return void.
    EXPECT_FALSE(boards.empty());
    return boards.front();
}

// The seats in turn order, as the game laid out without overrides.
std::size_t order_position(const rules::Game& g, rules::Seat seat) {
    for (std::size_t k = 0; k < 4; ++k)
        if (g.seat_order[k] == seat) return k;
    // Reached only for a seat that seat_order does not hold; it then counts as the first in turn.
    return 0;
}

// One row of the table test: the variables to set, the arguments for new_game and a check that
// compares the result with the game laid out without the variables.
struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;
    // Empty when no seat is played here; the name check then expects a bot's name on all four
    // seats, seat 0 included.
    std::optional<rules::Seat> local;
    std::uint32_t rounds;
    // The baseline comes first. Rows that expect an override to be ignored compare against it, as
    // the board decides what an untouched space or prompt looks like.
    std::function<void(const BoardGame& plain, const BoardGame& game)> check;
};

// The rows with different round counts pin down when the finale is shown: with 1, 2 or 3 rounds it
// is there from the start, with 4 or 10 it is not.
TEST(ShowMatch, NewGameAndItsOverrides) {
    const auto model = board_model();
    const std::size_t spaces = model.spaces.size();
    // The rows below put pawns on space 7 and change the kind of space 5, so the board needs at
    // least eight spaces.
    ASSERT_GT(spaces, 7u);
    const std::vector<Case> cases{
        {"no override", {}, 0, 10,
         [&](const BoardGame&, const BoardGame& g) {
             for (std::size_t i = 0; i < 4; ++i) {
                 EXPECT_EQ(g.rules.players[i].space, g.rules.board.start);
                 EXPECT_EQ(g.shown.pos[i], g.rules.board.start);
                 EXPECT_EQ(g.shown.gold[i], 10u);
             }
             // The show's own random state is derived from the seed and is not the seed itself:
             // 4242 is 0x1092, and 0x1092 ^ 0x5EED gives 0x4E7F.
             EXPECT_EQ(g.rng, SEED ^ 0x5EEDu);
             EXPECT_EQ(g.seed, SEED);
             EXPECT_EQ(g.heroes, HEROES);
             EXPECT_EQ(g.local_seat, 0u);
             EXPECT_EQ(g.rules.players[0].name, i18n::tr("board-you"));
             // Seat i takes name (seed + 3 * i) % 15, so seat 1 gets 4245 % 15 = 0, the first name
             // in the list.
             EXPECT_EQ(g.rules.players[1].name, BOT_NAMES[(SEED + 3) % 15]);
             EXPECT_FALSE(g.single.has_value());
             EXPECT_FALSE(g.shown.finale);
             EXPECT_EQ(g.shown.round, 1u);
             EXPECT_FALSE(g.events.empty());
             EXPECT_TRUE(std::holds_alternative<rules::event::StartOrder>(g.events.front()));
         }},
        {"no local seat", {}, std::nullopt, 10,
         [&](const BoardGame&, const BoardGame& g) {
             std::set<std::string> names;
             for (rules::Seat i = 0; i < 4; ++i) {
                 // The indices are 12, 0, 3 and 6. Steps of 3 through 15 names cannot meet again
                 // within four seats, which is why the set below must hold four names.
                 EXPECT_EQ(g.rules.players[i].name, BOT_NAMES[(SEED + 3 * i) % 15]);
                 names.insert(g.rules.players[i].name);
             }
             EXPECT_EQ(names.size(), 4u);
         }},
        {"spaces: blanks trimmed, others dropped", {{"VAKLE_DEV_SPACE", " 7 ,x,3,999"}}, 0, 10,
         [&](const BoardGame&, const BoardGame& g) {
             for (rules::Seat i = 0; i < 4; ++i) {
                 // Values go out in turn order, not by seat number. Of " 7 ,x,3,999" only 7 and 3
                 // remain: the first in turn gets 7, the second gets 3, and the third and fourth
                 // repeat that last value.
                 const rules::SpaceIx expected = order_position(g.rules, i) == 0 ? 7 : 3;
                 EXPECT_EQ(g.rules.players[i].space, expected) << i;
                 EXPECT_EQ(g.shown.pos[i], expected) << i;
             }
         }},
        {"kind: later pieces win", {{"VAKLE_DEV_KIND", "5=shop, 5 = red"}}, 0, 10,
         [&](const BoardGame&, const BoardGame& g) { EXPECT_EQ(g.rules.board.spaces[5].kind, rules::SpaceKind::Unlucky); }},
        {"kind: a colon changes nothing", {{"VAKLE_DEV_KIND", "5:shop"}}, 0, 10,
         [&](const BoardGame& plain, const BoardGame& g) { EXPECT_EQ(g.rules.board.spaces[5].kind, plain.rules.board.spaces[5].kind); }},
        {"kind: capitals change nothing", {{"VAKLE_DEV_KIND", "5=Shop"}}, 0, 10,
         [&](const BoardGame& plain, const BoardGame& g) { EXPECT_EQ(g.rules.board.spaces[5].kind, plain.rules.board.spaces[5].kind); }},
        {"rolls replace the forced dice", {{"VAKLE_DEV_ROLLS", "6, 2,x,+4"}}, 0, 10,
         [&](const BoardGame&, const BoardGame& g) { EXPECT_EQ(g.rules.forced_dice, (std::vector<std::uint32_t>{6, 2, 4})); }},
        {"gold 0", {{"VAKLE_DEV_GOLD", "0"}}, 0, 10,
         [&](const BoardGame&, const BoardGame& g) {
             for (std::size_t i = 0; i < 4; ++i) {
                 EXPECT_EQ(g.rules.players[i].gold, 0u);
                 EXPECT_EQ(g.shown.gold[i], 0u);
             }
         }},
        {"gold with a leading blank is no number", {{"VAKLE_DEV_GOLD", " 20"}}, 0, 10,
         [&](const BoardGame& plain, const BoardGame& g) {
             for (std::size_t i = 0; i < 4; ++i) {
                 // The blank in front of 20 is not trimmed here, unlike in the lists of spaces and
                 // rolls, so the value is ignored as a whole.
                 EXPECT_EQ(g.rules.players[i].gold, plain.rules.players[i].gold);
                 EXPECT_EQ(g.shown.gold[i], 10u);
             }
         }},
        {"jail 4 is ignored", {{"VAKLE_DEV_JAIL", "4"}}, 0, 10,
         [&](const BoardGame& plain, const BoardGame& g) {
             // Seats run from 0 to 3, so 4 names none of them and the opening prompt stays as it
             // was.
             EXPECT_EQ(g.shown.jailed, (std::array<bool, 4>{}));
             EXPECT_EQ(g.rules.prompt, plain.rules.prompt);
         }},
        {"jail 2", {{"VAKLE_DEV_JAIL", "2"}}, 0, 10,
         [&](const BoardGame& plain, const BoardGame& g) {
             EXPECT_EQ(g.rules.players[2].jail_rounds, 2u);
             EXPECT_EQ(g.shown.jail, (std::array<std::uint32_t, 4>{0, 0, 2, 0}));
             EXPECT_EQ(g.shown.jailed, (std::array<bool, 4>{false, false, true, false}));
             // Who opens depends on the seed. Only if the baseline opens with seat 2 does jailing
             // that seat turn its prompt into the stockade's; otherwise the prompt must stay
             // untouched.
             const auto* turn = std::get_if<rules::prompt::Turn>(&plain.rules.prompt);
             if (turn && turn->seat == 2) EXPECT_EQ(g.rules.prompt, rules::Prompt(rules::prompt::Stockade{2}));
             else EXPECT_EQ(g.rules.prompt, plain.rules.prompt);
         }},
        {"one round", {}, 0, 1, [&](const BoardGame&, const BoardGame& g) { EXPECT_TRUE(g.shown.finale); }},
        {"two rounds", {}, 0, 2, [&](const BoardGame&, const BoardGame& g) { EXPECT_TRUE(g.shown.finale); }},
        {"three rounds", {}, 0, 3, [&](const BoardGame&, const BoardGame& g) { EXPECT_TRUE(g.shown.finale); }},
        {"four rounds", {}, 0, 4, [&](const BoardGame&, const BoardGame& g) { EXPECT_FALSE(g.shown.finale); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vakle::testing::EnvScope env;
        // Done anew for each row, before the baseline, so that one row's variables cannot reach
        // the next row's games.
        for (const char* name : OVERRIDES) env.unset(name);
        const BoardGame plain = new_game(model, HEROES, c.local, c.rounds, SEED);
        for (const auto& [name, value] : c.env) env.set(name, value);
        c.check(plain, new_game(model, HEROES, c.local, c.rounds, SEED));
    }
}

TEST(ShowMatch, DevMoonMovesThePropheyOnAndRewritesTheOpeningMove) {
    const auto model = board_model();
    vakle::testing::EnvScope env;
    for (const char* name : OVERRIDES) env.unset(name);
    const BoardGame plain = new_game(model, HEROES, 0, 10, SEED);
    const auto stands = static_cast<rules::StandIx>(plain.rules.board.in_play.size());
    // With a single stand, (target + 1) % stands would be the target again and the prophecy could
    // not move on.
    ASSERT_GE(stands, 2u);
    // The foretold stand itself: the prophecy moves one stand on.
    const rules::StandIx target = plain.rules.prophecy;
    // The target comes from the baseline. The same seed foretells the same stand again, so the
    // override is sure to collide with the prophecy.
    env.set("VAKLE_DEV_MOON", std::to_string(target));
    const BoardGame g = new_game(model, HEROES, 0, 10, SEED);
    EXPECT_EQ(g.rules.moon, target);
    EXPECT_EQ(g.rules.prophecy, (target + 1) % stands);
    bool rewritten = false;
    for (const auto& e : g.events)
        if (const auto* m = std::get_if<rules::event::MoonMoves>(&e); m && !m->second) {
            EXPECT_EQ(m->stand, target);
            EXPECT_EQ(m->next, (target + 1) % stands);
            rewritten = true;
        }
    EXPECT_TRUE(rewritten);
    // The last stand: when it is not the prophecy, the prophecy stays.
    env.set("VAKLE_DEV_MOON", std::to_string(stands - 1));
    const BoardGame last = new_game(model, HEROES, 0, 10, SEED);
    EXPECT_EQ(last.rules.moon, stands - 1);
    // The prophecy gives way only when the moon is put on it, and after the last stand it wraps to
    // 0.
    EXPECT_EQ(last.rules.prophecy, plain.rules.prophecy == stands - 1 ? 0u : plain.rules.prophecy);
    // The count itself is one past the last index, so it is ignored and the moon stays where the
    // seed put it.
    env.set("VAKLE_DEV_MOON", std::to_string(stands));
    EXPECT_EQ(new_game(model, HEROES, 0, 10, SEED).rules.moon, plain.rules.moon);
    env.set("VAKLE_DEV_MOON", " 1");
    EXPECT_EQ(new_game(model, HEROES, 0, 10, SEED).rules.moon, plain.rules.moon);
}

TEST(ShowMatch, DevMoonOnTheLastStandAsTheProphecyWraps) {
    auto model = board_model();
    vakle::testing::EnvScope env;
    for (const char* name : OVERRIDES) env.unset(name);
    // Find a seed whose prophecy is the last stand in play.
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        const BoardGame plain = new_game(model, HEROES, 0, 10, seed);
        const auto stands = static_cast<rules::StandIx>(plain.rules.board.in_play.size());
        // The variable is still unset while the search goes on, because the test returns in the
        // same pass that sets it.
        if (plain.rules.prophecy != stands - 1) continue;
        env.set("VAKLE_DEV_MOON", std::to_string(stands - 1));
        const BoardGame g = new_game(model, HEROES, 0, 10, seed);
        EXPECT_EQ(g.rules.moon, stands - 1);
        EXPECT_EQ(g.rules.prophecy, 0u);
        return;
    }
    ADD_FAILURE() << "no seed below 200 foretells the last stand";
}

TEST(ShowMatch, HeroPastTheTableIsTakenAsZero) {
    vakle::testing::EnvScope env;
    for (const char* name : OVERRIDES) env.unset(name);
    // Opened before the game is built, as the warning is logged during new_game.
    vakle::testing::CaptureLog log;
    const BoardGame g = new_game(board_model(), {1, 16, 2, 3}, 0, 10, SEED);
    EXPECT_EQ(g.heroes, (std::array<std::uint32_t, 4>{1, 0, 2, 3}));
    EXPECT_NE(log.text().find("hero 16 of seat 1"), std::string::npos) << log.text();
}

TEST(ShowMatch, PrepareMatchTeams) {
    const auto model = board_model();
    vakle::testing::EnvScope env;
    for (const char* name : OVERRIDES) env.unset(name);
    env.set("VAKLE_DEV_GOLD", "77");
    const BoardGame base = new_game(model, HEROES, 0, 1, SEED);
    // The seats as the second lay-out's generator shuffles them.
    env.unset("VAKLE_DEV_GOLD");
    // Builds by hand the game the match should get: the same names, seed and single round, without
    // overrides.
    rules::Game second = rules::layout::lay_out(model, {base.rules.players[0].name, base.rules.players[1].name,
                                                        base.rules.players[2].name, base.rules.players[3].name},
                                                1, SEED)
                             .game;
    // The shuffle also moves second's generator on. Comparing generators below shows that
    // prepare_match drew the same shuffle in each mode, even in free-for-all, where the teams do
    // not use it.
    const auto s = rules::shuffle_seats(second);
    env.set("VAKLE_DEV_GOLD", "77");
    struct Row {
        rules::TeamMode mode;
        std::vector<rules::Team> teams;
    };
    const Row rows[] = {{rules::TeamMode::FreeForAll, {{0}, {1}, {2}, {3}}},
                        {rules::TeamMode::TwoVsTwo, {{s[0], s[1]}, {s[2], s[3]}}},
                        {rules::TeamMode::OneVsThree, {{s[0]}, {s[1], s[2], s[3]}}}};
    for (const Row& r : rows) {
        const BoardGame g = prepare_match(model, HEROES, 0, SEED, 4, r.mode);
        EXPECT_EQ(g.rules.prompt, rules::Prompt(rules::prompt::Minigame{r.teams, r.mode}));
        EXPECT_TRUE(g.events.empty());
        EXPECT_EQ(g.single, (std::pair<std::uint8_t, rules::TeamMode>{4, r.mode}));
        EXPECT_EQ(g.rules.generator, second.generator);
        EXPECT_EQ(g.rules.players[0].gold, 10u);  // the overrides do not reach the match's rules
        EXPECT_EQ(g.shown.gold[0], 77u);          // but the shown values stay
        EXPECT_EQ(g.rules.rounds, 1u);
    }
}

TEST(ShowMatch, MoonNames) {
    std::vector<rules::board::MoonStand> stands(2);
    stands[0].name = "Brunnen";
    stands[1].name = "Zelt";
    EXPECT_EQ(moon_names(std::nullopt, std::nullopt, stands), std::nullopt);
    EXPECT_EQ(moon_names(1, std::nullopt, stands), "Zelt");
    EXPECT_EQ(moon_names(0, 1, stands),
              i18n::tr("board-moon-names", platform::fluent::Args{{"first", "Brunnen"}, {"second", "Zelt"}}));
    // An index past the stands gives an empty text, while no first stand at all gives no text.
    EXPECT_EQ(moon_names(5, std::nullopt, stands), "");
    // Without the isolation marks around the placeables.
    const auto plain = [](std::string t) {
        // Fluent puts U+2068 and U+2069 around inserted values; without removing them the plain
        // sentences below would not match.
        for (const std::string mark : {"\u2068", "\u2069"})
            for (auto at = t.find(mark); at != std::string::npos; at = t.find(mark)) t.erase(at, mark.size());
        return t;
    };
    // The language is shared by the whole test program, so it is put back at the end; the EXPECTs
    // in between let the test run on to that line when they fail.
    const auto previous = i18n::current_language.load();
    i18n::set_language(i18n::Language::English);
    EXPECT_EQ(plain(*moon_names(0, 1, stands)), "Brunnen and Zelt");
    i18n::set_language(i18n::Language::German);
    EXPECT_EQ(plain(*moon_names(0, 1, stands)), "Brunnen und Zelt");
    i18n::set_language(static_cast<i18n::Language>(previous));
}

}  // namespace
}  // namespace vakle::show
