// Each of the fifteen minigames played by four bots in the real program, as a single-minigame
// match started at once from the launch options (VAKLE_AUTO, VAKLE_SINGLE): its place loads, the
// arena stands, the phases pass in order, the places are written, nothing goes wrong, and a
// picture of its play shows the arena floor. The program ends after the results.
// And the settings overlay over Bomb Relay's play, in this process in a shown window of its own X
// server: F10 pressed at the server's keyboard (XTest) opens it, and while it stands the game
// clock, the minigame's clock and the fuse stand still; F10 closes it and play goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "devtools/shots.hpp"
#include "engine/message.hpp"
#include "engine/time.hpp"
#include "engine/window.hpp"
#include "minigame/bomb/bomb.hpp"
#include "minigame/minigame.hpp"
#include "platform/os/paths.hpp"
#include "run.hpp"
#include "screens/settingsui.hpp"
#include "support/workdir.hpp"
#include "support/xtest.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct Kind {
    const char* id;
    const char* variant;  // the kind's name in the log
    // Share of the play picture's lower half that shows the arena floor's colour, at least.
    double floor_share;
    // VAKLE_SINGLE_KIND: the team mode, 0 free-for-all, 1 two against two.
    const char* teams = "0";
};

// The shares are set well below what the runs showed, so the camera's framing may move a little.
const Kind KINDS[] = {
    {"kloppe", "Kloppe", 0.25},   {"feuerball", "Feuerball", 0.25}, {"murloc", "Murloc", 0.25},
    {"gnoll", "Gnoll", 0.25},     {"schaf", "Schaf", 0.25},         {"boden", "Boden", 0.25},
    {"bombe", "Bombe", 0.25},     {"walze", "Walze", 0.25},         {"schnee", "Schnee", 0.25, "1"},
    {"riese", "Riese", 0.25},     {"sprint", "Sprint", 0.25},       {"formel", "Formel", 0.25},
    {"muenzen", "Muenzen", 0.25}, {"faesser", "Faesser", 0.25},     {"kanone", "Kanone", 0.25},
};

class MinigameRun : public ::testing::TestWithParam<Kind> {};

TEST_P(MinigameRun, BotsPlayItToItsResults) {
    const Kind& kind = GetParam();
    RunFolder folder(std::string("minigame-") + kind.id);
    const fs::path shots = folder.path() / "pic.png";
    RunOptions options;
    options.env = {{"VAKLE_AUTO", "1"},         {"VAKLE_SINGLE", kind.id},        {"VAKLE_SINGLE_KIND", kind.teams},
                   {"VAKLE_SEED", "42"},        {"VAKLE_QUIT_AT_END", "1"},       {"VAKLE_DEBUG", "1"},
                   {"VAKLE_SHOT", shots.string()}, {"VAKLE_SHOT_AT", "100000"},   {"VAKLE_MINIGAME_SHOT", "3"}};
    options.limit = std::chrono::seconds(400);
    // The place's picture is there already: the runs play, the main run paints.
    options.prepare = [&](const fs::path& at) { store_place_picture(at, kind.id); };
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();
    const auto& places = run.manifest.minigames;
    const auto place = std::find_if(places.begin(), places.end(), [&](const auto& p) { return p.id == kind.id; });
    ASSERT_NE(place, places.end());

    // The place loads, the arena stands, the phases in order, the places.
    const std::string mode = std::string(kind.teams) == "1" ? "TwoVsTwo" : "FreeForAll";
    const std::vector<std::string> road{"minigame 1: " + std::string(kind.variant) + " " + mode + " [",
                                        "terrain " + place->map + "_",
                                        "minigame 1: floe ready after",
                                        "minigame 1: countdown",
                                        "minigame 1: play",
                                        "render: screenshot saved to " + (folder.path() / "pic-minigame1.png").string(),
                                        "minigame 1: over after ",
                                        "minigame 1: finished"};
    const auto at = run.find_in_order(road);
    for (std::size_t i = 0; i < road.size(); ++i) EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << road[i];
    EXPECT_TRUE(run.lines_with("arena not ready").empty());
    const auto over = run.lines_with("minigame 1: over after ");
    ASSERT_EQ(over.size(), 1u) << run.tail();
    static const std::regex places_of(R"(places \[(\d), (\d), (\d), (\d)\])");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(over[0], m, places_of)) << over[0];
    std::vector<int> ranks;
    for (int i = 1; i <= 4; ++i) ranks.push_back(std::stoi(m[i].str()));
    EXPECT_EQ(*std::min_element(ranks.begin(), ranks.end()), 1) << over[0];
    EXPECT_LE(*std::max_element(ranks.begin(), ranks.end()), 4) << over[0];
    if (mode == "TwoVsTwo") {
        // The teams share their places.
        const auto start = run.lines_with("minigame 1: " + std::string(kind.variant) + " TwoVsTwo [");
        ASSERT_EQ(start.size(), 1u);
        static const std::regex teams_of(R"(\[\[(\d), (\d)\], \[(\d), (\d)\]\])");
        std::smatch t;
        ASSERT_TRUE(std::regex_search(start[0], t, teams_of)) << start[0];
        EXPECT_EQ(ranks[std::stoi(t[1].str())], ranks[std::stoi(t[2].str())]) << over[0];
        EXPECT_EQ(ranks[std::stoi(t[3].str())], ranks[std::stoi(t[4].str())]) << over[0];
    }

    // Nothing went wrong, and nothing the game read was missing.
    expect_quiet_log(run);
    expect_tables_written(run);
    EXPECT_TRUE(run.lines_with("unknown FileDataID").empty());
    EXPECT_TRUE(run.lines_with("has no row").empty());

    // The play picture: the arena from above, its floor filling the lower half, little sky.
    const fs::path file = folder.path() / "pic-minigame1.png";
    const auto picture = read_picture(file);
    ASSERT_TRUE(picture) << file.string() << " was not written or is not a picture";
    EXPECT_FALSE(one_colour(*picture));
    std::size_t floor = 0, lower = 0, sky = 0;
    for (std::uint32_t y = 0; y < picture->height; ++y)
        for (std::uint32_t x = 0; x < picture->width; ++x) {
            const Rgb c = pixel(*picture, x, y);
            if (sky_blue(c)) ++sky;
            if (y < picture->height / 2) continue;
            ++lower;
            if (shade_of(c, place->floor_colour)) ++floor;
        }
    const double floor_share = static_cast<double>(floor) / static_cast<double>(lower);
    const double sky_share = static_cast<double>(sky) / (static_cast<double>(picture->width) * picture->height);
    EXPECT_GE(floor_share, kind.floor_share);
    EXPECT_LT(sky_share, 0.5);
    std::cout << kind.id << ": floor " << floor_share << " of the lower half, sky " << sky_share
              << "; the run ended after " << run.took.count() << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MinigameRun, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.id); });

// What the overlay driver saw, step by step.
struct Overlay {
    enum class Step { Play, Opening, Open, Closing, After, Done };
    Step step = Step::Play;
    int frame = 0;
    int step_frame = 0;
    int pressed_frame = -1;  // the frame F10 last went down
    std::chrono::steady_clock::time_point opened_at;
    bool focused = false;
    // The minigame's clock and the fuse when the overlay was seen open, a while later, and after it closed.
    float timer_open = 0.0f, timer_later = 0.0f, timer_after = 0.0f;
    float fuse_open = 0.0f, fuse_later = 0.0f;
    bool clock_paused = false;   // the game clock while it stood
    bool clock_resumed = false;  // and once it closed
    double seconds_open = 0.0;   // real seconds between the two looks
    std::vector<std::filesystem::path> shots;
    std::optional<std::filesystem::path> shot_now;
};

constexpr int OVERLAY_FRAME_LIMIT = 20000;
// Frames a key may take through the X server and the window system's event queue.
constexpr int OVERLAY_KEY_FRAMES = 60;
// How long the overlay stands: frames of the window and real seconds, whichever comes later.
constexpr int OVERLAY_FRAMES = 90;
constexpr double OVERLAY_SECONDS = 3.0;

void drive_overlay(engine::World& world, support::xtest::Keyboard& keys, Overlay& o, const std::filesystem::path& pictures) {
    ++o.frame;
    auto* exits = world.resource_ptr<engine::Messages<engine::AppExit>>();
    if (o.frame >= OVERLAY_FRAME_LIMIT) exits->write(engine::AppExit::error(2));
    if (o.frame == o.pressed_frame + 1) keys.release("F10");
    const auto* minigame = world.resource<vakle::minigame::Minigame>();
    const auto* bomb = world.resource<vakle::minigame::bomb::Bomb>();
    const auto* ui = world.resource<vakle::settings::SettingsUi>();
    const auto* clock = world.resource<engine::VirtualTime>();
    if (!ui || !clock) return;
    const auto f10 = [&] {
        o.pressed_frame = o.frame;
        keys.press("F10");
    };
    const auto next = [&](Overlay::Step step) {
        o.step = step;
        o.step_frame = o.frame;
    };
    const auto waited_too_long = [&] { return o.frame > o.pressed_frame + OVERLAY_KEY_FRAMES; };
    switch (o.step) {
        case Overlay::Step::Play:
            if (!minigame || !bomb || minigame->phase != vakle::minigame::PHASE_PLAY || minigame->timer < 1.5f) return;
            if (!o.focused) {
                if (!window_focused(world)) {
                    if (o.frame % 30 == 0) keys.focus("Kelvoru Vakle");
                    return;
                }
                o.focused = true;
            }
            f10();
            return next(Overlay::Step::Opening);
        case Overlay::Step::Opening:
            if (!ui->open) {
                if (waited_too_long()) exits->write(engine::AppExit::error(3));
                return;
            }
            // The pause takes hold in the frame after the overlay opens; the panel is laid out by then.
            if (o.frame < o.step_frame + 3) return;
            o.timer_open = minigame->timer;
            o.fuse_open = bomb->fuse_left;
            o.opened_at = std::chrono::steady_clock::now();
            o.shot_now = pictures / "settings-open.png";
            return next(Overlay::Step::Open);
        case Overlay::Step::Open: {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - o.opened_at).count();
            if (o.frame < o.step_frame + OVERLAY_FRAMES || seconds < OVERLAY_SECONDS) return;
            o.seconds_open = seconds;
            o.timer_later = minigame->timer;
            o.fuse_later = bomb->fuse_left;
            o.clock_paused = clock->paused;
            o.shot_now = pictures / "settings-later.png";
            f10();
            return next(Overlay::Step::Closing);
        }
        case Overlay::Step::Closing:
            if (ui->open) {
                if (waited_too_long()) exits->write(engine::AppExit::error(4));
                return;
            }
            return next(Overlay::Step::After);
        case Overlay::Step::After:
            if (o.frame < o.step_frame + 30) return;
            o.clock_resumed = !clock->paused;
            if (minigame) o.timer_after = minigame->timer;
            next(Overlay::Step::Done);
            exits->write(engine::AppExit::success());
            return;
        case Overlay::Step::Done: return;
    }
}

class MinigameOverlayRun : public support::workdir::IsolatedFolder {};

TEST_F(MinigameOverlayRun, SettingsOverBombRelayStopItsClockUntilTheyClose) {
    const std::filesystem::path here = folder();
    const std::filesystem::path pictures =
        platform::os::executable_dir().value_or(std::filesystem::temp_directory_path()) / "minigame-overlay";
    std::filesystem::create_directories(pictures);
    auto written = support::install::write_install(here);
    ASSERT_TRUE(written.ok()) << written.error();
    const InProcess process(here);
    ASSERT_EQ(process.failure, "");
    support::xtest::Keyboard keys(process.x.display());
    ASSERT_EQ(keys.failure(), "");
    store_place_picture(here, "bombe");
    for (const auto& [name, value] : {std::pair{"VAKLE_AUTO", "1"}, std::pair{"VAKLE_SINGLE", "bombe"},
                                      std::pair{"VAKLE_SHOT_SIZE", "960 540"}})
        ::setenv(name, value, 1);
    // A shown window: only that one gets the keyboard focus and the server's key events.
    ::unsetenv("VAKLE_HIDDEN");
    engine::App app;
    build_game_app(app, 42, true, 1);
    if (HasFatalFailure()) return;
    auto o = std::make_shared<Overlay>();
    app.add_systems(engine::UPDATE, engine::sys("overlay driver", [o, &keys, pictures](engine::World& w) {
                        drive_overlay(w, keys, *o, pictures);
                    }));
    app.add_systems(engine::UPDATE, engine::sys("overlay pictures", [o](engine::Commands commands) {
                        if (const auto file = std::exchange(o->shot_now, std::nullopt)) {
                            vakle::take_shot(commands, *file);
                            o->shots.push_back(*file);
                        }
                    }));
    const int code = app.run();

    EXPECT_EQ(code, 0) << "ended at frame " << o->frame << " in step " << static_cast<int>(o->step);
    ASSERT_EQ(o->step, Overlay::Step::Done);
    EXPECT_TRUE(o->clock_paused) << "the game clock ran behind the settings";
    EXPECT_EQ(o->timer_later, o->timer_open) << "the minigame's clock went on for " << o->seconds_open << " s behind the settings";
    EXPECT_EQ(o->fuse_later, o->fuse_open) << "the fuse burnt behind the settings";
    EXPECT_TRUE(o->clock_resumed);
    EXPECT_GT(o->timer_after, o->timer_later) << "play did not go on once the settings closed";
    for (const auto& file : o->shots) EXPECT_TRUE(read_picture(file)) << file.string() << " was not written";
    std::cout << "the minigame's clock: " << o->timer_open << " s as the settings opened, " << o->timer_later << " s "
              << o->seconds_open << " s later, " << o->timer_after << " s after they closed; pictures in "
              << pictures.string() << "\n";
}

}  // namespace
}  // namespace e2e
