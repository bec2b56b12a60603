/*
 * Builds the menu's entity tree through the MenuUi fixture and checks what the view systems make
 * of the TitleMenu state. A test typically changes that resource or inserts Hovered on an entity,
 * runs app.update(), and then reads the components or their change ticks. Sizes, positions and
 * clicks also need lay_out after the update, since they rest on the computed nodes. The last test
 * does without the fixture and drives show_card_waits alone.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/couch.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"
#include <glm/gtc/matrix_transform.hpp>
#include "hud_fixture.hpp"
#include "common/i18n.hpp"
#include "menu/stage.hpp"
#include "menu_fixture.hpp"
#include "common/settings.hpp"
#include "snapshot/snapshots.hpp"
#include "world/pieces.hpp"

namespace vakle::menu {
namespace {

using namespace engine::ui;
using Mode = UiVisibility::Mode;
using vakle::menu::testing::MenuUi;
using Scope = vakle::testing::LanguageModeScope;

// Declared ahead of MenuUi where a test compares English words, so that the language is in place
// before the tree is built and the scope outlives the tree.
struct English {
    Scope scope{i18n::Language::English, pads::InputMode::Keys};
};

// Takes the screen first, while MenuButton itself holds the index first; swapping them would still
// compile, as both are integers.
MenuButton button(std::uint8_t screen, std::uint32_t index) { return MenuButton{index, screen}; }

// Lays the tree out at 1920 x 1080 and then in a 600 px high window, and checks computed pixels
// against sums written out from widths, gaps and margins.
TEST(MenuWidgets, LayoutOfTheKeyNodes) {
    English english;
    MenuUi ui;
    ui.app.update();
    ui.lay_out({1920, 1080});
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(ui.node(ui.one(button(SCREEN_TITLE, i))).size.x, 380.0f) << i;

    const auto panels = ui.all<HeroPanel>();
    ASSERT_EQ(panels.size(), 2u);
    // Both panels carry HeroPanel, and their order in the query is not relied on. The tip is a
    // child of the colour panel, so its parent tells the two apart.
    const engine::Entity tip = ui.all<SeatTip>().at(0);
    const engine::Entity colour = ui.world().parent_of(tip);
    const engine::Entity hero = panels[0] == colour ? panels[1] : panels[0];
    for (const engine::Entity p : {hero, colour}) {
        EXPECT_FLOAT_EQ(ui.node(p).center().x, 0.32f * 1920) << "centred on the 32 % line";
        EXPECT_FLOAT_EQ(ui.node(p).size.x, 560.0f);
    }
    // The hero panel ends at 880. The colour panel ends at 1028 and is 136 high, so it starts at
    // 892, which leaves 12 px between the two.
    EXPECT_FLOAT_EQ(ui.node(hero).position.y + ui.node(hero).size.y, 1080.0f - 200.0f);
    EXPECT_FLOAT_EQ(ui.node(colour).position.y + ui.node(colour).size.y, 1080.0f - 52.0f);
    EXPECT_FLOAT_EQ(ui.node(colour).size.y, 136.0f);
    EXPECT_FLOAT_EQ(ui.node(tip).position.x, ui.node(colour).position.x + 560.0f + 14.0f) << "right of the colour panel";
    EXPECT_FLOAT_EQ(ui.node(tip).position.y + ui.node(tip).size.y, ui.node(colour).position.y + ui.node(colour).size.y);
    EXPECT_FLOAT_EQ(ui.node(tip).size.x, 320.0f);

    // The grid: five columns of 236 px, 14 px apart, three rows.
    const float left = ui.node(ui.one(button(SCREEN_MINIGAMES, 0))).position.x;
    // The cards and gaps take 5 x 236 + 4 x 14 = 1236 px, so a centred grid starts at (1920 -
    // 1236) / 2 = 342. Columns then step by 236 + 14 = 250.
    EXPECT_FLOAT_EQ(left, (1920.0f - (5 * 236 + 4 * 14)) / 2);
    for (std::uint32_t kind = 0; kind < 15; ++kind) {
        const ComputedNode& card = ui.node(ui.one(button(SCREEN_MINIGAMES, kind)));
        EXPECT_FLOAT_EQ(card.size.x, 236.0f) << kind;
        EXPECT_FLOAT_EQ(card.position.x, left + static_cast<float>(kind % 5) * 250.0f) << kind;
        // Rows are measured from the card above, because the card height comes out of the layout
        // and is not fixed here. Kind 7, for example, must sit 14 px below kind 2.
        if (kind >= 5) {
            const ComputedNode& above = ui.node(ui.one(button(SCREEN_MINIGAMES, kind - 5)));
            EXPECT_FLOAT_EQ(card.position.y, above.position.y + above.size.y + 14.0f) << kind;
        }
    }
    const engine::Entity picture = ui.one(MinigameCard{0});
    // The picture area is 6 px narrower than its 236 px card and keeps 16:9: 230 x 9 / 16 =
    // 129.375.
    EXPECT_FLOAT_EQ(ui.node(picture).size.x, 230.0f);
    EXPECT_FLOAT_EQ(ui.node(picture).size.y, 129.375f);

    // The logo keeps to 58 % of a low window's height.
    const engine::Entity logo = ui.all<MenuLogo>().at(0);
    EXPECT_FLOAT_EQ(ui.node(logo).size.x, 700.0f) << "no window: full width";
    engine::Window window;
    window.resolution = engine::WindowResolution(1280, 600);
    // The logo's limit depends on the primary window, so the window has to exist before the next
    // update; the layout size alone would not change the logo.
    ui.world().spawn(std::move(window), engine::PrimaryWindow{});
    ui.app.update();
    ui.lay_out({1280, 600});
    EXPECT_NEAR(ui.node(logo).size.x, 0.58f * 600, 1e-3f);
    // At the window's UI scale it is still 58 % of the height on screen.
    const float scale = 600.0f / 1080.0f;
    // The node size is in screen pixels, so the expected 348 stays the same. In unscaled units the
    // logo must now be 348 / 0.5556 = 626.4 wide, which the view can only reach by dividing the
    // limit by the scale.
    ui.app.insert_resource(engine::ui::UiScale{scale});
    ui.app.update();
    ui.lay_out({1280, 600}, scale);
    EXPECT_NEAR(ui.node(logo).size.x, 0.58f * 600, 1e-2f);
}

// Panel visibility has two conditions, the ready board and the matching screen. The first half
// withholds the board and expects even the current screen's panel to be hidden.
TEST(MenuWidgets, PanelsFollowTheScreenOnlyWhenTheBoardIsReady) {
    MenuUi ui;
    ui.world().resource_ptr<world::SetUpState>()->ready = false;
    ui.app.update();
    for (const engine::Entity p : ui.all<MenuPanel>()) EXPECT_EQ(ui.visibility(p), Mode::Hidden);
    for (const engine::Entity p : ui.all<HeroPanel>()) EXPECT_EQ(ui.visibility(p), Mode::Hidden);
    ui.world().resource_ptr<world::SetUpState>()->ready = true;
    for (std::uint8_t screen : {SCREEN_TITLE, SCREEN_NEW_GAME, SCREEN_ONLINE, SCREEN_MINIGAMES}) {
        ui.menu().screen = screen;
        ui.app.update();
        for (const engine::Entity p : ui.all<MenuPanel>())
            EXPECT_EQ(ui.visibility(p), ui.world().get<MenuPanel>(p)->screen == screen ? Mode::Inherited : Mode::Hidden)
                << int(screen);
        // The hero and colour panels belong to two screens at once, so they are checked against
        // this pair and not against a screen of their own.
        const bool stage = screen == SCREEN_NEW_GAME || screen == SCREEN_ONLINE;
        for (const engine::Entity p : ui.all<HeroPanel>())
            EXPECT_EQ(ui.visibility(p), stage ? Mode::Inherited : Mode::Hidden) << int(screen);
    }
}

enum class Look { Idle, Lit, Hover };
struct Lit {
    MenuButton button;
    Look look;
};

// Covers the order of precedence: lit by cursor or selected card, then hovered, then idle, with
// buttons of a screen that is not showing staying idle whatever their state.
TEST(MenuView, TheCursorAndTheSelectedCardAreLitThePointerOnlyBrightens) {
    MenuUi ui;
    const auto check = [&](const std::vector<Lit>& cases) {
        for (const Lit& c : cases) {
            const engine::Entity e = ui.one(c.button);
            SCOPED_TRACE(::testing::Message() << "screen " << int(c.button.screen) << " index " << c.button.index);
            // The border keeps one gold and varies only its alpha: 1 when lit, 0.6 when hovered
            // and 0.25 when idle.
            const float edge = c.look == Look::Lit ? 1.0f : c.look == Look::Hover ? 0.6f : 0.25f;
            EXPECT_EQ(ui.world().get<BorderColor>(e)->sides[0], menu_gold(edge));
            // Some buttons have no background at all, such as the new-game rows, so the fill is
            // compared only where the component exists.
            if (const auto* bg = ui.world().get<BackgroundColor>(e)) {
                EXPECT_EQ(bg->color, c.look == Look::Lit     ? menu_highlight()
                                     : c.look == Look::Hover ? menu_hover()
                                                             : menu_button_blue());
            }
        }
    };
    ui.menu().screen = SCREEN_MINIGAMES;
    // Cards take indices 0 to 14, so cursor 17 lies outside the grid. That leaves card 3 lit
    // purely by being the selected card, next to the button under the cursor.
    ui.menu().cursor = 17;
    ui.menu().card = 3;
    ui.app.update();
    ui.world().insert(ui.one(button(SCREEN_MINIGAMES, 9)), Hovered{true});
    // Card 3 is both selected and hovered; it must stay fully lit and not drop to the weaker hover
    // look.
    ui.world().insert(ui.one(button(SCREEN_MINIGAMES, 3)), Hovered{true});
    ui.app.update();
    check({{button(4, 17), Look::Lit}, {button(4, 3), Look::Lit}, {button(4, 9), Look::Hover},
           {button(4, 4), Look::Idle}, {button(4, 15), Look::Idle}, {button(0, 1), Look::Idle}});

    // The title: a hovered button brightens with the cursor elsewhere; a hovered row of the hidden
    // new-game panel stays idle, on its own screen its border brightens and it has no background.
    ui.menu().screen = SCREEN_TITLE;
    ui.menu().cursor = 0;
    ui.world().insert(ui.one(button(SCREEN_TITLE, 3)), Hovered{true});
    ui.world().insert(ui.one(button(SCREEN_NEW_GAME, 1)), Hovered{true});
    ui.app.update();
    // Card 3 is still selected and still hovered here, yet idle, because its screen is no longer
    // the current one.
    check({{button(0, 0), Look::Lit}, {button(0, 3), Look::Hover}, {button(0, 1), Look::Idle},
           {button(4, 3), Look::Idle}, {button(1, 1), Look::Idle}});
    // The hover put on row 1 earlier is still there, so changing the screen alone must bring it
    // out. The cursor is still 0, which now lights row 0 of this screen.
    ui.menu().screen = SCREEN_NEW_GAME;
    ui.app.update();
    check({{button(1, 0), Look::Lit}, {button(1, 1), Look::Hover}, {button(1, 2), Look::Idle}});
    EXPECT_FALSE(ui.world().has<BackgroundColor>(ui.one(button(SCREEN_NEW_GAME, 1))));
}

// Compares change ticks, not values: a system that rewrote the same value every frame would look
// right but mark the components changed each time.
TEST(MenuView, WritesOnlyOnChange) {
    MenuUi ui;
    ui.app.update();
    // The first update may still write the starting looks. The ticks are taken after a second one,
    // so that they stand for a settled tree.
    ui.app.update();
    const engine::Entity start = ui.one(button(SCREEN_TITLE, 0));
    const engine::Entity quit = ui.one(button(SCREEN_TITLE, 4));
    const engine::Entity label = ui.one(MenuText{TextKind::RoundsValue});
    const engine::Tick start_tick = ui.changed(start), quit_tick = ui.changed(quit);
    // get_mut is used only to reach the ticks; nothing is written through it, so reading them does
    // not disturb what is being measured.
    const engine::Tick text_tick = ui.world().get_mut<Text>(label).ticks().changed;
    const engine::Tick panel_tick = ui.world().get_mut<UiVisibility>(ui.one(MenuPanel{SCREEN_TITLE})).ticks().changed;
    const engine::Tick menu_tick = ui.world().resource_ticks<TitleMenu>()->changed;
    ui.app.update();
    EXPECT_EQ(ui.changed(start), start_tick);
    EXPECT_EQ(ui.world().get_mut<Text>(label).ticks().changed, text_tick);
    EXPECT_EQ(ui.world().get_mut<UiVisibility>(ui.one(MenuPanel{SCREEN_TITLE})).ticks().changed, panel_tick);
    EXPECT_EQ(ui.world().resource_ticks<TitleMenu>()->changed, menu_tick) << "the view leaves the state alone";
    // Moving the cursor from 0 to 4 concerns two buttons: the one that loses the highlight and the
    // one that gains it, and both must be written.
    ui.menu().cursor = 4;
    ui.app.update();
    EXPECT_GT(ui.changed(start), start_tick);
    EXPECT_GT(ui.changed(quit), quit_tick);
}

TEST(MenuView, WholeTreeGoesTheFrameAfterAStart) {
    MenuUi ui;
    ui.app.update();
    // The root is copied out beforehand, since the menu's own root field is emptied when the tree
    // goes and could no longer name the entity to look for.
    const engine::Entity root = *ui.menu().root;
    const std::size_t before = ui.world().entity_count();
    ui.menu().screen = SCREEN_IN_GAME;
    ui.app.update();
    EXPECT_FALSE(ui.menu().root);
    EXPECT_FALSE(ui.world().contains(root));
    EXPECT_TRUE(ui.all<MenuText>().empty());
    EXPECT_TRUE(ui.all<MenuButton>().empty());
    EXPECT_TRUE(ui.all<SeatTip>().empty());
    // A drop of more than 150 entities shows that the descendants are despawned along with the
    // root, including those without a menu component to query for.
    EXPECT_GT(before - ui.world().entity_count(), 150u);
}

// One row of the text table: set changes the state of a tree that is already built, text picks the
// node to read, and want is its exact content afterwards.
struct TextCase {
    std::string name;
    std::function<void(TitleMenu&, MenuUi&)> set;
    MenuText text;
    std::string want;
};

TEST(MenuView, EveryTextKindFollowsTheState) {
    English english;
    // Null entities are enough to fill the pad slots, as the texts depend on how many are filled.
    // One pad gives two players because the keyboard player counts too, while four pads still give
    // four.
    const auto couch_pads = [](std::size_t n, bool waiting) {
        return [n, waiting](TitleMenu&, MenuUi& ui) {
            couch::Couch c;
            for (std::size_t i = 0; i < n; ++i) c.pads[i] = engine::Entity::null();
            c.pad_waiting = waiting;
            ui.world().insert_resource(c);
        };
    };
    // Single play reuses the same rows for other content: the rounds value shows the minigame's
    // name and the board value its team mode, so (1, 2) gives "1 vs 3".
    const auto single = [](std::uint8_t kind, std::uint8_t teams) {
        return [kind, teams](TitleMenu& m, MenuUi&) {
            m.single = true;
            m.kind = kind;
            m.teams = teams;
        };
    };
    // The setting is an index, and one outside the known levels falls back to "Normal", as the row
    // with 7 checks.
    const auto level = [](std::size_t l) {
        return [l](TitleMenu&, MenuUi& ui) {
            Settings s;
            s.minigames = l;
            ui.world().insert_resource(s);
        };
    };
    const auto none = [](TitleMenu&, MenuUi&) {};
    // The rounds field is an index into the choices and not a count, which is why 3 reads as "20
    // rounds".
    const std::vector<TextCase> cases{
        {"rounds", [](TitleMenu& m, MenuUi&) { m.rounds = 3; }, {TextKind::RoundsValue}, "20 rounds"},
        {"minigame", single(1, 0), {TextKind::RoundsValue}, "Fireball Dodge"},
        {"board", none, {TextKind::BoardValue}, "Darkmoon Island"},
        {"team mode", single(1, 2), {TextKind::BoardValue}, "1 vs 3"},
        {"difficulty easy", level(0), {TextKind::LevelValue}, "Easy"},
        {"difficulty hard", level(2), {TextKind::LevelValue}, "Hard"},
        {"difficulty other", level(7), {TextKind::LevelValue}, "Normal"},
        {"heading", none, {TextKind::Heading}, "NEW GAME  \u00B7  DARKMOON ISLAND"},
        {"heading single", single(1, 0), {TextKind::Heading}, "MINIGAME  \u00B7  THE FIRELANDS"},
        {"row 0 label", none, {TextKind::RowLabel, 0}, "ROUNDS"},
        {"row 1 label single", single(0, 0), {TextKind::RowLabel, 1}, "MODE"},
        {"colour line", [](TitleMenu& m, MenuUi&) { m.seat = 2; }, {TextKind::ColourLine}, "Green \u00B7 Leaf"},
        {"seat taken online",
         [](TitleMenu& m, MenuUi&) {
             // The chosen seat 0 (Red) differs from the lobby's seat 1 (Blue), and on the online
             // screen that difference turns the colour line into the "taken" message.
             m.screen = SCREEN_ONLINE;
             m.seat = 0;
             m.lobby_seat = 1;
         },
         {TextKind::ColourLine},
         "Red IS TAKEN \u00B7 YOU PLAY Blue"},
        {"tip online", [](TitleMenu& m, MenuUi&) { m.screen = SCREEN_ONLINE; }, {TextKind::TipBody},
         i18n::tr("menu-color-tip") + " Online, it goes to whoever was in the lobby first."},
        {"no pads", couch_pads(0, false), {TextKind::Players}, "Three bots with their own heroes"},
        {"one pad", couch_pads(1, true), {TextKind::Players}, "Two players, two bots"},
        {"four pads", couch_pads(4, false), {TextKind::Players}, "Four players"},
        {"join hint", couch_pads(1, true), {TextKind::JoinHint}, "Join with a controller: press Start"},
        {"no join hint", couch_pads(1, false), {TextKind::JoinHint}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each row keeps one row's settings, couch or seat from leaking into the
        // next. The update before set builds the default texts, so the wanted text has to come
        // from a rewrite.
        MenuUi ui;
        ui.app.update();
        c.set(ui.menu(), ui);
        ui.app.update();
        EXPECT_EQ(ui.text(ui.one(c.text)), c.want);
    }

    // One text node: 42 px in a board game, 30 px in single play.
    MenuUi ui;
    ui.app.update();
    const engine::Entity value = ui.one(MenuText{TextKind::RoundsValue});
    EXPECT_FLOAT_EQ(ui.world().get<TextFont>(value)->size, 42.0f);
    ui.menu().single = true;
    ui.app.update();
    EXPECT_FLOAT_EQ(ui.world().get<TextFont>(value)->size, 30.0f);
    // Button labels: gold under the cursor, ivory otherwise.
    ui.menu().cursor = 3;
    ui.app.update();
    // The label's index matches the button's, so with the cursor on 3 label 3 turns gold while its
    // neighbour 2 stays ivory.
    EXPECT_EQ(ui.world().get<TextColor>(ui.one(MenuText{TextKind::ButtonLabel, 3}))->color, menu_gold());
    EXPECT_EQ(ui.world().get<TextColor>(ui.one(MenuText{TextKind::ButtonLabel, 2}))->color, menu_ivory());
}

TEST(MenuView, LanguageChangeRewritesTheTextsWithinOneFrame) {
    English english;
    MenuUi ui;
    ui.app.update();
    const engine::Entity label = ui.one(MenuText{TextKind::RowLabel, 0});
    const engine::Entity name = ui.all<HeroName>().at(0);
    EXPECT_EQ(ui.text(label), "ROUNDS");
    EXPECT_EQ(ui.text(name), "Dwarf");
    // Only the language changes here and TitleMenu is left alone, so the view must notice the
    // language by itself and not wait for a state change.
    i18n::set_language(i18n::Language::German);
    ui.app.update();
    EXPECT_EQ(ui.text(label), *i18n::text_in(i18n::Language::German, "menu-rounds-label"));
    EXPECT_EQ(ui.text(name), *i18n::text_in(i18n::Language::German, "hero-dwarf"));
    // Guards the checks above: if the German entry were the same word as the English one, they
    // would pass without any rewrite.
    EXPECT_NE(ui.text(label), "ROUNDS");
}

// Follows the colour tip through its life: hidden, shown by a hovered swatch, held by the timer,
// hidden again, and kept away on the title screen.
TEST(MenuView, SwatchesTipAndHeroMarks) {
    English english;
    MenuUi ui;
    ui.menu().screen = SCREEN_NEW_GAME;
    ui.menu().seat = 2;
    ui.menu().hero = 5;
    ui.app.update();
    const auto swatch = [&](std::uint64_t s) { return ui.one(SeatSwatch{s}); };
    const auto width = [&](engine::Entity e) { return ui.world().get<Node>(e)->width; };
    EXPECT_EQ(width(swatch(2)), Val::px(52));
    EXPECT_EQ(ui.world().get<BorderColor>(swatch(2))->sides[0], menu_gold());
    EXPECT_EQ(width(swatch(0)), Val::px(44));
    EXPECT_EQ(ui.world().get<BorderColor>(swatch(0))->sides[0], Color::none());
    EXPECT_EQ(width(ui.one(HeroMark{5})), Val::px(30));
    EXPECT_EQ(width(ui.one(HeroMark{4})), Val::px(12));
    const engine::Entity tip = ui.all<SeatTip>().at(0);
    EXPECT_EQ(ui.visibility(tip), Mode::Hidden);
    // The tip must not take hover itself, or it could catch the pointer and disturb the swatch
    // hover that it depends on.
    EXPECT_FALSE(ui.world().get<Pickable>(tip)->is_hoverable);

    ui.world().insert(swatch(0), Hovered{true});
    ui.app.update();
    // The hover also flows back into TitleMenu, where swatch_hovered says whether hovered_seat
    // means anything; seat 0 is a real seat and cannot stand for "none".
    EXPECT_TRUE(ui.menu().swatch_hovered);
    EXPECT_EQ(ui.menu().hovered_seat, 0u);
    EXPECT_EQ(ui.world().get<BorderColor>(swatch(0))->sides[0], Color::srgba(1, 0.957f, 0.863f, 0.7f));
    EXPECT_EQ(ui.visibility(tip), Mode::Inherited);
    const engine::Entity head = ui.one(MenuText{TextKind::TipHead});
    EXPECT_EQ(ui.text(head), "Red \u00B7 Sword");
    EXPECT_EQ(ui.world().get<TextColor>(head)->color, seat_swatch_colour(0));

    // Pointer gone: the tip stays while the timer runs, showing the own seat, then hides; the
    // head keeps its last text once nothing is shown.
    ui.world().insert(swatch(0), Hovered{false});
    // The timer is set by hand to hold the tip open without a hovered swatch. With none hovered,
    // the head falls back to the chosen seat 2, so it reads Green and no longer Red.
    ui.menu().tip_timer = 1.0f;
    ui.app.update();
    EXPECT_FALSE(ui.menu().swatch_hovered);
    EXPECT_EQ(ui.visibility(tip), Mode::Inherited);
    EXPECT_EQ(ui.text(head), "Green \u00B7 Leaf");
    ui.menu().tip_timer = 0.0f;
    ui.app.update();
    EXPECT_EQ(ui.visibility(tip), Mode::Hidden);
    EXPECT_EQ(ui.text(head), "Green \u00B7 Leaf");
    // Off the stage screens the tip never shows.
    ui.menu().screen = SCREEN_TITLE;
    ui.world().insert(swatch(1), Hovered{true});
    ui.app.update();
    EXPECT_EQ(ui.visibility(tip), Mode::Hidden);
}

TEST(MenuView, HeroArrowsHoverColours) {
    MenuUi ui;
    ui.app.update();
    // row is optional, and this tests for its absence. An arrow of row 0 has a value, so it does
    // not count as a hero arrow.
    const auto arrows = ui.find<MenuArrow>([](const MenuArrow& a) { return !a.row; });
    ASSERT_EQ(arrows.size(), 2u);
    ui.world().insert(arrows[1], Hovered{true});
    ui.app.update();
    EXPECT_EQ(ui.world().get<BackgroundColor>(arrows[1])->color, Color::srgba(1, 0.776f, 0.227f, 0.18f));
    EXPECT_EQ(ui.world().get<BorderColor>(arrows[1])->sides[0], menu_gold());
    EXPECT_EQ(ui.world().get<BackgroundColor>(arrows[0])->color, Color::srgba(1, 1, 1, 0.04f));
    EXPECT_EQ(ui.world().get<BorderColor>(arrows[0])->sides[0], Color::srgba(1, 0.776f, 0.227f, 0.45f));
    // The row arrows have no hover colours.
    for (const engine::Entity e : ui.find<MenuArrow>([](const MenuArrow& a) { return a.row.has_value(); }))
        EXPECT_FALSE(ui.world().has<BackgroundColor>(e));
}

TEST(MenuView, CardPicturesAndTheirGradient) {
    MenuUi ui;
    snapshot::Snapshots shots;
    // The handle is kept after its copy goes into the map, so that the node's image id can be
    // compared with it below.
    const auto murloc = ui.images.add(engine::render::Image::target(4, 4));
    shots.pictures.emplace("murloc", murloc);
    ui.app.update();
    const engine::Entity area = ui.one(MinigameCard{2});
    // Without a picture the image is tinted fully transparent, which lets the gradient behind it
    // show; a white tint brings the picture out.
    EXPECT_EQ(ui.world().get<ImageNode>(area)->tint, Color::none()) << "no pictures at all";
    ui.world().insert_resource(std::move(shots));
    ui.app.update();
    EXPECT_EQ(ui.world().get<ImageNode>(area)->image, murloc.id());
    EXPECT_EQ(ui.world().get<ImageNode>(area)->tint, Color::linear_rgba(1, 1, 1, 1));
    // Card 3 has no entry in the map, so it must keep its transparent tint even though the
    // resource now exists.
    EXPECT_EQ(ui.world().get<ImageNode>(ui.one(MinigameCard{3}))->tint, Color::none());

    const auto* gradient = ui.world().get<BackgroundGradient>(area);
    ASSERT_NE(gradient, nullptr);
    // 3 pi / 4 is 135 degrees, the diagonal from the top-left corner to the bottom-right one.
    EXPECT_FLOAT_EQ(gradient->angle, 3.0f * std::acos(-1.0f) / 4.0f);
    ASSERT_EQ(gradient->stops.size(), 2u);
    EXPECT_EQ(gradient->stops[0].color, Color::srgba(1.0f, 0.72f, 0.42f));
    EXPECT_EQ(gradient->stops[1].color, darkened(Color::srgba(1.0f, 0.72f, 0.42f)));
    EXPECT_EQ(gradient->stops[0].hint, 0.5f);
    EXPECT_EQ(gradient->stops[1].position, 1.0f);
}

// Luminance drops by 0.42 through one common factor on red, green and blue: here about 0.092 /
// 0.512 = 0.18. Alpha is not part of it and stays at 0.5.
TEST(MenuColours, DarkenedInLinearLight) {
    // (0.42, 0.78, 1.0): luminance about 0.512 in linear light, scaled to 0.092.
    const Color base = Color::srgba(0.42f, 0.78f, 1.0f, 0.5f);
    const glm::vec4 b = base.linear;
    const float l = 0.2126f * b.r + 0.7152f * b.g + 0.0722f * b.b;
    const glm::vec4 d = darkened(base).linear;
    EXPECT_NEAR(0.2126f * d.r + 0.7152f * d.g + 0.0722f * d.b, l - 0.42f, 1e-5f);
    // A common factor leaves the ratios between channels alone, whereas subtracting the same
    // amount from each channel would shift the hue.
    EXPECT_NEAR(d.g / d.r, b.g / b.r, 1e-4f) << "the hue stays";
    EXPECT_FLOAT_EQ(d.a, 0.5f);
    // At or below 0.42 the colour goes black.
    EXPECT_EQ(darkened(Color::srgba(0.5f, 0.5f, 0.5f)), Color::linear_rgba(0, 0, 0, 1));
    // Black has luminance 0, the case where a factor relative to the luminance has nothing to
    // divide by; the result must still be black with its alpha kept.
    EXPECT_EQ(darkened(Color::linear_rgba(0, 0, 0, 1)), Color::linear_rgba(0, 0, 0, 1));
}

// The sharp s becomes two letters, umlauts are changed as whole UTF-8 characters, and the middle
// dot passes through untouched. A byte-wise ASCII conversion would miss the umlauts.
TEST(MenuColours, UpperCaseCoversGermanLetters) {
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"Dunkelmond-Insel", "DUNKELMOND-INSEL"},
             {"Saldeans Höfe über Straße", "SALDEANS HÖFE ÜBER STRASSE"},
             {"Zurück · Ä", "ZURÜCK · Ä"},
             {"", ""}})
        EXPECT_EQ(upper_text(in), out);
}

TEST(MenuView, StandMarkersNearTheStartHideWhileTheStageShows) {
    MenuUi ui;
    world::Board board;
    board.positions = {{100, 0, 100}};
    ui.world().insert_resource(std::move(board));
    const auto marker = [&](glm::vec3 at) {
        return ui.world().spawn(world::StandMarker{0}, engine::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    };
    // The offset of (10, 9) gives sqrt(181) = 13.45 on the ground. The marker's height of 5 is
    // left out of that distance.
    const engine::Entity near = marker({110, 5, 109});  // 13.5 yd on the ground
    // At 14.5 yd this one lies outside the radius and must never receive a Visibility component.
    const engine::Entity far = marker({114.5f, 0, 100});
    ui.app.update();
    EXPECT_FALSE(ui.world().has<engine::Visibility>(near)) << "nothing written on the title";
    ui.menu().screen = SCREEN_ONLINE;
    ui.app.update();
    EXPECT_EQ(*ui.world().get<engine::Visibility>(near), engine::Visibility::Hidden);
    EXPECT_FALSE(ui.world().has<engine::Visibility>(far));
    ui.menu().screen = SCREEN_MINIGAMES;
    ui.app.update();
    // Leaving the stage screens sets the marker back to Inherited and does not remove the
    // component that hiding it added.
    EXPECT_EQ(*ui.world().get<engine::Visibility>(near), engine::Visibility::Inherited);
}

// Two recording rules are checked: MenuClicks keeps the first click until it is taken, while
// SeatClick lets a later one replace it.
TEST(MenuClicksTest, FirstClickWinsArrowBeforeButtonAndSwatchesRecordTheirSeat) {
    English english;
    MenuUi ui;
    ui.menu().screen = SCREEN_NEW_GAME;
    ui.app.update();
    // Picking works on computed rectangles, so the new-game panel must be visible and laid out
    // before the first click.
    ui.lay_out();
    auto& w = ui.world();
    // A click takes two picking calls at the same point, the press and then the release. The point
    // is the node's centre, so whatever lies on top there is what gets hit.
    const auto click = [&](engine::Entity e) {
        const glm::vec2 at = ui.node(e).center();
        update_picking(w, at, true, true, false);
        update_picking(w, at, false, false, true);
    };
    // The right arrow of the rounds row sits inside the row's button: the arrow is recorded.
    const engine::Entity right = ui.one(MenuArrow{0u, 1});
    click(right);
    EXPECT_EQ(w.resource<MenuClicks>()->arrow, (ArrowClick{0u, 1}));
    EXPECT_FALSE(w.resource<MenuClicks>()->button);
    // Not yet taken: a second click (on a plain button) records nothing.
    click(ui.one(button(SCREEN_NEW_GAME, 2)));
    EXPECT_EQ(*w.resource<MenuClicks>(), (MenuClicks{ArrowClick{0u, 1}, std::nullopt}));
    // Putting in an empty MenuClicks plays the part of the consumer taking the click, which opens
    // the slot for the next one.
    w.insert_resource(MenuClicks{});
    // The click lands on the label inside the button, so it has to be passed up to the button for
    // anything to be recorded.
    click(ui.below<Text>(ui.one(button(SCREEN_NEW_GAME, 2))));
    EXPECT_EQ(*w.resource<MenuClicks>(), (MenuClicks{std::nullopt, ButtonClick{SCREEN_NEW_GAME, 2}}));
    w.insert_resource(MenuClicks{});
    // One entity with both: the arrow.
    const engine::Entity both = ui.one(button(SCREEN_NEW_GAME, 3));
    // With both components on one entity there is no nesting to decide the matter, so the arrow
    // must win by rule. The empty row makes it a hero arrow.
    w.insert(both, MenuArrow{std::nullopt, -1});
    click(both);
    EXPECT_EQ(*w.resource<MenuClicks>(), (MenuClicks{ArrowClick{std::nullopt, -1}, std::nullopt}));

    // A swatch click (on its emblem) records the seat and replaces one not yet taken.
    click(ui.below<ImageNode>(ui.one(SeatSwatch{3})));
    EXPECT_EQ(w.resource<SeatClick>()->seat, 3u);
    click(ui.one(SeatSwatch{1}));
    EXPECT_EQ(w.resource<SeatClick>()->seat, 1u);
}

// Steps a painter through no resource, two minigame ids, an id that is no minigame and an ended
// run, and lists the visible marks after each update.
TEST(CardWaits, ShownExactlyWhileThePainterPaintsThatMinigame) {
    engine::App app;
    app.add_systems(engine::UPDATE, engine::sys<&show_card_waits>());
    auto& w = app.world();
    std::vector<engine::Entity> marks;
    // Marks are spawned in kind order, so the position in the vector is the kind, which shown
    // relies on.
    for (std::uint8_t kind = 0; kind < 15; ++kind) marks.push_back(w.spawn(CardWait{kind}, UiVisibility{Mode::Hidden}));
    const auto shown = [&] {
        std::vector<std::uint8_t> out;
        for (std::uint8_t kind = 0; kind < 15; ++kind)
            if (w.get<UiVisibility>(marks[kind])->mode == Mode::Inherited) out.push_back(kind);
        return out;
    };
    app.update();
    EXPECT_TRUE(shown().empty()) << "no painter";
    snapshot::Painter painter;
    // An engaged run stands for a painter at work, and run_key says what it paints; a card shows
    // its mark only when both agree with it.
    painter.run = platform::os::Child{};
    painter.run_key = "murloc";
    w.insert_resource(std::move(painter));
    app.update();
    EXPECT_EQ(shown(), std::vector<std::uint8_t>{2});
    // Mark 5 stays hidden through the following steps, so its tick must not move while other marks
    // are switched on and off.
    const engine::Tick idle = w.get_mut<UiVisibility>(marks[5]).ticks().changed;
    w.resource_ptr<snapshot::Painter>()->run_key = "board";
    app.update();
    EXPECT_TRUE(shown().empty()) << "not a minigame id";
    w.resource_ptr<snapshot::Painter>()->run_key = "kanone";
    app.update();
    EXPECT_EQ(shown(), std::vector<std::uint8_t>{14});
    EXPECT_EQ(w.get_mut<UiVisibility>(marks[5]).ticks().changed, idle) << "unchanged marks are not written";
    // run_key still says "kanone" after the reset, so the mark can only go out if the system looks
    // at run and not at the key alone.
    w.resource_ptr<snapshot::Painter>()->run.reset();
    app.update();
    EXPECT_TRUE(shown().empty()) << "idle painter";
}

}  // namespace
}  // namespace vakle::menu
