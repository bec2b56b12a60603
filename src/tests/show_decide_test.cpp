/*
 * Feeds one frame of keys, pad buttons and clicks at a time into the local player's decision step
 * and checks the returned action, the highlighted option, the feed lines and the prompt text.
 * Decider holds the game and stage across frames, turns a Press into fresh input, builds a
 * DecisionInput from it and passes that to local_decision. The large table covers each prompt's
 * input rules one case at a time; the later tests cover sequences of frames, the conditions for
 * Escape and the wording of the options.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/i18n.hpp"
#include "show/decide.hpp"
#include "support/board.hpp"

namespace vakle::show {
namespace {

using engine::GamepadButton;
using engine::KeyCode;
using rules::Item;
namespace pr = rules::prompt;
namespace ac = rules::action;

// Switches the process-wide language for one scope. The member initialiser reads the old value
// before the constructor body stores the new one, and the destructor puts it back even when a test
// stops early. It has to be a named local, since a temporary would restore the language at once.
struct English {
    std::uint8_t saved = i18n::current_language.load();
    English() { i18n::current_language.store(1); }
    ~English() { i18n::current_language.store(saved); }
};

// A ring of ten spaces with the moon's stand on space 5.
BoardGame ring_game() {
    support::board::BoardBuilder b;
    for (int i = 0; i < 10; ++i) b.space_at(static_cast<float>(i) * 4.0f, 0.0f);
    // The modulo closes the ring: space 9 leads back to space 0. Without it a path starting behind
    // space 5 could not reach the stand.
    for (std::uint32_t i = 0; i < 10; ++i) b.leg(i, (i + 1) % 10);
    b.stand(5, 0.0f, 0.0f);
    BoardGame game;
    game.rules.board = b.build();
    const char* names[] = {"Ada", "Bo", "Cy", "Di"};
    for (std::size_t s = 0; s < 4; ++s) {
        game.rules.players[s].name = names[s];
        // Seats get 10, 11, 12 and 13 gold, so an option text that shows the wrong seat's gold is
        // noticed.
        game.rules.players[s].gold = 10 + static_cast<std::uint32_t>(s);
    }
    game.local_seat = 0;
    return game;
}

// What one frame brings: keys and pad buttons pressed in it, and the clicks.
struct Press {
    std::vector<KeyCode> keys;
    std::vector<GamepadButton> pad;
    choice::Clicks clicks;
    bool overview = false;
};
Press key(std::initializer_list<KeyCode> keys) { return Press{keys, {}, {}, false}; }
Press button(std::initializer_list<GamepadButton> pad) { return Press{{}, pad, {}, false}; }
Press click(choice::Clicks clicks) { return Press{{}, {}, clicks, false}; }
// Joins two inputs into one frame: keys and buttons add up, while the clicks of b replace those of
// a, though only if b has some. Adding a plain key press therefore keeps an earlier click.
Press operator+(Press a, const Press& b) {
    a.keys.insert(a.keys.end(), b.keys.begin(), b.keys.end());
    a.pad.insert(a.pad.end(), b.pad.begin(), b.pad.end());
    if (b.clicks != choice::Clicks{}) a.clicks = b.clicks;
    a.overview = a.overview || b.overview;
    return a;
}
// The same while the board overview is shown.
Press over(Press p) {
    p.overview = true;
    return p;
}

struct Decider {
    BoardGame game = ring_game();
    Stage stage;
    Keys keys;
    engine::Gamepad pad;

    std::optional<rules::Action> frame(const Press& p = {}) {
        // Input state is wiped before pressing, so each listed key or button counts as going down
        // in this very frame, even if the previous frame pressed it too. Game and stage are not
        // reset, which lets the selection carry on.
        keys.reset_all();
        pad.digital.reset_all();
        for (KeyCode k : p.keys) keys.press(k);
        for (GamepadButton b : p.pad) pad.digital.press(b);
        const engine::Gamepad* pads[] = {&pad};
        // Whether a yes/no prompt is up is worked out anew from the game in each frame, because it
        // decides if Escape counts as declining.
        const DecisionInput in = decision_input(keys, pads, p.clicks, p.overview, yes_no_prompt_for_local(game));
        return local_decision(game, stage, in, keys, pads);
    }
    std::vector<std::string> feed() const {
        std::vector<std::string> out;
        for (const FeedLine& f : stage.feed) {
            // Checking the colour here makes each comparison of feed texts also prove that the
            // lines are shown as losses.
            EXPECT_EQ(f.colour, colours::LOSS_RED);
            out.push_back(f.text);
        }
        return out;
    }
};

choice::Clicks confirm_click() {
    choice::Clicks c;
    c.first = true;
    return c;
}
choice::Clicks back_click() {
    choice::Clicks c;
    c.second = true;
    return c;
}
// The index is a position among the prompt's options, not a seat or space: with victims {1, 2, 3},
// choice 2 robs seat 3.
choice::Clicks choice_click(std::uint32_t i) {
    choice::Clicks c;
    c.choice = i;
    return c;
}
choice::Clicks item_click(std::uint32_t slot) {
    choice::Clicks c;
    c.item = slot;
    return c;
}

TEST(ShowDecide, PromptsAnswerTheirInput) {
    English english;
    const std::string shop_poor = "You don't have enough gold for that.";
    const std::string bail_poor = "You don't have enough gold for the bail.";
    struct Case {
        const char* what;
        rules::Prompt prompt;
        std::uint32_t gold;
        std::vector<Item> items;
        std::size_t selection;
        Press press;
        std::optional<rules::Action> action;
        std::size_t selection_after;
        std::vector<std::string> feed;
    };
    // In a shop the position after the last item stands for buying nothing: index 2 with these two
    // items, 3 with the three below.
    const std::vector<Item> two{Item::TrollDice, Item::LuckCard};
    const std::vector<Item> three{Item::TrollDice, Item::Hearthstone, Item::LuckCard};
    // Three items fill the bag, so a purchase is refused even with 30 gold. The feed then shows
    // the same line as for too little gold.
    const std::vector<Item> full{Item::TrollDice, Item::TrollDice, Item::LuckCard};
    // Rules worth keeping in mind when adding a row: confirm beats back even when the confirmed
    // choice is refused, so 4 gold at the stockade gives a feed line and no action. A valid click
    // on an option selects and confirms it in one go. An item click beats confirm on a turn. Under
    // the overview Space, Escape, the east button, the back click and panning keys are ignored,
    // while the south button and a confirming click still work.
    const std::vector<Case> cases{
        {"steal: left from 0 wraps to the last of three", pr::Steal{0, {1, 2, 3}}, 10, {}, 0,
         key({KeyCode::ArrowLeft}), std::nullopt, 2, {}},
        {"steal: A counts as left", pr::Steal{0, {1, 2, 3}}, 10, {}, 1, key({KeyCode::KeyA}), std::nullopt,
         0, {}},
        {"steal: left and right together step nowhere", pr::Steal{0, {1, 2, 3}}, 10, {}, 1,
         key({KeyCode::ArrowLeft, KeyCode::KeyD}), std::nullopt, 1, {}},
        {"steal: confirm robs the highlighted victim and resets the selection", pr::Steal{0, {1, 2, 3}}, 10, {}, 1,
         key({KeyCode::Enter}), ac::Steal{2}, 0, {}},
        {"steal: a click picks its victim", pr::Steal{0, {1, 2, 3}}, 10, {}, 0, click(choice_click(2)),
         ac::Steal{3}, 0, {}},
        {"steal: a click beyond the options is ignored", pr::Steal{0, {1, 2, 3}}, 10, {}, 1, click(choice_click(3)),
         std::nullopt, 1, {}},
        {"steal: a click beyond the options with confirm takes the highlight", pr::Steal{0, {1, 2, 3}}, 10, {}, 1,
         key({KeyCode::Space}) + click(choice_click(7)), ac::Steal{2}, 0, {}},
        {"fork: d-pad right steps on", pr::Fork{0, {3, 7}}, 10, {}, 0, button({GamepadButton::DPadRight}), std::nullopt,
         1, {}},
        {"fork: confirm keeps the selection", pr::Fork{0, {3, 7}}, 10, {}, 1, button({GamepadButton::South}),
         ac::Choose{7}, 1, {}},
        {"fork: a click selects and chooses", pr::Fork{0, {3, 7}}, 10, {}, 0, click(choice_click(1)),
         ac::Choose{7}, 1, {}},
        {"shop: right from the last item reaches buying nothing", pr::Shop{0, two}, 10, {}, 1,
         key({KeyCode::ArrowRight}), std::nullopt, 2, {}},
        {"shop: right from buying nothing wraps to the first item", pr::Shop{0, two}, 10, {}, 2,
         key({KeyCode::ArrowRight}), std::nullopt, 0, {}},
        {"shop: 7 gold cannot buy a hearthstone", pr::Shop{0, three}, 7, {}, 1, key({KeyCode::Space}), std::nullopt, 1,
         {shop_poor}},
        {"shop: 7 gold cannot buy a troll dice", pr::Shop{0, three}, 7, {}, 0, key({KeyCode::Space}), std::nullopt, 0,
         {shop_poor}},
        {"shop: 7 gold buys a luck card", pr::Shop{0, three}, 7, {}, 2, key({KeyCode::Space}), ac::BuyItem{Item::LuckCard},
         2, {}},
        {"shop: a click on an item confirms it", pr::Shop{0, three}, 30, {}, 0, click(choice_click(1)),
         ac::BuyItem{Item::Hearthstone}, 1, {}},
        {"shop: confirm on buying nothing", pr::Shop{0, two}, 0, {}, 2, key({KeyCode::Enter}), ac::BuyItem{std::nullopt},
         2, {}},
        {"shop: a full bag refuses a purchase", pr::Shop{0, three}, 30, full, 0, key({KeyCode::Space}), std::nullopt, 0,
         {shop_poor}},
        {"shop: a full bag may still buy nothing", pr::Shop{0, three}, 30, full, 3, key({KeyCode::Space}),
         ac::BuyItem{std::nullopt}, 3, {}},
        {"stockade: exactly 5 gold pays the bail", pr::Stockade{0}, 5, {}, 0, key({KeyCode::Space}), ac::Bail{true}, 0,
         {}},
        {"stockade: 4 gold cannot", pr::Stockade{0}, 4, {}, 0, key({KeyCode::Space}), std::nullopt, 0, {bail_poor}},
        {"stockade: confirm wins over back", pr::Stockade{0}, 4, {}, 0, key({KeyCode::Space}) + button({GamepadButton::East}),
         std::nullopt, 0, {bail_poor}},
        {"moon: confirm buys", pr::Moon{0}, 30, {}, 0, click(confirm_click()), ac::Buy{true}, 0, {}},
        {"moon: confirm wins over back", pr::Moon{0}, 30, {}, 0, key({KeyCode::Space}) + click(back_click()), ac::Buy{true},
         0, {}},
        {"escape: the steal prompt ignores it", pr::Steal{0, {1, 2, 3}}, 10, {}, 0, key({KeyCode::Escape}), std::nullopt,
         0, {}},
        {"escape: the fork prompt ignores it", pr::Fork{0, {3, 7}}, 10, {}, 0, key({KeyCode::Escape}), std::nullopt, 0,
         {}},
        {"escape: the turn prompt ignores it", pr::Turn{0}, 10, {}, 0, key({KeyCode::Escape}), std::nullopt, 0, {}},
        {"escape: declines the moon", pr::Moon{0}, 30, {}, 0, key({KeyCode::Escape}), ac::Buy{false}, 0, {}},
        {"escape: declines the bail", pr::Stockade{0}, 30, {}, 0, key({KeyCode::Escape}), ac::Bail{false}, 0, {}},
        {"escape: leaves the shop", pr::Shop{0, two}, 30, {}, 0, key({KeyCode::Escape}), ac::BuyItem{std::nullopt}, 0, {}},
        {"overview: Space does not confirm", pr::Moon{0}, 30, {}, 0, over(key({KeyCode::Space})), std::nullopt, 0,
         {}},
        {"overview: Escape does not decline", pr::Moon{0}, 30, {}, 0, over(key({KeyCode::Escape})), std::nullopt,
         0, {}},
        {"overview: the east button does not decline", pr::Moon{0}, 30, {}, 0, over(button({GamepadButton::East})),
         std::nullopt, 0, {}},
        {"overview: the back click does not decline", pr::Moon{0}, 30, {}, 0, over(click(back_click())),
         std::nullopt, 0, {}},
        {"overview: the south button confirms", pr::Moon{0}, 30, {}, 0, over(button({GamepadButton::South})),
         ac::Buy{true}, 0, {}},
        {"overview: a click confirms", pr::Moon{0}, 30, {}, 0, over(click(confirm_click())), ac::Buy{true}, 0, {}},
        {"overview: D, which pans the view, moves no highlight", pr::Shop{0, two}, 30, {}, 0,
         over(key({KeyCode::KeyD})), std::nullopt, 0, {}},
        {"turn: key 1 over a luck card does nothing", pr::Turn{0}, 10, {Item::LuckCard, Item::TrollDice}, 0, key({KeyCode::Digit1}), std::nullopt, 0,
         {}},
        {"turn: key 2 uses the troll dice in slot 1", pr::Turn{0}, 10, {Item::LuckCard, Item::TrollDice}, 0,
         key({KeyCode::Digit2}), ac::UseItem{1}, 0, {}},
        {"turn: the west button uses slot 0", pr::Turn{0}, 10, three, 0, button({GamepadButton::West}), ac::UseItem{0},
         0, {}},
        {"turn: RB uses slot 2", pr::Turn{0}, 10, {Item::LuckCard, Item::LuckCard, Item::Hearthstone}, 0,
         button({GamepadButton::RightTrigger}), ac::UseItem{2}, 0, {}},
        {"turn: an item click with confirm uses the item", pr::Turn{0}, 10, three, 0,
         key({KeyCode::Space}) + click(item_click(1)), ac::UseItem{1}, 0, {}},
        {"turn: confirm rolls", pr::Turn{0}, 10, three, 0, key({KeyCode::Space}), ac::Roll{}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decider d;
        d.game.rules.prompt = c.prompt;
        d.game.rules.players[0].gold = c.gold;
        d.game.rules.players[0].items = c.items;
        // The selection is set directly, so a row can start on any option without stepping there
        // first. The steal prompt puts it back to 0 after a robbery; fork and shop leave it on the
        // choice made.
        d.stage.selection = c.selection;
        EXPECT_EQ(d.frame(c.press), c.action);
        EXPECT_EQ(d.stage.selection, c.selection_after);
        // The whole feed is compared, so a row with an empty list also proves that nothing was
        // reported.
        EXPECT_EQ(d.feed(), c.feed);
    }
}

TEST(ShowDecide, ShopWalksOverItsOptionsAndNothing) {
    Decider d;
    d.game.rules.prompt = pr::Shop{0, {Item::TrollDice, Item::LuckCard}};
    std::vector<std::size_t> seen;
    // Two items and buying nothing make three positions, so three steps from 0 pass 1 and 2 and
    // end at 0 again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.frame(key({KeyCode::ArrowRight})), std::nullopt);
        seen.push_back(d.stage.selection);
    }
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 0}));
}

TEST(ShowDecide, KeysCountOnlyInTheFrameTheyGoDown) {
    Decider d;
    d.game.rules.prompt = pr::Turn{0};
    d.keys.press(KeyCode::Space);
    // A null entry stands for an absent pad; the keyboard alone has to be enough to confirm.
    const engine::Gamepad* none[] = {nullptr};
    EXPECT_TRUE(decision_input(d.keys, none, {}, false, false).confirm);
    // clear() drops just the record of fresh presses, which sets this apart from reset_all() in
    // Decider::frame. Space stays held, and a held key must not confirm again in each following
    // frame.
    d.keys.clear();  // still held, no longer just pressed
    EXPECT_TRUE(d.keys.pressed(KeyCode::Space));
    EXPECT_FALSE(decision_input(d.keys, none, {}, false, false).confirm);
}

TEST(ShowDecide, UsedItemLeavesOnlyTheRoll) {
    Decider d;
    d.game.rules.prompt = pr::Turn{0};
    d.game.rules.players[0].items = {Item::TrollDice, Item::Hearthstone};
    EXPECT_EQ(usable_items(d.game.rules, 0),
              (std::vector<SlotItem>{{0, Item::TrollDice}, {1, Item::Hearthstone}}));
    // One item may be used per turn. Afterwards the slots are still full but none is usable, so
    // key 1 does nothing by itself and does not get in the way of Enter, which rolls.
    d.game.rules.item_used = true;
    EXPECT_TRUE(usable_items(d.game.rules, 0).empty());
    EXPECT_EQ(d.frame(key({KeyCode::Digit1})), std::nullopt);
    EXPECT_EQ(d.frame(key({KeyCode::Digit1, KeyCode::Enter})), rules::Action(ac::Roll{}));
}

TEST(ShowDecide, EscapeCountsOnlyUnderTheLocalYesNoPrompt) {
    struct Case {
        rules::Prompt prompt;
        std::optional<rules::Seat> local;
        bool staging;
        bool yes_no;
    };
    // Three conditions have to hold together: the prompt is a moon, shop or stockade, it belongs
    // to the local seat, and no event is waiting to be staged. The rows break one of them at a
    // time; a game without a local seat fails the second.
    const Case cases[] = {
        {pr::Moon{0}, 0, false, true},          {pr::Shop{0, {}}, 0, false, true},
        {pr::Stockade{0}, 0, false, true},      {pr::Stockade{0}, 0, true, false},  // events still to stage
        {pr::Moon{1}, 0, false, false},         {pr::Moon{0}, std::nullopt, false, false},
        {pr::Steal{0, {1}}, 0, false, false},   {pr::Turn{0}, 0, false, false},
        {pr::GameOver{}, 0, false, false},
    };
    for (const Case& c : cases) {
        BoardGame game;
        game.rules.prompt = c.prompt;
        game.local_seat = c.local;
        if (c.staging) game.events.push_back(rules::event::RoundOver{1});
        // The index tells which kind of prompt failed, since the rows carry no names.
        EXPECT_EQ(yes_no_prompt_for_local(game), c.yes_no) << c.prompt.index();
    }
}

TEST(ShowDecide, PromptLinesCarryTheOptionButtons) {
    English english;
    Decider d;
    d.game.rules.prompt = pr::Steal{0, {1, 3}};
    // A frame without input is enough, as the prompt line is written even when nothing is decided.
    d.frame();
    EXPECT_EQ(d.stage.prompt_line, "Who do you rob?\n{Bo · 11 gold}{Di · 13 gold}");

    // From space 1 the moon's stand lies 4 steps on: the button counts the landing step too.
    d.game.rules.prompt = pr::Fork{0, {1, 4}};
    // From space 4 the stand at 5 is one step on, so with the landing step the second path reads
    // 2.
    d.frame();
    // The first number is the option's position, shown counting from 1, and the second is the
    // space where that path starts.
    EXPECT_EQ(fork_option_text(d.game.rules, 0, 1), "{Path 1 · 5 spaces to the moon}");
    EXPECT_EQ(d.stage.prompt_line,
              "Choose your path\n{Path 1 · 5 spaces to the moon}{Path 2 · 2 spaces to the moon}");

    d.game.rules.prompt = pr::Moon{0};
    d.frame();
    // The moon prompt has no text of its own here, so the line left by the fork must be cleared,
    // not kept.
    EXPECT_EQ(d.stage.prompt_line, std::nullopt);
}

TEST(ShowDecide, ForkWithoutAWayToTheMoonShowsAQuestionMark) {
    English english;
    BoardGame game = ring_game();
    // With no space in play there is no route to count, and the text shows a question mark in
    // place of a number. Position 1 still gives Path 2.
    game.rules.board.in_play.clear();
    EXPECT_EQ(fork_option_text(game.rules, 1, 2), "{Path 2 · ? spaces to the moon}");
}

}  // namespace
}  // namespace vakle::show
