// The swapchain path on a real SDL window on a private Xvfb display.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <optional>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "engine/message.hpp"
#include "engine/render/plugin.hpp"
#include "engine/window.hpp"
#include "render_fixture.hpp"
#include "support/xvfb.hpp"
#include "x_place.hpp"

namespace engine::render::test {
namespace {

// A hidden 64x48 SDL window on its own X server with a renderer presenting to it.
class WindowSurface : public ::testing::Test {
protected:
    // The steps build on each other: the display goes into env_ before SDL_Init connects to it,
    // and the surface needs both a window and the renderer's instance. A failed ASSERT leaves this
    // method early; the test body is then skipped, but TearDown still runs.
    void SetUp() override {
        if (server_.display().empty()) SUPPORT_DISPLAY_UNAVAILABLE(server_.failure());
        env_.emplace(server_.display());
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Set only once SDL_Init has succeeded, so TearDown calls SDL_Quit only for an SDL that
        // was started.
        sdl_ = true;
        window_ = SDL_CreateWindow("render test", 0, 0, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        RendererOptions options;
        options.device.window_surfaces = true;
        options.device.want_swapchain = true;
        options.cache_dir = "render-test-cache";
        auto made = Renderer::create(options);
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        renderer_ = std::move(*made);
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        // A Vulkan surface belongs to one instance, so the renderer is created first and lends its
        // own instance to SDL.
        ASSERT_TRUE(SDL_Vulkan_CreateSurface(window_, renderer_->device().instance(), &surface)) << SDL_GetError();
        auto attached = renderer_->attach_surface(surface, 64, 48, false);
        ASSERT_TRUE(attached.ok()) << attached.error().to_string();
        // The tests dereference surface_size() unchecked, so an absent size has to stop them here.
        ASSERT_TRUE(renderer_->surface_size().has_value());
    }
    // Undoes SetUp in reverse and copes with one that stopped halfway: renderer_ and env_ may be
    // empty, window_ null and sdl_ false.
    void TearDown() override {
        renderer_.reset();  // before the window it presents to
        if (window_) SDL_DestroyWindow(window_);
        if (sdl_) SDL_Quit();
        env_.reset();
    }
    // Renders one frame with a window screenshot requested and returns the picture.
    PixelImage shoot(const RenderScene& scene, const std::filesystem::path& path) {
        // Stays empty if the callback never runs, which tells a lost screenshot from one delivered
        // with an error. The callback writes to this local by reference, so the wait below has to
        // come before the return.
        std::optional<RenderResult<std::filesystem::path>> shot;
        renderer_->request_screenshot(WindowTarget{}, path,
                                      [&](RenderResult<std::filesystem::path> p) { shot = std::move(p); });
        // Exactly one frame is rendered per call; the overlay test counts on it when it expects
        // one recorded context.
        EXPECT_TRUE(renderer_->render(scene).ok());
        renderer_->wait_for_screenshots();
        EXPECT_TRUE(shot.has_value());
        if (shot) {
            EXPECT_TRUE(shot->ok()) << shot->error().to_string();
        }
        // EXPECT is used because a method returning a value cannot use ASSERT. On failure the
        // caller gets a default picture, so callers check the width before they sample pixels.
        auto png = read_png(path);
        EXPECT_TRUE(png.ok());
        std::filesystem::remove(path);
        return png.ok() ? std::move(*png) : PixelImage{};
    }
    Renderer& r() { return *renderer_; }
    SDL_Window* window() { return window_; }

private:
    // Declared first and thus destroyed last: the X server outlives everything that connects to
    // it.
    support::display::Xvfb server_;
    std::optional<support::display::X11Env> env_;
    bool sdl_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

TEST_F(WindowSurface, PresentsAndScreenshotsTheWindow) {
    RenderScene scene;
    Camera cam;  // draws to the window
    cam.clear_color = glm::vec4(1, 0, 0, 1);
    scene.cameras.push_back(cam);
    // The blue quad covers pixels 0 to 7 in each direction, so (2, 2) falls inside it, while the
    // middle of a 64x48 picture, (32, 24), shows the camera's red. Channels of 0 and 1 are the
    // same in linear and sRGB, so the expected bytes need no conversion.
    scene.ui.push_back({{0, 0}, {8, 8}, glm::vec4(0, 0, 1, 1), {}});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(r().render(scene).ok());
    PixelImage png = shoot(scene, "window-shot.png");
    ASSERT_GT(png.width, 2u);
    EXPECT_TRUE(near_rgba(png.at(png.width / 2, png.height / 2), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(png.at(2, 2), {0, 0, 255, 255}, 1));

    r().set_vsync(true);
    // Changes the vsync setting and the requested size together, with no frame between; the next
    // frame has to succeed with both pending.
    r().resize_surface(32, 32);
    EXPECT_TRUE(r().render(scene).ok());
}

TEST_F(WindowSurface, OverlayAloneIsInTheWindowScreenshot) {
    VkExtent2D extent{r().surface_size()->x, r().surface_size()->y};
    // No camera and no quad: the overlays alone make the window picture.
    RenderScene scene;
    std::vector<OverlayContext> seen;
    // Only this overlay records its context, so `seen` grows by one per frame although two
    // overlays run.
    scene.overlays.push_back(clear_overlay({{0, 0}, extent}, VkClearColorValue{{0.0f, 1.0f, 0.0f, 1.0f}}, &seen));
    // Comes second and loads what the first one stored, so blue at (2, 2) shows that overlays run
    // in list order and keep earlier pixels.
    scene.overlays.push_back(clear_overlay({{0, 0}, {8, 8}}, VkClearColorValue{{0.0f, 0.0f, 1.0f, 1.0f}}));
    PixelImage png = shoot(scene, "window-overlay-shot.png");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].extent.width, extent.width);
    EXPECT_EQ(seen[0].extent.height, extent.height);
    ASSERT_GT(png.width, 2u);
    EXPECT_TRUE(near_rgba(png.at(png.width / 2, png.height / 2), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(png.at(2, 2), {0, 0, 255, 255}, 1));
    EXPECT_TRUE(r().render(scene).ok());  // the next frame presents again from the overlays alone
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WindowSurface, SwapchainIsMadeAnewOnlyForAnotherSurfaceSize) {
    RenderScene scene;
    scene.cameras.push_back(Camera{});
    // Rendered before the sink is attached, so log lines from the first swapchain stay out of the
    // count.
    ASSERT_TRUE(r().render(scene).ok());
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    spdlog::default_logger()->sinks().push_back(log);
    // Counts over all lines the sink still holds, so the result is cumulative: 0 after the first
    // loop and 1 after the second mean one new swapchain in the whole test.
    const auto made = [&] {
        std::size_t n = 0;
        for (const auto& line : log->last_formatted()) n += line.find("render: swapchain ") != std::string::npos;
        return n;
    };
    // Asked for another size the surface does not have: the swapchain stays.
    for (int i = 0; i < 3; ++i) {
        r().resize_surface(100, 80);
        ASSERT_TRUE(r().render(scene).ok());
    }
    EXPECT_EQ(made(), 0u);
    EXPECT_EQ(r().surface_size(), glm::uvec2(64, 48));
    // The window grows: made once at its new size.
    SDL_SetWindowSize(window(), 80, 60);
    SDL_PumpEvents();
    // Three frames with the same request: a swapchain made anew on each would give 3, not 1.
    for (int i = 0; i < 3; ++i) {
        r().resize_surface(80, 60);
        ASSERT_TRUE(r().render(scene).ok());
    }
    EXPECT_EQ(made(), 1u);
    EXPECT_EQ(r().surface_size(), glm::uvec2(80, 60));
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), log), sinks.end());
}

// The windowed runner with the render plugin: the surface made on the primary window is let go
// of before the runner destroys the window at the end.
TEST(WindowedApp, SurfaceGoesBeforeTheWindow) {
    support::display::Xvfb server;
    if (server.display().empty()) SUPPORT_DISPLAY_UNAVAILABLE(server.failure());
    support::display::X11Env env(server.display());
    App app;
    WindowPlugin windows;
    Window window;
    window.resolution = WindowResolution(64, 48).with_scale_factor_override(1.0f);
    window.visible = false;
    windows.primary_window = window;
    app.add_plugins(std::move(windows));
    RenderPlugin plugin;
    plugin.options.cache_dir = "render-test-cache";
    app.add_plugins(std::move(plugin));
    // Taken before the run so that the system and the checks after app.run() ask the same
    // renderer.
    auto held = app.world().resource<RenderContext>()->renderer;
    bool had_surface = false;
    app.add_systems(UPDATE, sys("end", [&](Local<int> frames, MessageWriter<AppExit> exit) {
                        // Latched, so it does not matter in which of the five frames the surface
                        // first exists. Without this flag the final check would also pass for a
                        // renderer that never had one.
                        had_surface = had_surface || held->surface_size().has_value();
                        if (++*frames == 5) exit.write(AppExit::success());
                    }));
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(had_surface);
    EXPECT_FALSE(held->surface_size().has_value());
    EXPECT_TRUE(app.world().resource<RenderErrors>()->errors.empty());
}

// A shown 1600 x 900 window of the windowed runner with the render plugin, on screens smaller
// and larger than it: full screen covers the display, a window is at most the display's usable
// area and centred on it, and the swapchain is made once, at the window's size.
TEST(WindowedApp, WindowFitsItsDisplayAndItsSwapchainIsMadeOnce) {
    struct Case {
        const char* screen;
        WindowMode mode;
        XPlace want;
    };
    // On 1280x720 the 1600x900 window is too large both ways and shrinks to the whole screen. On
    // 1920x1080 it fits and is centred: (1920 - 1600) / 2 = 160 and (1080 - 900) / 2 = 90.
    const Case cases[] = {
        {"1280x720x24", WindowMode::BorderlessFullscreen, {0, 0, 1280, 720}},
        {"1280x720x24", WindowMode::Windowed, {0, 0, 1280, 720}},
        {"1920x1080x24", WindowMode::BorderlessFullscreen, {0, 0, 1920, 1080}},
        {"1920x1080x24", WindowMode::Windowed, {160, 90, 1600, 900}},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.screen) + (c.mode == WindowMode::Windowed ? ", windowed" : ", full screen");
        support::display::Xvfb server(c.screen);
        if (server.display().empty()) SUPPORT_DISPLAY_UNAVAILABLE(server.failure());
        support::display::X11Env env(server.display());
        auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
        // Attached before the app exists, unlike in the swapchain test above, so the very first
        // swapchain counts too.
        spdlog::default_logger()->sinks().push_back(log);
        std::optional<XPlace> placed;
        std::optional<glm::uvec2> surface, told;
        {
            // The app lives in a block of its own: its window and renderer plugin are gone before
            // the log is read and before this case's X server stops.
            App app;
            WindowPlugin windows;
            Window window;
            window.resolution = WindowResolution(1600, 900).with_scale_factor_override(1.0f);
            window.mode = c.mode;
            windows.primary_window = window;
            app.add_plugins(std::move(windows));
            RenderPlugin plugin;
            plugin.options.cache_dir = "render-test-cache";
            app.add_plugins(std::move(plugin));
            app.world().spawn(Camera{});
            auto held = app.world().resource<RenderContext>()->renderer;
            app.add_systems(UPDATE, sys("look", [&](Local<int> frames, Query<const Window, const NativeWindow> shown,
                                                    MessageWriter<AppExit> exit) {
                                // Measures only from the 20th frame on, which gives the window
                                // time to reach its final place and size.
                                if (++*frames < 20) return;
                                for (auto [win, native] : shown) {
                                    // Has to happen inside the run, while the native window still
                                    // exists; the results are kept outside the block.
                                    placed = x_place(native.handle);
                                    told = glm::uvec2(win.resolution.physical_width, win.resolution.physical_height);
                                }
                                surface = held->surface_size();
                                exit.write(AppExit::success());
                            }));
            EXPECT_EQ(app.run(), 0) << what;
            EXPECT_TRUE(app.world().resource<RenderErrors>()->errors.empty()) << what;
        }
        auto& sinks = spdlog::default_logger()->sinks();
        // Removed before the ASSERT below, whose early return would otherwise leave the sink on
        // the process-wide logger.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), log), sinks.end());

        ASSERT_TRUE(placed.has_value()) << what;
        EXPECT_EQ(*placed, c.want) << what << ": at " << placed->x << ", " << placed->y << ", " << placed->w << " x "
                                   << placed->h;
        const glm::uvec2 size(c.want.w, c.want.h);
        // An empty optional never equals a value, so a size that was never read fails here as
        // well.
        EXPECT_EQ(told, size) << what << ": the window's own record";
        EXPECT_EQ(surface, size) << what;
        std::size_t swapchains = 0;
        for (const auto& line : log->last_formatted()) swapchains += line.find("render: swapchain ") != std::string::npos;
        // A swapchain made first at 1600x900 and again at the fitted size would count 2.
        EXPECT_EQ(swapchains, 1u) << what;
    }
}

}  // namespace
}  // namespace engine::render::test
