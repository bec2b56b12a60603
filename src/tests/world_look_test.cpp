// The pieces' look on the GPU (lavapipe in CI): a space disc and a seat ring lying on a ground quad
// at the same height. The ring (depth bias 60) must win over the disc (40) where they overlap; the
// blended disc, drawn after the opaque ground, shows over it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/embedded.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/renderer.hpp"
#include "world/looks.hpp"

namespace vakle::world {
namespace {

namespace render = engine::render;

std::string rgba(std::array<std::uint8_t, 4> p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

TEST(WorldLook, DiscAndRingOverCoplanarGround) {
    auto made = render::Renderer::create(render::RendererOptions{});
    ASSERT_TRUE(made.ok()) << made.error().to_string();
    std::unique_ptr<render::Renderer> renderer = std::move(*made);
    auto& meshes = renderer->meshes();
    auto& materials = renderer->materials();

    render::StandardMaterial ground_look;
    ground_look.base_color = glm::vec4(0.2f, 0.2f, 0.2f, 1.0f);
    ground_look.unlit = true;
    const auto ground = materials.add(render::Material(ground_look));
    const auto picture = load_embedded_marker(renderer->images(), KIND_PICTURES[1]);
    ASSERT_TRUE(picture.valid());
    const auto disc_look = materials.add(render::Material(space_material(picture)));
    const auto ring_look = materials.add(render::Material(seat_ring_material(0)));

    // Ground, disc and ring all lie at y = 0: the disc 0.07 and the ring 0.1 above their origins.
    render::RenderScene scene;
    scene.items.push_back({meshes.add(render::plane_mesh(2.0f)), ground});
    scene.items.push_back({meshes.add(space_disc_mesh()), disc_look, glm::translate(glm::mat4(1.0f), {0.0f, -0.07f, 0.0f})});
    scene.items.push_back({meshes.add(seat_ring_mesh()), ring_look, glm::translate(glm::mat4(1.0f), {0.0f, -0.1f, 0.0f})});
    const auto target = renderer->images().add(render::Image::target(64, 64));
    render::Camera camera;
    camera.target = target;
    camera.projection = render::OrthographicProjection{4.0f};  // 16 pixels per yard
    camera.transform = render::look_at({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    scene.cameras.push_back(camera);
    for (int i = 0; i < 6; ++i) {
        auto stats = renderer->render(scene);
        ASSERT_TRUE(stats.ok()) << stats.error().to_string();
        if (renderer->count_pending_pipelines() == 0 && stats->waiting_for_pipeline == 0 && stats->waiting_for_assets == 0)
            break;
        renderer->wait_for_pipelines();
    }
    auto px = renderer->read_image(target);
    ASSERT_TRUE(px.ok()) << px.error().to_string();

    // The disc's middle shows its picture's middle (the blue space's white cross).
    const auto decoded = render::Image::from_png(*engine::embedded::find(KIND_PICTURES[1]));
    ASSERT_TRUE(decoded.ok());
    const std::size_t mid = (256 * 512 + 256) * 4;
    const auto centre = px->at(32, 32);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], std::to_integer<int>(decoded->levels[0][mid + c]), 8) << rgba(centre);

    // Round the ring (0.65 out) its seat colour, sRGB (0.898, 0.282, 0.302); round the disc
    // (1.1 out) its blue ground; beyond it (1.7 out) the grey ground.
    const auto at = [&](float r, float a) {
        return px->at(static_cast<std::uint32_t>(32.0f + 16.0f * r * std::cos(a)),
                      static_cast<std::uint32_t>(32.0f + 16.0f * r * std::sin(a)));
    };
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 0.785398f + 0.2f;
        const auto ring = at(0.65f, a);
        EXPECT_NEAR(ring[0], 229, 6) << k << ": " << rgba(ring);
        EXPECT_NEAR(ring[1], 72, 6) << k << ": " << rgba(ring);
        EXPECT_NEAR(ring[2], 77, 6) << k << ": " << rgba(ring);
        const auto disc = at(1.1f, a);
        EXPECT_GT(int(disc[2]), int(disc[0]) + 100) << k << ": " << rgba(disc);
        const auto outside = at(1.7f, a);
        EXPECT_NEAR(outside[0], 124, 4) << k << ": " << rgba(outside);
        EXPECT_NEAR(outside[2], 124, 4) << k << ": " << rgba(outside);
    }
}

}  // namespace
}  // namespace vakle::world
