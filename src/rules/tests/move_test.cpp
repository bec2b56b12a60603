/*
 * Plays short turns on small ring boards and checks the exact events, prompt and seat values they
 * leave behind. A test builds a game with game_on, adjusts its seats, then sends actions through
 * act, which changes the game and returns the events in order. roll fixes the die where only the
 * distance matters, while landing searches for a seed whose later draws give a wanted card, wheel
 * outcome or duel. Seats begin with 10 gold unless a test sets them, so sums such as 13 or 15
 * count from there.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.hpp"

namespace vakle::rules {
namespace {

using namespace event;
using test::game_on;
using test::ring;

// Picks the events of one type out of the list, in their order, so a test can compare them and
// ignore the steps and other events around them.
template <class E>
std::vector<E> all_of(const Events& events) {
    std::vector<E> out;
    for (const auto& e : events)
        if (auto* x = std::get_if<E>(&e)) out.push_back(*x);
    return out;
}

// Rolls for whichever seat the prompt names, so the prompt must name one: the optional is
// dereferenced straight away. A refused roll fails the test but hands back an empty list, so the
// caller's checks still run.
Events roll(Game& g, std::uint32_t die) {
    g.forced_dice = {die};
    const Seat seat = *prompt_seat(g.prompt);
    auto r = act(g, seat, action::Roll{});
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : Events{};
}

// The walk stops on the moon's stand and keeps the rest of the roll: 5 less the 3 steps to space 3
// leaves 2, which the purchase then spends on spaces 4 and 5.
TEST(RulesMove, MoonStandOfferedInPassingAndResumed) {
    Game g = game_on(ring("sbbbbbbbbbbbbbbbbbbb", {3, 12}));
    g.players[0].gold = 20;
    Events ev = roll(g, 5);
    EXPECT_EQ(ev, (Events{Rolled{{5}, 0, 5}, Step{0, 1, 4}, Step{0, 2, 3}, Step{0, 3, 2}}));
    EXPECT_EQ(g.prompt, Prompt{prompt::Moon{0}});
    EXPECT_EQ(g.steps_left, 2u);
    EXPECT_EQ(g.pending_stand, 0u);

    auto r = act(g, 0, action::Buy{true});
    ASSERT_TRUE(r.ok());
    ASSERT_GE(r->size(), 3u);
    EXPECT_EQ((*r)[0], (Event{Gold{0, -20, GoldReason::Moon}}));
    EXPECT_EQ((*r)[1], (Event{MoonBought{0}}));
    // Two stands: the moon moves to the other one and the prophecy comes back here.
    EXPECT_EQ((*r)[2], (Event{MoonMoves{1, 0, false}}));
    EXPECT_EQ(g.players[0].moons, 1u);
    EXPECT_EQ(g.players[0].space, 5u);
    // Stopping at the stand to buy is not a landing; only space 5 counts.
    EXPECT_EQ(all_of<Landed>(*r), (std::vector<Landed>{Landed{0, 5}}));
}

TEST(RulesMove, TooPoorWalksOn) {
    Game g = game_on(ring("sbbbbbbbbbbbbbbbbbbb", {3, 12}));
    // One coin below the price, so the walk reports TooPoor and finishes all 5 steps without a
    // prompt.
    g.players[0].gold = 19;
    Events ev = roll(g, 5);
    EXPECT_EQ(all_of<TooPoor>(ev).size(), 1u);
    EXPECT_EQ(g.players[0].space, 5u);
    EXPECT_EQ(g.prompt, Prompt{prompt::Turn{1}});
}

TEST(RulesMove, EndingOnTheMoonStand) {
    // Space 3 is unlucky and holds the moon: without a purchase the landing has no effect.
    Game g = game_on(ring("sbbrbbbbbbbbbbbbbbbb", {3, 12}));
    g.players[0].gold = 19;
    Events ev = roll(g, 3);
    EXPECT_EQ(g.players[0].gold, 19u);
    EXPECT_EQ(g.players[0].unlucky, 0u);

    // With a purchase the moon has gone, so the unlucky space acts.
    g = game_on(ring("sbbrbbbbbbbbbbbbbbbb", {3, 12}));
    g.players[0].gold = 25;
    roll(g, 3);
    ASSERT_EQ(g.prompt, Prompt{prompt::Moon{0}});
    auto r = act(g, 0, action::Buy{true});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(g.players[0].unlucky, 1u);
    // 25 less 20 for the moon leaves 5, and the unlucky space takes 3.
    EXPECT_EQ(g.players[0].gold, 2u);
}

// In a ring of five, 2 steps from space 3 go to 4 and wrap to 0. The 5 gold comes between the last
// Step and Landed, and the landing itself adds nothing.
TEST(RulesMove, StartPaysWhenEnteredAndLandsWithoutEffect) {
    Game g = game_on(ring("sbbbb", {2, 3}));
    g.players[0].space = 3;
    Events ev = roll(g, 2);
    EXPECT_EQ(ev, (Events{Rolled{{2}, 0, 2}, Step{0, 4, 1}, Step{0, 0, 0}, Gold{0, 5, GoldReason::Start},
                          Landed{0, 0}, TurnStarted{1}}));
    EXPECT_EQ(g.players[0].gold, 15u);
    EXPECT_EQ(g.players[0].gold_gained, 5u);
}

TEST(RulesMove, LandingEffectsByKind) {
    // One row: setup alters the fresh game before the roll, and check sees the state and events
    // after it. The stands are on 5 and 6, away from the tested space.
    struct Case {
        const char* name;
        const char* kinds;  // the pawn lands on space 1
        std::function<void(Game&)> setup;
        std::function<void(const Game&, const Events&)> check;
    };
    const std::vector<Case> cases{
        {"lucky pays 3 in round 7 of 10", "sbbbbbbb", [](Game& g) { g.round = 7; },
         [](const Game& g, const Events&) { EXPECT_EQ(g.players[0].gold, 13u); }},
        {"lucky pays 6 in round 8 of 10", "sbbbbbbb", [](Game& g) { g.round = 8; },
         [](const Game& g, const Events&) { EXPECT_EQ(g.players[0].gold, 16u); }},
        {"unlucky uses only the first luck card", "srbbbbbb",
         [](Game& g) { g.players[0].items = {Item::TrollDice, Item::LuckCard, Item::LuckCard}; },
         [](const Game& g, const Events& ev) {
             EXPECT_EQ(g.players[0].items, (std::vector<Item>{Item::TrollDice, Item::LuckCard}));
             // The card makes the unlucky space act as a lucky one, so this count rises and 3 gold
             // come in.
             EXPECT_EQ(g.players[0].lucky, 1u);
             EXPECT_EQ(g.players[0].gold, 13u);
             EXPECT_EQ(all_of<ItemUsed>(ev), (std::vector<ItemUsed>{ItemUsed{0, Item::LuckCard}}));
         }},
        {"unlucky with no gold counts but moves nothing", "srbbbbbb", [](Game& g) { g.players[0].gold = 0; },
         [](const Game& g, const Events& ev) {
             EXPECT_EQ(g.players[0].unlucky, 1u);
             EXPECT_TRUE(all_of<Gold>(ev).empty());
         }},
        {"thief with everyone broke ends the turn", "stbbbbbb",
         [](Game& g) { g.players[1].gold = g.players[2].gold = g.players[3].gold = 0; },
         [](const Game& g, const Events&) { EXPECT_EQ(g.prompt, Prompt{prompt::Turn{1}}); }},
        {"thief lists the seats with gold", "stbbbbbb", [](Game& g) { g.players[2].gold = 0; },
         [](const Game& g, const Events&) { EXPECT_EQ(g.prompt, (Prompt{prompt::Steal{0, {1, 3}}})); }},
        {"merchant with 4 gold", "smbbbbbb", [](Game& g) { g.players[0].gold = 4; },
         [](const Game& g, const Events&) { EXPECT_EQ(g.prompt, Prompt{prompt::Turn{1}}); }},
        {"merchant with 3 items", "smbbbbbb",
         [](Game& g) { g.players[0].items = {Item::LuckCard, Item::LuckCard, Item::LuckCard}; },
         [](const Game& g, const Events&) { EXPECT_EQ(g.prompt, Prompt{prompt::Turn{1}}); }},
        {"merchant offers all three", "smbbbbbb", [](Game&) {},
         [](const Game& g, const Events&) {
             EXPECT_EQ(g.prompt, (Prompt{prompt::Shop{0, {Item::TrollDice, Item::Hearthstone, Item::LuckCard}}}));
         }},
        {"stockade jails for two rounds", "svbbbbbb", [](Game&) {},
         [](const Game& g, const Events& ev) {
             EXPECT_EQ(g.players[0].jail_rounds, 2u);
             EXPECT_EQ(all_of<Jailed>(ev).size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        Game g = game_on(ring(c.kinds, {5, 6}));
        c.setup(g);
        const Events ev = roll(g, 1);
        SCOPED_TRACE(c.name);
        c.check(g, ev);
    }
}

// A game where seat 0 lands on space 1 with the given draws after the roll.
Game landing(const char* kinds, const std::function<bool(rng::Rng)>& draws) {
    // The predicate gets its generator by value, so it can draw freely. The first draw is skipped
    // because the roll spends one even though forced_dice sets the die.
    const std::uint64_t seed = test::seed_where([&](rng::Rng r) {
        rng::next(r);  // the die
        return draws(r);
    });
    Game g = game_on(ring(kinds, {5, 6}), 10, seed);
    g.forced_dice = {1};
    return g;
}

TEST(RulesMove, FortuneTellerCards) {
    // Generous with 3 gold: 2 to the first, 1 to the second, nothing to the third.
    Game g = landing("sebbbbbb", [](rng::Rng r) { return rng::below(r, 6) == 4; });
    g.players[0].gold = 3;
    auto r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(all_of<Gold>(*r), (std::vector<Gold>{{0, -2, GoldReason::Card}, {1, 2, GoldReason::Card},
                                                   {0, -1, GoldReason::Card}, {2, 1, GoldReason::Card}}));
    EXPECT_EQ(g.players[0].daredevil, 1u);

    // Fame: each other seat pays up to 2.
    g = landing("sebbbbbb", [](rng::Rng r) { return rng::below(r, 6) == 5; });
    g.players[2].gold = 1;
    g.players[3].gold = 0;
    r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    // Seat 1 pays 2, seat 2 its last 1 and seat 3 nothing: 10 + 3 = 13.
    EXPECT_EQ(g.players[0].gold, 13u);
    EXPECT_EQ(g.players[0].gold_gained, 3u);

    // Cannon: shot onto the drawn space with no landing effect.
    rng::Rng probe{0};
    g = landing("sebbbbbb", [&](rng::Rng r) {
        // Each try overwrites probe, so after the search it holds the accepted seed's generator,
        // just past the die.
        probe = r;
        return rng::below(r, 6) == 3;
    });
    // Replays the card draw to reach the next one, which picks the target among the 8 spaces.
    rng::below(probe, 6);
    const SpaceIx target = rng::below(probe, 8);
    r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(all_of<Teleported>(*r), (std::vector<Teleported>{Teleported{0, target}}));
    EXPECT_EQ(g.players[0].space, target);
    EXPECT_EQ(g.players[0].gold, 10u);
}

TEST(RulesMove, WheelSwapOfTheLeaderChangesNothing) {
    // The low two bits of the wheel's draw choose the outcome; 3 is the swap with the leader.
    Game g = landing("swbbbbbb", [](rng::Rng r) { return (rng::next(r) & 3) == 3; });
    // One moon makes seat 0 the leader, so it has nobody to swap with.
    g.players[0].moons = 1;
    auto r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(all_of<Swap>(*r).empty());
    EXPECT_EQ(g.players[0].space, 1u);

    g = landing("swbbbbbb", [](rng::Rng r) { return (rng::next(r) & 3) == 3; });
    g.players[2].moons = 1;
    g.players[2].space = 4;
    r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(all_of<Swap>(*r), (std::vector<Swap>{Swap{0, 2}}));
    EXPECT_EQ(g.players[0].space, 4u);
    EXPECT_EQ(g.players[2].space, 1u);
}

TEST(RulesMove, WheelGiftIsLostWithThreeItems) {
    Game g = landing("swbbbbbb", [](rng::Rng r) { return (rng::next(r) & 3) == 2; });
    // A seat holds at most three items: the gift is still drawn and shown in Wheel, but no ItemGot
    // follows.
    g.players[0].items = {Item::LuckCard, Item::LuckCard, Item::LuckCard};
    auto r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    const auto wheels = all_of<Wheel>(*r);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].outcome.kind, WheelOutcome::Kind::Gift);
    EXPECT_TRUE(wheels[0].outcome.gift.has_value());
    EXPECT_TRUE(all_of<ItemGot>(*r).empty());
    EXPECT_EQ(g.players[0].items.size(), 3u);
}

TEST(RulesMove, Duels) {
    // A tie moves no gold.
    Game g = landing("sdbbbbbb", [](rng::Rng r) {
        rng::next(r);
        return rng::below(r, 10) == rng::below(r, 10);
    });
    auto r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(all_of<Duel>(*r).size(), 1u);
    EXPECT_TRUE(all_of<Gold>(*r).empty());

    // A broke rival who loses pays nothing.
    g = landing("sdbbbbbb", [](rng::Rng r) {
        rng::next(r);
        return rng::below(r, 10) > rng::below(r, 10);
    });
    // All three are emptied because the seed, not the test, settles who the rival is.
    for (Seat s = 1; s < 4; ++s) g.players[s].gold = 0;
    r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(all_of<Gold>(*r).empty());

    // The loser pays 5 to the winner.
    g = landing("sdbbbbbb", [](rng::Rng r) {
        rng::next(r);
        return rng::below(r, 10) < rng::below(r, 10);
    });
    r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    const auto duel = all_of<Duel>(*r).at(0);
    EXPECT_LT(duel.roll, duel.rival_roll);
    EXPECT_EQ(all_of<Gold>(*r), (std::vector<Gold>{{0, -5, GoldReason::Duel}, {duel.rival, 5, GoldReason::Duel}}));
}

TEST(RulesMove, ForkChoosesBeforeTheFirstStep) {
    board::BoardModel m = ring("sbbbbbbb", {5, 6});
    // Two links out of the start make the walk ask before it moves, so the roll gives no Step and
    // all 3 steps remain.
    m.spaces[0].next = {1, 4};  // the start is a fork
    Game g = game_on(std::move(m));
    Events ev = roll(g, 3);
    EXPECT_EQ(ev, (Events{Rolled{{3}, 0, 3}}));
    EXPECT_EQ(g.prompt, (Prompt{prompt::Fork{0, {1, 4}}}));
    EXPECT_EQ(g.steps_left, 3u);
    auto r = act(g, 0, action::Choose{4});
    ASSERT_TRUE(r.ok());
    // The chosen space takes the first step: 4, 5, 6. The moon is on space 5, but 10 gold is short
    // of its price, so no offer breaks the walk.
    EXPECT_EQ(g.players[0].space, 6u);
}

}  // namespace
}  // namespace vakle::rules
