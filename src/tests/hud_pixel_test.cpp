// The board interface drawn by the renderer on lavapipe: a seat card's background and the turn
// seat's border, and the controller badge of a hint line in both pad styles.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui_render.hpp"
#include "hud/layout.hpp"
#include "hud_fixture.hpp"
#include "ui_pixels.hpp"
#include "world/board.hpp"

namespace vakle::hud {
namespace {

using engine::Entity;
using namespace engine::ui;

using vakle::testing::near;
using vakle::testing::srgb_byte;

// The sRGB bytes of `top` blended over the opaque colour `bottom` in linear light.
std::array<int, 3> over(Color top, Color bottom = Color::srgba(0, 0, 0)) {
    const glm::vec4 t = top.linear, b = bottom.linear;
    const glm::vec3 mix = glm::vec3(t) * t.a + glm::vec3(b) * (1.0f - t.a);
    return {srgb_byte(mix.r), srgb_byte(mix.g), srgb_byte(mix.b)};
}

// The whole board interface with the renderer and the UI pass, drawing into a 1280 x 720 target.
struct Drawn {
    engine::App app;
    engine::render::Handle<engine::render::Image> target;
    Drawn() {
        target = vakle::testing::add_ui_drawing(app, "vakle-hud-pixel-shaders");
        app.add_plugins(portrait::PortraitPlugin{}).add_plugins(HudPlugin{});
        show::BoardGame game;
        game.rules.players[1].name = "Kazzik";
        game.local_seat = 0;
        app.insert_resource(std::move(game));
        app.insert_resource(show::Stage{});
        world::SetUpState setup;
        setup.game_begun = true;
        app.insert_resource(std::move(setup));
        EXPECT_FALSE(app.fatal_error().has_value());
    }
    engine::World& world() { return app.world(); }
    engine::render::PixelImage frame() { return vakle::testing::draw_frames(app, target); }
    const ComputedNode& at(Entity e) { return *world().get<ComputedNode>(e); }
};

TEST(HudPixels, SeatCardBackgroundAndTheTurnSeatsBorder) {
    // The bottom cards: at 1280 px the top bar overlaps the top cards' inner edges.
    Drawn d;
    d.world().resource_ptr<show::BoardGame>()->shown.turn_seat = 2;
    d.app.update();
    Entity lit = Entity::null(), other = Entity::null();
    engine::Query<Entity, const Panel>(d.world(), 0, 0).each([&](Entity e, const Panel& p) {
        if (p.kind == Panel::Kind::Seat && p.seat == 2) lit = e;
        if (p.kind == Panel::Kind::Seat && p.seat == 3) other = e;
    });
    const auto px = d.frame();
    ASSERT_GT(px.width, 0u);
    const auto pixel = [&](Entity card, float dx) {
        const ComputedNode& n = d.at(card);
        return px.at(static_cast<std::uint32_t>(n.position.x + dx), static_cast<std::uint32_t>(n.center().y));
    };
    EXPECT_FLOAT_EQ(d.at(lit).position.x, 18);
    EXPECT_TRUE(near(pixel(lit, 7), over(night(0.92f))));  // the padding, left of the portrait
    EXPECT_TRUE(near(pixel(lit, 1), over(seat_colour(2))));
    EXPECT_TRUE(near(pixel(other, 7), over(night(0.92f))));
    EXPECT_TRUE(near(pixel(other, 1), over(gold(70.0f / 255.0f), night()), 5));
    EXPECT_TRUE(near(px.at(640, 360), {0, 0, 0}));  // nothing in the middle of the board
}

TEST(HudPlugin, StartsTheWindowsAndRunsEveryFrameSystemAndTheClickRecorder) {
    vakle::testing::LanguageModeScope scope(i18n::Language::English, pads::InputMode::Keys);
    Drawn d;
    auto& game = *d.world().resource_ptr<show::BoardGame>();
    game.rules.prompt = rules::prompt::Moon{0};
    game.rules.players[0].gold = 23;
    game.shown.jailed[1] = true;
    d.world().resource_ptr<show::Stage>()->prompt_line = "{a} {b}";
    d.app.update();
    d.app.update();
    auto& w = d.world();
    const auto one = [&](choice::ChoiceUi ui) {
        Entity found = Entity::null();
        engine::Query<Entity, const choice::ChoiceUi>(w, 0, 0).each([&](Entity e, const choice::ChoiceUi& c) {
            if (c == ui) found = e;
        });
        return found;
    };
    const Entity moon = one({choice::ChoiceUi::Kind::MoonPanel});
    EXPECT_EQ(w.get<UiVisibility>(moon)->mode, UiVisibility::Mode::Visible);
    EXPECT_EQ(w.get<Text>(one({choice::ChoiceUi::Kind::MoonPrice}))->text, "20 gold   \xC2\xB7   you have 23");
    int chips = 0, shown_badges = 0, gold_lines = 0;
    engine::Query<const PromptChoice>(w, 0, 0).each([&](const PromptChoice&) { ++chips; });
    engine::Query<const JailBadge, const UiVisibility>(w, 0, 0).each([&](const JailBadge& b, const UiVisibility& v) {
        if (v.mode == UiVisibility::Mode::Inherited) shown_badges += b.seat == 1 ? 1 : 10;
    });
    engine::Query<const shop::ShopUi, const Text>(w, 0, 0).each([&](const shop::ShopUi& ui, const Text& t) {
        if (ui.kind == shop::ShopUi::Kind::Gold && t.text == "You have 23 gold.") ++gold_lines;
    });
    EXPECT_EQ(chips, 2);
    EXPECT_EQ(shown_badges, 1);
    EXPECT_EQ(gold_lines, 1);
    const Fonts& fonts = *w.resource_ptr<Fonts>();
    engine::Query<const FontRole, const TextFont>(w, 0, 0).each([&](const FontRole& role, const TextFont& font) {
        EXPECT_EQ(font.font, fonts.faces[static_cast<std::size_t>(role)]);
    });

    const ComputedNode& buy = d.at(one({choice::ChoiceUi::Kind::MoonBuy}));
    update_picking(w, buy.center(), true, true, false);
    update_picking(w, buy.center(), false, false, true);
    EXPECT_TRUE(w.resource_ptr<choice::Clicks>()->first);
    EXPECT_NE(w.resource_ptr<shop::ItemIcons>(), nullptr);
}

// The face pictures are set once per process (by the first interface start-up), so this check
// needs a process of its own, as CTest runs every case.
TEST(HudPixels, HintLineBadgeInBothPadStyles) {
    struct Case {
        pads::InputMode mode;
        float top;
        Color expected;
        bool centre;  // the symbol fills the centre; the Xbox letter does not, so its fill is read beside it
    };
    const Case cases[] = {
        {pads::InputMode::Xbox, 200, Color::srgba(0.36f, 0.72f, 0.18f), false},
        {pads::InputMode::PlayStation, 400, Color::srgba(0.5f, 0.7f, 1.0f), true},
    };
    vakle::testing::LanguageModeScope scope(i18n::Language::German, pads::InputMode::Keys);
    Drawn d;
    d.app.update();
    std::vector<Entity> lines;
    for (const Case& c : cases) {
        pads::store_input_mode(c.mode);
        engine::CommandQueue queue;
        engine::Commands commands(d.world(), queue);
        Node holder;
        holder.position_type = PositionType::Absolute;
        holder.left = Val::px(100);
        holder.top = Val::px(c.top);
        auto root = commands.spawn(holder);
        root.with_children([](engine::ChildSpawner& s) { spawn_hint_line(s, "[] [Leertaste]", slate(), 40); });
        lines.push_back(root.id());
        queue.apply(d.world(), [](const auto&, const auto& name) { ADD_FAILURE() << "command failed: " << name; });
    }
    const auto px = d.frame();
    ASSERT_GT(px.width, 0u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The badge: 1.3 x 40 px with a radius of half that, inside this line.
        Entity badge = Entity::null();
        engine::Query<Entity, const Node, const BorderRadius>(d.world(), 0, 0).each(
            [&](Entity e, const Node& n, const BorderRadius& r) {
                Entity up = e;
                while (!up.is_null() && up != lines[i]) up = d.world().parent_of(up);
                if (!up.is_null() && n.width == Val::px(52) && r.corners[0] == 26) badge = e;
            });
        ASSERT_FALSE(badge.is_null()) << pads::mode_name(c.mode);
        const ComputedNode& b = d.at(badge);
        EXPECT_NEAR(b.size.x, 52, 0.01);
        const glm::vec2 p = c.centre ? b.center() : glm::vec2(b.position.x + 6, b.center().y);
        EXPECT_TRUE(near(px.at(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y)), over(c.expected), 4))
            << pads::mode_name(c.mode);
    }
}

}  // namespace
}  // namespace vakle::hud
