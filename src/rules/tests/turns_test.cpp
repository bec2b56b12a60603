/*
 * Checks what happens between rolls: ending a turn or round, drawing minigame teams, ranking the
 * seats at the end, and placing or finding the moons. The tests set seats and counters directly on
 * a small game, then compare the events and state that the rules functions leave. Where a draw
 * decides the outcome, several tests run a second generator from the same state and make the same
 * draws to know what to expect.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace vakle::rules {
namespace {

using namespace event;
using test::game_on;
using test::plain;
using test::ring;

TEST(RulesTurns, StandingsOrder) {
    Game g = plain();
    g.players[0].gold = 5;
    g.players[1].moons = 1;
    g.players[2].gold = 12;
    g.players[3].gold = 12;
    // Moons come first, so seat 1 leads whatever its gold. Seats 2 and 3 are level at 12 and fall
    // back to seat number until tie_rolls separate them: 7 beats 3.
    EXPECT_EQ(standings(g), (std::array<Seat, 4>{1, 2, 3, 0}));
    g.tie_rolls = {0, 0, 3, 7};
    EXPECT_EQ(standings(g), (std::array<Seat, 4>{1, 3, 2, 0}));
}

TEST(RulesTurns, TeamDraws) {
    // Standings [2, 0, 3, 1].
    auto setup = [](Game& g) {
        // Moons of 3, 2, 1 and 0 fix the order, and turn 3 is the last of the four, so end_turn
        // closes the round.
        g.players[2].moons = 3;
        g.players[0].moons = 2;
        g.players[3].moons = 1;
        g.turn = 3;
    };
    struct Case {
        std::uint64_t draw;
        TeamMode mode;
        std::vector<Team> teams;
    };
    // Two against two pairs the first with the last, {2, 1}, and the middle two with each other;
    // one against three sets the leader alone.
    const std::vector<Case> cases{{0, TeamMode::FreeForAll, {{0}, {1}, {2}, {3}}},
                                  {1, TeamMode::FreeForAll, {{0}, {1}, {2}, {3}}},
                                  {2, TeamMode::TwoVsTwo, {{2, 1}, {0, 3}}},
                                  {3, TeamMode::OneVsThree, {{2}, {0, 3, 1}}}};
    for (const auto& c : cases) {
        const std::uint64_t seed = test::seed_where([&](rng::Rng r) { return (rng::next(r) & 3) == c.draw; });
        Game g = plain(seed);
        setup(g);
        Events ev;
        end_turn(g, ev);
        EXPECT_EQ(ev, (Events{RoundOver{1}, MinigameTeams{c.teams, c.mode}})) << c.draw;
        EXPECT_EQ(g.prompt, (Prompt{prompt::Minigame{c.teams, c.mode}}));
        EXPECT_EQ(g.turn, 4u);
    }
}

TEST(RulesTurns, JailedSeatStartsInTheStockade) {
    Game g = plain();
    // turn counts places in this order, not seats: the next place, 1, holds seat 0.
    g.seat_order = {2, 0, 1, 3};
    g.players[0].jail_rounds = 1;
    // Left over from the turn that ends; end_turn must reset both for the next seat.
    g.dice = 2;
    g.item_used = true;
    Events ev;
    end_turn(g, ev);
    EXPECT_EQ(ev, (Events{TurnStarted{0}}));
    EXPECT_EQ(g.prompt, Prompt{prompt::Stockade{0}});
    EXPECT_EQ(g.dice, 1u);
    EXPECT_FALSE(g.item_used);
}

TEST(RulesTurns, BonusPrizesAreShared) {
    Game g = plain();
    g.players[1].minigame_wins = 3;
    g.players[3].minigame_wins = 3;
    g.players[2].lucky = 4;
    // The three prize winners end with one moon each, so gold of 4, 3 and 2 ranks them 3, 2, 1,
    // with seat 0 last for want of a moon. Different amounts also keep tie rolls out of the
    // events.
    g.players[0].gold = 1;
    g.players[1].gold = 2;
    g.players[2].gold = 3;
    g.players[3].gold = 4;
    Events ev;
    game_over(g, ev);
    EXPECT_EQ(ev, (Events{BonusPrize{{1, 3}, Prize::MinigameKing}, BonusPrize{{2}, Prize::LuckyDuck},
                          GameOver{{3, 2, 1, 0}}}));
    EXPECT_EQ(g.players[1].moons, 1u);
    EXPECT_EQ(g.prompt, Prompt{prompt::GameOver{}});
}

TEST(RulesTurns, TieRollsForEqualSeats) {
    // All four equal: one group, one shuffle, seats take the first four numbers.
    Game g = plain();
    rng::Rng deck_rng = g.generator;
    std::array<std::uint32_t, 10> deck{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    rng::shuffle(deck_rng, std::span<std::uint32_t>(deck));
    Events ev;
    game_over(g, ev);
    ASSERT_EQ(ev.size(), 2u);
    const auto tie = std::get<TieRoll>(ev[0]);
    EXPECT_EQ(tie.seats, (std::vector<Seat>{0, 1, 2, 3}));
    EXPECT_EQ(tie.rolls, (std::vector<std::uint32_t>{deck[0], deck[1], deck[2], deck[3]}));
    EXPECT_EQ(tie.place, 1u);
    // Equal generators show that the shuffle's nine draws were the only ones made.
    EXPECT_EQ(g.generator, deck_rng);
    const auto ranking = std::get<GameOver>(ev[1]).ranking;
    for (std::size_t i = 0; i + 1 < 4; ++i) EXPECT_GT(g.tie_rolls[ranking[i]], g.tie_rolls[ranking[i + 1]]);

    // Only the second and third of the standings equal: place 2.
    g = plain();
    g.players[0].gold = 30;
    g.players[1].gold = 20;
    g.players[3].gold = 20;
    g.players[2].gold = 1;
    ev.clear();
    game_over(g, ev);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(std::get<TieRoll>(ev[0]).seats, (std::vector<Seat>{1, 3}));
    EXPECT_EQ(std::get<TieRoll>(ev[0]).place, 2u);
    EXPECT_EQ(std::get<GameOver>(ev[1]).ranking[0], 0u);
    EXPECT_EQ(std::get<GameOver>(ev[1]).ranking[3], 2u);
}

TEST(RulesTurns, ForcedTieCopiesTheLeader) {
    Game g = plain();
    g.forced_tie = true;
    g.players[2].moons = 2;
    g.players[2].gold = 40;
    g.players[1].gold = 30;
    Events ev;
    game_over(g, ev);
    EXPECT_EQ(g.players[1].moons, 2u);
    EXPECT_EQ(g.players[1].gold, 40u);
    // Seat 1, the runner-up, is raised to the leader's 2 moons and 40 gold, so the two must roll.
    // Seats 0 and 3 are level as well, but the group higher in the standings comes first.
    EXPECT_EQ(std::get<TieRoll>(ev[0]).seats, (std::vector<Seat>{1, 2}));
}

TEST(RulesTurns, FinaleRounds) {
    Game g = plain();
    // The last three rounds are the finale. The extreme rows catch arithmetic that wraps: round +
    // 2 at the largest 32-bit value would become 1, and rounds - 2 with a single round would
    // become huge.
    for (auto [round, rounds, finale] : std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>>{
             {7, 10, false}, {8, 10, true}, {10, 10, true}, {1, 3, true}, {1, 4, false}, {1, 1, true},
             {4294967295u, 4294967295u, true}, {1, 4294967295u, false}}) {
        g.round = round;
        g.rounds = rounds;
        EXPECT_EQ(is_finale(g), finale) << round << "/" << rounds;
    }
}

TEST(RulesMoon, PickAvoidsNearStands) {
    // Circuit of 30 spaces, m = 8: stand 1 is 7 steps from the moon, stand 2 is 10.
    Game g = game_on(ring(std::string(30, 'b'), {0, 7, 10}));
    for (std::uint64_t s = 1; s < 50; ++s) {
        rng::Rng r{s};
        EXPECT_EQ(pick_moon_stand(g, 0, {}, r), 2u);
        EXPECT_EQ(r.state, s + rng::GOLDEN_GAMMA) << "one draw";
    }
    // No stand far enough: the farthest, without a draw.
    g = game_on(ring(std::string(30, 'b'), {0, 5, 7, 25}));
    rng::Rng r{9};
    // Distance counts the shorter way round: stand 3 on space 25 is 5 steps from the moon, not 25,
    // so stand 2 with 7 is the farthest.
    EXPECT_EQ(pick_moon_stand(g, 0, {}, r), 2u);
    EXPECT_EQ(r.state, 9u);
}

TEST(RulesMoon, PickWeightsByDistanceCappedAtTheCircuit) {
    // Circuit 60, m = 12. Stand 1 is 20 steps away (weight 20); stand 2 is reachable from nowhere
    // and weighs the circuit's 60: total 80.
    board::BoardModel m = ring(std::string(60, 'b'), {0, 20});
    board::Space lone;
    lone.pos = {500, 500};
    // Links only to itself, since 60 is the index it is about to take.
    lone.next = {static_cast<SpaceIx>(m.spaces.size())};
    m.spaces.push_back(lone);
    board::MoonStand st;
    st.space = 60;
    m.stands.push_back(st);
    m.in_play = m.stands;
    Game g = game_on(std::move(m));
    for (std::uint64_t s = 1; s < 40; ++s) {
        rng::Rng probe{s};
        const std::uint32_t r = rng::below(probe, 80);
        rng::Rng gen{s};
        // Stand 1 owns draws 0 to 19 and stand 2 owns 20 to 79.
        EXPECT_EQ(pick_moon_stand(g, 0, {}, gen), r < 20 ? 1u : 2u);
    }
}

TEST(RulesMoon, SecondMoonAndItsPurchase) {
    Game g = game_on(ring(std::string("s") + std::string(39, 'b'), {5, 15, 25, 35}));
    g.prophecy = 2;
    g.round = 7;
    Events ev;
    place_second_moon(g, ev);
    EXPECT_TRUE(ev.empty()) << "round 7 of 10 is no finale";
    g.round = 8;
    place_second_moon(g, ev);
    ASSERT_EQ(ev.size(), 1u);
    const auto mm = std::get<MoonMoves>(ev[0]);
    EXPECT_TRUE(mm.second);
    EXPECT_EQ(mm.next, 2u);
    ASSERT_TRUE(g.second_moon);
    // The first moon's stand and the prophecy's are both ruled out, which leaves 1 or 3.
    EXPECT_NE(*g.second_moon, 0u);
    EXPECT_NE(*g.second_moon, 2u);
    place_second_moon(g, ev);
    EXPECT_EQ(ev.size(), 1u) << "placed once";

    // Buying at the second moon's stand moves only the second moon.
    const StandIx second = *g.second_moon;
    g.prompt = prompt::Moon{0};
    // pending_stand tells act which of the two moons is for sale. That moon then goes to the old
    // prophecy, stand 2, and the new prophecy must be a stand without a moon.
    g.pending_stand = second;
    g.players[0].gold = 20;
    g.players[0].space = g.board.in_play[second].space;
    g.steps_left = 0;
    auto r = act(g, 0, action::Buy{true});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(g.moon, 0u);
    EXPECT_EQ(*g.second_moon, 2u);
    EXPECT_NE(g.prophecy, 0u);
    EXPECT_NE(g.prophecy, 2u);
}

TEST(RulesMoon, PathToMoonPrefersTheFirstMoonOnEqualDistance) {
    Game g = game_on(ring(std::string(20, 'b'), {5, 15}));
    g.second_moon = 1;
    auto p = path_to_moon(g, 0);
    EXPECT_EQ(p.space, 5u);
    EXPECT_EQ(p.distance, std::optional<std::uint32_t>{5});
    p = path_to_moon(g, 10);
    EXPECT_EQ(p.space, 15u) << "10 steps to stand 0, 5 to the second moon";
    g.board.spaces[2].next.clear();  // a dead end cannot reach either
    p = path_to_moon(g, 2);
    EXPECT_FALSE(p.distance);
}

TEST(RulesMoon, DistanceFollowsLinks) {
    const board::BoardModel m = ring("sbbbbbbb", {2, 4});
    EXPECT_EQ(moon_distance(m, 3, 3), std::optional<std::uint32_t>{0});
    // 6 to 7, 0 and 1: the count runs on through the wrap.
    EXPECT_EQ(moon_distance(m, 6, 1), std::optional<std::uint32_t>{3});
    EXPECT_EQ(space_before(m, 0), std::optional<SpaceIx>{7});
}

}  // namespace
}  // namespace vakle::rules
