// The windowed runner over SDL's dummy video driver: real SDL windows without a display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/ecs.hpp"
#include "engine/input.hpp"
#include "engine/window.hpp"

using namespace engine;

namespace {

// SDL reads the variable when its video part starts, so the scope has to be open before the app
// runs. Declared ahead of the App in each test, it also outlives it.
struct DriverScope {
    explicit DriverScope(const char* driver) { setenv("SDL_VIDEODRIVER", driver, 1); }
    ~DriverScope() { unsetenv("SDL_VIDEODRIVER"); }
};

// Lives in the app as a resource, so the log can still be read after run() has returned.
struct Frames {
    int n = 0;
    std::vector<std::string> log;
};

// The zeroed event leaves repeat and modifiers off. SDL_PushEvent copies the event into SDL's
// queue, so the local may go out of scope.
void push_key(Uint32 window_id, SDL_Scancode code, SDL_Keycode sym, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = window_id;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = code;
    ev.key.keysym.sym = sym;
    SDL_PushEvent(&ev);
}

}  // namespace

// The system below acts as a script keyed by frame number. SDL events pushed in one frame are
// picked up before the next, so each frame checks what the previous one caused.
TEST(WindowRunner, OpensWindowFeedsInputSyncsChangesAndEndsOnClose) {
    DriverScope driver("dummy");
    App app;
    app.add_plugins(InputPlugin{});
    WindowPlugin plugin;
    Window w;
    w.title = "Kelvoru Vakle";
    w.resolution = WindowResolution(640, 360).with_scale_factor_override(1.0f);
    plugin.primary_window = w;
    app.add_plugins(std::move(plugin));
    app.init_resource<Frames>();
    app.add_systems(UPDATE, sys("drive", [](ResMut<Frames> f, Query<Entity, Window, const NativeWindow, With<PrimaryWindow>> q, Commands cmds,
                                            Res<ButtonInput<KeyCode>> keys, MessageReader<KeyboardInput> typed) {
        // Fails unless exactly one primary window exists. The extra "no window" entry would then
        // break the comparison of the log at the end.
        auto one = q.single();
        if (!one) {
            f->log.push_back("no window");
            return;
        }
        auto [e, win, native] = one.value();
        Uint32 id = SDL_GetWindowID(native.handle);
        ++f->n;
        // Runs before the frame branches, so in the second frame the typed space is logged ahead
        // of "space pressed".
        for (const auto& k : typed.read())
            if (!k.text.empty()) f->log.push_back("text " + k.text);
        if (f->n == 1) {
            f->log.push_back(std::string("title ") + SDL_GetWindowTitle(native.handle));
            f->log.push_back("size " + std::to_string(win.get().resolution.physical_width) + "x" +
                             std::to_string(win.get().resolution.physical_height));
            push_key(id, SDL_SCANCODE_SPACE, SDLK_SPACE, true);
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            text.text.windowID = id;
            std::snprintf(text.text.text, sizeof text.text.text, "%s", " ");
            SDL_PushEvent(&text);
            // Changes only the component. SDL's own title follows after the frame, which is why it
            // is read back in the second frame.
            win->title = "renamed";
            // A 4x4 icon; the runner hands it to SDL after this frame.
            cmds.entity(e).insert(WindowIcon{4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 200)});
            f->log.push_back("icon");
        } else if (f->n == 2) {
            f->log.push_back(keys->just_pressed(KeyCode::Space) ? "space pressed" : "space missing");
            f->log.push_back(std::string("title ") + SDL_GetWindowTitle(native.handle));
            // Pushed in the second frame, so the app sees the request in the third, which logs
            // nothing and is the last.
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            close.window.windowID = id;
            SDL_PushEvent(&close);
        } else if (f->n > 5) {
            f->log.push_back("still running");
        }
    }));
    int code = app.run();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.world().resource<Frames>()->log,
              (std::vector<std::string>{"title Kelvoru Vakle", "size 640x360", "icon", "text  ", "space pressed",
                                        "title renamed"}));
    EXPECT_EQ(app.world().resource<Frames>()->n, 3);  // the close request of frame 3 ends the loop
    // By the time run() returns, the closed window's entity is gone as well.
    EXPECT_TRUE((Query<const Window>(app.world(), 0, 1).is_empty()));
}

TEST(WindowRunner, AppExitEndsTheLoopWithItsCode) {
    DriverScope driver("dummy");
    App app;
    app.add_plugins(WindowPlugin{});
    // The Local counter starts at zero and lasts between calls, so the exit is written in the
    // second frame and its code 3 becomes the result of run().
    app.add_systems(UPDATE, sys("quit", [](Local<int> n, MessageWriter<AppExit> exit) {
        if (++*n == 2) exit.write(AppExit::error(3));
    }));
    EXPECT_EQ(app.run(), 3);
}

TEST(WindowRunner, WithoutADisplayItSaysSoAndFails) {
    // An unknown driver, and no display at all (SDL would fall back to its off-screen driver).
    for (const char* name : {"no-such-video-driver", ""}) {
        SCOPED_TRACE(name);
        DriverScope driver(name);
        // The second case removes the variable that the scope has just set, along with both
        // display variables, so SDL has no display to find. The scope's destructor unsets its
        // variable once more, which does no harm.
        if (!*name) {
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        App app;
        app.add_plugins(WindowPlugin{});
        bool ran = false;
        app.add_systems(UPDATE, sys("never", [&ran]() { ran = true; }));
        // Capture starts just before run(), because the message under test is printed to stderr
        // inside it.
        testing::internal::CaptureStderr();
        int code = app.run();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        // The failure comes before the first frame, so no system gets to run.
        EXPECT_FALSE(ran);
        EXPECT_NE(err.find("window: no display available"), std::string::npos);
        // The full text is compared only for the case without a display; for the unknown driver
        // the shared beginning is enough.
        if (!*name) {
            EXPECT_EQ(err, "window: no display available: no X11 or Wayland display could be opened\n");
        }
    }
}
