/*
 * Checks the HUD's text building against real entity trees: prompt markup, pad glyphs, loaded
 * pictures and fonts, and the helpers for standings and final lines. The tree tests spawn into a
 * World of their own through build, then read the result back with children, first_text and
 * describe. Language and input mode are shared by the whole process, so tests that depend on them
 * hold a ModeScope while they compare. The font test instead runs apply_fonts as a system in an
 * App, frame by frame.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/embedded.hpp"
#include "engine/render/assets.hpp"
#include "hud/text.hpp"
#include "hud_fixture.hpp"
#include "common/i18n.hpp"
#include "screens/pads.hpp"

namespace vakle::hud {
namespace {

using engine::Entity;
using engine::World;
using namespace engine::ui;

using ModeScope = vakle::testing::LanguageModeScope;

// Builds under a fresh root and applies the commands.
template <class F>
Entity build(World& world, F&& fn) {
    // The spawns are only recorded in the queue and apply then writes them to the world, so the
    // tree can be read once build has returned. A command that fails becomes a test failure with
    // its name, and the test goes on.
    engine::CommandQueue queue;
    engine::Commands commands(world, queue);
    auto root = commands.spawn(Node{});
    root.with_children([&](engine::ChildSpawner& spawner) { fn(spawner); });
    queue.apply(world, [](const auto&, const auto& name) { ADD_FAILURE() << "command failed: " << name; });
    return root.id();
}

// A pixel length, to float rounding.
void expect_px(const Val& v, float want) {
    EXPECT_EQ(v.kind, Val::Kind::Px);
    EXPECT_NEAR(v.value, want, 1e-4);
}
void expect_padding(const UiRect& r, float horizontal, float vertical) {
    for (const Val* v : {&r.left, &r.right}) expect_px(*v, horizontal);
    for (const Val* v : {&r.top, &r.bottom}) expect_px(*v, vertical);
}

// An entity without a Children component gives an empty list, so a leaf needs no special case. The
// list is returned by value and stays usable when the caller builds more trees in the same world.
std::vector<Entity> children(const World& world, Entity e) {
    const auto* c = world.get<engine::Children>(e);
    return c ? c->list : std::vector<Entity>{};
}

// Searches depth first, children in order. An entity that has a Text ends the search in its branch
// even if that text is empty, and the loop then goes on to the next sibling.
std::string first_text(const World& world, Entity e) {
    if (const auto* t = world.get<Text>(e)) return t->text;
    for (Entity c : children(world, e))
        if (auto s = first_text(world, c); !s.empty()) return s;
    return {};
}

// One row item as a short word: text:…, spacer, key:…, chipN[*]:…, glyph:….
std::string describe(const World& world, Entity e) {
    // The first match decides, so the order of the tests matters. A key without a label still
    // reads as "key:", because Pickable is looked at before the child list, and a glyph without a
    // label differs from a spacer only by having children.
    if (const auto* t = world.get<Text>(e)) return "text:" + t->text;
    if (const auto* chip = world.get<PromptChoice>(e)) {
        const bool selected = world.get<BorderColor>(e)->sides[0] == gold();
        return "chip" + std::to_string(chip->index) + (selected ? "*" : "") + ":" + first_text(world, e);
    }
    if (world.get<Pickable>(e)) return "key:" + first_text(world, e);
    if (children(world, e).empty()) return "spacer";
    return "glyph:" + first_text(world, e);
}

// counter goes by reference to spawn_marked_text, which advances it once per chip, so the caller
// sees the next free index afterwards. The markup must give exactly one row, and the items of that
// row are described.
std::vector<std::string> row_items(World& world, std::string_view markup, unsigned& counter, unsigned selected) {
    const Entity root = build(world, [&](engine::ChildSpawner& s) {
        spawn_marked_text(s, markup, 20.0f, cream(), counter, selected);
    });
    const auto rows = children(world, root);
    EXPECT_EQ(rows.size(), 1u) << markup;
    std::vector<std::string> out;
    if (rows.empty()) return out;
    for (Entity item : children(world, rows[0])) out.push_back(describe(world, item));
    return out;
}

TEST(HudMarkup, BuildsRowsOfTextKeysGlyphsAndChips) {
    ModeScope scope(i18n::Language::German, pads::InputMode::Keys);
    struct Case {
        std::string markup;
        unsigned counter, selected;
        std::vector<std::string> items;
        unsigned counter_after;
    };
    // A spacer stands before a key or glyph that follows text, not after it: "Press [Leertaste] to
    // roll" gives text, spacer, key, text, while "[A][B]" at the start gives two keys side by
    // side. Blanks around a text are dropped, and a row of blanks gives no items. An unclosed
    // "[@S" or "{one" runs to the end of the string and still counts. Chips are numbered from the
    // counter, so "{Go}" at 3 becomes chip3, is selected by 3, and leaves 4.
    const Case cases[] = {
        {"Press [Leertaste] to roll", 0, NO_CHOICE, {"text:Press", "spacer", "key:Leertaste", "text:to roll"}, 0},
        {"[Esc]", 0, NO_CHOICE, {"key:Esc"}, 0},
        {"{Buy}  {Move on}", 0, 1, {"chip0:Buy", "chip1*:Move on"}, 2},
        {"{Go}", 3, 3, {"chip3*:Go"}, 4},
        {"Roll [@S", 0, NO_CHOICE, {"text:Roll", "spacer", "glyph:A"}, 0},
        {"Pick {one", 0, NO_CHOICE, {"text:Pick", "chip0:one"}, 1},
        {"[@]", 0, NO_CHOICE, {"glyph:"}, 0},
        {"[]", 0, NO_CHOICE, {"key:"}, 0},
        // Chips do not count as text: the key after "a {x}" still gets its spacer.
        {"a {x} [K]", 0, NO_CHOICE, {"text:a", "chip0:x", "spacer", "key:K"}, 1},
        {"[A][B] c [D]", 0, NO_CHOICE, {"key:A", "key:B", "text:c", "spacer", "key:D"}, 0},
        {"   ", 0, NO_CHOICE, {}, 0},
        {"  lone  ", 0, NO_CHOICE, {"text:lone"}, 0},
    };
    for (const Case& c : cases) {
        World world;
        unsigned counter = c.counter;
        EXPECT_EQ(row_items(world, c.markup, counter, c.selected), c.items) << c.markup;
        EXPECT_EQ(counter, c.counter_after) << c.markup;
    }
}

TEST(HudMarkup, PiecesCarryTheirSizesRolesAndLook) {
    ModeScope scope(i18n::Language::German, pads::InputMode::Keys);
    World world;
    unsigned counter = 0;
    const Entity root = build(world, [&](engine::ChildSpawner& s) {
        // Gives four items: the text "Go", a spacer, the cap and the chip. The indices below rest
        // on that order, and the lengths and font sizes hold for the size 20 passed here.
        spawn_marked_text(s, "Go [Esc] {Yes}", 20.0f, gold(), counter, NO_CHOICE);
    });
    const Entity row = children(world, root).at(0);
    EXPECT_EQ(world.get<Node>(row)->column_gap, Val::px(10));
    EXPECT_EQ(world.get<Node>(row)->align_items, AlignItems::Center);
    const auto items = children(world, row);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(world.get<TextColor>(items[0])->color, gold());
    EXPECT_EQ(*world.get<FontRole>(items[0]), FontRole::Body);
    EXPECT_FLOAT_EQ(world.get<TextFont>(items[0])->size, 20.0f);
    EXPECT_EQ(world.get<Node>(items[1])->width, Val::px(12));

    const Entity cap = items[2];
    expect_padding(world.get<Node>(cap)->padding, 9, 2.4f);
    EXPECT_EQ(world.get<BorderColor>(cap)->sides[0], slate(0.7f));
    // A cap does carry a Pickable, which is how describe tells a key from a glyph, but with
    // hovering switched off.
    EXPECT_FALSE(world.get<Pickable>(cap)->is_hoverable);
    const Entity cap_label = children(world, cap).at(0);
    EXPECT_FLOAT_EQ(world.get<TextFont>(cap_label)->size, 16.0f);
    EXPECT_EQ(*world.get<FontRole>(cap_label), FontRole::Heavy);

    const Entity chip = items[3];
    expect_padding(world.get<Node>(chip)->padding, 16, 7);
    // NO_CHOICE leaves the chip unselected, hence slate and not the gold that describe reads as
    // selected.
    EXPECT_EQ(world.get<BorderColor>(chip)->sides[0], slate(0.45f));
    EXPECT_EQ(world.get<BackgroundColor>(chip)->color, Color::srgba(1, 1, 1, 0.05f));
    const Entity chip_label = children(world, chip).at(0);
    EXPECT_FLOAT_EQ(world.get<TextFont>(chip_label)->size, 18.0f);
    EXPECT_EQ(world.get<TextColor>(chip_label)->color, cream());
}

TEST(PadsMarkup, AdaptsToModeAndLanguage) {
    using pads::InputMode;
    using L = i18n::Language;
    struct Case {
        InputMode mode;
        L language;
        std::string text, expected;
    };
    // In pad mode a cap's code depends on its neighbours. [A] becomes @DL in the text with "[A /
    // D]" but @LB in "Mash [A] and [D] in turn!", and "[A] [D] aim [W] [S] distance" collapses
    // into a single @LS with the two words joined by "and". Caps without a pad code, such as [Q],
    // stay as written. In Keys mode English translates the German cap names, so [Bild hoch]
    // becomes [Page Up], and German leaves the text alone.
    const Case cases[] = {
        {InputMode::Xbox, L::German, "[W A S D] laufen, [F] werfen, [Leertaste] springen",
         "[@LS] laufen, [@W] werfen, [@S] springen"},
        {InputMode::PlayStation, L::English, "[A / D] steer, [A] left", "[@DP] steer, [@DL] left"},
        {InputMode::Xbox, L::English, "[F]  [Leertaste]  [A]  [D] cast", "[@W]  [@S]  [@LB]  [@RB] cast"},
        {InputMode::Xbox, L::English, "Mash [A] and [D] in turn!", "Mash [@LB] and [@RB] in turn!"},
        {InputMode::Xbox, L::English, "[A] [D] aim      [W] [S] distance", "[@LS] aim and distance"},
        {InputMode::Xbox, L::German, "[Q] und [Umschalt]", "[Q] und [Umschalt]"},
        {InputMode::Xbox, L::German, "[Enter] [Esc] [M] [1] [2] [3] [W] [S] [D]",
         "[@S] [@E] [@N] [@W] [@LB] [@RB] [@DU] [@DD] [@DR]"},
        {InputMode::Keys, L::English, "Press [Leertaste] or [Bild hoch]", "Press [Space] or [Page Up]"},
        {InputMode::Keys, L::English, "[Pfeiltasten] [Umschalt] [Strg] [Entf] [Bild runter]",
         "[Arrow keys] [Shift] [Ctrl] [Del] [Page Down]"},
        {InputMode::Keys, L::German, "Drücke [Leertaste]", "Drücke [Leertaste]"},
        {InputMode::Keys, L::English, "[Q] and [F]", "[Q] and [F]"},
        {InputMode::Keys, L::English, "no caps at all", "no caps at all"},
    };
    for (const Case& c : cases) {
        ModeScope scope(c.language, c.mode);
        EXPECT_EQ(pads::adapt_markup(c.text), c.expected) << c.text << " in mode " << pads::mode_name(c.mode);
    }
}

TEST(PadsMarkup, GlyphLabelsFollowTheStyle) {
    ModeScope scope(i18n::Language::English, pads::InputMode::Keys);
    struct Case {
        std::string code;
        bool playstation;
        std::string label;
    };
    // The style comes from the second argument and not from the input mode, so "LB" gives "L1"
    // under a scope set to Keys. Words such as "D-pad up" are the English ones. A code without a
    // label of its own, such as "XY", comes back unchanged.
    const Case cases[] = {
        {"LB", false, "LB"}, {"LB", true, "L1"}, {"RT", true, "R2"}, {"LT", false, "LT"},
        {"ST", true, "Options"}, {"ST", false, "Menu"}, {"SE", true, "Share"}, {"SE", false, "View"},
        {"DU", true, "D-pad up"}, {"LS", false, "Left stick"}, {"XY", true, "XY"}, {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pads::glyph_label(c.code, c.playstation), c.label) << c.code;
}

TEST(PadsGlyphs, NodeTreesPerCodeAndStyle) {
    const float s = 20.0f;
    const FacePictureCell::Pictures* symbols = nullptr;  // not loaded yet
    // Captures symbols and s by reference: assigning symbols further down changes what later calls
    // draw. Each call builds a new root, so several glyphs can live in one world.
    const auto glyph = [&](World& world, std::string_view code) {
        const Entity root = build(world, [&](engine::ChildSpawner& sp) { pads::glyph_node(sp, code, s, symbols); });
        return children(world, root).at(0);
    };
    {
        ModeScope scope(i18n::Language::English, pads::InputMode::Keys);  // Xbox style also with keys
        World world;
        const Entity b = glyph(world, "E");
        EXPECT_EQ(world.get<Node>(b)->width, Val::px(26));
        EXPECT_EQ(world.get<Node>(b)->height, Val::px(26));
        // 13 is half of the 26 px side, so the badge is a full circle.
        EXPECT_FLOAT_EQ(world.get<BorderRadius>(b)->corners[0], 13.0f);
        EXPECT_EQ(world.get<BackgroundColor>(b)->color, Color::srgba(0.85f, 0.22f, 0.20f));
        EXPECT_EQ(world.get<BorderColor>(b)->sides[0], Color::srgba(1, 1, 1, 0.35f));
        const Entity letter = children(world, b).at(0);
        EXPECT_EQ(world.get<Text>(letter)->text, "B");
        EXPECT_FLOAT_EQ(world.get<TextFont>(letter)->size, 17.0f);
        EXPECT_EQ(world.get<TextColor>(letter)->color, Color::white());

        // This box is sized by the padding around its label, the same 9 and 2.4 px as a key cap,
        // where the badge above has a fixed width and height.
        const Entity box = glyph(world, "RB");
        expect_padding(world.get<Node>(box)->padding, 9, 2.4f);
        EXPECT_FLOAT_EQ(world.get<BorderRadius>(box)->corners[0], 12.0f);
        EXPECT_EQ(world.get<BorderColor>(box)->sides[0], Color::srgba(1, 1, 1, 0.45f));
        const Entity label = children(world, box).at(0);
        EXPECT_EQ(world.get<Text>(label)->text, "RB");
        EXPECT_FLOAT_EQ(world.get<TextFont>(label)->size, 16.0f);
        EXPECT_EQ(world.get<TextColor>(label)->color, cream());
    }
    ModeScope scope(i18n::Language::English, pads::InputMode::PlayStation);
    const Color navy = Color::srgba(0.055f, 0.094f, 0.22f, 1.0f);
    {
        World world;  // symbols not there yet: the letter on the navy badge
        const Entity b = glyph(world, "W");
        EXPECT_EQ(world.get<BackgroundColor>(b)->color, navy);
        Color border = Color::srgba(0.95f, 0.55f, 0.88f);
        // Only the alpha is replaced; red, green and blue keep the values of the opaque pink.
        border.linear.a = 0.6f;
        EXPECT_EQ(world.get<BorderColor>(b)->sides[0], border);
        EXPECT_EQ(world.get<Text>(children(world, b).at(0))->text, "X");
    }
    engine::render::Assets<engine::render::Image> images;
    FacePictureCell::Pictures pictures;
    for (auto& p : pictures) p = images.add(engine::render::Image::solid(1, 1, 255, 255, 255, 255));
    FacePictureCell cell;
    ASSERT_TRUE(cell.set(pictures));
    EXPECT_FALSE(cell.set(pictures));  // set once
    symbols = cell.get();
    World world;
    const Entity b = glyph(world, "N");
    const Entity symbol = children(world, b).at(0);
    const auto* image = world.get<ImageNode>(symbol);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image, pictures[3].id());
    EXPECT_EQ(image->tint, Color::srgba(0.25f, 0.84f, 0.63f));
    // The symbol takes 0.62 of the badge's side, 16.12 px, and stands where the letter was drawn
    // without pictures.
    expect_px(world.get<Node>(symbol)->width, 0.62f * 26.0f);
    EXPECT_EQ(world.get<BackgroundColor>(glyph(world, "LT"))->color, navy);
    EXPECT_EQ(first_text(world, glyph(world, "LT")), "L2");
}

TEST(HudAssets, FontsInRoleOrderAndPicturesAtTheirSizes) {
    engine::ui::Fonts fonts;
    engine::render::Assets<engine::render::Image> images;
    auto loaded = add_ui_assets(fonts, images);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(fonts.size(), 3u);
    // Face r must be the r-th font added: a font loaded out of order would put a role in the wrong
    // typeface without any error.
    for (std::uint32_t r = 0; r < 3; ++r) EXPECT_EQ(loaded.value().fonts.faces[r], FontHandle{r});
    const Art& art = loaded.value().art;
    // A handle without a picture gives 0 by 0, so the comparison fails with both sizes instead of
    // dereferencing null.
    const auto size_of = [&](const engine::render::Handle<engine::render::Image>& h) {
        const auto* image = images.get(h);
        return image ? std::pair{image->width, image->height} : std::pair{0u, 0u};
    };
    EXPECT_EQ(size_of(art.logo), std::pair(960u, 790u));
    EXPECT_EQ(size_of(art.backdrop), std::pair(1920u, 1080u));
    for (const auto& h : art.emblems) EXPECT_EQ(size_of(h), std::pair(64u, 64u));
    for (const auto* h : {&art.moon, &art.coin, &art.lock}) EXPECT_EQ(size_of(*h), std::pair(64u, 64u));
    ASSERT_NE(FACE_PICTURES.get(), nullptr);
}

TEST(HudAssets, UndecodablePictureBecomesOneWhitePixel) {
    engine::render::Assets<engine::render::Image> images;
    // Four bytes are shorter than a PNG signature, so decoding cannot succeed; load_png must still
    // return a handle that resolves to a picture.
    const std::vector<std::uint8_t> junk{1, 2, 3, 4};
    const auto h = load_png(images, junk);
    const auto* image = images.get(h);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::pair(image->width, image->height), std::pair(1u, 1u));
    const auto good = engine::embedded::find("ui/coin.png");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(images.get(load_png(images, *good))->width, 64u);
}

TEST(HudFonts, RolesGetTheirFaceAndWordsFollowTheLanguage) {
    ModeScope scope(i18n::Language::German, pads::InputMode::Keys);
    engine::App app;
    // Three different handles make visible which face a role gets: Title takes the first, 10, and
    // Heavy the third, 12.
    app.insert_resource(Fonts{{FontHandle{10}, FontHandle{11}, FontHandle{12}}});
    app.add_systems(engine::UPDATE, engine::sys<&apply_fonts>());
    World& world = app.world();
    const Entity heavy = world.spawn(Text{"x"}, TextFont{FontHandle{}, 20}, FontRole::Heavy);
    // Words holds a function rather than a string, so that apply_fonts can ask for the text again
    // after a language change.
    const Entity heading = world.spawn(Text{""}, TextFont{}, FontRole::Title,
                                       Words{[] { return i18n::tr("item-troll-dice"); }});
    const Entity same = world.spawn(Text{"Hearthstone"}, TextFont{}, FontRole::Body, Words{[] { return std::string("Hearthstone"); }});
    app.update();
    EXPECT_EQ(world.get<TextFont>(heavy)->font, FontHandle{12});
    EXPECT_EQ(world.get<TextFont>(heading)->font, FontHandle{10});
    EXPECT_EQ(world.get<Text>(heading)->text, "Abgenutzte Trollwürfel");
    // Reads the tick of the last write. get_mut serves only to reach the ticks; nothing is
    // assigned through it.
    const auto changed = [&](Entity e) { return world.get_mut<Text>(e).ticks().changed; };
    const auto same_tick = changed(same);
    const auto heading_tick = changed(heading);

    // A font set by hand stays: roles are applied only when added.
    world.get_mut<TextFont>(heavy)->font = FontHandle{99};
    app.update();
    EXPECT_EQ(world.get<TextFont>(heavy)->font, FontHandle{99});
    EXPECT_EQ(changed(heading), heading_tick);  // no language change, no rewrite

    i18n::set_language(i18n::Language::English);
    app.update();
    EXPECT_EQ(world.get<Text>(heading)->text, "Worn Troll Dice");
    EXPECT_NE(changed(heading), heading_tick);
    EXPECT_EQ(changed(same), same_tick);  // the same text is not touched
}

show::BoardGame game_with(std::array<std::uint32_t, 4> moons, std::array<std::uint32_t, 4> gold,
                          std::array<std::uint32_t, 4> ties) {
    // Fills only the shown values, which is what standings ranks by; final_lines reads
    // rules.players instead.
    show::BoardGame game;
    game.shown.moons = moons;
    game.shown.gold = gold;
    game.shown.tie_rolls = ties;
    return game;
}

TEST(HudHelpers, StandingsByMoonsGoldAndTieRoll) {
    struct Case {
        std::array<std::uint32_t, 4> moons, gold, ties, places;
    };
    // A place is one more than the number of seats strictly ahead, so a full tie shares a place
    // and the next is skipped: {1, 1, 3, 4}. Moons come first, then gold, then the higher tie
    // roll. In the first case seats 0 and 1 have 2 moons each and 9 gold beats 5, giving places 2
    // and 1; the 30 gold of seat 2 cannot make up for its single moon.
    const Case cases[] = {
        {{2, 2, 1, 0}, {5, 9, 30, 0}, {0, 0, 0, 0}, {2, 1, 3, 4}},
        {{1, 1, 0, 0}, {4, 4, 9, 2}, {3, 3, 0, 0}, {1, 1, 3, 4}},
        {{0, 0, 0, 0}, {5, 5, 5, 5}, {1, 4, 2, 3}, {4, 1, 3, 2}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {{3, 0, 0, 0}, {0, 50, 50, 1}, {0, 6, 2, 0}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(standings(game_with(c.moons, c.gold, c.ties)), c.places);
}

TEST(HudHelpers, FinalLinesAndItemNamesInBothLanguages) {
    show::BoardGame game;
    const auto set = [&](rules::Seat seat, std::string name, std::uint32_t gold, std::uint32_t moons) {
        game.rules.players[seat].name = std::move(name);
        game.rules.players[seat].gold = gold;
        game.rules.players[seat].moons = moons;
    };
    set(0, "Mira (2)", 12, 1);
    set(2, "Thrognar", 3, 2);
    // Seats in finishing order: the place is the position in this list, so seat 2 is written as 1.
    // The "(2)" in Mira's name is left out of her line.
    const std::array<rules::Seat, 2> order{2, 0};
    // 7 is no known item and reads like 2, the Luck Card.
    const std::array<std::uint8_t, 4> codes{2, 0, 1, 7};
    {
        ModeScope scope(i18n::Language::English, pads::InputMode::Keys);
        EXPECT_EQ(final_lines(game, order),
                  (std::vector<std::string>{"1.   Thrognar      2 moons  ·  3 gold", "2.   Mira      1 moon  ·  12 gold"}));
        EXPECT_EQ(item_names(codes),
                  (std::vector<std::string>{"Luck Card", "Worn Troll Dice", "Hearthstone", "Luck Card"}));
    }
    ModeScope scope(i18n::Language::German, pads::InputMode::Keys);
    EXPECT_EQ(final_lines(game, order),
              (std::vector<std::string>{"1.   Thrognar      2 Monde  ·  3 Gold", "2.   Mira      1 Mond  ·  12 Gold"}));
    EXPECT_EQ(item_names(codes),
              (std::vector<std::string>{"Glückskarte", "Abgenutzte Trollwürfel", "Ruhestein", "Glückskarte"}));
}

}  // namespace
}  // namespace vakle::hud
