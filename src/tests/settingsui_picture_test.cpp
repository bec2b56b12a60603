// The settings panel drawn offscreen on the first Vulkan device (lavapipe in CI) and read back.
#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/render/device.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_pass.hpp"
#include "common/i18n.hpp"
#include "screens/settingsui.hpp"
#include "shell_env.hpp"

namespace vakle::settings {
namespace {

using engine::ui::Color;
using Rgba = std::array<std::uint8_t, 4>;

// The 8-bit sRGB pixel of a linear colour drawn opaque over black.
Rgba encoded(glm::vec3 linear) {
    // Expected colours are mixed in linear space and only encoded here at the end. Adding 0.5
    // rounds to the nearest byte instead of cutting: 127.5 becomes 128.
    const glm::vec4 s = Color::linear_rgba(linear.r, linear.g, linear.b, 1.0f).to_srgba();
    return {static_cast<std::uint8_t>(s.r * 255.0f + 0.5f), static_cast<std::uint8_t>(s.g * 255.0f + 0.5f),
            static_cast<std::uint8_t>(s.b * 255.0f + 0.5f), 255};
}

::testing::AssertionResult near(Rgba got, Rgba want, int tol = 4) {
    // Alpha is not compared. The tolerance of 4 steps in 255 leaves room for rounding in the blend
    // and the encoding.
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(got[i]) - int(want[i])) > tol)
            return ::testing::AssertionFailure() << "pixel (" << int(got[0]) << ", " << int(got[1]) << ", "
                                                 << int(got[2]) << ") is not (" << int(want[0]) << ", "
                                                 << int(want[1]) << ", " << int(want[2]) << ")";
    return ::testing::AssertionSuccess();
}

TEST(SettingsPicture, ThePanelShowsItsBackgroundAndGoldBorder) {
    // Keep the software driver mapped after the loader closes it, so that leak reports of its own
    // allocations keep their module name (and match the suppressions).
    static void* keep = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    (void)keep;
    auto device = engine::render::Device::create({});
    ASSERT_TRUE(device.ok()) << device.error().to_string();
    engine::render::Assets<engine::render::Image> images;
    auto ui = engine::ui::UiRenderer::create(**device, &images);
    ASSERT_TRUE(ui.ok()) << ui.error().to_string();
    constexpr std::uint32_t W = 800, H = 700;
    auto target = engine::ui::UiOffscreenTarget::create(**device, W, H);
    ASSERT_TRUE(target.ok()) << target.error().to_string();

    vakle::testing::EnvScope env;
    env.unset("VAKLE_LANG");
    engine::App app;
    app.world().init_resource<engine::ui::Fonts>();
    Settings settings;
    // Names the language already in force, so that showing the panel does not switch the
    // process-wide one.
    settings.language = i18n::current_language.load() == 1 ? "en" : "de";
    app.insert_resource(settings);
    app.init_resource<SettingsUi>();
    world::SetUpState board;
    // Without a ready board the view builds no panel, and the assertion on it below would fail.
    board.ready = true;
    app.insert_resource(board);
    menu::TitleMenu title;
    title.screen = menu::SCREEN_SETTINGS;
    app.insert_resource(title);
    app.add_systems(engine::UPDATE, engine::sys<&settings_view>());
    app.update();
    app.update();
    ASSERT_TRUE(app.world().resource<SettingsUi>()->panel);

    // This app adds no system for layout or drawing, so both steps run by hand. The draw list uses
    // the positions the layout computes, so the order matters. A scale of 1 makes one UI px one
    // pixel of the target.
    engine::ui::layout_ui(app.world(), glm::vec2(W, H), 1.0f);
    engine::ui::build_draw_list(app.world(), 1.0f);
    // Cleared to opaque black, so a translucent colour over it comes out as the colour times its
    // alpha.
    auto drawn = (*ui)->draw(*app.world().resource<engine::ui::UiDrawList>(), *app.world().resource_ptr<engine::ui::Fonts>(),
                             **target, glm::vec4(0, 0, 0, 1));
    ASSERT_TRUE(drawn.ok()) << drawn.error().to_string();
    auto pixels = (*target)->read();
    ASSERT_TRUE(pixels.ok()) << pixels.error().to_string();

    // 640 px wide, centred: its left edge at 80; its 2 px border at x 80 and 81.
    const glm::vec3 navy = glm::vec3(Color::srgba(0.055f, 0.094f, 0.22f).linear) * 0.95f;
    // Linear gold at alpha 0.25. The panel's background reaches under its border, so a border
    // pixel is this plus 0.75 of the navy: in red about 0.25 + 0.003, which encodes to about 138.
    const glm::vec3 gold = glm::vec3(Color::srgba(1.0f, 0.776f, 0.227f).linear) * 0.25f;
    EXPECT_TRUE(near(pixels->at(90, 200), encoded(navy))) << "the panel's background inside its padding";
    EXPECT_TRUE(near(pixels->at(80, 200), encoded(gold + navy * 0.75f))) << "the gold border over the background";
    EXPECT_TRUE(near(pixels->at(70, 200), encoded(glm::vec3(0.0f)))) << "outside the panel";
    // The panel ends at 80 + 640 = 720, so 719 is the last border pixel and 721 already shows the
    // clear colour.
    EXPECT_TRUE(near(pixels->at(719, 200), encoded(gold + navy * 0.75f))) << "the right border";
    EXPECT_TRUE(near(pixels->at(710, 200), encoded(navy))) << "inside the right padding";
    EXPECT_TRUE(near(pixels->at(721, 200), encoded(glm::vec3(0.0f)))) << "right of the panel";

    // The focused row (master) and a row under the pointer (music) look different: the focus has
    // the lit fill and the gold border, the hover only a lighter fill with the faint border.
    engine::World& w = app.world();
    const auto row = [&](std::size_t kind) {
        engine::Entity found = engine::Entity::null();
        engine::Query<engine::Entity, const SettingsRow>(w, 0, w.change_tick())
            .each([&](engine::Entity e, const SettingsRow& r) {
                if (r.row == kind) found = e;
            });
        return found;
    };
    ASSERT_EQ(w.resource<SettingsUi>()->focus, ROW_MASTER);
    // No pointer exists here, so the hover is put on by hand. The view turns it into colours on
    // the next update, and layout, draw list and drawing must then run again before the pixels
    // show it.
    w.insert(row(ROW_MUSIC), engine::ui::Hovered{true});
    app.update();
    engine::ui::layout_ui(w, glm::vec2(W, H), 1.0f);
    engine::ui::build_draw_list(w, 1.0f);
    drawn = (*ui)->draw(*w.resource<engine::ui::UiDrawList>(), *w.resource_ptr<engine::ui::Fonts>(), **target,
                        glm::vec4(0, 0, 0, 1));
    ASSERT_TRUE(drawn.ok()) << drawn.error().to_string();
    pixels = (*target)->read();
    ASSERT_TRUE(pixels.ok()) << pixels.error().to_string();
    const glm::vec3 light = Color::srgba(0.16f, 0.30f, 0.62f).linear;
    const glm::vec3 full_gold = Color::srgba(1.0f, 0.776f, 0.227f).linear;
    // Samples a row at half its height, in px in from its left edge, at the place the layout
    // computed. It reads pixels by reference, so it sees the second picture. 0.5 falls on the
    // border and 6 beyond it on the fill.
    const auto left_edge = [&](std::size_t kind, float in) {
        const engine::ui::ComputedNode& node = *w.get<engine::ui::ComputedNode>(row(kind));
        return pixels->at(static_cast<std::uint32_t>(node.position.x + in),
                          static_cast<std::uint32_t>(node.position.y + node.size.y / 2.0f));
    };
    EXPECT_TRUE(near(left_edge(ROW_MASTER, 0.5f), encoded(full_gold))) << "the focused row's gold border";
    // The row's fill has alpha 0.98 and the panel shows through with the remaining 0.02; navy
    // already holds the panel's own blend over black.
    EXPECT_TRUE(near(left_edge(ROW_MASTER, 6.0f), encoded(light * 0.98f + navy * 0.02f))) << "the focused row's fill";
    // Blended twice: the hover fill at 0.7 over the panel, then the faint gold at 0.25 over that.
    EXPECT_TRUE(near(left_edge(ROW_MUSIC, 0.5f), encoded(gold + (light * 0.7f + navy * 0.3f) * 0.75f)))
        << "the hovered row's faint border";
    EXPECT_TRUE(near(left_edge(ROW_MUSIC, 6.0f), encoded(light * 0.7f + navy * 0.3f))) << "the hovered row's fill";
}

}  // namespace
}  // namespace vakle::settings
