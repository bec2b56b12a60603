// The settings screen in this process on the synthetic install, over a settings file the game may
// not replace: the first change tells the player, once and on screen, that the settings could not
// be saved and why, and the file stays as it was. The picture of it is kept beside the test program
// ("screens/unsaved-settings.png").
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/i18n.hpp"
#include "common/logfile.hpp"
#include "devtools/shots.hpp"
#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/ui/ui.hpp"
#include "menu/state.hpp"
#include "platform/os/paths.hpp"
#include "run.hpp"
#include "screens/save_notice.hpp"
#include "support/workdir.hpp"
#include "world/board.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using engine::World;

constexpr int NOTICE_FRAME_LIMIT = 3000;
// Frames for the notice's layout before its picture: few, since the notice stands for seconds of
// real time and a frame of a run on a loaded machine can take more than two.
constexpr int LAYOUT_FRAMES = 2;

struct Notices {
    int frame = 0;
    int ready_frame = -1;
    int pressed_frame = -1;
    int shown_frame = -1;
    int gone_frame = -1;
    int notices = 0;  // notice roots seen come up
    bool up = false;  // a notice stood in the frame before
    std::vector<std::string> texts;
    std::optional<fs::path> picture_now;
    fs::path picture;
};

void press(World& w, engine::KeyCode code, engine::ButtonState state) {
    engine::KeyboardInput k;
    k.key_code = code;
    k.logical_key = engine::Key::character_key("right");
    k.state = state;
    w.resource_ptr<engine::Messages<engine::KeyboardInput>>()->write(k);
}

void drive(World& w, Notices& n) {
    ++n.frame;
    auto* exits = w.resource_ptr<engine::Messages<engine::AppExit>>();
    if (n.frame >= NOTICE_FRAME_LIMIT) exits->write(engine::AppExit::error(2));
    const auto* setup = w.resource<vakle::world::SetUpState>();
    auto* menu = w.resource_ptr<vakle::menu::TitleMenu>();
    const auto* notice = w.resource<vakle::settings::UnsavedNotice>();
    if (!setup || !setup->ready || !menu || !notice) return;
    if (n.ready_frame < 0) {
        n.ready_frame = n.frame;
        menu->screen = vakle::menu::SCREEN_SETTINGS;
        return;
    }
    // Right on the focused master volume, twice: two changes, two failed saves.
    const auto right = [&](int at) {
        if (n.frame == at) press(w, engine::KeyCode::ArrowRight, engine::ButtonState::Pressed);
        if (n.frame == at + 1) press(w, engine::KeyCode::ArrowRight, engine::ButtonState::Released);
    };
    if (n.pressed_frame < 0 && n.frame > n.ready_frame + 10) n.pressed_frame = n.frame;
    if (n.pressed_frame < 0) return;
    right(n.pressed_frame);
    const bool up = notice->root.has_value();
    if (up && !n.up) ++n.notices;
    n.up = up;
    if (n.shown_frame < 0) {
        if (up) {
            n.shown_frame = n.frame;
        } else if (n.frame > n.pressed_frame + 60) {
            exits->write(engine::AppExit::error(3));
        }
        return;
    }
    if (n.frame == n.shown_frame + LAYOUT_FRAMES) n.picture_now = n.picture;
    // The texts standing while the notice does.
    if (up)
        for (const engine::Entity e : w.entities())
            if (const auto* text = w.get<engine::ui::Text>(e)) n.texts.push_back(text->text);
    right(n.shown_frame + LAYOUT_FRAMES + 2);
    if (n.gone_frame < 0 && !up) n.gone_frame = n.frame;
    // The notice stands for its seconds of real time; the run ends a little after it went.
    if (n.gone_frame > 0 && n.frame == n.gone_frame + 10) exits->write(engine::AppExit::success());
}

class UnsavedSettingsRun : public support::workdir::IsolatedFolder {};

TEST_F(UnsavedSettingsRun, AChangeThatCannotBeSavedIsToldOnScreenOnce) {
    const fs::path here = folder();
    auto written = support::install::write_install(here);
    ASSERT_TRUE(written.ok()) << written.error();
    const InProcess process(here);
    ASSERT_EQ(process.failure, "");
    // The settings file is read-only: no save may replace it.
    const fs::path settings = here / "saves" / "vakle-settings.toml";
    write_file(settings, "pace = 2\n");
    fs::permissions(settings, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ::setenv("VAKLE_SHOT_SIZE", "1280 720", 1);
    engine::App app;
    build_game_app(app, 5, false, 1);
    if (HasFatalFailure()) return;
    const fs::path pictures = platform::os::executable_dir().value_or(fs::temp_directory_path()) / "screens";
    fs::create_directories(pictures);
    auto n = std::make_shared<Notices>();
    n->picture = pictures / "unsaved-settings.png";
    fs::remove(n->picture);
    app.add_systems(engine::UPDATE, engine::sys("notice driver", [n](World& w) { drive(w, *n); }));
    app.add_systems(engine::UPDATE, engine::sys("notice picture", [n](engine::Commands commands) {
                        if (const auto file = std::exchange(n->picture_now, std::nullopt)) vakle::take_shot(commands, *file);
                    }));
    const int code = app.run();

    EXPECT_EQ(code, 0) << "frames: " << n->frame << ", pressed at " << n->pressed_frame << ", shown at "
                       << n->shown_frame;
    ASSERT_GT(n->shown_frame, 0) << "no notice after the failed save";
    EXPECT_EQ(n->notices, 1) << "told once, though two saves failed";
    EXPECT_GT(n->gone_frame, n->shown_frame);
    const std::string title = vakle::i18n::tr("settings-unsaved-title");
    const std::string locked = vakle::i18n::tr("settings-unsaved-locked");
    bool titled = false;
    bool why = false;
    for (const std::string& text : n->texts) {
        titled = titled || text == title;
        why = why || text.find(locked) != std::string::npos;
    }
    EXPECT_TRUE(titled);
    EXPECT_TRUE(why) << "the reason is named";
    EXPECT_EQ(read_file(settings), "pace = 2\n");
    vakle::logfile::flush_all();
    const std::string log = read_file(here / "logs" / "kelvoru-vakle.log");
    EXPECT_EQ(lines_with(log, "settings: not saved (Permission denied)").size(), 2u) << log_tail(log, 40);

    // The picture: the notice's navy panel with its gold border low in the middle of the window.
    const auto picture = read_picture(n->picture);
    ASSERT_TRUE(picture) << n->picture.string() << " was not written";
    EXPECT_EQ(picture->width, 1280u);
    EXPECT_EQ(picture->height, 720u);
    std::size_t gold = 0;
    for (std::uint32_t y = picture->height * 3 / 4; y < picture->height; ++y)
        if (near_colour(pixel(*picture, picture->width / 2, y), Rgb{255, 198, 58}, 40)) ++gold;
    EXPECT_GT(gold, 0u) << "no gold border below the middle of " << n->picture.string();
    std::cout << "the notice's picture: " << n->picture.string() << "\n";
}

}  // namespace
}  // namespace e2e
