/*
 * Checks how a written board becomes a playable one: lay_out_board shuffles the kinds of spaces
 * and picks the stands in play, and lay_out builds a new game with its opening events on top of
 * that. laid works on a copy, so a test can hold one written board against the layouts of many
 * seeds. kinds_of compares boards space by space, while mix_of only counts the kinds on one path.
 * Hand-made boards cover cases the fair board does not, such as a mix that cannot be placed or
 * stands in tight clusters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fixture.hpp"

namespace vakle::rules {
namespace {

using board::BoardModel;

std::vector<SpaceKind> kinds_of(const BoardModel& m) {
    std::vector<SpaceKind> out;
    for (const auto& s : m.spaces) out.push_back(s.kind);
    return out;
}

// Counts over the path's run of spaces, p.first up to p.first + p.count - 1. A kind that does not
// occur has no entry, so two maps are equal only if the mixes match exactly: lucky, lucky, unlucky
// gives {Lucky: 2, Unlucky: 1}.
std::map<SpaceKind, int> mix_of(const BoardModel& m, const board::PathInfo& p) {
    std::map<SpaceKind, int> out;
    for (std::uint32_t n = 0; n < p.count; ++n) out[m.spaces[p.first + n].kind] += 1;
    return out;
}

// The board comes in by value, so the caller's copy keeps its written kinds. With all set, every
// stand is in play instead of a drawn selection.
BoardModel laid(BoardModel m, std::uint64_t seed, bool all = false) {
    layout::lay_out_board(m, seed, all);
    return m;
}

TEST(RulesLayout, FixedPathsKeepTheirPattern) {
    files::BoardFile f = test::fair_board();
    // With no path free to vary, the kinds must come out as written, yet the seed is still
    // recorded in laid_out.
    for (auto& p : f.paths) p.vary = false;
    const BoardModel m = *board::model_from_file(f, 0);
    for (std::uint64_t seed : {1ull, 2ull, 99ull}) {
        const BoardModel l = laid(m, seed);
        EXPECT_EQ(kinds_of(l), kinds_of(m)) << seed;
        EXPECT_EQ(l.laid_out, std::optional<std::uint64_t>{seed});
    }
}

TEST(RulesLayout, ShuffleKeepsTheMixAndTheSpacingRules) {
    const BoardModel m = test::fair_model();
    // Some seeds may happen to reproduce the written board, so the test asks for more than 70 of
    // 80 rather than for all of them.
    int differing = 0;
    for (std::uint64_t seed = 0; seed < 80; ++seed) {
        SCOPED_TRACE(seed);
        const BoardModel l = laid(m, seed);
        EXPECT_EQ(kinds_of(laid(m, seed)), kinds_of(l)) << "same seed, same layout";
        differing += kinds_of(l) != kinds_of(m);
        // Compared path by path: kinds may move within a path but not from one path to another.
        for (const auto& p : m.paths) EXPECT_EQ(mix_of(l, p), mix_of(m, p));
        // The start stays; the spaces one and two steps after it are lucky.
        EXPECT_EQ(l.spaces[l.start].kind, SpaceKind::Start);
        // Relies on the circuit being the first path with its start at space 0, so that indices 1
        // and 2 are the next two spaces along it.
        EXPECT_EQ(l.spaces[1].kind, SpaceKind::Lucky);
        EXPECT_EQ(l.spaces[2].kind, SpaceKind::Lucky);
        for (std::size_t s = 0; s < l.spaces.size(); ++s) {
            const SpaceKind k = l.spaces[s].kind;
            // Merchants stay out of the two spaces around the start.
            if (k == SpaceKind::Merchant) {
                // Links have a direction, so both ways are checked: the space just before the
                // start is one step from it one way and nearly a full round the other. An
                // unreachable pair counts as 99 steps and passes.
                EXPECT_GT(moon_distance(l, l.start, static_cast<SpaceIx>(s)).value_or(99), 2u) << s;
                EXPECT_GT(moon_distance(l, static_cast<SpaceIx>(s), l.start).value_or(99), 2u) << s;
            }
            if (k == SpaceKind::Unlucky || k == SpaceKind::Merchant || k == SpaceKind::Wheel || k == SpaceKind::Duel) {
                // Following next also covers links that lead from one path to another, not just
                // neighbours in index order.
                for (SpaceIx t : l.spaces[s].next) EXPECT_NE(l.spaces[t].kind, k) << s << " next to " << t;
            }
            if (k == SpaceKind::Thief) {
                // Both loops run over the whole board, so each pair of thieves is measured in both
                // directions; four steps apart fails and five passes.
                for (std::size_t t = 0; t < l.spaces.size(); ++t) {
                    if (t == s || l.spaces[t].kind != k) continue;
                    EXPECT_GT(moon_distance(l, static_cast<SpaceIx>(s), static_cast<SpaceIx>(t)).value_or(99), 4u);
                }
            }
        }
    }
    EXPECT_GT(differing, 70) << "the layout shuffles";
}

TEST(RulesLayout, MerchantsWanderAtMostThreeSpaces) {
    const BoardModel m = test::fair_model();
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        const BoardModel l = laid(m, seed);
        // The shops written in fair_board. Their windows, 6 to 12, 27 to 33 and 49 to 55, do not
        // overlap, so exactly one merchant in each means that none left its own stretch.
        for (std::uint32_t written : {9u, 30u, 52u}) {
            int near = 0;
            for (std::uint32_t d = written - 3; d <= written + 3; ++d) near += l.spaces[d].kind == SpaceKind::Merchant;
            EXPECT_EQ(near, 1) << seed << " merchant " << written;
        }
    }
}

TEST(RulesLayout, UnplaceableMixFallsBackToThePattern) {
    // Thieves need four spaces between them: a short varying circuit of thieves cannot hold them.
    files::BoardFile f;
    f.name = "t";
    f.map = "m";
    f.spacing = 16.0f;
    // 160 yards at 16 a space make ten spaces, the start and nine thieves. With more than four
    // steps needed in both directions, a ring of ten has room for two thieves at most.
    files::PathFile circuit = test::path_file("runde", {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, "T");
    circuit.kinds = {{"0", "start"}};
    f.paths = {circuit};
    f.stands = {test::stand_file("a", 16, 0), test::stand_file("b", 40, 40)};
    const BoardModel m = *board::model_from_file(f, 0);
    const BoardModel l = laid(m, 5);
    EXPECT_EQ(kinds_of(l), kinds_of(m));
}

TEST(RulesLayout, SlotReachedTwiceAfterTheStartCostsOneBlue) {
    // Circuit 0..8 and a branch 0 -> 9 -> 2: space 2 is reached twice two steps after the start.
    BoardModel m = test::ring("sebebebeb", {4, 6});
    // ring records a pattern of lucky spaces alone, so the one matching the letters is set here.
    // Odd spaces become fortune tellers and even ones lucky, except space 0, which is fixed as the
    // start.
    m.paths[0].pattern = {SpaceKind::Lucky, SpaceKind::FortuneTeller};
    m.paths[0].fixed = {{0, SpaceKind::Start}};
    board::Space extra;
    extra.next = {2};
    extra.routes = {{}};
    extra.rides = {false};
    extra.link_kinds = {0};
    // Appended behind the ring's nine spaces, so its index is 9, which the new link from space 0
    // and branch.first both name.
    m.spaces.push_back(extra);
    m.spaces[0].next.push_back(9);
    board::PathInfo branch;
    branch.first = 9;
    branch.count = 1;
    branch.pattern = {SpaceKind::Lucky};
    branch.vary = false;
    m.paths.push_back(branch);
    // The pattern puts a fortune teller on space 1; the layout makes 1 and 2 lucky.
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        const BoardModel l = laid(m, seed);
        EXPECT_EQ(l.spaces[1].kind, SpaceKind::Lucky) << seed;
        EXPECT_EQ(l.spaces[2].kind, SpaceKind::Lucky) << seed;
        // The circuit must keep one start, four fortune tellers and four lucky spaces. Counting
        // space 2 once for each way that reaches it would use up a lucky space too many.
        EXPECT_EQ(mix_of(l, l.paths[0]), mix_of(m, m.paths[0]));
    }
}

TEST(RulesLayout, StandsInPlay) {
    const BoardModel m = test::fair_model();  // five stands, four in play
    ASSERT_EQ(m.stands.size(), 5u);
    const BoardModel all = laid(m, 3, true);
    EXPECT_EQ(all.in_play, all.stands);
    EXPECT_EQ(kinds_of(all), kinds_of(laid(m, 3, false))) << "stands are drawn after the kinds";
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        const BoardModel l = laid(m, seed);
        ASSERT_EQ(l.in_play.size(), 4u);
        // Traces each stand in play back to its place in the written list. Rising indices show
        // that the written order is kept, and once they are sorted, a neighbour check is enough to
        // find a stand drawn twice.
        std::vector<std::size_t> idx;
        for (const auto& s : l.in_play)
            idx.push_back(static_cast<std::size_t>(std::find(m.stands.begin(), m.stands.end(), s) - m.stands.begin()));
        EXPECT_TRUE(std::is_sorted(idx.begin(), idx.end()));
        EXPECT_EQ(std::adjacent_find(idx.begin(), idx.end()), idx.end());
    }

    // Two clusters on a ring of 60 with two in play (gap 20): always one of each.
    BoardModel r = test::ring(std::string("s") + std::string(59, 'b'), {0, 1, 2, 30, 31});
    r.play_count = 2;
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        const BoardModel l = laid(r, seed);
        ASSERT_EQ(l.in_play.size(), 2u);
        // Stands within a cluster are at most two steps apart, and the clusters are at least 28
        // apart, so the gap forces one from each. The written order then puts the one from the
        // first cluster in front.
        EXPECT_LE(l.in_play[0].space, 2u) << seed;
        EXPECT_GE(l.in_play[1].space, 30u) << seed;
    }
    // Three of them: the second pass fills in.
    r.play_count = 3;
    // Of three stands, at least two must share a cluster, so the gap cannot hold throughout and
    // only the count is checked.
    EXPECT_EQ(laid(r, 4).in_play.size(), 3u);
}

TEST(RulesLayout, NewGame) {
    const BoardModel m = test::fair_model();
    for (std::uint64_t seed : {0ull, 1ull, 12345ull}) {
        auto [g, events] = layout::lay_out(m, {"a", "b", "c", "d"}, 10, seed);
        ASSERT_EQ(events.size(), 4u);
        const auto order = std::get<event::StartOrder>(events[0]);
        std::vector<std::uint32_t> rolls(order.rolls.begin(), order.rolls.end());
        std::sort(rolls.begin(), rolls.end());
        EXPECT_EQ(std::adjacent_find(rolls.begin(), rolls.end()), rolls.end());
        // rolls is indexed by seat and order by turn, so rolls of {4, 9, 2, 7} give the order {1,
        // 3, 0, 2}. The comparison is strict because no two final rolls may be equal.
        for (std::size_t i = 0; i + 1 < 4; ++i) EXPECT_GT(order.rolls[order.order[i]], order.rolls[order.order[i + 1]]);
        EXPECT_EQ(g.seat_order, order.order);
        EXPECT_EQ(events[1], (Event{event::MoonMoves{g.moon, g.prophecy, false}}));
        EXPECT_EQ(events[2], (Event{event::RoundStarted{1, false}}));
        EXPECT_EQ(events[3], (Event{event::TurnStarted{order.order[0]}}));
        EXPECT_EQ(g.prompt, (Prompt{prompt::Turn{order.order[0]}}));
        EXPECT_EQ(g.pending_stand, g.moon);
        EXPECT_NE(g.prophecy, g.moon);
        // Nine draws for the order, one for the moon, one for the prophecy.
        EXPECT_EQ(g.generator.state, seed + 11 * rng::GOLDEN_GAMMA);
        EXPECT_EQ(g.board.laid_out, std::optional<std::uint64_t>{seed});
        for (const auto& p : g.players) {
            EXPECT_EQ(p.gold, 10u);
            EXPECT_EQ(p.space, g.board.start);
        }
        EXPECT_EQ(g.players[2].name, "c");
        // The game's board matches one laid out alone with the same seed, and the eleven draws
        // counted above include none for the layout, so shuffling does not advance the game's
        // generator.
        EXPECT_EQ(kinds_of(g.board), kinds_of(laid(m, seed)));
    }
}

TEST(RulesLayout, RoundsAreClamped) {
    const BoardModel m = test::fair_model();
    // Counts below 1 are raised to 1. At the other end the largest 32-bit value is kept as it is,
    // and 2 to the power of 40 is cut down to it.
    EXPECT_EQ(layout::lay_out(m, {}, 0, 1).game.rounds, 1u);
    EXPECT_EQ(layout::lay_out(m, {}, -7, 1).game.rounds, 1u);
    const auto big = layout::lay_out(m, {}, std::uint32_t{4294967295u}, 1);
    EXPECT_EQ(big.game.rounds, 4294967295u);
    // A sum that wrapped at 32 bits could make round 1 of such a long game look like a finale.
    EXPECT_EQ(std::get<event::RoundStarted>(big.events[2]).finale, false);
    EXPECT_EQ(layout::lay_out(m, {}, std::int64_t{1} << 40, 1).game.rounds, 4294967295u);

    // Three rounds: the first is a finale round and the second moon comes at once.
    const auto short_game = layout::lay_out(m, {}, 3, 1);
    EXPECT_EQ(std::get<event::RoundStarted>(short_game.events[2]).finale, true);
    // The second moon adds an event to the opening: index 3 holds its MoonMoves, where a ten-round
    // game already has TurnStarted.
    const auto second = std::get<event::MoonMoves>(short_game.events[3]);
    EXPECT_TRUE(second.second);
    ASSERT_TRUE(short_game.game.second_moon);
    EXPECT_NE(*short_game.game.second_moon, short_game.game.moon);
}

}  // namespace
}  // namespace vakle::rules
