/*
 * Checks that overlay callbacks draw last on the UI target, over camera output and UI quads, in
 * the order they were added, and that their work reaches screenshots. The overlays come from the
 * fixture's clear_overlay, which fills a rectangle with one colour, so a pixel tells which layer
 * wrote it last. Scenes name their target through ui_target, which also works without a camera.
 */
#include <filesystem>
#include <optional>
#include <vector>

#include <unistd.h>

#include "render_fixture.hpp"

namespace engine::render::test {
namespace {

// Channels are either 0 or 1, which sRGB encoding leaves at 0 and 255, so the expected pixels need
// no conversion.
constexpr VkClearColorValue RED{{1.0f, 0.0f, 0.0f, 1.0f}};
constexpr VkClearColorValue GREEN{{0.0f, 1.0f, 0.0f, 1.0f}};

TEST_F(RenderTest, OverlayDrawsOverTheCameraAndTheUiQuads) {
    auto target = make_target(32, 32);
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.clear_color = glm::vec4(0, 0, 1, 1);
    scene.cameras.push_back(cam);
    // Covers the left half, x from 0 to 16, so the overlay below lies partly on the quad and
    // partly on the bare camera picture.
    scene.ui.push_back({{0, 0}, {16, 32}, glm::vec4(1, 1, 0, 1)});
    scene.ui_target = target;
    // Collects the context the overlay is called with. The overlay gets its address, so it must
    // live until the drawing is done.
    std::vector<OverlayContext> seen;
    // Offset and extent, not two corners: x runs from 8 to 24 and y from 8 to 16.
    scene.overlays.push_back(clear_overlay({{8, 8}, {16, 8}}, RED, &seen));
    auto px = draw(scene, target);
    ASSERT_EQ(px.width, 32u);
    EXPECT_TRUE(near_rgba(px.at(4, 4), {255, 255, 0, 255}, 1));    // UI quad
    EXPECT_TRUE(near_rgba(px.at(28, 4), {0, 0, 255, 255}, 1));     // camera clear
    EXPECT_TRUE(near_rgba(px.at(10, 12), {255, 0, 0, 255}, 1));    // overlay over the quad
    EXPECT_TRUE(near_rgba(px.at(20, 12), {255, 0, 0, 255}, 1));    // overlay over the camera
    EXPECT_TRUE(near_rgba(px.at(20, 20), {0, 0, 255, 255}, 1));    // outside the rectangle
    ASSERT_FALSE(seen.empty());
    // The overlay records Vulkan commands itself, so it must be handed a live command buffer and
    // the image with its true format and size.
    EXPECT_NE(seen.back().cmd, VK_NULL_HANDLE);
    EXPECT_NE(seen.back().image, VK_NULL_HANDLE);
    EXPECT_EQ(seen.back().format, VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(seen.back().extent.width, 32u);
    EXPECT_EQ(seen.back().extent.height, 32u);
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

TEST_F(RenderTest, OverlaysRunInOrderInAFrameWithoutCamerasOrQuads) {
    auto target = make_target(32, 32);
    RenderScene scene;
    // With no camera in the scene, this is what names the image to draw on.
    scene.ui_target = target;
    scene.overlays.push_back(clear_overlay({{0, 0}, {32, 16}}, RED));
    // The first overlay takes the top half and this one the left half. They overlap in the top
    // left quarter, where the order shows.
    scene.overlays.push_back(clear_overlay({{0, 0}, {16, 32}}, GREEN));
    // Twice: the second frame starts from the layout the first left.
    for (int frame = 0; frame < 2; ++frame) {
        auto stats = renderer->render(scene);
        ASSERT_TRUE(stats.ok()) << stats.error().to_string();
        // Read back inside the loop, so the first frame is checked on its own before the second
        // draws over it.
        auto px = renderer->read_image(target);
        ASSERT_TRUE(px.ok()) << px.error().to_string();
        EXPECT_TRUE(near_rgba(px->at(4, 4), {0, 255, 0, 255}, 1));    // the second overwrote the first
        EXPECT_TRUE(near_rgba(px->at(24, 4), {255, 0, 0, 255}, 1));   // the first alone
        EXPECT_TRUE(near_rgba(px->at(4, 24), {0, 255, 0, 255}, 1));   // the second alone
        EXPECT_TRUE(near_rgba(px->at(24, 24), {0, 0, 0, 0}, 1));      // neither: the target's initial clear
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

TEST_F(RenderTest, OverlayIsInTheScreenshotOfItsTarget) {
    auto target = make_target(32, 32);
    RenderScene scene;
    scene.ui_target = target;
    scene.overlays.push_back(clear_overlay({{0, 0}, {32, 32}}, RED));
    // The frame is rendered from inside the helper, through the lambda, so its result is checked
    // there.
    auto png = screenshot(target, "vakle-overlay-shot", [&] { EXPECT_TRUE(renderer->render(scene).ok()); });
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(near_rgba(png->at(16, 16), {255, 0, 0, 255}, 1));
}

}  // namespace
}  // namespace engine::render::test
