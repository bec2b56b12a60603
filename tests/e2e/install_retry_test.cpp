// The assembled game in this process. The install finder: the game starts on an empty client
// folder, shows its install screen, and after quorvex.toml names the install and "install-retry" is
// clicked through the interface's picking, it opens the install and begins setting up the board.
// The loading page: the view it covers is not drawn until the board is ready.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "shell/app.hpp"
#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/render/plugin.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "common/i18n.hpp"
#include "install/install.hpp"
#include "screens/loadscreen.hpp"
#include "quorvex_render/install.hpp"
#include "in_process.hpp"
#include "run.hpp"
#include "common/settings.hpp"
#include "shell/startup.hpp"
#include "support/http/server.hpp"
#include "support/workdir.hpp"
#include "support/xvfb.hpp"
#include "world/board.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using quorvex_render::loading::InstallStatus;

// The retry button's centre in window coordinates, once the screen is laid out.
std::optional<glm::vec2> retry_centre(engine::World& world) {
    auto* buttons = world.storage<vakle::install::InstallButton>();
    if (!buttons) return std::nullopt;
    for (engine::Entity e : buttons->entities()) {
        if (buttons->get(e)->action != vakle::install::ACTION_RETRY) continue;
        const auto* node = world.get<engine::ui::ComputedNode>(e);
        if (!node || node->size.x <= 0.0f || node->size.y <= 0.0f) return std::nullopt;
        return node->transform.apply(node->center());
    }
    return std::nullopt;
}

bool screen_stands(engine::World& world) {
    auto* roots = world.storage<vakle::install::NoInstall>();
    return roots && !roots->entities().empty();
}

// What the driver saw, step by step.
struct Retry {
    int frame = 0;
    int screen_frame = -1;  // the frame the laid-out screen was first seen
    int click_frame = -1;   // the frame of the press; the release follows one frame later
    int ready_frame = -1;   // the first frame with the install Ready, the screen gone and set-up started
    fs::path install_settings;
    std::string settings_text;  // quorvex.toml naming the install
};

constexpr int FRAME_LIMIT = 3000;

void drive(engine::World& world, Retry& r) {
    ++r.frame;
    // The pointer's buttons reach the interface as the window's messages.
    auto* mouse = world.resource_ptr<engine::Messages<engine::MouseButtonInput>>();
    const auto* status = world.resource<InstallStatus>();
    if (r.click_frame < 0) {
        if (!screen_stands(world)) return;
        const auto centre = retry_centre(world);
        if (!centre || !mouse) return;
        if (r.screen_frame < 0) r.screen_frame = r.frame;
        // The install is there now; the click reads quorvex.toml afresh.
        write_file(r.install_settings, r.settings_text);
        auto* windows = world.storage<engine::PrimaryWindow>();
        for (engine::Entity e : windows ? windows->entities() : std::vector<engine::Entity>{})
            if (auto window = world.get_mut<engine::Window>(e)) window->cursor_position = *centre;
        mouse->write(
            engine::MouseButtonInput{.button = engine::MouseButton::Left, .state = engine::ButtonState::Pressed, .window = {}});
        r.click_frame = r.frame;
        return;
    }
    if (r.frame == r.click_frame + 1) {
        mouse->write(
            engine::MouseButtonInput{.button = engine::MouseButton::Left, .state = engine::ButtonState::Released, .window = {}});
        return;
    }
    const auto* setup = world.resource<vakle::world::SetUpState>();
    const bool ready = status && std::holds_alternative<InstallStatus::Ready>(status->state);
    if (ready && !screen_stands(world) && setup && setup->started) {
        r.ready_frame = r.frame;
        world.resource_ptr<engine::Messages<engine::AppExit>>()->write(engine::AppExit::success());
        return;
    }
    if (r.frame >= FRAME_LIMIT) world.resource_ptr<engine::Messages<engine::AppExit>>()->write(engine::AppExit::error(2));
}

class InstallRetry : public support::workdir::IsolatedFolder {};

TEST_F(InstallRetry, ClickOpensTheInstallNamedSinceAndSetsUpTheBoard) {
    InstallScreenGame game(folder());
    ASSERT_TRUE(game.ready());
    engine::App app;
    game.build(app, 7);
    ASSERT_FALSE(HasFatalFailure());
    auto retry = std::make_shared<Retry>();
    retry->install_settings = game.written.settings;
    retry->settings_text = game.settings_text;
    app.add_systems(engine::UPDATE, engine::sys("install retry driver", [retry](engine::World& w) { drive(w, *retry); }));
    const int code = app.run();

    EXPECT_EQ(code, 0) << "frames: " << retry->frame;
    EXPECT_GT(retry->screen_frame, 0) << "the install screen never stood";
    ASSERT_GT(retry->click_frame, 0);
    ASSERT_GT(retry->ready_frame, 0);
    // The open runs on a pool thread; a few hundred frames bound it on a loaded machine.
    EXPECT_LT(retry->ready_frame - retry->click_frame, 600);
    const auto* status = app.world().resource<InstallStatus>();
    ASSERT_NE(status, nullptr);
    const auto* ready = std::get_if<InstallStatus::Ready>(&status->state);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->text, game.written.manifest.storage_label);
    std::cout << "the screen stood at frame " << retry->screen_frame << ", clicked at " << retry->click_frame
              << ", set-up started at " << retry->ready_frame << "\n";
}

// What the view driver saw: frames the loading page covered a scene with items, the draws in them,
// and the draws once the page had gone.
struct Covered {
    int frame = 0;
    int covered_frames = 0;
    std::uint64_t covered_draws = 0;
    int uncovered_frames = 0;
    std::uint64_t uncovered_draws = 0;
    vakle::loadscreen::LoadKind shown = vakle::loadscreen::LoadKind::None;  // in the frame last drawn
};

void watch_view(engine::World& world, Covered& c) {
    ++c.frame;
    const auto* last = world.resource<engine::render::LastFrame>();
    const auto* page = world.resource<vakle::loadscreen::LoadScreen>();
    const auto* setup = world.resource<vakle::world::SetUpState>();
    if (last && !last->scene.items.empty()) {
        if (c.shown != vakle::loadscreen::LoadKind::None) {
            ++c.covered_frames;
            c.covered_draws += last->stats.draws;
        } else if (setup && setup->ready) {
            ++c.uncovered_frames;
            c.uncovered_draws += last->stats.draws;
        }
    }
    if (page) c.shown = page->shown.kind;
    auto* exit = world.resource_ptr<engine::Messages<engine::AppExit>>();
    if (c.uncovered_frames >= 10) exit->write(engine::AppExit::success());
    else if (c.frame >= FRAME_LIMIT) exit->write(engine::AppExit::error(2));
}

class CoveredView : public support::workdir::IsolatedFolder {};

// The loading page covers the whole hidden target: while it stands, the board's view is not drawn
// although its scene fills up; once the board is ready and the page has gone, it is drawn again.
TEST_F(CoveredView, TheLoadingPageKeepsTheViewUndrawnUntilTheBoardIsReady) {
    const fs::path here = folder();
    auto written = support::install::write_install(here);
    ASSERT_TRUE(written.ok()) << written.error();
    const InProcess process(here);
    ASSERT_EQ(process.failure, "");
    engine::App app;
    build_game_app(app, 7, false, 1);
    if (HasFatalFailure()) return;
    // No registry and no folder dialog on the test machine.
    app.insert_resource(vakle::install::InstallServices{});
    auto seen = std::make_shared<Covered>();
    app.add_systems(engine::UPDATE, engine::sys("covered view driver", [seen](engine::World& w) { watch_view(w, *seen); }));
    const int code = app.run();

    EXPECT_EQ(code, 0) << "frames: " << seen->frame;
    EXPECT_GT(seen->covered_frames, 10) << "the scene never filled under the loading page";
    EXPECT_EQ(seen->covered_draws, 0u);
    EXPECT_EQ(seen->uncovered_frames, 10);
    EXPECT_GT(seen->uncovered_draws, 0u);
    std::cout << seen->covered_frames << " frames under the loading page, then " << seen->uncovered_draws
              << " draws in " << seen->uncovered_frames << " frames\n";
}

}  // namespace
}  // namespace e2e
