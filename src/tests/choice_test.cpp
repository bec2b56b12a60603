/*
 * Checks the windows that offer a player's choices on the board and the record their clicks leave.
 * The first test asks the deciding functions directly which window is due for a given prompt, seat
 * and stage. The `Panels` tests change the game state, run a frame and read the visibility,
 * colours and texts that `update_choice_panels` set. The `ClickWorld` tests press and release over
 * laid-out elements and compare the `Clicks` record. The developer variable overrides the game's
 * own state in all of these, so tests that depend on it set or clear it first.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "boardview/view_button.hpp"
#include "choice/choice.hpp"
#include "hud/prompt.hpp"
#include "hud_fixture.hpp"
#include "shell_env.hpp"

namespace vakle::choice {
namespace {

using engine::Entity;
using namespace engine::ui;
using Kind = ChoiceUi::Kind;
using Mode = UiVisibility::Mode;

// Gathers the answers of two functions, since the moon and turn windows are decided by
// `dev_choice` and the jail window by `jail_due`. One comparison then also proves that no second
// window is due.
struct Due {
    bool moon, turn, jail;
    friend bool operator==(const Due&, const Due&) = default;
};

// Lets a failed comparison print the three flags by name.
std::ostream& operator<<(std::ostream& out, const Due& d) {
    return out << "moon " << d.moon << " turn " << d.turn << " jail " << d.jail;
}

TEST(ChoiceDue, WindowsFollowTheLocalPromptAndTheDeveloperSwitch) {
    struct Case {
        std::optional<std::string> dev;
        rules::Prompt prompt;
        std::optional<rules::Seat> local;
        bool waiting, over, walking, view;
        Due due;
    };
    using namespace rules::prompt;
    // Each row names the developer value, the prompt, the local seat, then whether events wait,
    // the game is over, a walk is under way and the board view is open. A window needs the prompt
    // to name the local seat and all four flags to be false. The developer values jail, moon and
    // roll skip those conditions: "jail" opens the stockade window with the game over, no local
    // seat and the view open, and "roll" shows the turn bar in place of the moon window that the
    // prompt asks for.
    const Case cases[] = {
        {std::nullopt, Moon{0}, 0, false, false, false, false, {true, false, false}},
        {std::nullopt, Moon{2}, 0, false, false, false, false, {false, false, false}},  // a bot's moon stand
        {std::nullopt, Moon{0}, 0, true, false, false, false, {false, false, false}},   // events still staging
        {std::nullopt, Moon{0}, 0, false, true, false, false, {false, false, false}},
        {std::nullopt, Moon{0}, 0, false, false, false, true, {false, false, false}},   // the board view is open
        {std::nullopt, Turn{0}, 0, false, false, false, false, {false, true, false}},
        {std::nullopt, Turn{0}, 0, false, false, true, false, {false, false, false}},   // a walk under way
        {std::nullopt, Stockade{0}, 0, false, false, false, false, {false, false, true}},
        {std::nullopt, Stockade{0}, 0, false, false, false, true, {false, false, false}},
        {std::nullopt, Stockade{0}, std::nullopt, false, false, false, false, {false, false, false}},
        {"jail", GameOver{}, std::nullopt, false, false, false, true, {false, false, true}},
        {"moon", GameOver{}, std::nullopt, false, false, false, true, {true, false, false}},
        {"roll", Moon{0}, 0, false, false, false, false, {false, true, false}},
        {"Moon", Moon{0}, 0, false, false, false, false, {true, false, false}},  // any other value: the game decides
        {"", Stockade{0}, 0, false, false, false, false, {false, false, true}},
    };
    for (const Case& c : cases) {
        vakle::testing::EnvScope env;
        // A row without a value must remove the variable, not just leave it, so that a value set
        // in the surrounding environment cannot decide the result.
        if (c.dev) env.set("VAKLE_DEV_CHOICE", *c.dev);
        else env.unset("VAKLE_DEV_CHOICE");
        show::BoardGame game;
        show::Stage stage;
        game.rules.prompt = c.prompt;
        game.local_seat = c.local;
        // One queued event is enough to count as still staging, whatever it holds.
        if (c.waiting) game.events.push_back(rules::Event{});
        if (c.over) stage.final_ranking = std::vector<show::Seat>{0, 1, 2, 3};
        if (c.walking) stage.walk = show::Walk{};
        stage.overview = c.view;
        const DueWindows d = dev_choice(game, stage);
        EXPECT_EQ((Due{d.moon, d.turn, jail_due(game, stage)}), c.due)
            << c.dev.value_or("unset") << " prompt " << c.prompt.index();
    }
}

struct Panels : vakle::testing::BoardUi {
    Panels() {
        app.add_systems(engine::UPDATE, engine::sys<&update_choice_panels>());
        // One frame has run before a test sets its state, so each test calls `update` again to see
        // the panels follow it.
        app.update();
    }
    Entity node(Kind kind, std::uint32_t slot = 0) { return one(ChoiceUi{kind, slot}); }
    // Overwrites the seat's gold, items and stockade rounds together, so arguments left out reset
    // items to none and rounds to 0. The prompt is not touched and has to be set by the test.
    void local(rules::Seat seat, std::uint32_t gold, std::vector<rules::Item> items = {}, std::uint32_t rounds = 0) {
        game().local_seat = seat;
        auto& p = game().rules.players[seat];
        p.gold = gold;
        p.items = std::move(items);
        p.jail_rounds = rounds;
    }
    Display display(Entity e) { return world().get<Node>(e)->display; }
};

TEST(ChoicePanels, MoonWindowWithItsPriceLineAndNoOtherWindow) {
    vakle::testing::LanguageModeScope scope(i18n::Language::English, pads::InputMode::Keys);
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_CHOICE");
    Panels p;
    p.local(1, 23);
    p.game().rules.prompt = rules::prompt::Moon{1};
    p.app.update();
    EXPECT_EQ(p.visibility(p.node(Kind::MoonPanel)), Mode::Visible);
    EXPECT_EQ(p.visibility(p.node(Kind::JailPanel)), Mode::Hidden);
    EXPECT_EQ(p.visibility(p.node(Kind::TurnBar)), Mode::Hidden);
    // The bytes C2 B7 are the UTF-8 form of the middle dot between the price and the player's own
    // gold.
    EXPECT_EQ(p.text(p.node(Kind::MoonPrice)), "20 gold   \xC2\xB7   you have 23");
    p.stage().overview = true;
    p.app.update();
    EXPECT_EQ(p.visibility(p.node(Kind::MoonPanel)), Mode::Hidden);
    p.stage().overview = false;
    p.app.update();
    EXPECT_EQ(p.visibility(p.node(Kind::MoonPanel)), Mode::Visible);
    // A frame that changes nothing must not mark the component as changed. Writing the same
    // visibility every frame would move this tick and make the window look new to whatever watches
    // for changes.
    const auto tick = p.world().get_mut<UiVisibility>(p.node(Kind::MoonPanel)).ticks().changed;
    p.app.update();
    EXPECT_EQ(p.world().get_mut<UiVisibility>(p.node(Kind::MoonPanel)).ticks().changed, tick);
}

TEST(ChoicePanels, BailIsDimBelowFiveGoldAndTheStockadeLineCountsRounds) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_CHOICE");
    struct Case {
        std::uint32_t gold, rounds;
        i18n::Language language;
        bool hovered;
        Color background, border;
        std::string line;
    };
    const Color rest = Color::srgba(0.094f, 0.161f, 0.353f, 0.95f), hover = Color::srgba(0.16f, 0.3f, 0.62f, 0.98f);
    // Bail costs 5. With 4 gold the button stays dim even under the pointer, so the price check
    // comes before the hover colour; with 5 it lights up when hovered and has its resting colour
    // otherwise. The lines also cover one round against two, and the German wording.
    const Case cases[] = {
        {4, 1, i18n::Language::English, true, Color::srgba(0.094f, 0.161f, 0.353f, 0.45f), hud::gold(0.12f),
         "1 more round   \xC2\xB7   Bail 5 gold   \xC2\xB7   you have 4"},
        {5, 2, i18n::Language::English, true, hover, hud::gold(1.0f),
         "2 more rounds   \xC2\xB7   Bail 5 gold   \xC2\xB7   you have 5"},
        {5, 1, i18n::Language::German, false, rest, hud::gold(0.275f),
         "noch 1 Runde   \xC2\xB7   Kaution 5 Gold   \xC2\xB7   du hast 5"},
    };
    for (const Case& c : cases) {
        vakle::testing::LanguageModeScope scope(c.language, pads::InputMode::Keys);
        Panels p;
        p.local(2, c.gold, {}, c.rounds);
        p.game().rules.prompt = rules::prompt::Stockade{2};
        const Entity bail = p.node(Kind::JailBail);
        // The hover state is put on the node by hand, because no pointer takes part in this test.
        // It has to be there before the frame that picks the colours.
        p.world().insert(bail, Hovered{c.hovered});
        p.app.update();
        EXPECT_EQ(p.visibility(p.node(Kind::JailPanel)), Mode::Visible);
        EXPECT_EQ(p.world().get<BackgroundColor>(bail)->color, c.background) << c.gold;
        EXPECT_EQ(p.world().get<BorderColor>(bail)->sides[2], c.border) << c.gold;
        EXPECT_EQ(p.text(p.node(Kind::JailGold)), c.line);
    }
}

TEST(ChoicePanels, ItemButtonsLayOutUsableItemsOnly) {
    vakle::testing::LanguageModeScope scope(i18n::Language::English, pads::InputMode::Keys);
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_CHOICE");
    Panels p;
    p.local(0, 10, {rules::Item::TrollDice, rules::Item::LuckCard});
    p.game().rules.prompt = rules::prompt::Turn{0};
    // The icon is stored before the frame runs, under the key that the first slot's item is looked
    // up by. The second slot's item gets no entry, which gives the case of a picture not yet
    // loaded.
    p.world().resource_ptr<shop::ItemIcons>()->icons[237285] = p.images.add(engine::render::Image::solid(1, 1, 1, 2, 3, 4));
    p.app.update();
    EXPECT_EQ(p.visibility(p.node(Kind::TurnBar)), Mode::Visible);
    // A slot's number is its place in the player's item list, and unusable items keep their place
    // instead of closing the gap. The buttons are taken out of the layout through `Display`,
    // whereas whole windows are hidden through their visibility.
    EXPECT_EQ(p.display(p.node(Kind::ItemButton, 0)), Display::Flex);
    EXPECT_EQ(p.display(p.node(Kind::ItemButton, 1)), Display::None);  // the luck card works by itself
    EXPECT_EQ(p.display(p.node(Kind::ItemButton, 2)), Display::None);  // past the list
    EXPECT_EQ(p.text(p.node(Kind::ItemName, 0)), "Worn Troll Dice");
    EXPECT_EQ(p.text(p.node(Kind::ItemName, 2)), "");
    EXPECT_EQ(p.world().get<ImageNode>(p.node(Kind::ItemIcon, 0))->image,
              p.world().resource_ptr<shop::ItemIcons>()->icons.at(237285).id());
    EXPECT_EQ(p.world().get<ImageNode>(p.node(Kind::ItemIcon, 1))->image, 0u);  // no icon loaded yet
    // Once an item has been used this turn, even a usable one loses its button.
    p.game().rules.item_used = true;
    p.app.update();
    EXPECT_EQ(p.display(p.node(Kind::ItemButton, 0)), Display::None);

    // Under the developer switch an empty list stands in as all three items.
    env.set("VAKLE_DEV_CHOICE", "roll");
    p.game().rules.item_used = false;
    p.game().rules.players[0].items.clear();
    p.app.update();
    EXPECT_EQ(p.display(p.node(Kind::ItemButton, 1)), Display::Flex);
    EXPECT_EQ(p.display(p.node(Kind::ItemButton, 2)), Display::None);
    EXPECT_EQ(p.text(p.node(Kind::ItemName, 1)), "Hearthstone");
}

TEST(ChoicePanels, BoardButtonCarriesTheViewMarkerAndKeepsItsColours) {
    Panels p;
    const Entity board = p.node(Kind::BoardButton);
    EXPECT_TRUE(p.world().has<boardview::ViewButton>(board));
    p.world().insert(board, Hovered{true});
    p.app.update();
    // This is the same resting colour as the bail button's. Unlike that button, this one does not
    // change under the pointer, even though `Hovered` is set.
    EXPECT_EQ(p.world().get<BackgroundColor>(board)->color, Color::srgba(0.094f, 0.161f, 0.353f, 0.95f));
    EXPECT_EQ(p.world().get<GlobalZIndex>(p.node(Kind::TurnBar))->value, 11);
}

// Clicks go through the engine's picking: the element's window is shown alone, laid out, and
// pressed and released over the element's own edge or over the first text inside it.
struct ClickWorld : vakle::testing::BoardUi {
    ClickWorld() {
        app.add_systems(engine::UPDATE, engine::group(engine::sys<&hud::apply_fonts>(), engine::sys<&hud::refresh_prompt>()));
        app.add_observer(&record_click);
        app.insert_resource(pads::InputMode::Keys);
        // The two names in braces become the chips with index 0 and 1 that the click cases look
        // up. The constructor then runs two frames, so the prompt is built before the first click.
        stage().prompt_line = "Whom? {Ana} {Bo}";
        app.update();
        app.update();
    }
    Entity root_of(Entity e) {
        while (!world().parent_of(e).is_null()) e = world().parent_of(e);
        return e;
    }
    // Searches depth first, starting with the element itself, and returns null if there is no text
    // anywhere below it. `click` asserts on that before it uses the result.
    Entity first_text(Entity e) {
        if (world().has<Text>(e)) return e;
        if (const auto* c = world().get<engine::Children>(e))
            for (const Entity child : c->list)
                if (const Entity t = first_text(child); !t.is_null()) return t;
        return Entity::null();
    }
    void click(Entity target, bool on_label) {
        const Entity root = root_of(target);
        // Only entities without a parent are touched: the target's own window is shown and the
        // others are hidden, so none of them can lie over the point and catch the click. This must
        // come before the layout, whose computed positions are read right after it.
        engine::Query<engine::Entity, UiVisibility, engine::Without<engine::ChildOf>>(world(), 0, 0)
            .each([&](engine::Entity e, engine::Mut<UiVisibility> v) { v->mode = e == root ? Mode::Visible : Mode::Hidden; });
        layout_ui(world(), {1920, 1080}, 1.0f);
        const Entity at = on_label ? first_text(target) : target;
        ASSERT_FALSE(at.is_null());
        const ComputedNode& n = *world().get<ComputedNode>(at);
        // The node itself is hit two units inside its left edge at half height, so a node starting
        // at x 100 is pressed at 102, away from its label. On a label the press lands on the child
        // text and has to bubble up to the element.
        const glm::vec2 point = on_label ? n.center() : glm::vec2(n.position.x + 2, n.center().y);
        // The press and the release are two separate picking steps at the same point, which
        // together make a click.
        update_picking(world(), point, true, true, false);
        update_picking(world(), point, false, false, true);
    }
    Clicks& clicks() { return *world().resource_ptr<Clicks>(); }
};

TEST(ChoiceClicks, ClickedElementAndWindowStateSetTheRecord) {
    struct Case {
        std::string name;
        std::function<Entity(ClickWorld&)> element;
        std::function<void(ClickWorld&)> state;
        Clicks want;
    };
    // The slot and kind are captured by copy because the returned function runs later, in the
    // loop, when this call's arguments are gone.
    const auto choice = [](Kind k, std::uint32_t slot = 0) {
        return [k, slot](ClickWorld& w) { return w.one(ChoiceUi{k, slot}); };
    };
    const auto chip = [](unsigned i) {
        return [i](ClickWorld& w) { return w.one(hud::PromptChoice{i}); };
    };
    const auto prompt = [](rules::Prompt pr, std::optional<rules::Seat> local) {
        return [pr, local](ClickWorld& w) {
            w.game().rules.prompt = pr;
            w.game().local_seat = local;
            // The items go to seat 0, the local seat of the cases that click an item. Slot 1 is
            // therefore the hearthstone.
            w.game().rules.players[0].items = {rules::Item::TrollDice, rules::Item::Hearthstone};
        };
    };
    const auto nothing = [](ClickWorld&) {};
    using namespace rules::prompt;
    // The wanted record lists the item slot, the picked option, then the two answers: `first` for
    // buy, bail or roll, and the other for move on or break out. An empty record means the click
    // was ignored, because the prompt names another seat, is of another kind, or there is no local
    // seat. The board button records nothing here.
    const Case cases[] = {
        // The click bubbles on to the prompt button, which sets `first`; the show prefers the chip.
        {"chip", chip(1), nothing, {std::nullopt, 1, true, false}},
        {"first chip", chip(0), nothing, {std::nullopt, 0, true, false}},
        {"prompt button", [](ClickWorld& w) { return w.find<hud::PromptButton>().at(0); }, nothing,
         {std::nullopt, std::nullopt, true, false}},
        {"buy", choice(Kind::MoonBuy), prompt(Moon{0}, 0), {std::nullopt, std::nullopt, true, false}},
        {"buy, another seat's stand", choice(Kind::MoonBuy), prompt(Moon{1}, 0), {}},
        {"move on", choice(Kind::MoonMoveOn), prompt(Moon{0}, 0), {std::nullopt, std::nullopt, false, true}},
        {"bail", choice(Kind::JailBail), prompt(Stockade{0}, 0), {std::nullopt, std::nullopt, true, false}},
        {"break out", choice(Kind::JailTry), prompt(Stockade{0}, 0), {std::nullopt, std::nullopt, false, true}},
        {"break out, no stockade", choice(Kind::JailTry), prompt(Turn{0}, 0), {}},
        {"roll", choice(Kind::RollButton), prompt(Turn{0}, 0), {std::nullopt, std::nullopt, true, false}},
        {"item 1", choice(Kind::ItemButton, 1), prompt(Turn{0}, 0), {1, std::nullopt, false, false}},
        {"roll, no local seat", choice(Kind::RollButton), prompt(Turn{0}, std::nullopt), {}},
        {"board view", choice(Kind::BoardButton), prompt(Turn{0}, 0), {}},
        {"shop option", [](ClickWorld& w) { return w.one(shop::ShopUi{shop::ShopUi::Kind::Option, 2}); }, nothing,
         {std::nullopt, 2, false, false}},
    };
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_CHOICE");
    for (const Case& c : cases)
        for (const bool on_label : {false, true}) {
            // A new world for every click, so a record left by the previous one cannot pass for
            // this one. The state is set before the click because the prompt is checked when the
            // click arrives.
            ClickWorld w;
            c.state(w);
            w.click(c.element(w), on_label);
            EXPECT_EQ(w.clicks(), c.want) << c.name << (on_label ? " (label)" : " (node)");
        }
}

TEST(ChoiceClicks, NoPromptTextNoFirstAndTheDeveloperJailAnyTime) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_CHOICE");
    {
        ClickWorld w;
        // Without a prompt line the button has nothing to confirm, so even a click that reaches it
        // must leave the record empty.
        w.stage().prompt_line.reset();
        w.app.update();
        w.app.update();
        w.click(w.find<hud::PromptButton>().at(0), false);
        EXPECT_EQ(w.clicks(), Clicks{});
    }
    env.set("VAKLE_DEV_CHOICE", "jail");
    ClickWorld w;
    // No stockade prompt is set here; the developer value alone makes the jail buttons count.
    w.click(w.one(ChoiceUi{Kind::JailBail}), true);
    EXPECT_EQ(w.clicks(), (Clicks{std::nullopt, std::nullopt, true, false}));
    w.click(w.one(ChoiceUi{Kind::JailTry}), false);
    EXPECT_EQ(w.clicks(), (Clicks{std::nullopt, std::nullopt, false, true})) << "the later answer wins";
}

// Two answers clicked before the show takes the record: the later one stands, the earlier goes.
TEST(ChoiceClicks, TwoClicksBeforeTheShowTakesTheRecordTheLaterWins) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_CHOICE");
    ClickWorld w;
    w.game().rules.prompt = rules::prompt::Turn{0};
    w.game().local_seat = 0;
    w.game().rules.players[0].items = {rules::Item::TrollDice};
    // The resource's change tick shows whether a click touched the record at all, which comparing
    // values could not tell.
    const auto before = w.world().resource_ticks<Clicks>()->changed;
    w.click(w.one(ChoiceUi{Kind::RollButton}), false);
    EXPECT_NE(w.world().resource_ticks<Clicks>()->changed, before);
    w.click(w.one(ChoiceUi{Kind::ItemButton, 0}), true);
    // An item click clears the roll answer given before it, and the next roll click clears the
    // item again. Without that the record would hold two answers at once.
    EXPECT_EQ(w.clicks(), (Clicks{0, std::nullopt, false, false}));
    w.click(w.one(ChoiceUi{Kind::RollButton}), true);
    EXPECT_EQ(w.clicks(), (Clicks{std::nullopt, std::nullopt, true, false}));
    const auto after = w.world().resource_ticks<Clicks>()->changed;
    w.click(w.one(ChoiceUi{Kind::BoardButton}), false);  // sets nothing, marks nothing
    EXPECT_EQ(w.world().resource_ticks<Clicks>()->changed, after);
}

}  // namespace
}  // namespace vakle::choice
