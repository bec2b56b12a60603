// A drawn burst under lavapipe: the sparks over a black sky add their colour around the burst
// point and leave the far corners black.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "atmosphere/look.hpp"
#include "atmosphere/sparks.hpp"
#include "engine/render/renderer.hpp"

namespace vakle::atmosphere {
namespace {

namespace render = engine::render;

// Builds the sparks of one burst without the game's systems, lets them fly for a moment, draws
// them into a 64 by 64 image and reads the pixels back.
TEST(AtmospherePixels, ABurstOverBlackAddsColourAroundItsPoint) {
    auto made = render::Renderer::create(render::RendererOptions{});
    ASSERT_TRUE(made) << made.error().to_string();
    std::shared_ptr<render::Renderer> r = std::move(*made);
    FireworkLook look;
    look.spark_mesh = r->meshes().add(render::quad_mesh({0.5f, 0.5f}));
    look.glow = r->images().add(render::Image::rgba8(SPARK_SIZE, SPARK_SIZE, spark_pixels(), true));
    const auto red = firework_material(colour_key({255, 70, 70}), r->materials(), look);
    const auto target = r->images().add(render::Image::target(64, 64));

    const glm::vec3 eye{0.0f, 20.0f, 30.0f};
    const glm::vec3 point{0.0f, 20.0f, 0.0f};
    const glm::mat4 camera_place = render::look_at(eye, point);
    // The camera's rotation, given to every spark so that the flat quads face the viewer.
    const glm::quat turn = engine::Transform::from_matrix(camera_place).rotation;
    Rocket rocket;
    // Both materials are the same red, so the colour check holds whichever of the two a spark
    // uses.
    rocket.material_a = rocket.material_b = red;
    rocket.burst = point;
    rocket.size = 1.0f;
    // A fixed seed keeps the burst, and with it the count of lit pixels, the same in each run.
    rocket.seed = 4;
    render::RenderScene scene;
    render::Camera camera;
    camera.transform = camera_place;
    camera.target = target;
    camera.clear_color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    scene.cameras.push_back(camera);
    for (NewSpark s : burst_sparks(rocket, eye)) {
        engine::Transform t = engine::Transform::from_translation(point);
        // Six steps of 0.05 s show the burst 0.3 s after it opens, when the sparks have left the
        // common point. The loop works on copies, so moving them is free to change them.
        for (int i = 0; i < 6; ++i) move_spark(s.spark, t.translation, 0.05f);
        pose_spark(s.spark, turn, t);
        render::DrawItem item(look.spark_mesh, red, t.to_matrix());
        item.casts_shadows = false;
        scene.items.push_back(item);
    }
    // The pipelines compile on worker threads: frames until every spark is drawn.
    bool drawn = false;
    for (int i = 0; i < 3000 && !drawn; ++i) {
        auto stats = r->render(scene);
        ASSERT_TRUE(stats) << stats.error().to_string();
        // Nothing may be waiting and something must have been drawn; a frame that skipped its
        // sparks would read back black.
        drawn = stats->waiting_for_pipeline == 0 && stats->waiting_for_assets == 0 && stats->draws > 0;
        if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(drawn);
    auto px = r->read_image(target);
    ASSERT_TRUE(px) << px.error().to_string();
    int lit = 0;
    // The camera looks straight at the burst, so its point falls in the middle of the image; the
    // search covers the 16 by 16 pixels around it.
    for (std::uint32_t y = 24; y < 40; ++y)
        for (std::uint32_t x = 24; x < 40; ++x) {
            const auto c = px->at(x, y);
            // Red may equal blue, as overlapping sparks add up and can reach white.
            if (c[0] > 40 && c[0] >= c[2]) ++lit;
        }
    EXPECT_GT(lit, 20);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}}) {
        const auto c = px->at(x, y);
        EXPECT_LT(c[0] + c[1] + c[2], 10) << x << "," << y;
    }
}

}  // namespace
}  // namespace vakle::atmosphere
