// The swapchain path on a real SDL window; skipped where no display is available (run it under
// Xvfb to cover it).
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "render_fixture.hpp"

namespace engine::render::test {
namespace {

TEST(WindowSurface, PresentsAndScreenshotsTheWindow) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("render test", 0, 0, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    if (!window) {
        SDL_Quit();
        GTEST_SKIP() << SDL_GetError();
    }
    {
        RendererOptions options;
        options.device.window_surfaces = true;
        options.device.want_swapchain = true;
        options.cache_dir = "render-test-cache";
        auto made = Renderer::create(options);
        ASSERT_TRUE(made.ok()) << made.error().display();
        Renderer& r = **made;
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        ASSERT_TRUE(SDL_Vulkan_CreateSurface(window, r.device().instance(), &surface)) << SDL_GetError();
        auto attached = r.attach_surface(surface, 64, 48, false);
        ASSERT_TRUE(attached.ok()) << attached.error().display();
        ASSERT_TRUE(r.surface_size().has_value());

        RenderScene scene;
        Camera cam;  // draws to the window
        cam.clear_color = glm::vec4(1, 0, 0, 1);
        scene.cameras.push_back(cam);
        scene.ui.push_back({{0, 0}, {8, 8}, glm::vec4(0, 0, 1, 1), {}});
        auto path = std::filesystem::path("window-shot.png");
        std::optional<RenderResult<std::filesystem::path>> shot;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.render(scene).ok());
        r.request_screenshot(WindowTarget{}, path, [&](RenderResult<std::filesystem::path> p) { shot = std::move(p); });
        ASSERT_TRUE(r.render(scene).ok());
        r.wait_for_screenshots();
        ASSERT_TRUE(shot.has_value());
        ASSERT_TRUE(shot->ok()) << shot->error().display();
        auto png = read_png(path);
        ASSERT_TRUE(png.ok());
        EXPECT_TRUE(near_rgba(png->at(png->width / 2, png->height / 2), {255, 0, 0, 255}, 1));
        EXPECT_TRUE(near_rgba(png->at(2, 2), {0, 0, 255, 255}, 1));
        std::filesystem::remove(path);

        r.set_vsync(true);
        r.resize_surface(32, 32);
        EXPECT_TRUE(r.render(scene).ok());
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

TEST(WindowSurface, OverlayAloneIsInTheWindowScreenshot) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("overlay test", 0, 0, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    if (!window) {
        SDL_Quit();
        GTEST_SKIP() << SDL_GetError();
    }
    {
        RendererOptions options;
        options.device.window_surfaces = true;
        options.device.want_swapchain = true;
        options.cache_dir = "render-test-cache";
        auto made = Renderer::create(options);
        ASSERT_TRUE(made.ok()) << made.error().display();
        Renderer& r = **made;
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        ASSERT_TRUE(SDL_Vulkan_CreateSurface(window, r.device().instance(), &surface)) << SDL_GetError();
        ASSERT_TRUE(r.attach_surface(surface, 64, 48, false).ok());
        ASSERT_TRUE(r.surface_size().has_value());
        VkExtent2D extent{r.surface_size()->x, r.surface_size()->y};

        // No camera and no quad: the overlays alone make the window picture.
        RenderScene scene;
        std::vector<OverlayContext> seen;
        scene.overlays.push_back(clear_overlay({{0, 0}, extent}, VkClearColorValue{{0.0f, 1.0f, 0.0f, 1.0f}}, &seen));
        scene.overlays.push_back(clear_overlay({{0, 0}, {8, 8}}, VkClearColorValue{{0.0f, 0.0f, 1.0f, 1.0f}}));
        auto path = std::filesystem::path("window-overlay-shot.png");
        std::optional<RenderResult<std::filesystem::path>> shot;
        r.request_screenshot(WindowTarget{}, path, [&](RenderResult<std::filesystem::path> p) { shot = std::move(p); });
        ASSERT_TRUE(r.render(scene).ok());
        r.wait_for_screenshots();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].extent.width, extent.width);
        EXPECT_EQ(seen[0].extent.height, extent.height);
        ASSERT_TRUE(shot.has_value());
        ASSERT_TRUE(shot->ok()) << shot->error().display();
        auto png = read_png(path);
        ASSERT_TRUE(png.ok());
        EXPECT_TRUE(near_rgba(png->at(png->width / 2, png->height / 2), {0, 255, 0, 255}, 1));
        EXPECT_TRUE(near_rgba(png->at(2, 2), {0, 0, 255, 255}, 1));
        std::filesystem::remove(path);
        EXPECT_TRUE(r.render(scene).ok());  // the next frame presents again from the overlays alone
        EXPECT_EQ(seen.size(), 2u);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
}  // namespace engine::render::test
