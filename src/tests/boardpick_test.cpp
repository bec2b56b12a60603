/*
 * Exercises the board picker at two levels: its plain functions called on a BoardPick, and its
 * systems run frame by frame in an app fed with simulated keys, pads and clicks. BoardPick is the
 * shared state: select_board opens it and sets the highlight, clicks wait in it as pending flags,
 * and a step takes them together with the buttons and yields sounds and perhaps a new game. The
 * app tests write to that resource, run frames, then read back the resource, the sounds and the
 * entities on screen. The screen's entities belong to one opening, so a test must look them up
 * after the frame that built them.
 */
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/boardpick.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"

namespace vakle::boardpick {
namespace {

using engine::Entity;
using engine::KeyCode;
using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::Color;
using engine::ui::ComputedNode;

// Board models for the ids of table rows: copies of the built-in board under another id.
std::vector<BoardModel> known(std::initializer_list<std::size_t> rows) {
    // The models keep the order of the rows and differ in their id alone, so a test that sees
    // another board chosen can tell it only by the id. Rows must exist in PICK_BOARDS.
    std::vector<BoardModel> out;
    for (const std::size_t row : rows) {
        BoardModel model = BOARDS[0];
        model.id = std::string(PICK_BOARDS[row].id);
        out.push_back(std::move(model));
    }
    return out;
}

// The step test compares the heroes, seat, rounds and seed of a rebuilt game with this one, so the
// values here are what a change of board has to carry over.
show::BoardGame game_on_first_board() {
    return show::new_game(BOARDS[0], {3, 7, 11, 15}, 2, 10, 0xABCDEF);
}

// An id that matches no row, the empty one included, falls back to row 0 and still opens the pick.
TEST(BoardPick, SelectBoardHighlightsByIdAndForgetsPendingClicks) {
    struct Case {
        std::string_view id;
        std::size_t selected;
    };
    // The id has to match as a whole: "sturmwind-hafen" begins with "sturmwind" but must give row
    // 2, not row 1.
    for (const Case c : {Case{"dunkelmond", 0}, Case{"sturmwind", 1}, Case{"sturmwind-hafen", 2}, Case{"elsewhere", 0},
                         Case{"", 0}}) {
        BoardPick pick;
        // The fields start out opposite to what an opening should leave, so a field that
        // select_board forgets to set shows up as a failure.
        pick.clicked = 1;
        pick.selected = 2;
        pick.open = false;
        pick.back_clicked = true;
        select_board(pick, c.id);
        EXPECT_TRUE(pick.open) << c.id;
        EXPECT_EQ(pick.selected, c.selected) << c.id;
        EXPECT_FALSE(pick.clicked) << c.id;
        EXPECT_FALSE(pick.back_clicked) << c.id;
    }
}

// Each case runs one step on a fresh pick. The boards given are the playable set, and the
// highlight may still stand on a row outside it, where confirming has no effect but leaving works.
TEST(BoardPick, InputStepsOverPlayableSets) {
    enum class Act { Left, Right, Enter, Escape, Click0, Click2, Click2Escape, RightEnter, BackButton };
    struct Case {
        const char* name;
        std::vector<BoardModel> boards;
        std::size_t start;
        Act act;
        std::size_t selected;
        bool open;
        // The id of the board a new game must stand on. It is empty when no game comes back, which
        // includes confirming the board that the current game already uses.
        std::optional<std::string_view> rebuilt_on;
        // Compared in order. In the table 852 goes with a highlight moved by left or right and 850
        // with a confirmed board; a key that moves nothing, a click that only selects and a plain
        // close are silent.
        std::vector<std::uint32_t> sounds;
    };
    // Left and right run round the playable rows only: with rows 0 and 2 known, right from 0
    // passes over 1 to 2, and left from 0 wraps to 2 as well. A click together with escape still
    // moves the highlight to 2, but the close wins over the confirmation, so there is neither a
    // game nor a sound.
    const Case cases[] = {
        {"only first: left stays", known({0}), 0, Act::Left, 0, true, std::nullopt, {}},
        {"only first: right stays", known({0}), 0, Act::Right, 0, true, std::nullopt, {}},
        {"only first: enter keeps the game", known({0}), 0, Act::Enter, 0, false, std::nullopt, {850}},
        {"only first: escape closes", known({0}), 0, Act::Escape, 0, false, std::nullopt, {}},
        {"only first: card click confirms", known({0}), 0, Act::Click0, 0, false, std::nullopt, {850}},
        {"only first: a coming-soon click only selects", known({0}), 0, Act::Click2, 2, true, std::nullopt, {}},
        {"only first: coming soon highlighted, enter does nothing", known({0}), 2, Act::Enter, 2, true, std::nullopt,
         {}},
        {"only first: coming soon highlighted, escape closes", known({0}), 2, Act::Escape, 2, false, std::nullopt, {}},
        {"only first: right from coming soon reaches it", known({0}), 2, Act::Right, 0, true, std::nullopt, {852}},
        {"first and third: right skips the second", known({0, 2}), 0, Act::Right, 2, true, std::nullopt, {852}},
        {"first and third: left wraps to the third", known({0, 2}), 0, Act::Left, 2, true, std::nullopt, {852}},
        {"first and third: enter keeps the game", known({0, 2}), 0, Act::Enter, 0, false, std::nullopt, {850}},
        {"first and third: click confirms another board", known({0, 2}), 0, Act::Click2, 2, false, "sturmwind-hafen",
         {850}},
        {"first and third: click with escape only closes", known({0, 2}), 0, Act::Click2Escape, 2, false,
         std::nullopt, {}},
        {"first and third: the back button closes", known({0, 2}), 0, Act::BackButton, 0, false, std::nullopt, {}},
        {"all: right", known({0, 1, 2}), 0, Act::Right, 1, true, std::nullopt, {852}},
        {"all: left", known({0, 1, 2}), 0, Act::Left, 2, true, std::nullopt, {852}},
        {"all: right and enter in one frame", known({0, 1, 2}), 0, Act::RightEnter, 1, false, "sturmwind",
         {852, 850}},
        {"none known: right stays", {}, 0, Act::Right, 0, true, std::nullopt, {}},
    };
    const show::BoardGame game = game_on_first_board();
    for (const Case& c : cases) {
        BoardPick pick;
        pick.open = true;
        pick.selected = c.start;
        PickButtons buttons;
        switch (c.act) {
            case Act::Left: buttons.left = true; break;
            case Act::Right: buttons.right = true; break;
            case Act::Enter: buttons.confirm = true; break;
            case Act::Escape: buttons.back = true; break;
            case Act::Click0: pick.clicked = 0; break;
            case Act::Click2: pick.clicked = 2; break;
            // Both are set before the single step, so the click and the back button reach it at
            // the same time.
            case Act::Click2Escape:
                pick.clicked = 2;
                buttons.back = true;
                break;
            // The move has to be applied before the confirmation: from row 0 the highlight goes to
            // 1 first, then row 1 is confirmed, which gives "sturmwind" and the sounds 852, 850 in
            // that order.
            case Act::RightEnter:
                buttons.right = true;
                buttons.confirm = true;
                break;
            case Act::BackButton: pick.back_clicked = true; break;
        }
        const PickOutcome out = step_board_pick(pick, buttons, c.boards, &game);
        EXPECT_EQ(pick.selected, c.selected) << c.name;
        EXPECT_EQ(pick.open, c.open) << c.name;
        EXPECT_EQ(out.sounds, c.sounds) << c.name;
        EXPECT_FALSE(pick.clicked) << c.name;
        // This holds because no case sets back_clicked along with buttons.back; the test after
        // this one covers that pair.
        EXPECT_FALSE(pick.back_clicked) << c.name;
        // The assertion ends the test on a mismatch, because the checks below dereference both
        // optionals.
        ASSERT_EQ(out.game.has_value(), c.rebuilt_on.has_value()) << c.name;
        if (!out.game) continue;
        EXPECT_EQ(out.game->rules.board.id, *c.rebuilt_on) << c.name;
        // Only the board may change on a rebuild; the rest of the set-up must come over from the
        // game passed in.
        EXPECT_EQ(out.game->heroes, game.heroes) << c.name;
        EXPECT_EQ(out.game->local_seat, game.local_seat) << c.name;
        EXPECT_EQ(out.game->rules.rounds, game.rules.rounds) << c.name;
        EXPECT_EQ(out.game->seed, game.seed) << c.name;
    }
}

// When the back button closes the pick, a back click waiting in the same step is not consumed. It
// would close the next opening at once if select_board did not clear it.
TEST(BoardPick, BackPressedLeavesTheBackClickForTheNextOpening) {
    BoardPick pick;
    pick.selected = 0;
    pick.open = true;
    pick.back_clicked = true;
    // The game pointer may be null here, since closing needs no game.
    step_board_pick(pick, PickButtons{.back = true}, known({0}), nullptr);
    EXPECT_FALSE(pick.open);
    EXPECT_TRUE(pick.back_clicked);
    select_board(pick, "dunkelmond");
    EXPECT_FALSE(pick.back_clicked);
}

// What the systems after the pick see of the keyboard.
struct Seen {
    std::vector<bool> held;  // W pressed, per frame
    std::vector<bool> logical;
    std::vector<bool> pad;   // the pad's South pressed
};
void watch_keys(engine::Res<engine::ButtonInput<KeyCode>> keys,
                engine::Res<engine::ButtonInput<engine::Key, engine::KeyHash>> logical,
                engine::Query<const engine::Gamepad> pads, engine::ResMut<Seen> seen) {
    seen->held.push_back(keys->pressed(KeyCode::KeyW));
    seen->logical.push_back(!logical->get_pressed().empty());
    // Pads are joined with "or", so a frame without a pad records false and the three lists stay
    // equally long.
    bool south = false;
    for (auto [pad] : pads) south = south || pad.pressed(engine::GamepadButton::South);
    seen->pad.push_back(south);
}

// The pick's two systems as the game runs them, with a game on the built-in board, a ready board
// world and a spy on the keyboard after the input system.
class PickApp : public vakle::testing::ScreenApp {
public:
    PickApp() {
        app.init_resource<BoardPick>();
        app.insert_resource(game_on_first_board());
        // The pick is driven against a board world that is ready; the developer switch test turns
        // this off again to see the opening wait.
        world::SetUpState board;
        board.ready = true;
        app.insert_resource(board);
        app.init_resource<Seen>();
        // The order matters twice: the pick has to run after the input systems to get this frame's
        // presses, and the spy after the pick to see what is left of them.
        app.add_systems(engine::PRE_UPDATE, engine::sys<&drive_board_pick>().after(engine::INPUT_SYSTEMS));
        app.add_systems(engine::PRE_UPDATE, engine::sys<&watch_keys>().after<&drive_board_pick>());
        app.add_systems(engine::UPDATE, engine::sys<&show_board_pick>());
    }
    // This refers to the resource inside the world, so what a test writes through it is what the
    // systems read in the next frame.
    BoardPick& pick() { return *app.world().resource_ptr<BoardPick>(); }
    Seen& seen() { return *app.world().resource_ptr<Seen>(); }
    // Cards are found by their stored index, not by their place in the entity list. The result is
    // the null entity while no such card exists, for example before the first open frame.
    Entity card(std::size_t index) {
        for (const Entity e : all<PickCard>())
            if (app.world().get<PickCard>(e)->index == index) return e;
        return Entity::null();
    }
};

TEST(BoardPickApp, KeyboardAndPadsAreEmptyForLaterSystemsWhileOpen) {
    PickApp app;
    const Entity pad = app.connect_pad();
    app.key(KeyCode::KeyW, engine::ButtonState::Pressed);
    app.pad_button(pad, engine::GamepadButton::South, true);
    app.frame();  // closed: everything is seen
    select_board(app.pick(), "dunkelmond");
    app.frame();  // open: the held key and the held button are gone
    app.frame();
    // The first entry was recorded before W and South went down. The true is the closed frame, and
    // the last two are the open frames, in which both are still physically held but hidden from
    // later systems.
    EXPECT_EQ(app.seen().held, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(app.seen().logical, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(app.seen().pad, (std::vector<bool>{false, true, false, false}));
    // The pad's South was held since before: it does not confirm.
    EXPECT_TRUE(app.pick().open);
}

TEST(BoardPickApp, KeysAndPadsBrowseConfirmAndClose) {
    PickApp app;
    const Entity pad = app.connect_pad();
    select_board(app.pick(), "dunkelmond");
    app.frame();
    app.press({KeyCode::ArrowRight});  // only the built-in board is playable
    EXPECT_EQ(app.pick().selected, 0u);
    app.press(pad, engine::GamepadButton::East);
    EXPECT_FALSE(app.pick().open);
    // Neither the right key, which found no other playable board, nor closing with East made a
    // sound.
    EXPECT_TRUE(app.take_sounds().empty());
    select_board(app.pick(), "dunkelmond");
    app.frame();
    app.press(pad, engine::GamepadButton::South);
    EXPECT_FALSE(app.pick().open);
    EXPECT_EQ(app.take_sounds(), (std::vector<std::uint32_t>{850}));
    EXPECT_EQ(app.app.world().resource<show::BoardGame>()->rules.board.id, "dunkelmond");
}

TEST(BoardPickApp, DeveloperSwitchOpensOnceOnTheFirstReadyFrame) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_BOARDS", "");
    PickApp app;
    // The switch is already set in this frame, so a pick that stays closed shows that the opening
    // waits for the board.
    app.app.world().resource_ptr<world::SetUpState>()->ready = false;
    app.frame();
    EXPECT_FALSE(app.pick().open);
    app.app.world().resource_ptr<world::SetUpState>()->ready = true;
    // Moved off row 0 on purpose: finding 0 afterwards proves that the opening set the highlight
    // and did not just keep it.
    app.pick().selected = 2;
    app.frame();
    EXPECT_TRUE(app.pick().open);
    EXPECT_EQ(app.pick().selected, 0u);
    app.press({KeyCode::Escape});
    // The switch is still set during these frames, so they would show a second opening if it fired
    // more than once.
    app.frame();
    app.frame();
    EXPECT_FALSE(app.pick().open);
    EXPECT_FALSE(app.pick().root);
}

TEST(BoardPickApp, ScreenIsBuiltPerOpeningWithObserversOnPlayableCardsOnly) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    PickApp app;
    engine::render::Assets<engine::render::Image> store;
    snapshot::Snapshots pictures;
    // Only two of the three cards get a picture; the third must keep its layout without one.
    pictures.pictures.emplace("board-sturmwind", store.add(engine::render::Image::solid(16, 9, 255, 255, 255, 255)));
    pictures.pictures.emplace("board", store.add(engine::render::Image::solid(16, 9, 255, 255, 255, 255)));
    app.app.insert_resource(std::move(pictures));
    select_board(app.pick(), "dunkelmond");
    app.frame();
    ASSERT_TRUE(app.pick().root);
    // Copied by value, because the resource loses its root on closing while the old entity is
    // still needed for the checks at the end.
    const Entity root = *app.pick().root;
    engine::ui::layout_ui(app.app.world(), {1920, 1080}, 1.0f);
    ASSERT_EQ(app.all<PickCard>().size(), 3u);
    EXPECT_EQ(app.app.world().get<engine::ui::GlobalZIndex>(root)->value, 96);

    struct Expect {
        std::size_t index;
        bool picture;
        Color tint;
        bool ribbon;
    };
    // Row 1 is not playable, so its picture is darkened and it carries a ribbon. Row 2 has no
    // image node, so its tint is not read.
    for (const Expect e : {Expect{0, true, Color::white(), false},
                           Expect{1, true, Color::srgba(0.45f, 0.45f, 0.5f, 1.0f), true},
                           Expect{2, false, Color::white(), true}}) {
        const Entity card = app.card(e.index);
        const ComputedNode& box = *app.app.world().get<ComputedNode>(card);
        EXPECT_FLOAT_EQ(box.size.x, 300.0f) << e.index;
        const auto parts = app.children(card);
        ASSERT_GE(parts.size(), 2u);
        EXPECT_FLOAT_EQ(app.app.world().get<ComputedNode>(parts[0])->size.y, 330.0f) << e.index;
        const auto images = app.children(parts[0]);
        ASSERT_EQ(images.size(), e.picture ? 1u : 0u) << e.index;
        if (e.picture) {
            const auto* image = app.app.world().get<engine::ui::ImageNode>(images[0]);
            EXPECT_EQ(image->tint, e.tint) << e.index;
            const ComputedNode& drawn = *app.app.world().get<ComputedNode>(images[0]);
            // The 16 by 9 picture fills the height of 330, so it is 330 * 16 / 9 = 586.667 wide.
            // Centred on a card of 300, it sticks out by about 143.3 on either side.
            EXPECT_NEAR(drawn.size.x, 586.667f, 0.01f) << e.index;
            EXPECT_NEAR(drawn.center().x, box.center().x, 0.01f) << e.index;
        }
        EXPECT_EQ(parts.size(), e.ribbon ? 3u : 2u) << e.index;
        EXPECT_EQ(!app.text_under(card, "COMING SOON").is_null(), e.ribbon) << e.index;
        if (e.ribbon) {
            // The words turn with their band (once): both in the band's frame, turned by its angle.
            const ComputedNode& band = *app.app.world().get<ComputedNode>(parts[2]);
            const ComputedNode& words = *app.app.world().get<ComputedNode>(app.text_under(card, "COMING SOON"));
            EXPECT_EQ(words.transform, band.transform) << e.index;
            // A turn by -0.38 radians puts its sine, about -0.371, in this entry; a second turn
            // applied to the band would give sin(-0.76), about -0.689.
            EXPECT_NEAR(band.transform.linear[0][1], std::sin(-0.38f), 1e-5f) << e.index;
            EXPECT_NEAR(words.center().y, band.center().y, 0.5f) << e.index;
        }
    }
    // A card without its picture is as tall as one with it.
    EXPECT_FLOAT_EQ(app.app.world().get<ComputedNode>(app.card(2))->size.y,
                    app.app.world().get<ComputedNode>(app.card(1))->size.y);

    // A click on a coming-soon card does nothing; a click on a playable card's name reaches it.
    app.click(app.text_under(app.card(1), "Stormwind East"));
    EXPECT_FALSE(app.pick().clicked);
    app.click(app.text_under(app.card(0), "Darkmoon Island"));
    EXPECT_EQ(app.pick().clicked, std::optional<std::size_t>{0});
    // Without this the next frame would have a card to confirm, and the pick could close for that
    // reason instead of the back click.
    app.pick().clicked.reset();
    app.click(app.text_under(root, "Back"));
    EXPECT_TRUE(app.pick().back_clicked);
    app.frame();
    EXPECT_FALSE(app.pick().open);
    app.frame();
    EXPECT_FALSE(app.pick().root);
    EXPECT_FALSE(app.app.world().contains(root));

    select_board(app.pick(), "dunkelmond");
    app.frame();
    ASSERT_TRUE(app.pick().root);
    // A second opening must build a new screen, not bring back the old root.
    EXPECT_NE(*app.pick().root, root);
}

TEST(BoardPickApp, ColoursFollowSelectionAndHoverOfPlayableCards) {
    PickApp app;
    select_board(app.pick(), "sturmwind");  // a coming-soon card highlighted
    app.frame();
    app.frame();
    const auto fill = [&](Entity e) { return app.app.world().get<BackgroundColor>(e)->color; };
    const auto edge = [&](Entity e) { return app.app.world().get<BorderColor>(e)->sides[0]; };
    // The colours are compared exactly, so the digits matter: 0.776 in the faint edge and 0.776471
    // in the gold one are not interchangeable.
    const Color plain = Color::srgba(0.094f, 0.161f, 0.353f, 0.97f);
    const Color lit = Color::srgba(0.16f, 0.30f, 0.62f, 0.98f);
    const Color faint = Color::srgba(1.0f, 0.776f, 0.227f, 0.25f);
    const Color gold = Color::srgba(1.0f, 0.776471f, 0.227451f, 1.0f);
    EXPECT_EQ(fill(app.card(1)), plain);
    EXPECT_EQ(edge(app.card(1)), faint);
    EXPECT_EQ(fill(app.card(0)), plain);

    // Hover is written straight into the components, without a pointer. Card 2 must ignore it
    // because it is not playable, card 0 is hovered and selected at once, and the back button
    // shows that hover alone changes the fill but not the edge.
    app.app.world().get_mut<engine::ui::Hovered>(app.card(2))->value = true;
    app.app.world().get_mut<engine::ui::Hovered>(app.card(0))->value = true;
    const Entity back = app.all<PickBack>().front();
    app.app.world().get_mut<engine::ui::Hovered>(back)->value = true;
    app.pick().selected = 0;
    app.frame();
    EXPECT_EQ(fill(app.card(0)), lit);
    EXPECT_EQ(edge(app.card(0)), gold);
    EXPECT_EQ(fill(app.card(2)), plain);
    EXPECT_EQ(fill(back), lit);
    EXPECT_EQ(edge(back), faint);
}

}  // namespace
}  // namespace vakle::boardpick
