// The title menu drawn by the renderer on lavapipe: a highlighted and an idle title button, and a
// minigame card's gradient corner beside a card that has its picture.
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
#include "hud/text.hpp"
#include "menu/view.hpp"
#include "menu/widgets.hpp"
#include "menu_fixture.hpp"
#include "ui_pixels.hpp"
#include "snapshot/snapshots.hpp"
#include "world/board.hpp"

namespace vakle::menu {
namespace {

using engine::Entity;
using namespace engine::ui;

// Layers (bottom first) blended premultiplied over a clear target; the target reads back as the
// straight colour of the result.
glm::vec3 composite(std::initializer_list<Color> layers) {
    glm::vec4 acc(0.0f);
    for (const Color& c : layers) {
        const glm::vec4 p(glm::vec3(c.linear) * c.linear.a, c.linear.a);
        acc = p + acc * (1.0f - p.a);
    }
    return acc.a > 0.0f ? glm::vec3(acc) / acc.a : glm::vec3(0.0f);
}

// An opaque linear colour.
glm::vec3 opaque(Color c) { return glm::vec3(c.linear); }

::testing::AssertionResult near(std::array<std::uint8_t, 4> got, glm::vec3 want, int tol = 3) {
    using vakle::testing::srgb_byte;
    return vakle::testing::near(got, {srgb_byte(want.r), srgb_byte(want.g), srgb_byte(want.b)}, tol);
}

// The menu with the renderer and the UI pass, drawing into a 1280 x 720 target.
struct Drawn {
    engine::App app;
    engine::render::Handle<engine::render::Image> target;
    Drawn() {
        target = vakle::testing::add_ui_drawing(app, "vakle-menu-pixel-shaders");
        vakle::menu::testing::add_menu(app);
        app.add_systems(engine::STARTUP,
                        engine::group(engine::sys<&hud::load_ui_assets>(), engine::sys<&vakle::menu::testing::build_into>()).chain());
        EXPECT_FALSE(app.fatal_error().has_value());
    }
    engine::World& world() { return app.world(); }
    TitleMenu& menu() { return *world().resource_ptr<TitleMenu>(); }
    engine::render::PixelImage frame() { return vakle::testing::draw_frames(app, target); }
    Entity button(std::uint8_t screen, std::uint32_t index) {
        Entity found = Entity::null();
        engine::Query<Entity, const MenuButton>(world(), 0, 0).each([&](Entity e, const MenuButton& b) {
            if (b.screen == screen && b.index == index) found = e;
        });
        return found;
    }
    Entity card(std::uint8_t kind) {
        Entity found = Entity::null();
        engine::Query<Entity, const MinigameCard>(world(), 0, 0).each([&](Entity e, const MinigameCard& c) {
            if (c.kind == kind) found = e;
        });
        return found;
    }
    const ComputedNode& at(Entity e) { return *world().get<ComputedNode>(e); }
};

std::uint32_t px_at(float v) { return static_cast<std::uint32_t>(v); }

TEST(MenuPixels, HighlightedAndIdleTitleButtons) {
    Drawn d;
    d.menu().cursor = 0;
    const auto px = d.frame();
    ASSERT_GT(px.width, 0u);
    const ComputedNode& lit = d.at(d.button(SCREEN_TITLE, 0));
    const ComputedNode& idle = d.at(d.button(SCREEN_TITLE, 1));
    ASSERT_LT(idle.position.y + idle.size.y, 720.0f);
    const auto pixel = [&](const ComputedNode& n, float dx) {
        return px.at(px_at(n.position.x + dx), px_at(n.center().y));
    };
    // Behind the buttons the vignette is nearly clear (its share stays below one step).
    EXPECT_TRUE(near(pixel(lit, 1), opaque(menu_gold())));
    EXPECT_TRUE(near(pixel(lit, 8), composite({menu_highlight()})));
    EXPECT_TRUE(near(pixel(idle, 1), composite({menu_button_blue(), menu_gold(0.25f)})));
    EXPECT_TRUE(near(pixel(idle, 8), composite({menu_button_blue()})));
    // The highlighted border differs from the idle one, and so do the fills.
    EXPECT_FALSE(near(pixel(lit, 8), composite({menu_button_blue()}), 8));
    EXPECT_FALSE(near(pixel(idle, 1), opaque(menu_gold()), 8));
}

TEST(MenuPixels, CardGradientCornerAgainstACardWithItsPicture) {
    Drawn d;
    auto& images = engine::render::renderer(d.world()).images();
    snapshot::Snapshots shots;
    shots.pictures.emplace("feuerball", images.add(engine::render::Image::solid(8, 8, 40, 200, 90, 255)));
    d.world().insert_resource(std::move(shots));
    d.menu().screen = SCREEN_MINIGAMES;
    d.menu().cursor = 15;
    const auto px = d.frame();
    ASSERT_GT(px.width, 0u);

    const ComputedNode& bare = d.at(d.card(0));
    ASSERT_LT(bare.position.y + bare.size.y, 720.0f);
    // 16 px in from the top-left corner, past the card's rounded clip: the gradient's start.
    const float x = bare.position.x + 16, y = bare.position.y + 16;
    const glm::vec2 dir(std::sin(3.0f * std::acos(-1.0f) / 4.0f), -std::cos(3.0f * std::acos(-1.0f) / 4.0f));
    const float len = std::abs(bare.size.x * dir.x) + std::abs(bare.size.y * dir.y);
    const float t = glm::dot(glm::vec2(x + 0.5f, y + 0.5f) - bare.center(), dir) / len + 0.5f;
    const BackgroundGradient g = card_gradient(0);
    const glm::vec3 want = glm::mix(glm::vec3(g.stops[0].color.linear), glm::vec3(g.stops[1].color.linear), t);
    EXPECT_TRUE(near(px.at(px_at(x), px_at(y)), want, 4));
    // The far corner is the darkened colour.
    const float fx = bare.position.x + bare.size.x - 17, fy = bare.position.y + bare.size.y - 17;
    const float ft = glm::dot(glm::vec2(fx + 0.5f, fy + 0.5f) - bare.center(), dir) / len + 0.5f;
    EXPECT_TRUE(near(px.at(px_at(fx), px_at(fy)),
                     glm::mix(glm::vec3(g.stops[0].color.linear), glm::vec3(g.stops[1].color.linear), ft), 4));

    // Card 1 has its picture: the picture's own colour covers the gradient.
    const ComputedNode& shown = d.at(d.card(1));
    EXPECT_TRUE(near(px.at(px_at(shown.position.x + 16), px_at(shown.position.y + 16)),
                     opaque(Color::srgb_u8(40, 200, 90))));
}

}  // namespace
}  // namespace vakle::menu
