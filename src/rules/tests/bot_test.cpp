/*
 * Builds small games by hand, asks bot::choose for seat 0's decision and compares it with the
 * expected action, or with std::nullopt where the bot has nothing to answer. After each call
 * same_state holds the game against a copy taken just before, so a bot that altered the position
 * while thinking fails as well. The first test varies distance, items and gold on the seat's own
 * turn; the second puts other prompts on a shared board through a setup callback per case.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "rules/bot.hpp"

namespace vakle::rules {
namespace {

using test::game_on;
using test::ring;

// A circuit of 40 with the moon at space 20; the pawn's space sets the distance.
Game at_distance(std::uint32_t t, std::vector<Item> items, std::uint32_t gold = 20) {
    Game g = game_on(ring(std::string("s") + std::string(39, 'b'), {20, 30}));
    // The subtraction is unsigned, so t must stay between 0 and 20; t = 15 puts the pawn on space
    // 5.
    g.players[0].space = 20 - t;
    g.players[0].items = std::move(items);
    g.players[0].gold = gold;
    return g;
}

TEST(RulesBot, TurnDecisions) {
    struct Case {
        const char* name;
        Game game;
        Action expect;
    };
    // The cases sit on both sides of each limit: 14 and 15 steps for the hearthstone, 10 and 11
    // for the dice, 19 gold against the default 20. UseItem holds a position in the item list, so
    // swapping the two items changes the expected number.
    std::vector<Case> cases{
        {"hearthstone at 15", at_distance(15, {Item::TrollDice, Item::Hearthstone}), action::UseItem{1}},
        {"troll dice at 14", at_distance(14, {Item::Hearthstone, Item::TrollDice}), action::UseItem{1}},
        {"roll at 14 without dice", at_distance(14, {Item::Hearthstone}), action::Roll{}},
        {"troll dice at 11", at_distance(11, {Item::TrollDice}), action::UseItem{0}},
        {"roll at 10", at_distance(10, {Item::TrollDice}), action::Roll{}},
        {"troll dice at 19", at_distance(19, {Item::TrollDice}), action::UseItem{0}},
        {"roll with 19 gold", at_distance(15, {Item::Hearthstone}, 19), action::Roll{}},
    };
    // 21 steps: the moon stand at 20 seen from space 39.
    Game far = at_distance(0, {Item::TrollDice});
    // Distance runs forwards along the ring: one step from 39 to 0 and twenty more to the moon.
    // at_distance cannot express this, as it stops at 20.
    far.players[0].space = 39;
    cases.push_back({"roll at 21 with only dice", far, action::Roll{}});
    Game used = at_distance(15, {Item::Hearthstone});
    used.item_used = true;
    cases.push_back({"roll after an item", used, action::Roll{}});
    for (const auto& c : cases) {
        const Game before = c.game;
        EXPECT_EQ(bot::choose(c.game, 0), std::optional<Action>{c.expect}) << c.name;
        EXPECT_TRUE(same_state(c.game, before)) << c.name;
    }
}

TEST(RulesBot, OtherPrompts) {
    Game g = game_on(ring(std::string(20, 'b'), {10, 15}));
    struct Case {
        const char* name;
        // Runs on a fresh copy of g, so a case starts with 10 gold in round 1 unless it sets them
        // itself.
        std::function<void(Game&)> setup;
        std::optional<Action> expect;
    };
    const std::vector<Case> cases{
        {"richest victim, the later of equals",
         [](Game& g) {
             g.prompt = prompt::Steal{0, {1, 2, 3}};
             g.players[1].gold = 9;
             g.players[2].gold = 9;
             g.players[3].gold = 4;
         },
         action::Steal{2}},
        {"fork towards the moon", [](Game& g) { g.prompt = prompt::Fork{0, {3, 8}}; }, action::Choose{8}},
        {"fork of equal options takes the first",
         [](Game& g) {
             // Both options are five steps from a moon, 13 from the one at 18 and 3 from the one
             // at 8, so the order of the list decides.
             g.board.in_play[0].space = 8;
             g.board.in_play[1].space = 18;
             g.second_moon = 1;
             g.prompt = prompt::Fork{0, {13, 3}};
         },
         action::Choose{13}},
        {"buys the moon", [](Game& g) { g.prompt = prompt::Moon{0}; g.players[0].gold = 20; }, action::Buy{true}},
        {"luck card with 27", [](Game& g) { g.prompt = prompt::Shop{0, {SHOP_OFFER.begin(), SHOP_OFFER.end()}}; g.players[0].gold = 27; },
         action::BuyItem{Item::LuckCard}},
        {"troll dice with 28", [](Game& g) { g.prompt = prompt::Shop{0, {SHOP_OFFER.begin(), SHOP_OFFER.end()}}; g.players[0].gold = 28; },
         action::BuyItem{Item::TrollDice}},
        {"nothing with 24", [](Game& g) { g.prompt = prompt::Shop{0, {SHOP_OFFER.begin(), SHOP_OFFER.end()}}; g.players[0].gold = 24; },
         action::BuyItem{std::nullopt}},
        {"shop refusal falls back to nothing",
         [](Game& g) {
             g.prompt = prompt::Shop{0, {SHOP_OFFER.begin(), SHOP_OFFER.end()}};
             g.players[0].gold = 40;
             // Gold is ample here, so the three items already held are what rules out a purchase.
             g.players[0].items = {Item::LuckCard, Item::LuckCard, Item::LuckCard};
         },
         action::BuyItem{std::nullopt}},
        {"stockade rolls with 24 in round 3", [](Game& g) { g.prompt = prompt::Stockade{0}; g.players[0].gold = 24; g.round = 3; },
         action::Bail{false}},
        {"stockade pays with 24 in round 8", [](Game& g) { g.prompt = prompt::Stockade{0}; g.players[0].gold = 24; g.round = 8; },
         action::Bail{true}},
        {"stockade pays with 25", [](Game& g) { g.prompt = prompt::Stockade{0}; g.players[0].gold = 25; },
         action::Bail{true}},
        {"empty steal list", [](Game& g) { g.prompt = prompt::Steal{0, {}}; }, std::nullopt},
        {"minigame", [](Game& g) { g.prompt = prompt::Minigame{}; }, std::nullopt},
        {"game over", [](Game& g) { g.prompt = prompt::GameOver{}; }, std::nullopt},
        {"another seat's turn", [](Game& g) { g.prompt = prompt::Turn{2}; }, std::nullopt},
    };
    for (const auto& c : cases) {
        Game game = g;
        c.setup(game);
        // Copied after setup, so the comparison covers the call to choose and not the changes made
        // by the case.
        const Game before = game;
        EXPECT_EQ(bot::choose(game, 0), c.expect) << c.name;
        EXPECT_TRUE(same_state(game, before)) << c.name;
    }
}

}  // namespace
}  // namespace vakle::rules
