// The game menu in an all-bot match, in this process on the synthetic install, in a shown window
// of its own X server: once the board game has begun, Escape pressed at the server's keyboard
// (XTest) opens the menu over it (pausing the game clock) and Escape closes it again, through the
// window system's key events as a player's keys come.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/message.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "minigame/minigame.hpp"
#include "screens/pause.hpp"
#include "run.hpp"
#include "support/http/server.hpp"
#include "support/workdir.hpp"
#include "support/xtest.hpp"
#include "support/xvfb.hpp"
#include "world/board.hpp"

namespace e2e {
namespace {

// What the driver saw, step by step.
struct Escapes {
    int frame = 0;
    int begun_frame = -1;    // the first frame with the board game begun, no minigame, the window focused
    int opened_frame = -1;   // the frame the menu was seen open after the first Escape
    int closed_frame = -1;   // the frame the menu was seen closed after the second Escape
    bool focused = false;    // the window took the keyboard focus
    bool paused = false;     // the game clock while the menu was open
    bool panel = false;      // the menu's panel was built and laid out
    bool resumed = false;    // the game clock after it closed
    int pressed_frame = -1;  // the frame the last Escape went down
};

constexpr int MENU_FRAME_LIMIT = 4000;
// Frames an Escape may take through the X server and the window system's event queue.
constexpr int KEY_FRAMES = 60;

void drive(engine::World& world, support::xtest::Keyboard& keys, Escapes& e) {
    ++e.frame;
    const auto* setup = world.resource<vakle::world::SetUpState>();
    const auto* menu = world.resource<vakle::pause::GameMenu>();
    const auto* clock = world.resource<engine::VirtualTime>();
    auto* exits = world.resource_ptr<engine::Messages<engine::AppExit>>();
    if (e.frame >= MENU_FRAME_LIMIT) exits->write(engine::AppExit::error(2));
    if (!setup || !menu || !clock) return;
    const auto escape = [&] {
        e.pressed_frame = e.frame;
        keys.press("Escape");
    };
    if (e.frame == e.pressed_frame + 1) keys.release("Escape");
    if (e.begun_frame < 0) {
        if (!setup->game_begun || world.has_resource<vakle::minigame::Minigame>()) return;
        // The player clicks into the window first.
        if (!e.focused) {
            if (!window_focused(world)) {
                if (e.frame % 30 == 0) keys.focus("Kelvoru Vakle");
                return;
            }
            e.focused = true;
        }
        e.begun_frame = e.frame;
        escape();
        return;
    }
    if (e.opened_frame < 0) {
        if (!menu->open) {
            if (e.frame > e.pressed_frame + KEY_FRAMES) exits->write(engine::AppExit::error(3));
            return;
        }
        e.opened_frame = e.frame;
        e.paused = clock->paused;
        return;
    }
    // The view builds the panel in the frame the menu opens, the layout places it in the next.
    if (e.frame == e.opened_frame + 3) {
        const auto* node = menu->root && world.contains(*menu->root)
                               ? world.get<engine::ui::ComputedNode>(*menu->root)
                               : nullptr;
        e.panel = node && node->size.x > 0.0f && node->size.y > 0.0f;
        escape();
        return;
    }
    if (e.frame > e.opened_frame + 3 && e.closed_frame < 0) {
        if (menu->open) {
            if (e.frame > e.pressed_frame + KEY_FRAMES) exits->write(engine::AppExit::error(4));
            return;
        }
        e.closed_frame = e.frame;
        e.resumed = !clock->paused;
        exits->write(engine::AppExit::success());
    }
}

class AutoMenuRun : public support::workdir::IsolatedFolder {};

TEST_F(AutoMenuRun, EscapeOpensAndClosesTheGameMenuOverABotMatch) {
    const std::filesystem::path here = folder();
    auto written = support::install::write_install(here);
    ASSERT_TRUE(written.ok()) << written.error();
    const InProcess process(here);
    ASSERT_EQ(process.failure, "");
    support::xtest::Keyboard keys(process.x.display());
    ASSERT_EQ(keys.failure(), "");
    ::setenv("VAKLE_AUTO", "1", 1);
    ::setenv("VAKLE_MINIGAME", written.value().manifest.minigame.c_str(), 1);
    // A shown window: only that one gets the keyboard focus and the server's key events.
    ::unsetenv("VAKLE_HIDDEN");
    engine::App app;
    build_game_app(app, 5, true, 1);
    if (HasFatalFailure()) return;
    auto escapes = std::make_shared<Escapes>();
    app.add_systems(engine::UPDATE, engine::sys("game menu driver", [escapes, &keys](engine::World& w) {
                        drive(w, keys, *escapes);
                    }));
    const int code = app.run();

    EXPECT_EQ(code, 0) << "frames: " << escapes->frame << ", begun at " << escapes->begun_frame << ", opened at "
                       << escapes->opened_frame;
    EXPECT_TRUE(escapes->focused) << "the shown window never took the keyboard focus";
    ASSERT_GT(escapes->begun_frame, 0) << "the board game never began";
    ASSERT_GT(escapes->opened_frame, 0) << "Escape at the keyboard did not open the game menu";
    EXPECT_TRUE(escapes->paused) << "an offline game's clock stands while the menu is open";
    EXPECT_TRUE(escapes->panel);
    EXPECT_GT(escapes->closed_frame, 0) << "the second Escape did not close the game menu";
    EXPECT_TRUE(escapes->resumed);
    std::cout << "the game began at frame " << escapes->begun_frame << ", the menu opened at frame "
              << escapes->opened_frame << "\n";
}

}  // namespace
}  // namespace e2e
