// The windowed runner with a real X11 display: an Xvfb server started for the test.
#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/cursor_icon.hpp"
#include "engine/ecs.hpp"
#include "engine/window.hpp"
#include "support/xvfb.hpp"

using namespace engine;

namespace {

// Filled in while the app runs and checked after run() returns.
struct Seen {
    int frames = 0;
    bool resized = false;
    std::string title;
};

}  // namespace

// An app whose primary window of 320 x 200 opens on the test's own Xvfb display.
class WindowRunnerX11 : public ::testing::Test {
protected:
    // An empty display name means the server did not start, and its reason is passed on. The
    // environment is switched only for a display that exists, and before any app opens a window.
    void SetUp() override {
        if (server.display().empty()) SUPPORT_DISPLAY_UNAVAILABLE(server.failure());
        env.emplace(server.display());
    }
    // Puts the environment back at the end of each test. Resetting an empty optional is allowed,
    // so this also works when SetUp never filled it.
    void TearDown() override { env.reset(); }
    void add_window(std::string title, bool vulkan) {
        WindowPlugin plugin;
        Window w;
        w.title = std::move(title);
        w.resolution = WindowResolution(320, 200).with_scale_factor_override(1.0f);
        plugin.primary_window = w;
        plugin.vulkan = vulkan;
        app.add_plugins(std::move(plugin));
        // At 5 ms a frame, the limit of 400 frames used in these tests comes to about two seconds.
        app.insert_resource(FrameLimit{std::chrono::milliseconds(5)});
    }
    // Members are destroyed in reverse order, so the app and its window go before the server they
    // are connected to.
    support::display::Xvfb server;
    std::optional<support::display::X11Env> env;
    App app;
};

TEST_F(WindowRunnerX11, OpensAWindowAndFollowsASizeChange) {
    add_window("Kelvoru Vakle", true);
    app.init_resource<Seen>();
    app.add_systems(UPDATE, sys("drive", [](Query<Window, const NativeWindow> windows, MessageReader<WindowResized> resized,
                                            MessageWriter<AppExit> exit, ResMut<Seen> seen) {
        ++seen->frames;
        for (auto [win, native] : windows) {
            if (seen->frames == 1) {
                seen->title = SDL_GetWindowTitle(native.handle);
                // Asks for the new size once, in the first frame; the test then waits for the
                // matching WindowResized message instead of trusting the component it has just
                // written.
                win->resolution.set(400, 300);
            }
        }
        // Other resize messages may arrive, for example for the opening size, so only 400 x 300
        // counts.
        for (const auto& r : resized.read())
            if (r.width == 400 && r.height == 300) seen->resized = true;
        // Success as soon as the size is confirmed; otherwise code 2 after 400 frames, so that a
        // lost message fails the test instead of hanging it.
        if (seen->resized) exit.write(AppExit::success());
        else if (seen->frames > 400) exit.write(AppExit::error(2));
    }));
    int code = app.run();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.world().resource<Seen>()->title, "Kelvoru Vakle");
    EXPECT_TRUE(app.world().resource<Seen>()->resized);
}

// Every field starts at -1, which means "never sampled". A frame that was not reached thus differs
// from both 0 and 1 and fails the expectations.
struct CursorSeen {
    int frames = 0;
    int hidden = -1, grabbed = -1, relative = -1;  // while locked
    int shown_after = -1, grabbed_after = -1, relative_after = -1;  // after the release
};

TEST_F(WindowRunnerX11, CursorOptionsHideLockAndReleaseTheCursor) {
    add_window("cursor", false);
    app.init_resource<CursorSeen>();
    app.add_systems(UPDATE, sys("drive", [](Query<Entity, const NativeWindow, With<PrimaryWindow>> windows,
                                            Commands cmds, MessageWriter<AppExit> exit, ResMut<CursorSeen> seen) {
        ++seen->frames;
        for (auto [e, native] : windows) {
            // Inserted in the first frame and sampled in the third, which leaves the runner time
            // to apply the options to the real window.
            if (seen->frames == 1) cmds.entity(e).insert(CursorOptions{false, CursorGrabMode::Locked});
            if (seen->frames == 3) {
                // SDL_QUERY asks for the cursor's state without changing it.
                seen->hidden = SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
                seen->grabbed = SDL_GetWindowGrab(native.handle) == SDL_TRUE;
                seen->relative = SDL_GetRelativeMouseMode() == SDL_TRUE;
                // Default options replace the component rather than removing it, and must undo
                // hiding, grab and relative mode together.
                cmds.entity(e).insert(CursorOptions{});
            }
            if (seen->frames == 5) {
                seen->shown_after = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
                seen->grabbed_after = SDL_GetWindowGrab(native.handle) == SDL_TRUE;
                seen->relative_after = SDL_GetRelativeMouseMode() == SDL_TRUE;
                exit.write(AppExit::success());
            }
        }
        // Outside the window loop, so the limit still works when no window matches the query.
        if (seen->frames > 400) exit.write(AppExit::error(2));
    }));
    int code = app.run();
    EXPECT_EQ(code, 0);
    const CursorSeen& seen = *app.world().resource<CursorSeen>();
    EXPECT_EQ(seen.hidden, 1);
    EXPECT_EQ(seen.grabbed, 1);
    EXPECT_EQ(seen.relative, 1);
    EXPECT_EQ(seen.shown_after, 1);
    EXPECT_EQ(seen.grabbed_after, 0);
    EXPECT_EQ(seen.relative_after, 0);
}

struct PointerSeen {
    int frames = 0;
    int custom = -1;        // a colour cursor is set
    int system_after = -1;  // back to the system's pointer once the icon is removed
};

// Same rhythm as the cursor options test: change in frame one, sample and undo in frame three,
// sample again in frame five.
TEST_F(WindowRunnerX11, CursorIconBecomesThePointerAndGoesBack) {
    add_window("pointer", false);
    app.init_resource<PointerSeen>();
    app.add_systems(UPDATE, sys("drive", [](Query<Entity, With<PrimaryWindow>, With<NativeWindow>> windows,
                                            Commands cmds, MessageWriter<AppExit> exit, ResMut<PointerSeen> seen) {
        ++seen->frames;
        for (auto [e] : windows) {
            if (seen->frames == 1) {
                // 8 x 8 pixels of 4 bytes make 256 bytes. The loop steps from pixel to pixel and
                // sets the first and fourth byte, which gives opaque red.
                std::vector<std::uint8_t> red(8 * 8 * 4, 0);
                for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
                cmds.entity(e).insert(CursorIcon{8, 8, red, 1, 2});
            }
            if (seen->frames == 3) {
                // Compared with SDL's default cursor, since a cursor that is merely non-null could
                // still be the system's own.
                seen->custom = SDL_GetCursor() != nullptr && SDL_GetCursor() != SDL_GetDefaultCursor();
                // The removal is applied through commands, so the pointer is checked two frames
                // later.
                cmds.entity(e).remove<CursorIcon>();
            }
            if (seen->frames == 5) {
                seen->system_after = SDL_GetCursor() == SDL_GetDefaultCursor();
                exit.write(AppExit::success());
            }
        }
        if (seen->frames > 400) exit.write(AppExit::error(2));
    }));
    EXPECT_EQ(app.run(), 0);
    const PointerSeen& seen = *app.world().resource<PointerSeen>();
    EXPECT_EQ(seen.custom, 1);
    EXPECT_EQ(seen.system_after, 1);
}

namespace {

// The defaulted comparison covers all four numbers, so a window of the right size in the wrong
// place does not match.
struct Placed {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Placed&, const Placed&) = default;
};

// Lets a failed EXPECT_EQ print readable places, size first. It must stay in the namespace of
// Placed for GoogleTest to find it.
std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << p.w << " x " << p.h << " at (" << p.x << ", " << p.y << ")";
}

Placed placed(SDL_Window* handle) {
    Placed p;
    SDL_GetWindowPosition(handle, &p.x, &p.y);
    SDL_GetWindowSize(handle, &p.w, &p.h);
    return p;
}

// A mode change after start-up: the window after each mode of `modes` (the first is the start's).
struct ModeSteps {
    // The size of `seen` doubles as the step number: seen[i] is where the window settled under
    // modes[i].
    std::vector<WindowMode> modes;
    std::vector<Placed> seen;
    int frames = 0;
    int settled = 0;  // frames the window has kept its place in this step
    std::optional<Placed> last;
};

}  // namespace

// A display of 1280 x 1024, smaller than the game's 1600 x 900 window: windowed, the window is
// fitted to it (1280 x 900, centred); full screen covers it; leaving full screen gives the fitted
// windowed size and place back, whichever mode the window started in.
TEST(WindowRunnerX11Modes, LeavingFullScreenRestoresTheFittedWindowedSizeAndPlace) {
    // Declared before the environment and the apps, so the server outlives all of them.
    support::display::Xvfb server("1280x1024x24");
    if (server.display().empty()) SUPPORT_DISPLAY_UNAVAILABLE(server.failure());
    support::display::X11Env env(server.display());
    // The width is cut from 1600 to the display's 1280, so x is 0. The height of 900 fits, and
    // centring gives (1024 - 900) / 2 = 62 for y.
    const Placed windowed{0, 62, 1280, 900};
    const Placed full{0, 0, 1280, 1024};
    const struct {
        std::vector<WindowMode> modes;
        std::vector<Placed> want;
    } cases[] = {
        {{WindowMode::Windowed, WindowMode::BorderlessFullscreen, WindowMode::Windowed}, {windowed, full, windowed}},
        {{WindowMode::BorderlessFullscreen, WindowMode::Windowed, WindowMode::BorderlessFullscreen, WindowMode::Windowed},
         {full, windowed, full, windowed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modes.front() == WindowMode::Windowed ? "starting windowed" : "starting full screen");
        App app;
        WindowPlugin plugin;
        Window w;
        w.title = "modes";
        w.resolution = WindowResolution(1600, 900).with_scale_factor_override(1.0f);
        w.mode = c.modes.front();
        plugin.primary_window = w;
        plugin.vulkan = false;
        app.add_plugins(std::move(plugin));
        app.insert_resource(FrameLimit{std::chrono::milliseconds(5)});
        ModeSteps steps;
        // The first mode is already set on the window itself, so the system switches modes only
        // from the second entry on.
        steps.modes = c.modes;
        app.insert_resource(std::move(steps));
        // Each step waits until the window has kept its place for ten frames.
        app.add_systems(UPDATE, sys("drive", [](Query<Window, const NativeWindow> windows, MessageWriter<AppExit> exit,
                                                ResMut<ModeSteps> steps) {
            // Limits the whole run rather than each step: a window that never settles, or a mode
            // that is never reached, ends with code 2.
            if (++steps->frames > 2000) exit.write(AppExit::error(2));
            for (auto [win, native] : windows) {
                const Placed now = placed(native.handle);
                // In the first frame `last` is empty and equals no place, so counting starts at 0.
                // Any move resets it, so a place is accepted at its eleventh equal reading in a
                // row.
                steps->settled = steps->last == now ? steps->settled + 1 : 0;
                steps->last = now;
                if (steps->settled < 10) continue;
                steps->seen.push_back(now);
                steps->settled = 0;
                // After the push, the size is the index of the next mode: with one place seen,
                // modes[1] comes next. Ending when the sizes match keeps the index in range.
                if (steps->seen.size() == steps->modes.size()) exit.write(AppExit::success());
                else win->mode = steps->modes[steps->seen.size()];
            }
        }));
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(app.world().resource<ModeSteps>()->seen, c.want);
    }
}
