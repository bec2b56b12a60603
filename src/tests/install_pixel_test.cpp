// The install screen drawn by the renderer on lavapipe: over everything else, its panel and gold
// border show.
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/system.hpp"
#include "install/install.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"
#include "ui_pixels.hpp"

namespace vakle::install {
namespace {

using engine::ui::Color;

glm::vec3 linear(Color c) { return glm::vec3(c.linear); }
std::array<int, 3> bytes(glm::vec3 c) {
    return {vakle::testing::srgb_byte(c.r), vakle::testing::srgb_byte(c.g), vakle::testing::srgb_byte(c.b)};
}

TEST(InstallPixels, FirstStartScreenCoversTheWindowWithItsPanel) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_INSTALL");
    vakle::testing::ScreenApp s;
    const auto target = vakle::testing::add_ui_drawing(s.app, "vakle-install-pixel-shaders");
    ASSERT_FALSE(s.app.fatal_error().has_value());
    s.app.insert_resource(quorvex_render::loading::InstallStatus{
        quorvex_render::loading::InstallStatus::Failed{"not configured: no wow_dir"}});
    s.app.init_resource<InstallScreen>();
    InstallServices services;
    services.registry = [] { return std::optional<std::filesystem::path>(); };
    s.app.insert_resource(std::move(services));
    s.app.add_message<quorvex_render::loading::ReopenInstall>();
    s.app.add_systems(engine::UPDATE, engine::sys<&install_finder>());

    // Something else on screen, high in the drawing order but below the install screen.
    const Color red = Color::srgba(0.9f, 0.1f, 0.1f, 1.0f);
    engine::ui::Node cover;
    cover.position_type = engine::ui::PositionType::Absolute;
    cover.width = engine::ui::Val::percent(100);
    cover.height = engine::ui::Val::percent(100);
    s.app.world().spawn(cover, engine::ui::BackgroundColor{red}, engine::ui::GlobalZIndex{150});

    const auto px = vakle::testing::draw_frames(s.app, target);
    ASSERT_EQ(px.width, 1280u);
    const auto roots = s.all<NoInstall>();
    ASSERT_EQ(roots.size(), 1u);
    const auto panel = s.children(roots[0]);
    ASSERT_EQ(panel.size(), 1u);
    const auto& box = *s.app.world().get<engine::ui::ComputedNode>(panel[0]);
    EXPECT_FLOAT_EQ(box.size.x, 620.0f);
    EXPECT_FLOAT_EQ(box.position.x, (1280.0f - 620.0f) / 2.0f);

    const glm::vec3 dimmed = glm::mix(linear(red), linear(Color::srgba(0.02f, 0.035f, 0.09f)), 0.55f);
    const glm::vec3 panel_colour = glm::mix(dimmed, linear(Color::srgba(0.055f, 0.094f, 0.22f)), 0.97f);
    const glm::vec3 gold = linear(Color::srgba(1.0f, 0.776471f, 0.227451f));
    const auto at = [&](float x, float y) {
        return px.at(static_cast<std::uint32_t>(std::lround(x)), static_cast<std::uint32_t>(std::lround(y)));
    };
    // Outside the panel: the dimming root over the red cover.
    EXPECT_TRUE(vakle::testing::near(at(20, 20), bytes(dimmed), 4));
    // Inside the panel, in its padding: the panel's colour over its own shadow (black at alpha 0.5,
    // blurred, so it covers the point by anything up to that).
    const auto inside = at(box.position.x + 12, box.position.y + box.size.y / 2);
    const glm::vec3 shadowed = glm::mix(dimmed, glm::vec3(0.0f), 0.5f);
    const auto lightest = bytes(panel_colour);
    const auto darkest = bytes(glm::mix(shadowed, linear(Color::srgba(0.055f, 0.094f, 0.22f)), 0.97f));
    EXPECT_GE(int(inside[0]), darkest[0] - 2);
    EXPECT_LE(int(inside[0]), lightest[0] + 2);
    EXPECT_TRUE(vakle::testing::near(inside, {int(inside[0]), lightest[1], lightest[2]}, 3));
    // The left border, halfway down: gold.
    EXPECT_TRUE(vakle::testing::near(at(box.position.x + 1.5f, box.position.y + box.size.y / 2), bytes(gold), 4));
}

}  // namespace
}  // namespace vakle::install
