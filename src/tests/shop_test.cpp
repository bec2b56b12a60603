/*
 * Checks the shop window in three layers. Tables drive the plain functions that pick an option's
 * colours and decide whether a prompt is due. The panel tests change the game state, run app
 * updates and read back visibility, texts and colours from nodes found by their ShopUi tag. The
 * icon tests hold background loads at a gate, so that finishing, polling and showing an image can
 * be checked as separate steps.
 */
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "hud_fixture.hpp"
#include "shell_env.hpp"
#include "boardview/steer.hpp"
#include "engine/input.hpp"
#include "shop/shop.hpp"
#include "world/board.hpp"

namespace vakle::shop {
namespace {

using engine::Entity;
using namespace engine::ui;
using Mode = UiVisibility::Mode;

// DIM marks an option that cannot be bought, REFUSED the same option while it is selected.
// SELECTED and BACKGROUND are the matching pair for options that can be taken.
const Color BACKGROUND = Color::srgba(0.094f, 0.161f, 0.353f, 0.95f), DIM = Color::srgba(0.05f, 0.08f, 0.18f, 0.70f),
            SELECTED = Color::srgba(0.16f, 0.30f, 0.62f, 0.98f), REFUSED = Color::srgba(0.40f, 0.13f, 0.12f, 0.98f);

TEST(ShopOptions, AllowedAndSelectedColours) {
    struct Case {
        std::uint32_t gold;
        bool full;
        std::size_t selected;
        std::array<Color, 4> backgrounds;
    };
    // Options 0 to 2 are items and option 3 is none, so neither gold nor a full bag ever dims it.
    // Going from 7 to 8 gold makes option 0 affordable. With 30 gold and a full bag, option 1 is
    // refused although its price of 25 is covered. Selection 9 matches no option, so nothing is
    // highlighted.
    const Case cases[] = {
        {7, false, 3, {DIM, DIM, BACKGROUND, SELECTED}},        // only the luck card is affordable
        {7, false, 0, {REFUSED, DIM, BACKGROUND, BACKGROUND}},  // the selection on a refused item
        {8, false, 2, {BACKGROUND, DIM, SELECTED, BACKGROUND}},
        {30, true, 1, {DIM, REFUSED, DIM, BACKGROUND}},         // a full bag refuses every item
        {0, false, 9, {DIM, DIM, DIM, BACKGROUND}},
    };
    for (const Case& c : cases)
        for (std::uint32_t n = 0; n < 4; ++n) {
            const OptionLook look = option_look(n, c.selected, c.gold, c.full);
            EXPECT_EQ(look.background, c.backgrounds[n]) << c.gold << " gold, option " << n;
            // The border follows the selection alone: a refused option that is selected still gets
            // the full 1.0.
            EXPECT_EQ(look.border, hud::gold(n == c.selected ? 1.0f : 0.2745f)) << c.gold << " gold, option " << n;
        }
}

TEST(ShopDue, OwnPromptWithEveryEventStaged) {
    struct Case {
        rules::Prompt prompt;
        std::optional<rules::Seat> local;
        bool events_waiting;
        bool due;
    };
    const Case cases[] = {
        {rules::prompt::Shop{1, {}}, 1, false, true},
        {rules::prompt::Shop{2, {}}, 1, false, false},  // another seat's shop
        {rules::prompt::Shop{1, {}}, 1, true, false},   // still staging the landing
        {rules::prompt::Shop{1, {}}, std::nullopt, false, false},
        {rules::prompt::Turn{1}, 1, false, false},
    };
    for (const Case& c : cases) {
        show::BoardGame game;
        game.rules.prompt = c.prompt;
        game.local_seat = c.local;
        // One default event is enough, since what matters is that the queue is not empty.
        if (c.events_waiting) game.events.push_back(rules::Event{});
        EXPECT_EQ(own_prompt_due(game, 4), c.due) << c.prompt.index() << " " << c.events_waiting;
    }
}

// The constructor already runs one update, so environment switches have to be set before a Shop is
// built, and a later change to the game needs another update to show.
struct Shop : vakle::testing::BoardUi {
    Shop() {
        app.add_systems(engine::UPDATE, engine::sys<&update_shop_panel>());
        app.update();
    }
    Entity node(ShopUi::Kind kind, std::uint32_t n = 0) { return one(ShopUi{kind, n}); }
};

TEST(ShopPanel, OpensForTheLocalShopPromptWithTextsAndGold) {
    vakle::testing::LanguageModeScope scope(i18n::Language::English, pads::InputMode::Keys);
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_SHOP");
    Shop s;
    const Entity panel = s.node(ShopUi::Kind::Panel);
    EXPECT_EQ(s.visibility(panel), Mode::Hidden);
    EXPECT_EQ(s.world().get<GlobalZIndex>(panel)->value, 12);
    s.game().local_seat = 0;
    s.game().rules.players[0].gold = 7;
    s.game().rules.prompt = rules::prompt::Shop{0, {}};
    // Prompt and seat already fit, so the waiting event alone must keep the panel hidden until the
    // queue is cleared.
    s.game().events.push_back(rules::Event{});
    s.app.update();
    EXPECT_EQ(s.visibility(panel), Mode::Hidden);
    s.game().events.clear();
    s.app.update();
    EXPECT_EQ(s.visibility(panel), Mode::Visible);
    EXPECT_EQ(s.text(s.node(ShopUi::Kind::Name, 1)), "Hearthstone");
    EXPECT_EQ(s.text(s.node(ShopUi::Kind::Price, 1)), "25");
    EXPECT_EQ(s.text(s.node(ShopUi::Kind::What, 2)), "Your next unlucky space turns into a lucky one.");
    EXPECT_EQ(s.text(s.node(ShopUi::Kind::Gold)), "You have 7 gold.");
    EXPECT_EQ(s.world().get<BackgroundColor>(s.node(ShopUi::Kind::Option, 0))->color, REFUSED);  // selection 0
    EXPECT_EQ(s.world().get<BackgroundColor>(s.node(ShopUi::Kind::Option, 2))->color, BACKGROUND);

    // A frame in which nothing changed must not write the text again: a write would move the
    // change tick and make unchanged text look new to change detection.
    const auto name_tick = s.world().get_mut<Text>(s.node(ShopUi::Kind::Name, 0)).ticks().changed;
    s.app.update();
    EXPECT_EQ(s.world().get_mut<Text>(s.node(ShopUi::Kind::Name, 0)).ticks().changed, name_tick);

    s.game().rules.prompt = rules::prompt::Turn{0};
    s.app.update();
    EXPECT_EQ(s.visibility(panel), Mode::Hidden);
}

TEST(ShopPanel, DeveloperSwitchShowsItWithAFullBagOrWithoutAGame) {
    vakle::testing::LanguageModeScope scope(i18n::Language::German, pads::InputMode::Keys);
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_SHOP", "");
    Shop s;
    s.app.update();
    EXPECT_EQ(s.visibility(s.node(ShopUi::Kind::Panel)), Mode::Visible);
    EXPECT_EQ(s.text(s.node(ShopUi::Kind::Gold)), "Du hast 0 Gold.");
    // Until here there was no local seat, and the gold line read 0. Two of the same item take two
    // places, so these three entries fill the bag.
    s.game().local_seat = 3;
    s.game().rules.players[3].gold = 30;
    s.game().rules.players[3].items = {rules::Item::TrollDice, rules::Item::TrollDice, rules::Item::LuckCard};
    s.app.update();
    // The literals are split after the escapes because a hex escape takes in every hex digit that
    // follows, and the c of the next letters is one.
    EXPECT_EQ(s.text(s.node(ShopUi::Kind::Gold)), "Du hast 30 Gold \xE2\x80\x93 dein Gep\xC3\xA4" "ck ist voll (h\xC3\xB6" "chstens 3).");
    // 30 gold would cover the price of 25, so the full bag is what dims these. Option 0 is left
    // out because it is the selected one and takes another colour.
    for (std::uint32_t n = 1; n < 3; ++n)
        EXPECT_EQ(s.world().get<BackgroundColor>(s.node(ShopUi::Kind::Option, n))->color, DIM) << n;
}

// M with the merchant's window open opens the board view, which hides the window until the view
// closes again: the two never show at once.
TEST(ShopPanel, TheBoardViewOpenedOverTheShopHidesItUntilItCloses) {
    vakle::testing::LanguageModeScope scope(i18n::Language::English, pads::InputMode::Keys);
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_SHOP").unset("VAKLE_BOARD_VIEW");
    // The shop and the board view's steering over the engine's input on a begun game.
    struct ShopUnderView : vakle::testing::BoardUi {
        ShopUnderView() {
            app.add_plugins(engine::InputPlugin{});
            app.insert_resource(engine::Time{});
            world::SetUpState setup;
            setup.game_begun = true;
            app.insert_resource(setup);
            world::Board board;
            board.positions = {{0, 10, 0}, {100, 10, 0}, {100, 14, 40}};
            app.insert_resource(board);
            app.init_resource<boardview::BoardView>();
            // The chain runs steer before the panel, so the panel sees an opened or closed view in
            // the same update.
            app.add_systems(engine::UPDATE, engine::group(engine::sys<&boardview::steer>(), engine::sys<&update_shop_panel>())
                                                 .chain());
            app.update();
        }
        Entity node(ShopUi::Kind kind) { return one(ShopUi{kind, 0}); }
    } s;
    s.game().local_seat = 0;
    s.game().rules.prompt = rules::prompt::Shop{0, {rules::Item::LuckCard}};
    const Entity panel = s.node(ShopUi::Kind::Panel);
    // Press and release go into separate updates, so the key is up again before the next call and
    // M counts as a new press. The last update runs with no input, to show that the state holds.
    const auto press_m = [&] {
        engine::KeyboardInput k;
        k.key_code = engine::KeyCode::KeyM;
        k.logical_key = engine::Key::character_key("m");
        for (const auto state : {engine::ButtonState::Pressed, engine::ButtonState::Released}) {
            k.state = state;
            s.world().resource_ptr<engine::Messages<engine::KeyboardInput>>()->write(k);
            s.app.update();
        }
        s.app.update();
    };
    s.app.update();
    ASSERT_EQ(s.visibility(panel), Mode::Visible);
    press_m();
    ASSERT_TRUE(s.stage().overview);
    EXPECT_EQ(s.visibility(panel), Mode::Hidden);
    press_m();
    ASSERT_FALSE(s.stage().overview);
    EXPECT_EQ(s.visibility(panel), Mode::Visible);
}

// A loader whose loads finish only when the test lets them, in any order.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    std::set<std::uint32_t> open;
    void let(std::uint32_t id) {
        std::lock_guard lock(m);
        open.insert(id);
        cv.notify_all();
    }
    IconResult load(std::uint32_t id) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return open.count(id) != 0; });
        if (id == ITEMS[1].icon) return platform::err(quorvex_render::model::LoadError::message("no such texture"));
        return engine::render::Image::solid(2, 2, 10, 20, 30, 255);
    }
};

// poll_icon_loads is called right after this, and a task still running would make its result a
// matter of timing. Call let for the id first, or the loop does not end; an id without a task
// returns at once.
void wait_finished(ItemIcons& icons, std::uint32_t id) {
    for (auto& [task_id, task] : icons.tasks)
        if (task_id == id)
            while (!task.is_finished()) std::this_thread::yield();
}

TEST(ShopIcons, ArriveInAnyOrderOnceEachAndFailuresStayMissing) {
    Shop s;
    Gate gate;
    ItemIcons& icons = *s.world().resource_ptr<ItemIcons>();
    start_icon_loads(icons, [&gate](std::uint32_t id) { return gate.load(id); });
    EXPECT_TRUE(icons.started);
    ASSERT_EQ(icons.tasks.size(), 3u);
    EXPECT_EQ(icons.tasks[0].first, 237285u);
    EXPECT_EQ(icons.tasks[2].first, 134483u);
    const Entity troll = s.node(ShopUi::Kind::Icon, 0), luck = s.node(ShopUi::Kind::Icon, 2);

    // The last item comes first while the other two still wait, so one poll must take out this
    // task and leave two.
    gate.let(ITEMS[2].icon);
    wait_finished(icons, ITEMS[2].icon);
    poll_icon_loads(icons, s.images);
    EXPECT_EQ(icons.tasks.size(), 2u);
    ASSERT_EQ(icons.icons.count(ITEMS[2].icon), 1u);
    // Polling fills the icon map, and the panel's update then puts the image on its node. A node
    // whose icon has not arrived keeps image 0.
    s.app.update();
    EXPECT_EQ(s.world().get<ImageNode>(luck)->image, icons.icons.at(ITEMS[2].icon).id());
    EXPECT_EQ(s.world().get<ImageNode>(troll)->image, 0u);

    gate.let(ITEMS[1].icon);
    gate.let(ITEMS[0].icon);
    wait_finished(icons, ITEMS[0].icon);
    wait_finished(icons, ITEMS[1].icon);
    // One poll collects a success and a failure together. Both tasks go, but the failed id gets no
    // entry in the map, which leaves 2 icons from 3 loads, and its node stays at 0.
    poll_icon_loads(icons, s.images);
    EXPECT_TRUE(icons.tasks.empty());
    EXPECT_EQ(icons.icons.size(), 2u);  // the hearthstone failed and is not tried again
    EXPECT_EQ(icons.icons.count(ITEMS[1].icon), 0u);
    s.app.update();
    EXPECT_EQ(s.world().get<ImageNode>(troll)->image, icons.icons.at(ITEMS[0].icon).id());
    EXPECT_EQ(s.world().get<ImageNode>(s.node(ShopUi::Kind::Icon, 1))->image, 0u);
    EXPECT_NE(s.images.get(icons.icons.at(ITEMS[0].icon)), nullptr);
}

// The bare app holds ItemIcons and nothing else, so the system has to cope without the other
// resources. started must stay false, as no load was begun.
TEST(ShopIcons, NothingStartsWithoutGameData) {
    engine::App app;
    app.insert_resource(ItemIcons{});
    app.add_systems(engine::UPDATE, engine::sys<&load_item_icons>());
    app.update();
    EXPECT_FALSE(app.world().resource_ptr<ItemIcons>()->started);
    EXPECT_TRUE(app.world().resource_ptr<ItemIcons>()->tasks.empty());
}

}  // namespace
}  // namespace vakle::shop
