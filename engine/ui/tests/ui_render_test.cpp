// The UI drawn by the renderer's frame: a node's background lands in the UI target's pixels,
// image nodes show store images and what a camera drew into a render-target image.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui_render.hpp"

using namespace engine;

namespace {

// Transforms, visibility, the renderer and the UI with its pass.
void add_ui_rendering(App& app) {
    app.add_plugins(TransformPlugin{}).add_plugins(VisibilityPlugin{});
    render::RenderPlugin render_plugin;
    render_plugin.options.cache_dir = "ui-render-test-cache";
    app.add_plugins(render_plugin);
    app.add_plugins(ui::UiPlugin{}).add_plugins(ui::UiRenderPlugin{});
}

}  // namespace

TEST(UiRenderPlugin, NodesAppearInTheFrameTarget) {
    App app;
    add_ui_rendering(app);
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
    ASSERT_TRUE(px.ok()) << px.error().to_string();
    const auto inside = px->at(18, 9), outside = px->at(40, 20);
    EXPECT_LT(inside[0], 10);
    EXPECT_GT(inside[1], 245);
    EXPECT_GT(inside[3], 245);
    EXPECT_LT(outside[1], 10);
    EXPECT_TRUE(w.resource<render::RenderErrors>()->errors.empty());
}

namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ui::Node absolute_box(float x, float y, float w, float h) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::px(x);
    n.top = ui::Val::px(y);
    n.width = ui::Val::px(w);
    n.height = ui::Val::px(h);
    return n;
}

::testing::AssertionResult pixel_near(std::array<std::uint8_t, 4> got, std::array<int, 4> want, int tol = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(got[i]) - want[i]) > tol)
            return ::testing::AssertionFailure() << "pixel (" << int(got[0]) << ", " << int(got[1]) << ", "
                                                 << int(got[2]) << ", " << int(got[3]) << ") is not (" << want[0]
                                                 << ", " << want[1] << ", " << want[2] << ", " << want[3] << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(UiRenderPlugin, ImageNodesShowRenderTargetsAndPngImages) {
    App app;
    add_ui_rendering(app);
    ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
    World& w = app.world();
    render::Renderer& r = render::renderer(w);

    // A camera clears its own target to orange; the UI goes into a second target.
    auto camera_target = r.images().add(render::Image::target(16, 16));
    render::Camera cam;
    cam.target = camera_target;
    cam.clear_color = glm::vec4(1.0f, 0.2158605f, 0.0f, 1.0f);  // sRGB (255, 128, 0)
    const Entity camera = w.spawn(cam, Transform::from_xyz(0, 0, 5));
    auto ui_target = r.images().add(render::Image::target(64, 32));
    w.resource_ptr<render::UiDrawList>()->target = ui_target;

    // A PNG with four quadrants, written by the renderer's PNG writer and decoded from its bytes.
    render::PixelImage quadrants;
    quadrants.width = quadrants.height = 2;
    quadrants.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const std::filesystem::path png = std::filesystem::temp_directory_path() /
                                      ("ui-render-test-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(render::write_png(png, quadrants).ok());
    const std::vector<std::uint8_t> bytes = file_bytes(png);
    std::filesystem::remove(png);
    auto decoded = render::Image::from_png(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().to_string();
    ASSERT_EQ(decoded->width, 2u);
    ASSERT_EQ(decoded->height, 2u);
    ASSERT_EQ(decoded->levels.size(), 1u);
    EXPECT_EQ(std::memcmp(decoded->levels[0].data(), quadrants.rgba.data(), quadrants.rgba.size()), 0);
    decoded->sampler = render::SamplerDescriptor::nearest_clamp();
    render::Image dropped = *decoded;
    dropped.usage = render::RENDER_WORLD;  // no CPU copy once on the GPU
    auto kept_png = r.images().add(std::move(*decoded));
    auto dropped_png = r.images().add(std::move(dropped));

    w.spawn(absolute_box(2, 2, 12, 12), ui::ImageNode{camera_target.id(), ui::Color::white(), std::nullopt, {}});
    w.spawn(absolute_box(20, 0, 20, 20), ui::ImageNode{kept_png.id(), ui::Color::white(), std::nullopt, {}});
    w.spawn(absolute_box(44, 0, 20, 20), ui::ImageNode{dropped_png.id(), ui::Color::white(), std::nullopt, {}});
    app.update();
    app.update();

    const auto* state = w.resource<ui::UiPass>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->last.items, 3u);
    EXPECT_EQ(state->last.skipped, 0u);
    EXPECT_TRUE(r.images().get(dropped_png)->levels.empty());
    auto px = r.read_image(ui_target);
    ASSERT_TRUE(px.ok()) << px.error().to_string();
    EXPECT_TRUE(pixel_near(px->at(3, 3), {255, 128, 0, 255}));     // what the camera drew
    EXPECT_TRUE(pixel_near(px->at(13, 13), {255, 128, 0, 255}));
    EXPECT_TRUE(pixel_near(px->at(1, 1), {0, 0, 0, 0}));           // around the node
    EXPECT_TRUE(pixel_near(px->at(15, 8), {0, 0, 0, 0}));
    for (int x0 : {20, 44}) {
        EXPECT_TRUE(pixel_near(px->at(x0 + 4, 4), {255, 0, 0, 255})) << x0;
        EXPECT_TRUE(pixel_near(px->at(x0 + 15, 4), {0, 255, 0, 255})) << x0;
        EXPECT_TRUE(pixel_near(px->at(x0 + 4, 15), {0, 0, 255, 255})) << x0;
        EXPECT_TRUE(pixel_near(px->at(x0 + 15, 15), {255, 255, 255, 255})) << x0;
    }
    EXPECT_TRUE(pixel_near(px->at(30, 25), {0, 0, 0, 0}));

    // The node follows the camera: the picture of the frame it was drawn in.
    auto moved = w.get_mut<render::Camera>(camera);
    ASSERT_TRUE(moved);
    moved->clear_color = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    app.update();
    px = r.read_image(ui_target);
    ASSERT_TRUE(px.ok()) << px.error().to_string();
    EXPECT_TRUE(pixel_near(px->at(8, 8), {0, 0, 255, 255}));
    EXPECT_TRUE(w.resource<render::RenderErrors>()->errors.empty());
}

// Frames with UI stay in flight: each slot keeps its own item buffers, and an image that changes
// is uploaded only after the other frame finished, so every frame shows its own interface.
TEST(UiRenderPlugin, FramesWithInterfaceStayInFlightAndShowTheirOwnItems) {
    App app;
    add_ui_rendering(app);
    ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
    World& w = app.world();
    render::Renderer& r = render::renderer(w);
    auto target = r.images().add(render::Image::target(64, 32));
    w.resource_ptr<render::UiDrawList>()->target = target;
    // A camera clears the target every frame, so what a frame shows is its own.
    render::Camera camera;
    camera.target = target;
    w.spawn(camera, Transform{});
    auto picture = r.images().add(render::Image::solid(4, 4, 255, 0, 0, 255));
    const Entity panel = w.spawn(absolute_box(0, 0, 16, 16), ui::BackgroundColor{ui::Color::srgba(0, 1, 0)});
    w.spawn(absolute_box(32, 0, 16, 16), [&] {
        ui::ImageNode node;
        node.image = picture.id();
        return node;
    }());

    const std::array<std::array<std::uint8_t, 3>, 3> colours{{{255, 0, 0}, {0, 0, 255}, {255, 255, 0}}};
    for (int frame = 0; frame < 6; ++frame) {
        // The panel moves each frame; the picture takes a new colour every other frame.
        w.get_mut<ui::Node>(panel)->left = ui::Val::px(static_cast<float>(frame * 2));
        const auto& c = colours[static_cast<std::size_t>(frame / 2) % colours.size()];
        if (frame % 2 == 0) r.images().insert(picture, render::Image::solid(4, 4, c[0], c[1], c[2], 255));
        app.update();
        EXPECT_GE(r.frames_in_flight(), 1u) << "frame " << frame;
        if (frame % 3 != 2) continue;  // read back now and then: the others stay in flight
        auto px = r.read_image(target);
        ASSERT_TRUE(px.ok()) << px.error().to_string();
        EXPECT_TRUE(pixel_near(px->at(frame * 2 + 8, 8), {0, 255, 0, 255})) << "frame " << frame;
        if (frame * 2 > 0) {
            EXPECT_FALSE(pixel_near(px->at(frame * 2 - 1, 8), {0, 255, 0, 255})) << "frame " << frame;
        }
        EXPECT_TRUE(pixel_near(px->at(40, 8), {c[0], c[1], c[2], 255})) << "frame " << frame;
    }
    EXPECT_TRUE(w.resource<render::RenderErrors>()->errors.empty());
}
