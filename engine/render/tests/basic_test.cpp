#include "render_fixture.hpp"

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
    EXPECT_TRUE(errors.empty()) << errors[0].display();
}

}  // namespace
}  // namespace engine::render::test
