#include "render_fixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render::test {
namespace {

TEST_F(RenderTest, UnlitQuadFillsItsPartOfTheTarget) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    cam.clear_color = glm::vec4(0, 0, 1, 1);
    scene.cameras.push_back(cam);
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), unlit({1, 0, 0, 1})});
    PixelImage px = draw(scene, target);
    ASSERT_EQ(px.width, 64u);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(2, 2), {0, 0, 255, 255}, 1));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// A fixed width spans the whole target whatever its aspect; without one the width follows the
// aspect. The quad spans -1..1 on a 64 x 32 target with a visible height of 4.
TEST_F(RenderTest, OrthographicFixedWidthSpansTheTarget) {
    struct Case {
        std::optional<float> width;
        std::uint32_t left, right;  // first and last column of the quad
    };
    for (const Case& c : {Case{4.0f, 16, 47}, Case{std::nullopt, 24, 39}, Case{16.0f, 28, 35}}) {
        SCOPED_TRACE(c.width ? *c.width : 0.0f);
        auto target = make_target(64, 32);
        RenderScene scene;
        Camera cam = camera_to(target);
        cam.projection = OrthographicProjection{4.0f, -1000.0f, 1000.0f, c.width};
        cam.clear_color = glm::vec4(0, 0, 1, 1);
        scene.cameras.push_back(cam);
        scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), unlit({1, 0, 0, 1})});
        PixelImage px = draw(scene, target);
        ASSERT_EQ(px.width, 64u);
        ASSERT_EQ(px.height, 32u);
        for (std::uint32_t row : {8u, 16u, 23u}) {
            EXPECT_TRUE(near_rgba(px.at(c.left, row), {255, 0, 0, 255}, 1)) << "row " << row;
            EXPECT_TRUE(near_rgba(px.at(c.right, row), {255, 0, 0, 255}, 1)) << "row " << row;
            EXPECT_TRUE(near_rgba(px.at(c.left - 1, row), {0, 0, 255, 255}, 1)) << "row " << row;
            EXPECT_TRUE(near_rgba(px.at(c.right + 1, row), {0, 0, 255, 255}, 1)) << "row " << row;
        }
        EXPECT_TRUE(near_rgba(px.at(32, 7), {0, 0, 255, 255}, 1));
        EXPECT_TRUE(near_rgba(px.at(32, 24), {0, 0, 255, 255}, 1));
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// A cube lit by a sun along -Z with illuminance pi shows its albedo on the face towards the
// light, nothing on faces turned away, and the ambient term adds base * ambient.
TEST_F(RenderTest, LitCubeShowsLambertShading) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target, {0, 0, 6});
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    StandardMaterial m;
    m.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
    m.perceptual_roughness = 1.0f;
    m.reflectance = 0.0f;
    scene.items.push_back({renderer->meshes().add(cube_mesh(1.0f)), renderer->materials().add(Material(m))});
    DirectionalLight sun;
    sun.direction = {0, 0, -1};  // travels away from the camera: lights the face we see
    scene.directional_lights = {sun};
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 8));

    // Light from behind: the front face is dark.
    scene.directional_lights[0].light.direction = {0, 0, 1};
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {0, 0, 0, 255}, 2));

    // Ambient only.
    scene.directional_lights.clear();
    scene.cameras[0].ambient = AmbientLight{glm::vec3(1.0f), 0.5f};
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {srgb(0.25f), srgb(0.25f), srgb(0.25f), 255}, 8));
    EXPECT_TRUE(errors.empty());
}

// Front faces are counter-clockwise; back faces are culled unless the material is double-sided.
TEST_F(RenderTest, BackFacesAreCulledUnlessDoubleSided) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target, {0, 0, -5});  // behind the quad, which faces +Z
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    auto mesh = renderer->meshes().add(quad_mesh({1, 1}));
    scene.items.push_back({mesh, unlit({0, 1, 0, 1})});
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {0, 0, 0, 255}, 1));
    StandardMaterial two;
    two.base_color = {0, 1, 0, 1};
    two.unlit = true;
    two.double_sided = true;
    scene.items[0].material = renderer->materials().add(Material(two));
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {0, 255, 0, 255}, 1));
}

TEST_F(RenderTest, RenderLayersAndViewportsLimitWhatACameraDraws) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    cam.viewport = Viewport{{0, 0}, {32, 64}};  // left half only
    scene.cameras.push_back(cam);
    DrawItem on_layer_1{renderer->meshes().add(quad_mesh({2, 2})), unlit({1, 0, 0, 1})};
    on_layer_1.layers = RenderLayers::layer(1);
    scene.items.push_back(on_layer_1);
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(16, 32), {0, 0, 0, 255}, 1));  // not on the camera's layer
    EXPECT_EQ(last_stats.visible[0][0], 0);

    scene.cameras[0].layers.bits = 0b11;
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(16, 32), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(48, 32), {0, 0, 0, 0}, 1));  // outside the viewport: untouched
    EXPECT_EQ(last_stats.visible[0][0], 1);
}

TEST_F(RenderTest, FrustumCullingSetsTheVisibleFlagPerItem) {
    auto target = make_target();
    RenderScene scene;
    scene.cameras.push_back(camera_to(target, {0, 0, 5}));
    auto cube = renderer->meshes().add(cube_mesh(0.5f));
    auto mat = unlit({1, 1, 1, 1});
    scene.items.push_back({cube, mat});
    scene.items.push_back({cube, mat, glm::translate(glm::mat4(1.0f), glm::vec3(50, 0, 0))});
    scene.items.push_back({cube, mat, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 10))});  // behind the camera
    draw(scene, target);
    ASSERT_EQ(last_stats.visible.size(), 1u);
    EXPECT_EQ(last_stats.visible[0], (std::vector<std::uint8_t>{1, 0, 0}));
    EXPECT_EQ(last_stats.culled, 2u);
    EXPECT_EQ(last_stats.draws, 1u);
}

// A camera that is not recorded reports what it sees, as a drawn one does, and leaves its target
// as the last drawn frame wrote it: no clear, no draws.
TEST_F(RenderTest, AnUnrecordedCameraCullsButLeavesItsTarget) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target, {0, 0, 5});
    cam.clear_color = glm::vec4(0, 0, 1, 1);
    scene.cameras.push_back(cam);
    auto cube = renderer->meshes().add(cube_mesh(0.5f));
    scene.items.push_back({cube, unlit({1, 0, 0, 1})});
    scene.items.push_back({cube, unlit({1, 0, 0, 1}), glm::translate(glm::mat4(1.0f), glm::vec3(50, 0, 0))});
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {255, 0, 0, 255}, 1));

    scene.cameras[0].recorded = false;
    scene.cameras[0].clear_color = glm::vec4(0, 1, 0, 1);
    scene.items[0].transform = glm::translate(glm::mat4(1.0f), glm::vec3(50, 0, 0));
    scene.items[1].transform = glm::mat4(1.0f);
    const PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 0, 0, 255}, 1));  // the drawn frame's picture
    EXPECT_TRUE(near_rgba(px.at(2, 2), {0, 0, 255, 255}, 1));    // nor cleared
    ASSERT_EQ(last_stats.visible.size(), 1u);
    EXPECT_EQ(last_stats.visible[0], (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(last_stats.draws, 0u);
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// A view that is culled but not drawn (the interface covers its target, or the camera is held
// back) still asks for the pipelines of what it sees and of its shadow casters, so the first frame
// it is drawn again is whole.
TEST_F(RenderTest, AViewNotDrawnAsksForItsPipelinesMeanwhile) {
    struct Case {
        const char* what;
        bool covered;
        std::uint32_t samples;
    };
    for (const Case& c : {Case{"covered by the interface", true, 1}, Case{"not recorded", false, 4}}) {
        SCOPED_TRACE(c.what);
        auto target = make_target();
        RenderScene scene;
        Camera cam = camera_to(target, {0, 0, 6});
        cam.projection = OrthographicProjection{4.0f};
        cam.msaa_samples = c.samples;
        cam.recorded = c.covered;
        scene.cameras.push_back(cam);
        StandardMaterial m;
        m.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
        scene.items.push_back({renderer->meshes().add(cube_mesh(1.0f)), renderer->materials().add(Material(m))});
        DirectionalLight sun;
        sun.direction = {0, 0, -1};
        sun.shadows_enabled = true;
        scene.directional_lights = {sun};
        if (c.covered) {
            scene.ui_target = target;
            scene.overlays.push_back([](const OverlayContext&) {});
            scene.ui_covers_target = true;
        }
        auto hidden = renderer->render(scene);
        ASSERT_TRUE(hidden.ok()) << hidden.error().to_string();
        EXPECT_EQ(hidden->draws, 0u);
        renderer->wait_for_pipelines();

        scene.cameras[0].recorded = true;
        scene.overlays.clear();
        scene.ui_covers_target = false;
        auto drawn = renderer->render(scene);
        ASSERT_TRUE(drawn.ok()) << drawn.error().to_string();
        EXPECT_EQ(drawn->waiting_for_pipeline, 0u);
        EXPECT_GE(drawn->draws, 1u);
        auto px = renderer->read_image(target);
        ASSERT_TRUE(px.ok()) << px.error().to_string();
        EXPECT_GT(px->at(32, 32)[0], 40) << "the lit cube";
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(RenderTest, CamerasDrawInOrderAndWithoutClearOverTheTarget) {
    auto target = make_target();
    RenderScene scene;
    Camera second = camera_to(target);
    second.projection = OrthographicProjection{4.0f};
    second.order = 1;
    second.clear_color.reset();
    second.layers = RenderLayers::layer(1);
    Camera first = camera_to(target);
    first.clear_color = glm::vec4(0, 0, 1, 1);
    scene.cameras = {second, first};
    DrawItem small{renderer->meshes().add(quad_mesh({0.5f, 0.5f})), unlit({1, 1, 0, 1})};
    small.layers = RenderLayers::layer(1);
    scene.items.push_back(small);
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 255, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(2, 2), {0, 0, 255, 255}, 1));  // the first camera's clear shows through
}

TEST_F(RenderTest, DepthBiasLiftsAHigherLayerOverACoplanarOne) {
    auto target = make_target();
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    StandardMaterial top;
    top.base_color = {1, 0, 0, 1};
    top.unlit = true;
    top.depth_bias = 1.0f;
    auto over = renderer->materials().add(Material(top));
    auto under = unlit({0, 1, 0, 1});
    for (bool top_first : {true, false}) {
        SCOPED_TRACE(top_first ? "top listed first" : "top listed last");
        RenderScene scene;
        Camera cam = camera_to(target, {0.3f, 0.2f, 5});
        scene.cameras.push_back(cam);
        scene.items.push_back({quad, top_first ? over : under});
        scene.items.push_back({quad, top_first ? under : over});
        EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {255, 0, 0, 255}, 1));
    }
}

}  // namespace
}  // namespace engine::render::test
