// The UI drawn by the renderer's frame: a node's background lands in the UI target's pixels.
#include <gtest/gtest.h>

#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui_render.hpp"

using namespace engine;

TEST(UiRenderPlugin, NodesAppearInTheFrameTarget) {
    App app;
    app.add_plugins(TransformPlugin{}).add_plugins(VisibilityPlugin{});
    render::RenderPlugin render_plugin;
    render_plugin.options.cache_dir = "ui-render-test-cache";
    app.add_plugins(render_plugin);
    app.add_plugins(ui::UiPlugin{}).add_plugins(ui::UiRenderPlugin{});
    ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
    World& w = app.world();
    render::Renderer& r = render::renderer(w);
    auto target = r.images().add(render::Image::target(64, 32));
    w.resource_ptr<render::UiDrawList>()->target = target;

    ui::Node panel;
    panel.position_type = ui::PositionType::Absolute;
    panel.left = ui::Val::px(8);
    panel.top = ui::Val::px(4);
    panel.width = ui::Val::px(20);
    panel.height = ui::Val::px(10);
    w.spawn(panel, ui::BackgroundColor{ui::Color::srgba(0, 1, 0)});
    app.update();
    app.update();

    const auto* state = w.resource<ui::UiPass>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->last.items, 1u);
    auto px = r.read_image(target);
    ASSERT_TRUE(px.ok()) << px.error().display();
    const auto inside = px->at(18, 9), outside = px->at(40, 20);
    EXPECT_LT(inside[0], 10);
    EXPECT_GT(inside[1], 245);
    EXPECT_GT(inside[3], 245);
    EXPECT_LT(outside[1], 10);
    EXPECT_TRUE(w.resource<render::RenderErrors>()->errors.empty());
}
