// The windowed runner with a real X11 display: an Xvfb server started for the test.
#include <gtest/gtest.h>

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/ecs.hpp"
#include "engine/window.hpp"

using namespace engine;

namespace {

// Starts Xvfb on a free display (it reports the number through -displayfd); stops it at the end.
class Xvfb {
public:
    Xvfb() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Seen {
    int frames = 0;
    bool resized = false;
    std::string title;
};

}  // namespace

TEST(WindowRunnerX11, OpensAWindowAndFollowsASizeChange) {
    Xvfb server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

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
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.world().resource<Seen>()->title, "Kelvoru Vakle");
    EXPECT_TRUE(app.world().resource<Seen>()->resized);
}
