// The game menu in an all-bot match, in this process on the synthetic install: once the board game
// has begun, Escape opens the menu over it (pausing the game clock) and Escape closes it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/minigame.hpp"
#include "screens/pause.hpp"
#include "run.hpp"
#include "support/http/server.hpp"
#include "support/workdir.hpp"
#include "support/xvfb.hpp"
#include "world/board.hpp"

namespace e2e {
namespace {

// What the driver saw, step by step.
struct Escapes {
    int frame = 0;
    int begun_frame = -1;   // the first frame with the board game begun and no minigame
    int opened_frame = -1;  // the frame after the first Escape
    int closed_frame = -1;  // the frame after the second Escape
    bool paused = false;    // the game clock while the menu was open
    bool panel = false;     // the menu's panel was built
    bool resumed = false;   // the game clock after it closed
};

constexpr int FRAME_LIMIT = 4000;

void key(engine::World& world, engine::ButtonState state) {
    engine::KeyboardInput k;
    k.key_code = engine::KeyCode::Escape;
    k.logical_key = engine::Key::of(engine::NamedKey::Escape);
    k.state = state;
    world.resource_ptr<engine::Messages<engine::KeyboardInput>>()->write(k);
}

void drive(engine::World& world, Escapes& e) {
    ++e.frame;
    const auto* setup = world.resource<vakle::world::SetUpState>();
    const auto* menu = world.resource<vakle::pause::GameMenu>();
    const auto* clock = world.resource<engine::VirtualTime>();
    auto* exits = world.resource_ptr<engine::Messages<engine::AppExit>>();
    if (e.frame >= FRAME_LIMIT) exits->write(engine::AppExit::error(2));
    if (!setup || !menu || !clock) return;
    if (e.begun_frame < 0) {
        if (!setup->game_begun || world.has_resource<vakle::minigame::Minigame>()) return;
        e.begun_frame = e.frame;
        key(world, engine::ButtonState::Pressed);
        return;
    }
    if (e.frame == e.begun_frame + 1) {
        key(world, engine::ButtonState::Released);
        return;
    }
    if (e.opened_frame < 0) {
        // The view builds the panel in the frame the menu opens, the layout places it in the next.
        if (e.frame < e.begun_frame + 4) return;
        e.opened_frame = e.frame;
        if (!menu->open) {
            exits->write(engine::AppExit::error(3));
            return;
        }
        e.paused = clock->paused;
        // Built and laid out over the window.
        const auto* node = menu->root && world.contains(*menu->root)
                               ? world.get<engine::ui::ComputedNode>(*menu->root)
                               : nullptr;
        e.panel = node && node->size.x > 0.0f && node->size.y > 0.0f;
        key(world, engine::ButtonState::Pressed);
        return;
    }
    if (e.frame == e.opened_frame + 1) {
        key(world, engine::ButtonState::Released);
        return;
    }
    if (e.frame == e.opened_frame + 3) {
        e.closed_frame = e.frame;
        e.resumed = !menu->open && !clock->paused;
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
    ::setenv("VAKLE_AUTO", "1", 1);
    ::setenv("VAKLE_MINIGAME", written.value().manifest.minigame.c_str(), 1);
    engine::App app;
    build_game_app(app, 5, true, 1);
    if (HasFatalFailure()) return;
    auto escapes = std::make_shared<Escapes>();
    app.add_systems(engine::UPDATE, engine::sys("game menu driver", [escapes](engine::World& w) { drive(w, *escapes); }));
    const int code = app.run();

    EXPECT_EQ(code, 0) << "frames: " << escapes->frame << ", begun at " << escapes->begun_frame;
    ASSERT_GT(escapes->begun_frame, 0) << "the board game never began";
    ASSERT_GT(escapes->opened_frame, 0);
    EXPECT_TRUE(escapes->paused) << "an offline game's clock stands while the menu is open";
    EXPECT_TRUE(escapes->panel);
    EXPECT_GT(escapes->closed_frame, 0);
    EXPECT_TRUE(escapes->resumed);
    std::cout << "the game began at frame " << escapes->begun_frame << "\n";
}

}  // namespace
}  // namespace e2e
