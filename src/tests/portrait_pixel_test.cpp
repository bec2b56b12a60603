// A portrait studio drawn by the renderer on lavapipe, with a plain cube as its hero.
#include <gtest/gtest.h>

#include "engine/render/mesh.hpp"
#include "quorvex_render/plugin.hpp"
#include "show/match.hpp"
#include "portrait/studios.hpp"
#include "ui_pixels.hpp"

namespace vakle::portrait {
namespace {

namespace render = engine::render;
using vakle::testing::near;

struct StudioDrawn {
    engine::App app;
    render::Handle<render::Image> board_view;

    StudioDrawn() {
        app.add_plugins(engine::TransformPlugin{}).add_plugins(engine::VisibilityPlugin{});
        render::RenderPlugin plugin;
        plugin.options.cache_dir = std::filesystem::temp_directory_path() / "vakle-portrait-pixel-shaders";
        app.add_plugins(plugin);
        app.insert_resource(engine::Time{});
        app.insert_resource(show::BoardGame{});
        // The game's scale for lights given in lux.
        app.world().resource_mut<render::RenderSettings>()->light_scale = quorvex_render::LIGHT_SCALE;
        app.add_plugins(PortraitPlugin{});
        auto& r = render::renderer(app.world());
        const auto cube = r.meshes().add(render::cube_mesh(0.25f));
        render::StandardMaterial white;
        white.base_color = glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);
        const auto material = r.materials().add(render::Material(std::move(white)));
        // The hero: a cube at the camera's height in the middle of the studio.
        build_studios(app.world(), portraits(), {0, 1, 2, 3}, 0.0f,
                      [&](engine::World& w, engine::Entity e, std::uint32_t) {
                          w.insert(e, render::Mesh3d{cube});
                          w.insert(e, render::MeshMaterial3d{material});
                          w.get_mut<engine::Transform>(e)->translation.y = 1.6f;
                      });
        // The board's camera, on layer 0, looking at seat 0's studio from the same spot.
        board_view = r.images().add(render::Image::target(64, 64));
        render::Camera camera;
        camera.target = board_view;
        camera.clear_color = glm::vec4(0, 0, 0, 1);
        engine::Transform place = engine::Transform::from_xyz(30000.0f, 1.6f, 29992.0f);
        place.look_at({30000.0f, 1.6f, 30000.0f});
        app.world().spawn(camera, place);
    }
    // Frames until no pipeline is waiting to be compiled, then two more.
    void settle() {
        for (int i = 0; i < 600; ++i) {
            app.update();
            if (app.world().resource<render::PendingPipelines>()->count == 0 && i > 1) break;
        }
        app.update();
        app.update();
    }
    Portraits& portraits() { return *app.world().resource_ptr<Portraits>(); }
    render::PixelImage read(const render::Handle<render::Image>& image) {
        auto px = render::renderer(app.world()).read_image(image);
        EXPECT_TRUE(px.ok()) << px.error().to_string();
        EXPECT_TRUE(app.world().resource<render::RenderErrors>()->errors.empty());
        return px.ok() ? std::move(px).value() : render::PixelImage{};
    }
};

TEST(PortraitPixels, TheStudioDrawsIntoItsImageAndOnlyThere) {
    StudioDrawn d;
    d.settle();
    const auto px = d.read(d.portraits().images[0]);
    ASSERT_EQ(px.width, IMAGE_SIZE);
    ASSERT_EQ(px.height, IMAGE_SIZE);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {191u, 0u}, {0u, 191u}, {191u, 191u}})
        EXPECT_TRUE(near(px.at(x, y), {14, 24, 56})) << x << ", " << y;
    // The lit cube in the middle: well above the navy, not burnt out.
    const auto middle = px.at(96, 96);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(middle[c], 100) << c;
        EXPECT_LT(middle[c], 235) << c;
    }

    // The board's camera does not see the studio layer.
    const auto board = d.read(d.board_view);
    ASSERT_EQ(board.width, 64u);
    EXPECT_TRUE(near(board.at(32, 32), {0, 0, 0}));

    // Removed, the studio leaves its last picture in the image.
    const Studio studio = *d.portraits().studios[0];
    for (const engine::Entity e : {studio.root, studio.camera, studio.backdrop}) d.app.world().despawn(e);
    d.portraits().studios[0].reset();
    d.app.update();
    d.app.update();
    const auto kept = d.read(d.portraits().images[0]);
    ASSERT_EQ(kept.width, IMAGE_SIZE);
    EXPECT_EQ(kept.at(96, 96), middle);
    EXPECT_TRUE(near(kept.at(0, 0), {14, 24, 56}));
}

// The studio's lights light layer 7 alone, and the board's sun stays out of the studio.
TEST(PortraitPixels, StudioAndBoardLightsKeepToTheirLayers) {
    StudioDrawn d;
    auto& r = render::renderer(d.app.world());
    render::StandardMaterial white;
    white.base_color = glm::vec4(1.0f);
    // A cube of the board (layer 0) in front of the board's camera, facing the way the studio's
    // key light shines.
    d.app.world().spawn(render::Mesh3d{r.meshes().add(render::cube_mesh(0.5f))},
                        render::MeshMaterial3d{r.materials().add(render::Material(std::move(white)))},
                        engine::Transform::from_xyz(30000.0f, 1.6f, 29995.0f));
    d.settle();
    const auto studio_before = d.read(d.portraits().images[0]).at(96, 96);
    EXPECT_TRUE(near(d.read(d.board_view).at(32, 32), {0, 0, 0})) << "no studio light on the board";

    // The board's sun, shining at the cube's face and at the hero's.
    render::DirectionalLight sun;
    sun.illuminance = 20000.0f;
    engine::Transform way;
    way.look_at({0.0f, 0.0f, 1.0f});
    d.app.world().spawn(sun, way);
    d.app.update();
    d.app.update();
    const auto board = d.read(d.board_view).at(32, 32);
    for (int c = 0; c < 3; ++c) EXPECT_GT(board[c], 100) << c;
    EXPECT_TRUE(near(d.read(d.portraits().images[0]).at(96, 96), {studio_before[0], studio_before[1], studio_before[2]}))
        << "no board sun in the studio";
}

}  // namespace
}  // namespace vakle::portrait
