/*
 * Plays single answers into a prepared Game and compares the outcome with exact errors, events and
 * state. Two tables carry the bulk: rows of Refusal must leave the game as it was, rows of
 * Accepted must give a full event list in order. In both, a fresh game from plain() is bent by the
 * row's setup, refusal() is asked first as a check without effects, and then act() runs on the
 * same game. Further tests pin how many draws a roll takes from the generator, what a chosen seed
 * does in the stockade, and how the last minigame ends the game.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace vakle::rules {
namespace {

using test::game_on;
using test::plain;
using test::ring;

// One row of the refusal table. setup changes the fresh game before the answer is given; an empty
// body keeps the state plain() leaves, with seat 0 to move.
struct Refusal {
    std::string name;
    std::function<void(Game&)> setup;
    Seat seat;
    Action action;
    ActError error;
};

// act() changes the Game it is handed in place, so an answer refused halfway would leave a
// half-changed game. The table pins that the refusal comes before the first change.
TEST(RulesAct, RefusalsChangeNothing) {
    // The rows also fix which error wins. Seat 2 answering Steal on seat 0's turn breaks two rules
    // and gets NotYourTurn, so the seat counts before the action. After GameOver nobody is to
    // move, and seats 0 and 3 both get WrongPrompt. A minigame hears seat 1 too, whose three
    // places fail as NoSuchChoice, while seat 4 is turned away as NotYourTurn.
    const std::vector<Refusal> cases{
        {"other seat on a turn", [](Game&) {}, 1, action::Roll{}, ActError::NotYourTurn},
        {"other seat even with a wrong action", [](Game&) {}, 2, action::Steal{0}, ActError::NotYourTurn},
        {"wrong action for a turn", [](Game&) {}, 0, action::Buy{true}, ActError::WrongPrompt},
        {"game over refuses all", [](Game& g) { g.prompt = prompt::GameOver{}; }, 0, action::Roll{},
         ActError::WrongPrompt},
        {"game over refuses minigame done", [](Game& g) { g.prompt = prompt::GameOver{}; }, 3,
         action::MinigameDone{{1, 2, 3, 4}}, ActError::WrongPrompt},
        {"item slot past the end", [](Game& g) { g.players[0].items = {Item::TrollDice}; }, 0,
         action::UseItem{1}, ActError::NoSuchChoice},
        {"luck card by hand", [](Game& g) { g.players[0].items = {Item::LuckCard}; }, 0, action::UseItem{0},
         ActError::WrongPrompt},
        {"second item in a turn",
         [](Game& g) {
             g.players[0].items = {Item::TrollDice};
             // Slot 0 holds an item that could be used, so this flag alone causes the refusal.
             g.item_used = true;
         },
         0, action::UseItem{0}, ActError::WrongPrompt},
        {"victim not listed", [](Game& g) { g.prompt = prompt::Steal{0, {1, 2}}; }, 0, action::Steal{3},
         ActError::NoSuchChoice},
        {"fork option not listed", [](Game& g) { g.prompt = prompt::Fork{0, {1, 5}}; }, 0, action::Choose{2},
         ActError::NoSuchChoice},
        {"hearthstone with 24 gold",
         [](Game& g) {
             g.prompt = prompt::Shop{0, {SHOP_OFFER.begin(), SHOP_OFFER.end()}};
             // A purse that is too small gives NoSuchChoice, the same error as an item that is not
             // on offer.
             g.players[0].gold = 24;
         },
         0, action::BuyItem{Item::Hearthstone}, ActError::NoSuchChoice},
        {"fourth item",
         [](Game& g) {
             g.prompt = prompt::Shop{0, {SHOP_OFFER.begin(), SHOP_OFFER.end()}};
             g.players[0].gold = 50;
             // A luck card costs 5, so 50 gold would pay for it. The three held items are what
             // refuses a fourth, even one of a kind already held.
             g.players[0].items = {Item::LuckCard, Item::LuckCard, Item::LuckCard};
         },
         0, action::BuyItem{Item::LuckCard}, ActError::NoSuchChoice},
        {"item not offered",
         [](Game& g) {
             // What can be bought is read from the list in the prompt, which holds just the luck
             // card here.
             g.prompt = prompt::Shop{0, {Item::LuckCard}};
             g.players[0].gold = 50;
         },
         0, action::BuyItem{Item::TrollDice}, ActError::NoSuchChoice},
        {"bail with 4 gold",
         [](Game& g) {
             g.prompt = prompt::Stockade{0};
             // One below the bail of 5 that the accepted row pays.
             g.players[0].gold = 4;
         },
         0, action::Bail{true}, ActError::NoSuchChoice},
        {"three places", [](Game& g) { g.prompt = prompt::Minigame{solo_teams(0, 4), TeamMode::FreeForAll}; }, 1,
         action::MinigameDone{{1, 2, 3}}, ActError::NoSuchChoice},
        {"moon answer on a turn", [](Game&) {}, 0, action::Buy{false}, ActError::WrongPrompt},
        {"no fifth seat at the minigame", [](Game& g) { g.prompt = prompt::Minigame{}; }, 4,
         action::MinigameDone{{1, 2, 3, 4}}, ActError::NotYourTurn},
    };
    for (const auto& c : cases) {
        Game g = plain();
        // A waiting die gives a roll something to use up. It is set before setup, so a row could
        // still replace it.
        g.forced_dice = {4};
        c.setup(g);
        const Game before = g;
        // The check alone gives the same refusal and draws nothing.
        EXPECT_EQ(refusal(g, c.seat, c.action), std::optional<ActError>{c.error}) << c.name;
        // Compared before act() runs, so that a change made by the check is not blamed on act().
        EXPECT_TRUE(same_state(g, before)) << c.name;
        auto r = act(g, c.seat, c.action);
        // ASSERT stops here on an accepted answer, because the next line reads an error that
        // exists only on a refusal.
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
        EXPECT_TRUE(same_state(g, before)) << c.name;
    }
}

TEST(RulesAct, KindWords) {
    // The order matters: a word's position is the number of its SpaceKind, so "start" must be 0
    // and "verlies" 8. Inserting or moving an enumerator fails here.
    const char* words[] = {"start", "blue", "red", "event", "shop", "wheel", "duel", "thief", "verlies"};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(space_kind_from_name(words[i]), static_cast<SpaceKind>(i)) << words[i];
    // Words match exactly. Capitals, a trailing blank and the empty word find nothing, and neither
    // does "lucky", although SpaceKind has a Lucky.
    for (const char* other : {"Red", "Blue", "", "stockade", "lucky", "red "}) EXPECT_FALSE(space_kind_from_name(other)) << other;
}

TEST(RulesAct, RefusalTexts) {
    EXPECT_EQ(to_string(ActError::NotYourTurn), "not this seat's turn");
    EXPECT_EQ(to_string(ActError::WrongPrompt), "not possible now");
    EXPECT_EQ(to_string(ActError::NoSuchChoice), "no such choice");
}

// One row of the table of accepted answers. events is the complete list in order, so one event too
// many fails as well; check looks at state the events do not show and may be null.
struct Accepted {
    std::string name;
    std::function<void(Game&)> setup;
    Seat seat;
    Action action;
    Events events;
    std::function<void(const Game&)> check;
};

TEST(RulesAct, AnswersGiveTheirEvents) {
    using namespace event;
    // Shared by the two shop rows; it leaves the purse as plain() filled it.
    const auto shop = [](Game& g) { g.prompt = prompt::Shop{0, {SHOP_OFFER.begin(), SHOP_OFFER.end()}}; };
    const std::vector<Accepted> cases{
        {"forced roll walks and lands", [](Game& g) { g.forced_dice = {3}; }, 0, action::Roll{},
         {Rolled{{3}, 0, 3}, Step{0, 1, 2}, Step{0, 2, 1}, Step{0, 3, 0}, Landed{0, 3}, Gold{0, 3, GoldReason::Lucky},
          TurnStarted{1}},
         [](const Game& g) {
             EXPECT_EQ(g.prompt, Prompt{prompt::Turn{1}});
             // The pawn passed spaces 1 and 2 of an all-lucky ring and landed on 3, yet the count
             // is 1: landing counts, passing does not.
             EXPECT_EQ(g.players[0].lucky, 1u);
         }},
        {"troll dice keep the turn", [](Game& g) { g.players[0].items = {Item::LuckCard, Item::TrollDice}; }, 0,
         action::UseItem{1}, {ItemUsed{0, Item::TrollDice}},
         [](const Game& g) {
             EXPECT_EQ(g.dice, 2u);
             EXPECT_TRUE(g.item_used);
             // Slot 1 was used, so the card in slot 0 must be the one that stays.
             EXPECT_EQ(g.players[0].items, std::vector<Item>{Item::LuckCard});
             EXPECT_EQ(g.prompt, Prompt{prompt::Turn{0}});
         }},
        {"hearthstone puts the pawn before the moon", [](Game& g) { g.players[0].items = {Item::Hearthstone}; }, 0,
         action::UseItem{0}, {ItemUsed{0, Item::Hearthstone}, Teleported{0, 9}},
         [](const Game& g) {
             // The jump ends one space short of the moon at 10. It is no landing: the list holds
             // no Landed and no Gold event, and the seat may still roll.
             EXPECT_EQ(g.players[0].space, 9u);
             EXPECT_EQ(g.players[0].gold, 10u);
             EXPECT_EQ(g.prompt, Prompt{prompt::Turn{0}});
         }},
        {"steal takes all of 4 gold",
         [](Game& g) {
             g.prompt = prompt::Steal{0, {1, 2}};
             // Below the cap of 6, so the whole purse goes. The loot is the smaller of the two,
             // and the loss is reported before the gain.
             g.players[2].gold = 4;
         },
         0, action::Steal{2},
         {Stolen{0, 2, 4}, Gold{2, -4, GoldReason::Steal}, Gold{0, 4, GoldReason::Steal}, TurnStarted{1}}, nullptr},
        {"steal caps at 6",
         [](Game& g) {
             g.prompt = prompt::Steal{0, {1}};
             g.players[1].gold = 30;
         },
         0, action::Steal{1},
         {Stolen{0, 1, 6}, Gold{1, -6, GoldReason::Steal}, Gold{0, 6, GoldReason::Steal}, TurnStarted{1}}, nullptr},
        {"steal caps at 12 in the finale",
         [](Game& g) {
             g.prompt = prompt::Steal{0, {1}};
             g.players[1].gold = 30;
             // Round 8 counts as the finale here, which doubles the cap from 6 to 12; 30 gold
             // keeps the purse from being the limit.
             g.round = 8;
         },
         0, action::Steal{1},
         {Stolen{0, 1, 12}, Gold{1, -12, GoldReason::Steal}, Gold{0, 12, GoldReason::Steal}, TurnStarted{1}},
         nullptr},
        {"choose steps onto the option and walks on",
         [](Game& g) {
             g.prompt = prompt::Fork{0, {4, 1}};
             // Stepping onto the chosen space costs one of the two steps, hence Step with 1 left
             // and then Step with 0 left.
             g.steps_left = 2;
         },
         0, action::Choose{1}, {Step{0, 1, 1}, Step{0, 2, 0}, Landed{0, 2}, Gold{0, 3, GoldReason::Lucky}, TurnStarted{1}},
         nullptr},
        {"buy yes with 19 gold walks on",
         [](Game& g) {
             g.prompt = prompt::Moon{0};
             g.players[0].space = 10;
             // Too little for a moon, yet the yes is no error, unlike in the shop: nothing is
             // paid, no moon is gained, and the last step leads on to space 11.
             g.players[0].gold = 19;
             g.steps_left = 1;
         },
         0, action::Buy{true}, {Step{0, 11, 0}, Landed{0, 11}, Gold{0, 3, GoldReason::Lucky}, TurnStarted{1}},
         [](const Game& g) { EXPECT_EQ(g.players[0].moons, 0u); }},
        {"buy nothing ends the turn", shop, 0, action::BuyItem{std::nullopt}, {TurnStarted{1}}, nullptr},
        {"buy the luck card", shop, 0, action::BuyItem{Item::LuckCard},
         {Gold{0, -5, GoldReason::Shop}, ItemGot{0, Item::LuckCard}, TurnStarted{1}},
         [](const Game& g) { EXPECT_EQ(g.players[0].items, std::vector<Item>{Item::LuckCard}); }},
        {"bail with 5 gold",
         [](Game& g) {
             g.prompt = prompt::Stockade{0};
             g.players[0].gold = 5;
             g.players[0].jail_rounds = 2;
         },
         0, action::Bail{true}, {Gold{0, -5, GoldReason::Bail}, Bailed{0}},
         [](const Game& g) {
             EXPECT_EQ(g.players[0].gold, 0u);
             EXPECT_EQ(g.players[0].jail_rounds, 0u);
             // Bail gives the same seat a normal turn to roll in, so no TurnStarted appears in the
             // list.
             EXPECT_EQ(g.prompt, Prompt{prompt::Turn{0}});
         }},
        {"minigame pays places and starts the next round",
         [](Game& g) {
             g.prompt = prompt::Minigame{};
             // One past the last seat 3: the four turns of the round are over. The answer then
             // sets turn back to 0 and round to 2.
             g.turn = 4;
         },
         2, action::MinigameDone{{1, 2, 3, 4}},
         {MinigameResult{{1, 2, 3, 4}}, Gold{0, 10, GoldReason::Minigame}, Gold{1, 5, GoldReason::Minigame},
          Gold{2, 2, GoldReason::Minigame}, RoundStarted{2, false}, TurnStarted{0}},
         [](const Game& g) {
             EXPECT_EQ(g.players[0].minigame_wins, 1u);
             EXPECT_EQ(g.players[1].minigame_wins, 0u);
             // Pay goes by place, 10, 5 and 2, and place 4 gets no Gold event at all. Gold from a
             // minigame counts as gained.
             EXPECT_EQ(g.players[2].gold_gained, 2u);
             EXPECT_EQ(g.round, 2u);
             EXPECT_EQ(g.turn, 0u);
         }},
    };
    for (const auto& c : cases) {
        Game g = plain();
        c.setup(g);
        const Game before = g;
        EXPECT_EQ(refusal(g, c.seat, c.action), std::nullopt) << c.name;
        EXPECT_TRUE(same_state(g, before)) << c.name;
        auto r = act(g, c.seat, c.action);
        // The text after the macro is evaluated only when the assertion fails, so error() is not
        // touched on a success.
        ASSERT_TRUE(r.ok()) << c.name << ": " << to_string(r.error());
        EXPECT_EQ(*r, c.events) << c.name;
        // An empty std::function converts to false; calling it would throw.
        if (c.check) c.check(g);
    }
}

// A forced die replaces the value, not the draw. Later dice therefore stay the same for a seed
// whether or not a die was forced.
TEST(RulesAct, ForcedDieStillDraws) {
    Game g = plain();
    g.dice = 2;
    g.forced_dice = {3};
    // A copy of the generator that repeats by hand what the roll should do; the first draw is
    // thrown away in favour of the forced 3.
    rng::Rng expect{g.generator.state};
    rng::next(expect);
    // A die shows 1 to 10: the draw modulo 10, plus 1. A draw ending in the digit 7 gives 8.
    const std::uint32_t second = static_cast<std::uint32_t>(rng::next(expect) % 10) + 1;
    auto r = act(g, 0, action::Roll{});
    ASSERT_TRUE(r.ok());
    const auto& rolled = std::get<event::Rolled>(r->front());
    EXPECT_EQ(rolled.dice, (std::vector<std::uint32_t>{3, second}));
    EXPECT_EQ(rolled.total, 3 + second);
    EXPECT_TRUE(g.forced_dice.empty());
    // No other draw happens on an all-lucky ring, so the generator moved by exactly two.
    EXPECT_EQ(g.generator, expect);
}

TEST(RulesAct, StockadeRolls) {
    // A roll of 8 frees the seat and walks it at once.
    const std::uint64_t eight = test::seed_where([](rng::Rng r) { return rng::below(r, 10) + 1 == 8; });
    Game g = game_on(ring("sbbbbbbbbbbbbbbbbbbb", {15, 18}), 10, eight);
    g.prompt = prompt::Stockade{0};
    // Two rounds remain, so it is the 8 that frees the seat and not the end of its term; the
    // counter drops to 0 at once.
    g.players[0].jail_rounds = 2;
    // Declining bail means rolling for freedom.
    auto r = act(g, 0, action::Bail{false});
    ASSERT_TRUE(r.ok());
    const Event roll = event::JailRoll{0, 8, 0, true};
    EXPECT_EQ(r->front(), roll);
    EXPECT_EQ(g.players[0].space, 8u);
    EXPECT_EQ(g.players[0].jail_rounds, 0u);

    // A 7 with one round left ends the turn, not free.
    const std::uint64_t seven = test::seed_where([](rng::Rng r) { return rng::below(r, 10) + 1 == 7; });
    g = game_on(ring("sbbbbbbbbbbbbbbbbbbb", {15, 18}), 10, seven);
    g.prompt = prompt::Stockade{0};
    // Even the last round does not turn a 7 into freedom: the pawn stays on space 0 and seat 1 is
    // next.
    g.players[0].jail_rounds = 1;
    r = act(g, 0, action::Bail{false});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (Events{event::JailRoll{0, 7, 0, false}, event::TurnStarted{1}}));
    EXPECT_EQ(g.players[0].space, 0u);
}

TEST(RulesAct, LastMinigameEndsTheGame) {
    Game g = plain();
    // The game starts in round 1, so the minigame closes the last round and no RoundStarted may
    // follow.
    g.rounds = 1;
    g.prompt = prompt::Minigame{};
    g.turn = 4;
    // Places are listed by seat: seat 1 came first, seat 0 second.
    auto r = act(g, 0, action::MinigameDone{{2, 1, 3, 4}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(g.prompt, Prompt{prompt::GameOver{}});
    EXPECT_TRUE(std::holds_alternative<event::GameOver>(r->back()));
    for (const auto& e : *r) EXPECT_FALSE(std::holds_alternative<event::RoundStarted>(e));
    // Seat 1 won the minigame: the king's moon and the most gold.
    EXPECT_EQ(std::get<event::GameOver>(r->back()).ranking[0], 1u);
}

// Arguments stand in parentheses, an absent item reads None, a list gets brackets, and Roll has no
// parentheses. action_name() drops the argument.
TEST(RulesAct, ActionDebugForm) {
    EXPECT_EQ(to_string(Action{action::Roll{}}), "Roll");
    EXPECT_EQ(to_string(Action{action::UseItem{2}}), "UseItem(2)");
    EXPECT_EQ(to_string(Action{action::BuyItem{std::nullopt}}), "BuyItem(None)");
    EXPECT_EQ(to_string(Action{action::BuyItem{Item::Hearthstone}}), "BuyItem(Hearthstone)");
    EXPECT_EQ(to_string(Action{action::MinigameDone{{1, 2, 3, 4}}}), "MinigameDone([1, 2, 3, 4])");
    EXPECT_EQ(action_name(Action{action::Bail{true}}), "Bail");
}

}  // namespace
}  // namespace vakle::rules
