// The windowed runner with a real X11 display: an Xvfb server started for the test.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "engine/ecs.hpp"
#include "engine/window.hpp"
#include "support/xvfb.hpp"

using namespace engine;

namespace {

struct Seen {
    int frames = 0;
    bool resized = false;
    std::string title;
};

}  // namespace

TEST(WindowRunnerX11, OpensAWindowAndFollowsASizeChange) {
    support::display::Xvfb server;
    if (server.display().empty()) SUPPORT_DISPLAY_UNAVAILABLE(server.failure());
    support::display::X11Env env(server.display());

    App app;
    WindowPlugin plugin;
    Window w;
    w.title = "Kelvoru Vakle";
    w.resolution = WindowResolution(320, 200).with_scale_factor_override(1.0f);
    plugin.primary_window = w;
    app.add_plugins(std::move(plugin));
    app.insert_resource(FrameLimit{std::chrono::milliseconds(5)});
    app.init_resource<Seen>();
    app.add_systems(UPDATE, sys("drive", [](Query<Window, const NativeWindow> windows, MessageReader<WindowResized> resized,
                                            MessageWriter<AppExit> exit, ResMut<Seen> seen) {
        ++seen->frames;
        for (auto [win, native] : windows) {
            if (seen->frames == 1) {
                seen->title = SDL_GetWindowTitle(native.handle);
                win->resolution.set(400, 300);
            }
        }
        for (const auto& r : resized.read())
            if (r.width == 400 && r.height == 300) seen->resized = true;
        if (seen->resized) exit.write(AppExit::success());
        else if (seen->frames > 400) exit.write(AppExit::error(2));
    }));
    int code = app.run();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.world().resource<Seen>()->title, "Kelvoru Vakle");
    EXPECT_TRUE(app.world().resource<Seen>()->resized);
}
