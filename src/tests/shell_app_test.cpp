// The assembled application, the scene start, the view reset, the window icon and the update
// start check with its report.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "shell/app.hpp"
#include "common/boards.hpp"
#include "common/build_id.hpp"
#include "engine/audio/audio.hpp"
#include "engine/message.hpp"
#include "engine/render/frame_error.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "shell/error_handler.hpp"
#include "install/install.hpp"
#include "common/launch.hpp"
#include "chat/chat.hpp"
#include "lobby/lobby.hpp"
#include "net/online.hpp"
#include "menu/new_game.hpp"
#include "menu/state.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/exposure.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/streaming.hpp"
#include "quorvex_update/side_files.hpp"
#include "recover/recover.hpp"
#include "fake_program.hpp"
#include "engine/schedule.hpp"
#include "engine/time.hpp"
#include "engine/window.hpp"
#include "common/program_file.hpp"
#include "common/scene.hpp"
#include "shell_env.hpp"
#include "show/stage.hpp"
#include "shell_files.hpp"
#include "snapshot/painter.hpp"
#include "snapshot/snapshots.hpp"
#include "snapshot/web.hpp"
#include "shell/startup.hpp"
#include "support/gameservice/service.hpp"
#include "support/workdir.hpp"
#include "support/xvfb.hpp"
#include "engine/input.hpp"
#include "update/start.hpp"
#include "update/updates.hpp"
#include "world/queries.hpp"

namespace vakle {
namespace {

namespace sky = quorvex_render::sky;
using quorvex_update::StartOutcome;

// The variables that change what a start does, all unset.
void clear_start_variables(vakle::testing::EnvScope& env) {
    // A value inherited from the shell that runs the tests would otherwise reach build_app, so a
    // stray VAKLE_HIDDEN could turn a shown window into a hidden one. Tests that need one of these
    // names set it again afterwards.
    for (const char* name : {"VAKLE_HIDDEN", "VAKLE_RECORD", "VAKLE_SHOT", "VAKLE_SHOT_SIZE", "VAKLE_AUDIT",
                             "VAKLE_TIME", "VAKLE_AUTO", "VAKLE_SINGLE", "VAKLE_BOARD", "VAKLE_STREAM_RADIUS",
                             "VAKLE_SNAP_HELPER", "VAKLE_DEV_TIE", "VAKLE_DEV_MAX_FPS"})
        env.unset(name);
}

// Makes what the program hands to build_app: a match on the first board, started from `seed`, with
// default settings. The seed goes into the match, its heroes and the returned values alike, so a
// test can work out from the same number what the assembled program must hold.
StartValues first_values(std::uint64_t seed) {
    auto board = start_board(BOARDS.get());
    EXPECT_TRUE(board.has_value());
    StartedMatch match = start_match(*board, seed, start_heroes(seed), true, 10, std::nullopt);
    // The game, board and setup are moved out of `match`, which is not used again. Each call makes
    // its values afresh, so a test that needs two apps calls it twice or once per loop turn.
    return StartValues{StartOutcome{}, std::move(match.game), std::move(match.board), std::move(match.setup),
                       Settings{}, seed};
}

// Finds the index of the first system with this name, or -1. The result is signed so that the -1
// compares as less than a real index: in the order {"a", "b"}, "b" gives 1 and "c" gives -1.
std::ptrdiff_t position(const std::vector<std::string>& order, std::string_view name) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == name) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Orderings between the game's systems, by their registered names: `first` runs before `then`.
struct Ordering {
    // Both names are looked up in this one schedule, so a row can only order two systems that run
    // in the same one.
    engine::ScheduleLabel schedule;
    const char* first;
    const char* then;
};
// Each row asks only that one system stands somewhere before the other, not directly before it.
// Rows link up into longer chains: run_stage, cell_step, keep_jailed_pawns, steer_pawns, ceremony,
// steer_camera, keep_view_clear and look_and_bench must run in that order. Some rows already
// follow from two others, such as type_chat before drive_game_menu by way of close_on_escape; they
// still hold if the middle system is taken out.
const Ordering ORDERINGS[] = {
    {engine::STARTUP, "vakle::dice::spawn_dice", "vakle::hud::load_ui_assets"},
    {engine::PRE_UPDATE, "vakle::chat::type_chat", "vakle::playermenu::close_on_escape"},
    {engine::PRE_UPDATE, "vakle::playermenu::close_on_escape", "vakle::pause::drive_game_menu"},
    {engine::PRE_UPDATE, "vakle::chat::type_chat", "vakle::pause::drive_game_menu"},
    {engine::PRE_UPDATE, "vakle::chat::type_chat", "vakle::boardpick::drive_board_pick"},
    {engine::PRE_UPDATE, "vakle::pads::track_input_mode", "vakle::chat::type_chat"},
    {engine::PRE_UPDATE, "vakle::pads::track_input_mode", "vakle::boardpick::drive_board_pick"},
    {engine::PRE_UPDATE, "vakle::pause::drive_game_menu", "vakle::settings::settings_input"},
    {engine::UPDATE, "vakle::couch::seat_names", "vakle::show::run_stage"},
    {engine::UPDATE, "vakle::menu::drive_menu", "vakle::couch::seat_names"},
    {engine::UPDATE, "vakle::menu::drive_menu", "vakle::couch::claim_pads"},
    {engine::UPDATE, "vakle::couch::pad_minigame_input", "vakle::minigame::run_minigame"},
    {engine::UPDATE, "vakle::record_frames", "vakle::cinematic::start_flight"},
    {engine::UPDATE, "vakle::bench_hold", "vakle::show::steer_camera"},
    {engine::UPDATE, "vakle::show::steer_pawns", "vakle::ambient::live"},
    {engine::UPDATE, "vakle::show::stage_figures", "vakle::ambient::live"},
    {engine::UPDATE, "vakle::show::keep_view_clear", "vakle::ambient::dev_critter_camera"},
    {engine::UPDATE, "vakle::look_and_bench", "vakle::ambient::dev_critter_camera"},
    {engine::UPDATE, "vakle::show::run_stage", "vakle::mood::update_moods"},
    {engine::UPDATE, "vakle::show::stage_figures", "vakle::mood::update_moods"},
    {engine::UPDATE, "vakle::show::steer_pawns", "vakle::mood::update_moods"},
    {engine::UPDATE, "vakle::snapshot::load_stored_pictures", "vakle::snapshot::start_web_pictures"},
    {engine::UPDATE, "vakle::snapshot::load_stored_pictures", "vakle::snapshot::place_camera"},
    {engine::UPDATE, "vakle::snapshot::place_camera", "vakle::snapshot::board_picture"},
    {engine::UPDATE, "vakle::snapshot::board_picture", "vakle::snapshot::finish_shots"},
    {engine::UPDATE, "vakle::snapshot::finish_shots", "vakle::snapshot::run_helpers"},
    {engine::UPDATE, "vakle::snapshot::run_helpers", "vakle::snapshot::helper_shot"},
    {engine::UPDATE, "vakle::snapshot::helper_shot", "vakle::menu::show_card_waits"},
    {engine::UPDATE, "vakle::menu::show_card_waits", "vakle::snapshot::top_down_maps"},
    {engine::UPDATE, "vakle::boardview::steer", "vakle::show::steer_camera"},
    {engine::UPDATE, "vakle::show::steer_pawns", "vakle::show::steer_camera"},
    {engine::UPDATE, "vakle::show::steer_rides", "vakle::show::steer_camera"},
    {engine::UPDATE, "vakle::show::stage_figures", "vakle::show::steer_camera"},
    {engine::UPDATE, "vakle::show::steer_camera", "vakle::show::keep_view_clear"},
    {engine::UPDATE, "vakle::show::run_stage", "vakle::jail::cell_step"},
    {engine::UPDATE, "vakle::show::stage_figures", "vakle::show::keep_jailed_pawns"},
    {engine::UPDATE, "vakle::jail::cell_step", "vakle::show::keep_jailed_pawns"},
    {engine::UPDATE, "vakle::show::keep_jailed_pawns", "vakle::show::steer_pawns"},
    {engine::UPDATE, "vakle::jail::cell_step", "vakle::jail::stockade_cut"},
    {engine::UPDATE, "vakle::jail::stockade_cut", "vakle::show::steer_camera"},
    {engine::UPDATE, "vakle::jail::stockade_cut", "vakle::jail::fade_card_visibility"},
    {engine::UPDATE, "vakle::jail::stockade_cut", "vakle::podium::ceremony"},
    {engine::UPDATE, "vakle::show::keep_jailed_pawns", "vakle::podium::ceremony"},
    {engine::UPDATE, "vakle::show::steer_pawns", "vakle::podium::ceremony"},
    {engine::UPDATE, "vakle::podium::ceremony", "vakle::show::steer_camera"},
    {engine::UPDATE, "vakle::show::stand_vendors", "vakle::show::show_vendors"},
    {engine::UPDATE, "vakle::show::stand_vendors", "vakle::show::moon_over_vendors"},
    {engine::UPDATE, "vakle::minigame::run_minigame", "vakle::look_and_bench"},
    {engine::UPDATE, "vakle::show::run_stage", "vakle::dice::show_dice"},
    {engine::UPDATE, "vakle::show::keep_view_clear", "vakle::look_and_bench"},
    {engine::UPDATE, "vakle::world::settle", "vakle::world::set_up_board"},
    {engine::UPDATE, "quorvex_render::audio::apply_volumes", "vakle::atmosphere::board_audio"},
};

// Gives every test a home folder of its own and an environment without start variables, so neither
// the machine's settings nor an earlier test decides what build_app assembles. The static helpers
// drive an assembled app by hand, one frame at a time, without its runner.
class ShellApp : public support::workdir::IsolatedFolder {
protected:
    // The base class sets up first. GoogleTest runs this before each test body, so whatever a body
    // sets in env_ or in a scope of its own comes after the clearing and stays in force.
    void SetUp() override {
        IsolatedFolder::SetUp();
        // LOCALAPPDATA is the Windows name for the user's data folder, HOME and XDG_DATA_HOME the
        // ones used on Linux. Pointing all three below dir_ keeps lookups through them out of the
        // real user's files.
        env_.set("LOCALAPPDATA", dir_.path().string()).set("HOME", dir_.path().string());
        env_.set("XDG_DATA_HOME", (dir_.path() / "data").string());
        clear_start_variables(env_);
        // The web pictures would ask the maker's site from a thread of their own.
        env_.set("VAKLE_NO_WEB_PICTURES", "1");
    }
    // One frame of the input and the update, the board counted as set up (the set-up itself finds
    // no install here).
    static void frame(engine::App& app) {
        // Set anew in every frame, before the schedules run, so that the systems of this frame
        // find the board ready whatever the frame before left there. PRE_UPDATE goes first because
        // the chat, the game menu and the board pick take their input there, before the UPDATE
        // systems act. The startup and post-update schedules are not run by this helper.
        app.world().resource_ptr<world::SetUpState>()->ready = true;
        app.run_schedule(engine::PRE_UPDATE);
        app.run_schedule(engine::UPDATE);
    }
    // A key pressed in one frame and released in the next.
    static void press(engine::App& app, engine::KeyCode code, engine::NamedKey named) {
        // The release needs a frame of its own: with it the key is up again, so pressing the same
        // key a second time, as the title test does with ArrowUp, is a new press and not a held
        // key. Each message is written before the frame that is to read it.
        for (const auto state : {engine::ButtonState::Pressed, engine::ButtonState::Released}) {
            app.world().resource_ptr<engine::Messages<engine::KeyboardInput>>()->write(
                engine::KeyboardInput{code, engine::Key::of(named), state, {}, false, engine::Entity::null()});
            frame(app);
        }
    }
    // Declared before env_, because members are destroyed in reverse order: the scope that holds
    // paths into this folder ends before the folder's own object does.
    vakle::testing::TempDir dir_;
    vakle::testing::EnvScope env_;
};

// Looks at the app as build_app leaves it; no frame is run. It goes from the resources through the
// two failure hooks to the schedules, which are built here only to read the order of their
// systems.
TEST_F(ShellApp, AssemblyHoldsItsResourcesOrderingsAndErrorHandler) {
    engine::App app;
    build_app(app, first_values(42));

    engine::World& world = app.world();
    EXPECT_EQ(world.resource<quorvex_render::AppName>()->name, "KelvoruVakleRodo");
    EXPECT_TRUE(world.has_resource<update::StartCheck>());
    EXPECT_TRUE(world.has_resource<show::BoardGame>());
    EXPECT_TRUE(world.has_resource<world::Board>());
    EXPECT_TRUE(world.has_resource<world::SetUpState>());
    EXPECT_TRUE(world.has_resource<show::Stage>());
    EXPECT_TRUE(world.has_resource<Settings>());
    // The launch options are not kept in the world. The next check works them out again from the
    // same seed, 42, and compares the menu they lead to with the one that was put in place.
    EXPECT_FALSE(world.has_resource<LaunchOptions>());
    EXPECT_EQ(*world.resource<menu::TitleMenu>(), menu::initial_menu(launch_options(42)));
    EXPECT_TRUE(world.has_resource<menu::MenuClicks>());
    EXPECT_TRUE(world.has_resource<menu::SeatClick>());
    EXPECT_TRUE(world.has_resource<snapshot::Snapshots>());
    EXPECT_TRUE(world.has_resource<snapshot::Painter>());
    EXPECT_TRUE(world.has_resource<snapshot::WebPictures>());
    EXPECT_TRUE(world.has_resource<install::InstallScreen>());
    // The renderer's frame-failure hook ends the run with exit code 1.
    const auto* frame_hook = world.resource<engine::render::FrameErrorHook>();
    ASSERT_NE(frame_hook, nullptr);
    ASSERT_TRUE(frame_hook->on_frame_error);
    // The hook is called by hand, as no renderer runs here. All exit messages are gathered and
    // compared as a whole list, so a hook that asked for the exit twice, giving {1, 1}, would fail
    // as much as one that gave another code.
    frame_hook->on_frame_error(engine::render::RenderError{engine::render::RenderErrorKind::Surface, "gone"}, world);
    std::vector<int> exits;
    for (const auto& e : world.resource<engine::Messages<engine::AppExit>>()->read_from(0)) exits.push_back(e.code);
    EXPECT_EQ(exits, std::vector<int>{1});
    using Handler = void (*)(const engine::Error&, const engine::ErrorContext&);
    // std::function::target returns a pointer only when the stored callable has exactly the type
    // asked for. A lambda around the handler would give null here, so the plain function itself
    // has to be installed for the address comparison below to be reached.
    const Handler* handler = world.error_handler().target<Handler>();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(*handler, &vakle::error_handler);

    // Presence only: a system may stand anywhere in its schedule. Several of these, such as
    // scene_start and fly_prizes, appear in no ordering, so this list alone notices when their
    // registration is lost. A new system without an ordering belongs here.
    const std::pair<engine::ScheduleLabel, const char*> registered[] = {
        {engine::STARTUP, "vakle::scene_start"},
        {engine::STARTUP, "vakle::update::report_start_check"},
        {engine::UPDATE, "vakle::net::connect"},
        {engine::UPDATE, "vakle::menu::drive_menu"},
        {engine::UPDATE, "vakle::couch::claim_pads"},
        {engine::UPDATE, "vakle::snapshot::load_stored_pictures"},
        {engine::UPDATE, "vakle::snapshot::start_web_pictures"},
        {engine::UPDATE, "vakle::snapshot::helper_shot"},
        {engine::UPDATE, "vakle::set_window_icon"},
        {engine::UPDATE, "vakle::warn_unfitted_window"},
        {engine::STARTUP, "vakle::dice::spawn_dice"},
        {engine::UPDATE, "vakle::dice::show_dice"},
        {engine::UPDATE, "vakle::dice::fly_prizes"},
        {engine::UPDATE, "vakle::carousel::spin_carousel"},
        {engine::UPDATE, "vakle::hud::show_dice_and_floaters"},
        {engine::PRE_UPDATE, "vakle::follow_language"},
        {engine::UPDATE, "vakle::couch::pad_minigame_input"},
        {engine::UPDATE, "vakle::loadscreen::track_load_mode"},
        {engine::UPDATE, "vakle::menu::show_menu_arrows"},
        {engine::UPDATE, "vakle::world::hide_start_marker"},
        {engine::UPDATE, "vakle::show::play_stage_sounds"},
        {engine::UPDATE, "vakle::show::fly_coins"},
        {engine::UPDATE, "vakle::board_switch"},
        {engine::UPDATE, "vakle::ui_scale"},
        {engine::UPDATE, "vakle::quit_at_end"},
        {engine::UPDATE, "vakle::leave_to_menu"},
        {engine::UPDATE, "vakle::game_over_to_menu"},
        {engine::POST_UPDATE, "vakle::see_through_targets"},
        {engine::UPDATE, "vakle::install::install_finder"},
        {engine::UPDATE, "vakle::ambient::live"},
        {engine::UPDATE, "vakle::ambient::dev_critter_camera"},
    };
    for (const auto& [label, name] : registered) {
        auto& schedule = app.schedule(label);
        // The order is read only once the build has succeeded. The assertion ends the test on a
        // failed build, since every position taken after it would be meaningless.
        ASSERT_TRUE(schedule.build().ok());
        EXPECT_GE(position(schedule.order(), name), 0) << name;
    }
    for (const Ordering& o : ORDERINGS) {
        auto& schedule = app.schedule(o.schedule);
        ASSERT_TRUE(schedule.build().ok());
        const auto order = schedule.order();
        // An absent system gives -1, and -1 is less than any found index: with `first` missing and
        // `then` at 7, the last comparison alone would pass. That is why both positions are
        // checked against 0 before they are compared.
        const auto first = position(order, o.first), then = position(order, o.then);
        // A renamed or dropped system must not switch its checks off.
        EXPECT_GE(first, 0) << o.first << " is not registered";
        EXPECT_GE(then, 0) << o.then << " is not registered";
        EXPECT_LT(first, then) << o.first << " before " << o.then;
    }
}

// Two matches started from the title in one run are two matches: the start-up seed makes the
// first, a draw from it the second.
TEST_F(ShellApp, EveryStartFromTheTitleIsANewMatch) {
    engine::App app;
    build_app(app, first_values(11));
    engine::World& world = app.world();
    // The fixture's helper is named with its class because inside this initializer the plain name
    // `press` already means the lambda being declared.
    const auto press = [&](engine::KeyCode code, engine::NamedKey named) { ShellApp::press(app, code, named); };
    // Title: "start a game" opens the new-game screen on its first row; up past the back row to
    // the start row.
    const auto start_from_title = [&]() -> show::BoardGame {
        // Plays one start through the keys and returns a copy of the game, not a reference: the
        // second start replaces the resource, and the first match must still be there for the
        // comparison. The checks on the way pin the screen and the selected row, so a menu with
        // its rows in another order fails at the step that went astray.
        EXPECT_EQ(world.resource<menu::TitleMenu>()->screen, menu::SCREEN_TITLE);
        press(engine::KeyCode::Enter, engine::NamedKey::Enter);
        press(engine::KeyCode::ArrowUp, engine::NamedKey::ArrowUp);
        press(engine::KeyCode::ArrowUp, engine::NamedKey::ArrowUp);
        EXPECT_EQ(world.resource<menu::TitleMenu>()->cursor, menu::ROW_START);
        press(engine::KeyCode::Enter, engine::NamedKey::Enter);
        EXPECT_EQ(world.resource<menu::TitleMenu>()->screen, menu::SCREEN_IN_GAME);
        return *world.resource<show::BoardGame>();
    };
    // Puts the title up directly, so the test does not depend on which screen the launch options
    // would open with.
    world.resource_ptr<menu::TitleMenu>()->screen = menu::SCREEN_TITLE;
    const show::BoardGame first = start_from_title();
    // Leave the match for the title, as the game menu does.
    world.resource_ptr<show::Stage>()->leave = true;
    // Both flags are needed for this way out: the match is left, and it is left for the title. One
    // frame has to be enough for it, since the next start begins by expecting the title screen.
    world.resource_ptr<show::Stage>()->to_title = true;
    frame(app);
    const show::BoardGame second = start_from_title();

    EXPECT_EQ(first.seed, 11u) << "the start-up seed makes the first match";
    // Repeats the program's own draw. A generator seeded with the start-up seed 11 gives the
    // second match's seed as its first number, so the run as a whole is repeatable while no two
    // starts share a match.
    rules::rng::Rng draw{11};
    EXPECT_EQ(second.seed, rules::rng::next(draw));
    const std::uint32_t hero = world.resource<menu::TitleMenu>()->hero;
    const std::uint32_t seat = world.resource<menu::TitleMenu>()->seat;
    // The heroes follow from the chosen hero, the seat and the match's seed. The keys pressed here
    // change neither hero nor seat, so the values the menu holds at the end serve for both matches
    // and only the seed differs.
    EXPECT_EQ(first.heroes, menu::match_heroes(hero, seat, first.seed));
    EXPECT_EQ(second.heroes, menu::match_heroes(hero, seat, second.seed));
    // Different seeds do not have to give different heroes or names, as there are far more seeds
    // than line-ups. These comparisons hold for the fixed seed 11; with another start value they
    // might have to be looked at again.
    EXPECT_NE(first.heroes, second.heroes) << "the bots' heroes";
    std::vector<std::string> names[2];
    for (const rules::PlayerState& p : first.rules.players) names[0].push_back(p.name);
    for (const rules::PlayerState& p : second.rules.players) names[1].push_back(p.name);
    EXPECT_NE(names[0], names[1]) << "the bots' names";
    EXPECT_NE(first.rng, second.rng) << "the show's chance";
}

// A single minigame named at launch without VAKLE_AUTO comes chosen: the program opens on the
// new-game screen with it and its teams, the start row selected, and the first confirm starts a
// match of that one minigame.
TEST_F(ShellApp, ASingleMinigameNamedWithoutAutoComesChosen) {
    // Set before build_app, which makes the title menu from the launch options. VAKLE_AUTO stays
    // unset from SetUp, and that is what makes the program wait on the new-game screen instead of
    // starting on its own.
    env_.set("VAKLE_SINGLE", "bombe").set("VAKLE_SINGLE_KIND", "1");
    engine::App app;
    build_app(app, first_values(11));
    frame(app);
    const menu::TitleMenu& menu = *app.world().resource<menu::TitleMenu>();
    EXPECT_EQ(menu.screen, menu::SCREEN_NEW_GAME);
    EXPECT_TRUE(menu.single);
    EXPECT_EQ(menu.kind, *minigame_kind("bombe"));
    EXPECT_EQ(menu.card, menu.kind) << "the minigame menu shows it chosen too";
    EXPECT_EQ(menu.cursor, menu::ROW_START);
    // One confirm is enough because the cursor already stands on the start row; no arrow keys are
    // sent first.
    press(app, engine::KeyCode::Enter, engine::NamedKey::Enter);
    EXPECT_EQ(app.world().resource<menu::TitleMenu>()->screen, menu::SCREEN_IN_GAME);
    const auto single = app.world().resource<show::BoardGame>()->single;
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->first, *minigame_kind("bombe"));
    // The second half of the pair is the team mode: the "1" in VAKLE_SINGLE_KIND has to arrive as
    // two against two, having gone through the menu and into the started match.
    EXPECT_EQ(single->second, rules::TeamMode::TwoVsTwo);
}

// Signed out on the online screen, a click on the lobby's sign-in button starts the browser
// sign-in with the services the assembly put in place.
TEST_F(ShellApp, TheLobbysSignInButtonOpensTheSignInPage) {
    // The system's browser opener, as the program finds it in PATH: it writes down its arguments
    // whole (a file that is there holds all of them).
    const auto bin = dir_.path() / "bin";
    const auto opened = dir_.path() / "opened.txt";
    std::filesystem::create_directories(bin);
    vakle::testing::write_fake_program(bin / "xdg-open", opened);
    env_.set("PATH", bin.string() + ":/usr/bin:/bin").unset("VAKLE_DEV_NAME").unset("VAKLE_DEV_HOST").unset("VAKLE_DEV_JOIN");

    engine::App app;
    build_app(app, first_values(42));
    engine::World& world = app.world();
    world.resource_ptr<menu::TitleMenu>()->screen = menu::SCREEN_ONLINE;
    world.resource_ptr<world::SetUpState>()->ready = true;
    auto& online = *world.resource_ptr<net::Online>();
    online.state = net::state::LoggedOut{};
    // The lobby takes a click as an index into this list. The assertion makes sure that index 0,
    // set as clicked below, is the sign-in button and not another one that has moved to the front.
    ASSERT_EQ(lobby::lobby_buttons(online, false).front(), lobby::LobbyButton{lobby::LobbyButton::LogIn});
    world.resource_ptr<lobby::Lobby>()->clicked = 0;
    // A single update must do it all: read the click, make the login and start the opener. The
    // input schedule is left out, as the click is already in the resource.
    app.run_schedule(engine::UPDATE);

    const auto& after = *world.resource_ptr<net::Online>();
    EXPECT_TRUE(net::is<net::state::LoggingIn>(after.state)) << (after.notice ? after.notice->text : "no notice");
    ASSERT_TRUE(after.login);
    // One argument: the sign-in page.
    const std::string record = vakle::testing::read_record(opened);
    // The record begins with the number of arguments, here 1, and then holds each one in brackets.
    // An address split by a shell at its "&" would change that count. The base and state are taken
    // from the login in progress, so the page opened must belong to this very attempt; what
    // follows "lang=" is left open.
    EXPECT_TRUE(record.starts_with("1\n[" + after.login->base + "/auth/start?state=" + after.login->state +
                                   "&game=vakle&lang="))
        << record;
}

// In a group lobby Return opens the chat (the key does nothing else), while Space, the pad or a
// click presses the focused button.
TEST_F(ShellApp, ReturnInAGroupLobbyOpensTheChatAndSpacePressesTheFocusedButton) {
    using namespace std::chrono_literals;
    // A group made by another player at the game-service double.
    support::gameservice::Service service;
    auto host = quorvex_online::client::Client::start(service.url(), "vakle", quorvex_online::Auth::dev("Wirt"));
    std::optional<quorvex_online::Group> made;
    bool connected = false;
    // The host has to be connected before it may ask for a group, and the answer comes in a later
    // message, so each round of the wait drains its events and moves one step on. A group message
    // can also come without a group; only one that has it ends the wait. After five seconds the
    // assertion gives up.
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        for (auto& e : host.poll()) {
            if (std::holds_alternative<quorvex_online::client::event::Connected>(e)) {
                connected = true;
                host.send(quorvex_online::to_server::CreateGroup{});
            } else if (auto* s = std::get_if<quorvex_online::client::event::Server>(&e)) {
                if (auto* g = std::get_if<quorvex_online::from_server::Group>(&s->message); g && g->group) made = g->group;
            }
        }
        return connected && made;
    }, 5000ms));
    // Comes after the service has started, as its address is known only then, and before
    // build_app, so that the program finds it. The developer name signs the guest in without a
    // browser.
    env_.set("VAKLE_ONLINE", service.url()).set("VAKLE_DEV_NAME", "Gast").unset("VAKLE_DEV_HOST").unset("VAKLE_DEV_JOIN");

    engine::App app;
    build_app(app, first_values(42));
    engine::World& world = app.world();
    world.resource_ptr<menu::TitleMenu>()->screen = menu::SCREEN_ONLINE;
    const auto frame = [&] {
        // The board counts as set up (the set-up itself finds no install here).
        world.resource_ptr<world::SetUpState>()->ready = true;
        app.run_schedule(engine::PRE_UPDATE);
        app.run_schedule(engine::UPDATE);
    };
    // Looked up again at every use, so no reference into the world is held across a frame, in
    // which systems may replace the resource.
    const auto online = [&]() -> net::Online& { return *world.resource_ptr<net::Online>(); };
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        frame();
        return net::is<net::state::Online>(online().state) && online().me;
    }, 5000ms));
    // The code from the host's group is the link between the two clients. The join is done once
    // the app's own group shows two members, the host and the guest; the frames must keep running
    // meanwhile, because they are what takes in the service's messages.
    online().send(quorvex_online::to_server::JoinGroup{made->code});
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        frame();
        return online().group && online().group->members.size() == 2;
    }, 5000ms));
    // These two lines fix what "the focused button" is for the rest of the test: the first in the
    // list is Ready and the selection is 0. A press that reaches the button therefore shows as
    // `ready` turning true, and one that does not leaves it false.
    ASSERT_EQ(lobby::lobby_buttons(online(), false).front(), lobby::LobbyButton{lobby::LobbyButton::Ready});
    ASSERT_EQ(world.resource_ptr<lobby::Lobby>()->selected, 0u);

    auto press = [&](engine::KeyCode code, engine::NamedKey named) {
        for (const auto state : {engine::ButtonState::Pressed, engine::ButtonState::Released}) {
            world.resource_ptr<engine::Messages<engine::KeyboardInput>>()->write(
                engine::KeyboardInput{code, engine::Key::of(named), state, {}, false, engine::Entity::null()});
            frame();
        }
    };
    const auto ready = [&] { return world.resource_ptr<lobby::Lobby>()->ready; };
    const auto typing = [&] { return world.resource_ptr<chat::Chat>()->typing; };
    press(engine::KeyCode::Enter, engine::NamedKey::Enter);
    EXPECT_TRUE(typing());
    EXPECT_FALSE(ready()) << "Return pressed the focused button";
    // Escape also has a meaning outside the chat, so the group is checked afterwards: while the
    // player types, the key must close the chat only and leave the lobby as it was.
    press(engine::KeyCode::Escape, engine::NamedKey::Escape);
    EXPECT_FALSE(typing());
    EXPECT_TRUE(online().group) << "the chat took the Escape";
    // With the chat closed the same focused button now reacts, which shows that Return did nothing
    // to it by rule and not because the button was dead.
    press(engine::KeyCode::Space, engine::NamedKey::Space);
    EXPECT_TRUE(ready());
    EXPECT_FALSE(typing());
}

TEST_F(ShellApp, PrimaryWindowIsTheShellsRecord) {
    struct Case {
        bool hidden;
        bool fullscreen;
        std::optional<const char*> size;
    };
    // The second case asks for hidden and fullscreen together, and hidden wins: the window stays
    // windowed. The third is the only one to become fullscreen. The last two ask for sides outside
    // the permitted range, a width of 0 and a height of 100000.
    const Case cases[] = {{false, false, std::nullopt}, {true, true, std::nullopt}, {false, true, std::nullopt},
                          {false, false, "0 360"}, {false, false, "640 100000"}};
    for (const Case& c : cases) {
        // A scope for each case: the third case expects a visible window although the second has
        // set VAKLE_HIDDEN, so the variable must be gone by then.
        vakle::testing::EnvScope env;
        if (c.hidden) env.set("VAKLE_HIDDEN", "");
        if (c.size) env.set("VAKLE_SHOT_SIZE", *c.size);
        StartValues values = first_values(7);
        values.settings.fullscreen = c.fullscreen;
        // Taken before the values are moved into build_app, and inside the scope, since
        // primary_window gets only the settings as its argument and finds hidden and size in the
        // environment.
        const engine::Window want = primary_window(values.settings);
        engine::App app;
        build_app(app, std::move(values));
        auto windows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>(app.world(), 0, 1);
        auto one = windows.single();
        ASSERT_TRUE(one.ok());
        const engine::Window& got = std::get<0>(one.value());
        EXPECT_EQ(got, want);
        EXPECT_EQ(got.title, "Kelvoru Vakle");
        EXPECT_EQ(got.visible, !c.hidden);
        // Fullscreen is for a window somebody sits in front of. A hidden window or one of a given
        // size keeps its windowed mode whatever the settings say, as its size must stay the one
        // asked for.
        const bool attended = !c.hidden && !c.size;
        EXPECT_EQ(got.mode, c.fullscreen && attended ? engine::WindowMode::BorderlessFullscreen
                                                     : engine::WindowMode::Windowed);
        // A size out of range is brought into it and not refused: for "0 360" the width must come
        // out as at least 1, for "640 100000" the height as no more than MAX_WINDOW_SIDE.
        if (c.size) {
            EXPECT_GE(got.width(), 1.0f);
            EXPECT_LE(got.width(), static_cast<float>(MAX_WINDOW_SIDE));
            EXPECT_LE(got.height(), static_cast<float>(MAX_WINDOW_SIDE));
        }
    }
}

TEST_F(ShellApp, TheDevelopersFrameRateCapIsTheLoopsLeastFrameTime) {
    using std::chrono::nanoseconds;
    // The cap is turned into the least time of one frame, a second divided by the rate: 6 gives
    // 166,666,666 ns with the fraction cut off, 0.5 gives two seconds. Zero, negative, infinite
    // and unreadable rates give no cap. The resource itself is there in every case; only its time
    // is left out.
    const std::pair<std::optional<const char*>, std::optional<nanoseconds>> cases[] = {
        {std::nullopt, std::nullopt},  {"6", nanoseconds(166'666'666)}, {"0.5", nanoseconds(2'000'000'000)},
        {"0", std::nullopt},           {"-6", std::nullopt},            {"inf", std::nullopt},
        {"nan", std::nullopt},         {"six", std::nullopt},           {"", std::nullopt}};
    for (const auto& [value, want] : cases) {
        vakle::testing::EnvScope env;
        if (value) env.set("VAKLE_DEV_MAX_FPS", *value);
        engine::App app;
        build_app(app, first_values(7));
        const auto* limit = app.world().resource<engine::FrameLimit>();
        ASSERT_NE(limit, nullptr);
        EXPECT_EQ(limit->min_frame_time, want) << (value ? *value : "unset");
    }
}

// A world with the first game and its board world, for the scene systems.
struct SceneApp {
    explicit SceneApp(std::uint64_t seed) {
        StartValues values = first_values(seed);
        // The model and the board are copied before the originals move into the app, so a test can
        // compare what the systems made with the values they started from.
        model = values.game->rules.board;
        board = *values.board;
        app.insert_resource(std::move(*values.game));
        app.insert_resource(std::move(*values.board));
    }
    engine::App app;
    rules::board::BoardModel model;
    world::Board board;
};

TEST_F(ShellApp, SceneStartLightsTheBoardAndPlacesTheCamera) {
    struct Case {
        std::optional<const char*> time;
        std::optional<float> hours;  // none: the board's time
    };
    // A time that does not read as a number, such as "late", is treated like none at all: the
    // board's own time of day applies.
    const Case cases[] = {{"21.5", 21.5f}, {"late", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        vakle::testing::EnvScope env;
        if (c.time) env.set("VAKLE_TIME", *c.time);
        else env.unset("VAKLE_TIME");
        SceneApp s(3);
        // Only the scene start is registered, not the whole program, so the light and the camera
        // found below come from it alone. The update then runs the startup schedule.
        s.app.add_systems(engine::STARTUP, engine::sys<&scene_start>());
        s.app.update();
        engine::World& w = s.app.world();

        auto suns = engine::Query<const engine::render::DirectionalLight, const engine::Transform,
                                  engine::With<sky::Sun>>(w, 0, 1);
        auto sun = suns.single();
        ASSERT_TRUE(sun.ok());
        const auto& [light, at] = sun.value();
        EXPECT_EQ(light.illuminance, 8000.0f);
        EXPECT_TRUE(light.shadows_enabled);
        EXPECT_EQ(light.color, glm::vec3(1.0f));
        EXPECT_EQ(light.shadow_depth_bias, 0.02f);
        EXPECT_EQ(light.shadow_normal_bias, 1.8f);
        EXPECT_EQ(light.cascades.num_cascades, 2u);
        EXPECT_EQ(light.cascades.minimum_distance, 0.1f);
        EXPECT_EQ(light.cascades.maximum_distance, 140.0f);
        EXPECT_EQ(light.cascades.first_cascade_far_bound, 10.0f);
        EXPECT_EQ(light.cascades.overlap_proportion, 0.2f);
        EXPECT_EQ(at.translation, glm::vec3(4.0f, 8.0f, 6.0f));
        const glm::vec3 forward = at.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec3 along = glm::normalize(glm::vec3(-4.0f, -8.0f, -6.0f));
        // A light shines along its local -Z axis, and the direction wanted is the negated
        // position: from (4, 8, 6) towards the origin. The rotation is computed, so it gets a
        // small tolerance, while the plain settings above are compared exactly.
        EXPECT_NEAR(glm::distance(forward, along), 0.0f, 1e-5f);

        auto cameras = engine::Query<const quorvex_render::camera::OrbitCamera,
                                     const quorvex_render::exposure::EyeAdaptation, const sky::WorldLighting,
                                     const quorvex_render::streaming::StreamTerrain,
                                     engine::With<quorvex_render::audio::ZoneAudio>>(w, 0, 1);
        auto camera = cameras.single();
        ASSERT_TRUE(camera.ok());
        const auto& [orbit, eye, lighting, stream] = camera.value();
        // The camera looks at a point 1.6 above the start field. The view reset for the menu must
        // arrive at the same point, which its own test checks with the same sum.
        EXPECT_EQ(orbit.target, s.board.positions[s.model.start] + glm::vec3(0.0f, 1.6f, 0.0f));
        EXPECT_EQ(orbit.distance, 17.0f);
        // The extra parentheses are needed: the preprocessor splits macro arguments at commas
        // inside braces, so without them this would be too many arguments.
        EXPECT_EQ(eye, (quorvex_render::exposure::EyeAdaptation{-3.25f, 1.75f, 0.25f, 1.0f, 1.6f, 1.6f}));
        EXPECT_EQ(lighting.map, s.model.map);
        EXPECT_EQ(lighting.fog_end_max, 320.0f);
        EXPECT_EQ(lighting.fog_end_min, std::nullopt);
        EXPECT_EQ(lighting.light_slot, 0u);
        // The request is worked out again from the copied board, so the test follows a change of
        // the radii by itself and checks only that the camera got what stream_request gives.
        const auto want_stream = world::stream_request(s.board, s.model.map);
        EXPECT_EQ(stream.map, want_stream.map);
        EXPECT_EQ(stream.radius, want_stream.radius);
        EXPECT_EQ(stream.object_radius, want_stream.object_radius);

        const auto* time = w.resource<sky::TimeOfDay>();
        ASSERT_NE(time, nullptr);
        // Traced through the cases: "21.5" gives 21.5 hours, while "late" and an unset variable
        // both fall back to the board model's time. The speed of 0 below means that the clock
        // stands still from the start.
        EXPECT_EQ(time->hours, c.hours.value_or(s.model.time)) << c.time.value_or("(unset)");
        EXPECT_EQ(time->speed, 0.0f);
        // The target for hidden runs exists only when the window is hidden, and SetUp has unset
        // VAKLE_HIDDEN. The last test in this file covers the opposite case.
        EXPECT_FALSE(w.has_resource<HiddenTarget>());
    }
}

TEST_F(ShellApp, ViewResetForTheMenuRequeuesEveryOrbitCamera) {
    SceneApp s(5);
    engine::World& w = s.app.world();
    // Every start value here differs from what the reset must leave behind: another hour, a set
    // atmosphere, a pending return with 9 frames counted. A field the reset forgot would keep its
    // old value and fail below.
    w.insert_resource(sky::TimeOfDay{3.0f, 0.5f});
    w.insert_resource(sky::CurrentAtmosphere{quorvex_data::light::LightValues{}});
    w.insert_resource(MenuReturn{true, 9});
    const engine::Entity a = w.spawn(quorvex_render::camera::OrbitCamera{});
    // One camera has no lighting at all and the other has an old one with its own fog and slot.
    // Together they show that the reset both adds the component where it is missing and replaces
    // it whole where it is present.
    const engine::Entity b = w.spawn(quorvex_render::camera::OrbitCamera{}, sky::WorldLighting{"old", 5.0f, 1.0f, 3});
    // The reset takes commands, a camera query and changeable resources, which the engine hands to
    // a system, so it is wrapped in one. The changes made through the commands are in the world
    // once the update has returned, which is when they are read.
    s.app.add_systems(engine::UPDATE,
                      engine::sys("reset", [](engine::Commands commands, engine::Res<show::BoardGame> game,
                                              engine::Res<world::Board> board,
                                              engine::Query<engine::Entity, quorvex_render::camera::OrbitCamera> cameras,
                                              engine::ResMut<sky::TimeOfDay> time,
                                              engine::ResMut<sky::CurrentAtmosphere> atmosphere,
                                              engine::ResMut<MenuReturn> state) {
                          reset_view_for_menu(commands, game->rules.board, *board, cameras, *time, *atmosphere, *state);
                      }));
    s.app.update();
    const glm::vec3 focus = s.board.positions[s.model.start] + glm::vec3(0.0f, 1.6f, 0.0f);
    for (engine::Entity e : {a, b}) {
        EXPECT_EQ(w.get<quorvex_render::camera::OrbitCamera>(e)->target, focus);
        const auto* lighting = w.get<sky::WorldLighting>(e);
        ASSERT_NE(lighting, nullptr);
        EXPECT_EQ(lighting->map, s.model.map);
        EXPECT_EQ(lighting->fog_end_max, 320.0f);
        EXPECT_EQ(lighting->fog_end_min, std::nullopt);
        EXPECT_EQ(lighting->light_slot, 0u);
        ASSERT_NE(w.get<quorvex_render::streaming::StreamTerrain>(e), nullptr);
        EXPECT_EQ(w.get<quorvex_render::streaming::StreamTerrain>(e)->map, s.model.map);
    }
    EXPECT_EQ(w.resource<sky::TimeOfDay>()->hours, s.model.time);
    // The speed stays at 0.5 while the hours go back to the board's time: the reset sets the clock
    // but does not stop or start it.
    EXPECT_EQ(w.resource<sky::TimeOfDay>()->speed, 0.5f);
    EXPECT_FALSE(w.resource<sky::CurrentAtmosphere>()->values.has_value());
    EXPECT_FALSE(w.resource<MenuReturn>()->pending);
    EXPECT_EQ(w.resource<MenuReturn>()->frames, 0u);
}

TEST(ShellWindowIcon, SetOnceTheWindowExistsAndSilentOnFailure) {
    const auto png = window_icon_png();
    ASSERT_FALSE(png.empty());
    auto decoded = engine::render::Image::from_png(png, true);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().width, 256u);
    EXPECT_EQ(decoded.value().height, 256u);

    struct Case {
        const char* name;
        bool native;
        bool broken;
        bool want_done, want_icon;
    };
    // `want_done` says whether the work is over for good. Without a native window it is not, and a
    // later frame tries again. A picture that does not decode counts as done as well, so it is not
    // tried in every frame, and the window simply keeps no icon.
    const Case cases[] = {
        {"no window yet", false, false, false, false},
        {"a window", true, false, true, true},
        {"a broken picture", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::App app;
        const engine::Entity window = app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
        // A copy, because the broken case cuts it in half; the decoder then meets a picture that
        // ends too early, after a valid beginning.
        std::vector<std::uint8_t> bytes(png.begin(), png.end());
        if (c.broken) bytes.resize(bytes.size() / 2);
        bool done = false;
        vakle::testing::CaptureLog log;
        // The system captures the loop's variables by reference. That holds because it runs only
        // within the update below, while they are all still alive.
        app.add_systems(engine::UPDATE, engine::sys("icon", [&](engine::Commands commands) {
                            window_icon(commands, window, c.native, done, bytes);
                        }));
        app.update();
        EXPECT_EQ(done, c.want_done);
        const auto* icon = app.world().get<engine::WindowIcon>(window);
        EXPECT_EQ(icon != nullptr, c.want_icon);
        if (icon) {
            EXPECT_EQ(icon->width, 256u);
            EXPECT_EQ(icon->rgba.size(), 256u * 256u * 4u);
        }
        // Nothing may be logged in any of the cases, the broken picture included: a missing icon
        // is not worth a message to the player.
        EXPECT_EQ(log.text(), "");
    }

    // The system: not before the native window exists, never with two primary windows.
    for (const int windows : {1, 2}) {
        // With one window the first update must leave it without an icon, and the second, after
        // the native window has been added, must set it. With two primary windows there is no
        // single one to choose, so neither gets an icon even then.
        engine::App app;
        std::vector<engine::Entity> made;
        for (int i = 0; i < windows; ++i) made.push_back(app.world().spawn(engine::Window{}, engine::PrimaryWindow{}));
        app.add_systems(engine::UPDATE, engine::sys<&set_window_icon>());
        app.update();
        for (engine::Entity e : made) EXPECT_EQ(app.world().get<engine::WindowIcon>(e), nullptr);
        for (engine::Entity e : made) app.world().insert(e, engine::NativeWindow{});
        app.update();
        for (engine::Entity e : made) EXPECT_EQ(app.world().get<engine::WindowIcon>(e) != nullptr, windows == 1);
    }
}

TEST(ShellStartReport, LinesForFirstStartsAndComingBack) {
    quorvex_update::State trial;
    trial.version = "1.0.1";
    trial.tries = 1;
    struct Case {
        const char* name;
        std::optional<StartOutcome> outcome;
        std::string want;
    };
    const Case cases[] = {
        {"first starts", StartOutcome{StartOutcome::OnTrial{trial}},
         "[vakle::update] [info] update: first starts of 1.0.1 (release 1794862063, build " + build_id() + ")\n"},
        {"came back", StartOutcome{StartOutcome::CameBack{"1.0.1"}},
         "[vakle::update] [warning] update: 1.0.1 did not get going, the old version (release 1794862063) is back\n"},
        {"nothing", StartOutcome{StartOutcome::Nothing{}}, ""},
        {"no resource", std::nullopt, ""},
    };
    // The wanted lines above spell the release out as text. When the constant changes, this check
    // fails next to them and shows that those lines have to change with it.
    EXPECT_EQ(update::RELEASE, 1794862063u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vakle::testing::CaptureLog log;
        spdlog::drop("vakle::update");  // made again from the captured sinks
        engine::App app;
        // What the plugin's frame systems read.
        app.add_plugins(engine::InputPlugin{});
        app.init_resource<engine::RealTime>();
        app.insert_resource(Settings{});
        if (c.outcome) app.insert_resource(update::StartCheck{*c.outcome});
        app.add_plugins(update::UpdatePlugin{});
        app.update();
        // The line after its time stamp, on the update's own log target.
        const std::string text = log.text();
        // Cuts off the time stamp, which differs from run to run. In a line such as "[12:00:00]
        // [vakle::update] [info] ..." the first "] [" is at 9, and going on from 11 leaves the
        // text from "[vakle::update]". An empty log has no such place and is compared as it is.
        const auto at = text.find("] [");
        EXPECT_EQ(at == std::string::npos ? text : text.substr(at + 2), c.want);
        // Dropped again, so that the logger made on this turn's sinks is not found by name once
        // the captured log has ended, in the next turn or in a later test.
        spdlog::drop("vakle::update");
    }
}

// The program file taken at start serves the whole run: once an update has put a new release
// under its name, the picture helper's start, the restart after a lost render device and the update
// step all use that name (the system would name the running file "… (deleted)").
TEST_F(ShellApp, TheProgramFileTakenAtStartServesTheWholeRun) {
    const std::filesystem::path bin = dir_.path() / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path program = bin / "vakle";
    const std::filesystem::path record = dir_.path() / "started.txt";
    vakle::testing::write_fake_program(program, record, "echo old");
    engine::App app;
    // Inserted before build_app, which must keep it: the two checks after the assembly fail if the
    // program's path is replaced or taken away there.
    app.insert_resource(ProgramFile{program});
    build_app(app, first_values(42));
    engine::World& world = app.world();
    ASSERT_NE(world.resource<ProgramFile>(), nullptr);
    EXPECT_EQ(world.resource<ProgramFile>()->path, std::optional<std::filesystem::path>(program));

    // The update swaps the new release in under the program's name.
    const std::filesystem::path release = bin / "vakle.download-1";
    // The new release writes its own environment into the record. One line thus tells which of the
    // two files was started and which way: the helper sets the first two values, the restart the
    // third.
    vakle::testing::write_fake_program(release, record,
                                       "echo \"new helper=$VAKLE_SNAP_HELPER single=$VAKLE_SINGLE restarts=$VAKLE_GPU_RESTARTS\"");
    // Renaming over an existing file replaces it in one step, so the name is never without a
    // program. From here on, the line "old" in the record would mean that something still starts
    // the file from before the update.
    std::filesystem::rename(release, program);
    // Returns the first line of the record and removes the file, so the next call can only see a
    // later start and not this one again.
    const auto started = [&] {
        const std::string text = vakle::testing::read_record(record);
        std::filesystem::remove(record);
        return text.substr(0, text.find('\n'));
    };

    // A picture helper for the first place without a picture. (Should it start this test program
    // instead, that one runs no test.)
    {
        vakle::testing::EnvScope env;
        env.set("GTEST_FILTER", "-*");
        menu::TitleMenu title;
        title.screen = menu::SCREEN_MINIGAMES;
        world.insert_resource(title);
        // Brings the world to the point where a helper is due: the board set up, the stored
        // pictures loaded and the web pictures finished, with the minigame screen open. None of
        // these would come about by itself here, as the systems that do it are not run.
        world.resource_mut<world::SetUpState>()->ready = true;
        world.resource_mut<snapshot::Snapshots>()->loaded = true;
        world.resource<snapshot::WebPictures>()->finished->store(true);
        // A schedule with this one system, run once, so that nothing else in the update can start
        // a program or change the state prepared above.
        engine::Schedule frame("painter");
        frame.add(engine::sys<&snapshot::run_helpers>());
        ASSERT_TRUE(frame.build().ok());
        frame.run(world);
        ASSERT_TRUE(world.resource<snapshot::Painter>()->run.has_value());
        const std::string line = started();
        // The helper is stopped before its line is checked, because a failed assertion leaves the
        // test at once and would leave the run going.
        snapshot::stop_run(*world.resource_ptr<snapshot::Painter>());
        ASSERT_EQ(line, "new helper=1 single=kloppe restarts=");
    }

    // The update step 15 s into the run confirms the new release beside the kept name.
    {
        vakle::testing::EnvScope env;
        env.set("VAKLE_UPDATE_URL", "");  // an empty base: the check thread starts no request
        // The side files are named after the program's path and lie beside it. The state written
        // there names the running release as the one on trial, which is what the update step has
        // to confirm.
        const auto files = quorvex_update::side_files(program);
        quorvex_update::State state;
        state.to = update::RELEASE;
        state.version = "1.0.1";
        ASSERT_TRUE(quorvex_update::write_state(files, state).ok());
        // The clock is set by hand in place of waiting: 16 seconds is just past the 15 after which
        // a release counts as running well.
        world.resource_mut<engine::RealTime>()->elapsed = std::chrono::seconds(16);
        engine::Schedule frame("updates");
        frame.add(engine::sys<&update::run_updates>());
        ASSERT_TRUE(frame.build().ok());
        frame.run(world);
        const auto& updater = world.resource<update::Updates>()->updater;
        ASSERT_TRUE(updater.has_value());
        // The check thread shares its state with the updater, so a use count of 1 means the thread
        // has let go. This waits for that for up to 10 seconds, 2000 times 5 ms, so that the
        // thread does not outlive the environment scope and the folder it works with.
        for (int i = 0; i < 2000 && updater->shared.use_count() > 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(updater->side_files.program, program);
        ASSERT_FALSE(std::filesystem::exists(files.update)) << "confirmed beside the kept name";
    }

    // The restart after the render device was lost a minute into the run.
    {
        vakle::testing::EnvScope env;
        env.unset("VAKLE_GPU_RESTARTS");
        // The variable is unset and the run is given an age of 61 seconds, past the first minute.
        // The restarted program must then be told that this is restart 1, and the helper's two
        // values must be empty, as this is an ordinary start.
        world.resource_mut<engine::RealTime>()->elapsed = std::chrono::seconds(61);
        recover::on_render_error(recover::ErrorKind::DeviceLost, "device gone", world);
        EXPECT_EQ(started(), "new helper= single= restarts=1");
    }
}

#ifdef VAKLE_PROGRAM
// Runs a copy of the program with its side files in a folder of its own.
class ShellStartCheck : public ShellApp {
protected:
    // The side files lie beside the program, so the copy keeps them away from the built one.
    // std::filesystem::copy_file fails when the target exists; a test that copies more than once
    // has to remove the folder in between.
    std::filesystem::path copy_program() {
        const std::filesystem::path program = dir_.path() / "bin" / "vakle";
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file(VAKLE_PROGRAM, program);
        return program;
    }
    // Runs the program through the shell and waits for it. The quotes keep paths with spaces
    // whole, and both outputs go to a file. The result is the exit code, or -1 when the program
    // did not end by itself, for example when a signal ended it.
    int run(const std::filesystem::path& program) {
        const std::string command = "'" + program.string() + "' > '" + (dir_.path() / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(ShellStartCheck, ThirdUnconfirmedStartGoesBackExceptInAHelperRun) {
    for (const bool helper : {false, true}) {
        SCOPED_TRACE(helper ? "helper run" : "player run");
        const auto program = copy_program();
        const auto files = quorvex_update::side_files(program);
        // Two starts of this release are already counted and none is confirmed, so the run below
        // is the third and the one at which the program gives up on it.
        quorvex_update::State state;
        state.from = 1;
        state.to = update::RELEASE;
        state.version = "1.0.1";
        state.tries = 2;
        ASSERT_TRUE(quorvex_update::write_state(files, state).ok());
        const auto marker = dir_.path() / "old-started";
        {
            // The old version is a script that only leaves a marker file. The inner block closes
            // it, so its text is written out in full before anything can run it.
            std::ofstream old(files.old);
            old << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
        }
        std::filesystem::permissions(files.old, std::filesystem::perms::owner_all);
        // A board file that does not read ends a start that goes on, before any window.
        const auto bad = dir_.path() / "kaputt.toml";
        vakle::testing::write_file(bad, "id = \"kaputt\"\n");
        vakle::testing::EnvScope env;
        env.set("VAKLE_BOARD_FILE", bad.string());
        if (helper) env.set("VAKLE_SNAP_HELPER", "1");
        const int code = run(program);
        // The player's run ends with 0 after it has handed over. The old version is a process of
        // its own and may come a little later, so its marker is waited for, up to 5 seconds. The
        // update's state must be gone, or the next start would go back once more.
        if (!helper) {
            EXPECT_EQ(code, 0);
            for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(std::filesystem::exists(marker));
            EXPECT_FALSE(std::filesystem::exists(files.update));
        } else {
            // A helper run is no attempt by the player: it neither goes back nor counts as a
            // start, so the tries stay at 2. Exit code 1 comes from the unreadable board file and
            // shows that the start went on past the update check.
            EXPECT_EQ(code, 1);  // went on to the board check
            EXPECT_FALSE(std::filesystem::exists(marker));
            const auto kept = quorvex_update::read_state(files.update);
            ASSERT_TRUE(kept.has_value());
            EXPECT_EQ(kept->tries, 2u);
        }
        // Clears the copy, its side files and the marker for the second turn, which copies the
        // program to the same place and must not find the marker of the first.
        std::filesystem::remove_all(dir_.path() / "bin");
        std::filesystem::remove(marker);
    }
}
#endif

// The window the shell asks for, through the windowed runner on a display of 1024 x 768: a shown
// one larger than the display is shrunk to fit and named in one warning; one that fits, or a
// hidden one (it keeps its size), is not.
TEST_F(ShellApp, AShownWindowLargerThanTheDisplayIsNamedInOneWarning) {
    support::display::Xvfb server("1024x768x24");
    if (server.display().empty()) SUPPORT_DISPLAY_UNAVAILABLE(server.failure());
    support::display::X11Env display(server.display());
    // The first and third cases ask for the same size and differ only in being shown, so the
    // missing warning in the third is due to the hidden window alone. The middle one fits into
    // 1024 x 768 on both sides.
    const struct {
        const char* size;
        bool hidden;
        std::string warning;
    } cases[] = {
        {"1600 900", false,
         "vakle: the window of 1600 x 900 that VAKLE_SHOT_SIZE asks for is larger than the display; it is shrunk to "
         "1024 x 768, and so are its pictures"},
        {"800 600", false, ""},
        {"1600 900", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + (c.hidden ? ", hidden" : ", shown"));
        vakle::testing::EnvScope env;
        env.set("VAKLE_SHOT_SIZE", c.size);
        if (c.hidden) env.set("VAKLE_HIDDEN", "1");
        engine::App app;
        engine::WindowPlugin windows;
        windows.primary_window = primary_window(Settings{});
        windows.vulkan = false;
        app.add_plugins(std::move(windows));
        app.add_systems(engine::UPDATE, engine::sys<&warn_unfitted_window>());
        // Ends the run in its fifth frame. The warning system runs in each of them, so a warning
        // repeated from frame to frame would show up more than once.
        app.add_systems(engine::UPDATE, engine::sys("end", [](engine::Local<int> frames,
                                                              engine::MessageWriter<engine::AppExit> exit) {
                            if (++*frames == 5) exit.write(engine::AppExit::success());
                        }));
        vakle::testing::CaptureLog log;
        spdlog::default_logger()->set_level(spdlog::level::warn);
        EXPECT_EQ(app.run(), 0);
        std::vector<std::string> warnings;
        std::istringstream lines(log.text());
        // Only lines that name the variable are counted, so an unrelated warning from the window
        // system or a driver does not fail the test.
        for (std::string line; std::getline(lines, line);)
            if (line.find("VAKLE_SHOT_SIZE") != std::string::npos) warnings.push_back(line);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << log.text();
        } else {
            ASSERT_EQ(warnings.size(), 1u) << log.text();
            EXPECT_EQ(warnings[0], c.warning);
        }
    }
}

// The whole program in this process on a private display: hidden, so the main camera and the
// interface draw into the hidden target, which a test node's colour shows in.
TEST_F(ShellApp, HiddenRunDrawsIntoItsTargetAndEndsOnRequest) {
    support::display::Xvfb server;
    if (server.display().empty()) SUPPORT_DISPLAY_UNAVAILABLE(server.failure());
    support::display::X11Env display(server.display());
    env_.set("VAKLE_HIDDEN", "").set("VAKLE_SHOT_SIZE", "320 180");
    engine::App app;
    build_app(app, first_values(11));
    app.add_systems(engine::STARTUP, engine::sys("probe node", [](engine::Commands commands) {
                        engine::ui::Node node;
                        node.position_type = engine::ui::PositionType::Absolute;
                        node.left = engine::ui::Val::px(20);
                        node.top = engine::ui::Val::px(30);
                        node.width = engine::ui::Val::px(40);
                        node.height = engine::ui::Val::px(20);
                        // Above every screen of the program (the menus, the loading page).
                        commands.spawn(node, engine::ui::BackgroundColor{engine::ui::Color::linear_rgba(0, 1, 0, 1)},
                                       engine::ui::GlobalZIndex{10000});
                    }));
    app.add_systems(engine::UPDATE, engine::sys("end", [](engine::Local<int> frames,
                                                          engine::MessageWriter<engine::AppExit> exit) {
                        // The run gets 200 frames before it is asked to end, so the program's
                        // systems run many times over and the drawing has settled by the time the
                        // picture is read.
                        if (++*frames == 200) exit.write(engine::AppExit::success());
                    }));
    int code = -1;
    std::string text;
    {
        vakle::testing::CaptureLog log;
        code = app.run();
        text = log.text();
    }
    EXPECT_EQ(code, 0);
    // Every registered system found what it reads.
    EXPECT_EQ(text.find("Encountered an error in"), std::string::npos) << text;
    // The window may already be gone once the runner has returned, so its visibility is checked
    // only if it is still there.
    auto windows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>(app.world(), 0, 1);
    if (auto one = windows.single(); one.ok()) {
        EXPECT_FALSE(std::get<0>(one.value()).visible);
    }
    const auto* target = app.world().resource<HiddenTarget>();
    ASSERT_NE(target, nullptr);
    auto& renderer = *app.world().resource<engine::render::RenderContext>()->renderer;
    // Read back after the run from the renderer, which the world still holds. The picture has the
    // size from VAKLE_SHOT_SIZE, 320 x 180, since a hidden run draws into its own target.
    auto picture = renderer.read_image(target->image);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture.value().width, 320u);
    EXPECT_EQ(picture.value().height, 180u);
    // The interface is scaled for the small window: 320 x 180 is below the smallest scale.
    const float scale = app.world().resource<engine::ui::UiScale>()->value;
    EXPECT_EQ(scale, 0.55f);
    // The node covers 20 to 60 across and 30 to 50 down before scaling, so (40, 40) is its middle.
    // With the scale of 0.55 that becomes pixel (22, 22), inside the drawn 11 to 33 by 16.5 to
    // 27.5. The limits of 10 and 245 leave room for small colour differences.
    const auto inside = picture.value().at(static_cast<std::uint32_t>(40 * scale), static_cast<std::uint32_t>(40 * scale));
    EXPECT_LT(inside[0], 10);
    EXPECT_GT(inside[1], 245);
    EXPECT_LT(inside[2], 10);
    // A point well away from the node, which must not be the same green. Without it, a target
    // filled with the node's colour from edge to edge would pass.
    const auto outside = picture.value().at(200, 120);
    EXPECT_FALSE(outside[1] > 245 && outside[0] < 10 && outside[2] < 10);
}

}  // namespace
}  // namespace vakle
