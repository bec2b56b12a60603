// The game's flow on a small world whose board-world and show resources the tests insert: the
// board switch, back to the menu after a game or to the lobby, quit at the end, the language.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/boards.hpp"
#include "engine/app.hpp"
#include "engine/message.hpp"
#include "screens/flow.hpp"
#include "show/rides.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "menu/state.hpp"
#include "minigame_balls.hpp"
#include "net/session.hpp"
#include "quorvex_online/client.hpp"
#include "quorvex_render/streaming.hpp"
#include "common/settings.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/gameservice/service.hpp"
#include "support/workdir.hpp"
#include "world/statics.hpp"

namespace vakle {
namespace {

using namespace std::chrono_literals;
namespace sky = quorvex_render::sky;
namespace qo = quorvex_online;
using support::gameservice::Service;

// One hero for each of the four seats. The same array is compared after a return to the menu, so
// the next game has to keep the heroes in seat order.
constexpr std::array<std::uint32_t, 4> HEROES{3, 7, 11, 15};
// Seed of the running game. The game made ready after it carries this seed with its lowest bit
// flipped, so 77 becomes 76.
constexpr std::uint64_t SEED = 77;
// Rounds of the running game. Leaving for the lobby keeps this number, while a game that came to
// its end is followed by one of NEXT_GAME_ROUNDS.
constexpr std::uint32_t ROUNDS = 12;
// A model whose load failed during the running game.
const quorvex_render::loading::ModelKind FAILED_MODEL{quorvex_render::loading::ModelKind::Variant::M2, 4242, 0};

// Hands out a copy, so a test can change the id, start or texts of its model without touching the
// built-in board.
rules::board::BoardModel first_board() {
    EXPECT_FALSE(BOARDS.empty());
    return BOARDS[0];
}

// Exits written so far, counted by a system that runs after the flow systems.
struct Exits {
    std::size_t count = 0;
};
// Adds the exits written since the last run and then clears the reader, so that the next frame
// adds just its own. Without the clear, an exit could be counted twice and the per-frame counts of
// the quit tests would not hold.
void count_exits(engine::MessageReader<engine::AppExit> exits, engine::ResMut<Exits> seen) {
    seen->count += exits.len();
    exits.clear();
}

// A running game on the first built-in board: its board world stands, the pawns with their rings
// and the board's markers are spawned, the menu is closed and one orbit camera looks on.
struct FlowWorld {
    // Declared first because w refers to the world inside it, and members are initialised in the
    // order of their declaration. The error handler also captures this, so a FlowWorld has to stay
    // where it was built.
    engine::App app;
    engine::World& w = app.world();
    rules::board::BoardModel model = first_board();
    std::vector<engine::Entity> markers, pawns;
    engine::Entity camera;
    std::vector<std::string> errors;  // reported by systems and commands

    FlowWorld() {
        // Errors from systems and commands are collected instead of ending the test at once. Tests
        // compare the list with an empty one at their end, which prints the text of whatever was
        // reported.
        app.set_error_handler([this](const engine::Error& error, const engine::ErrorContext& context) {
            errors.push_back(context.to_string() + ": " + error.to_string());
        });
        show::BoardGame game = show::new_game(model, HEROES, rules::Seat{0}, ROUNDS, SEED);
        // The world is built from the game's own board, which new_game laid out, and not from the
        // plain model. This and the two reads below must come before the game is moved into the
        // world.
        w.insert_resource(world::build_board(game.rules.board));
        world::SetUpState setup;
        // Layout and id equal those of the game, so board_switch takes the world as already built.
        // A test brings about a switch by making one of the two differ.
        setup.layout = game.rules.board.laid_out;
        setup.id = game.rules.board.id;
        // The waits, the flags and the menu values below are deliberately not the defaults. A
        // reset then shows as a change, and a value left alone can be told from one that was
        // reset.
        setup.waited = 4.0f;
        setup.waiting = 5.0f;
        setup.started = setup.ready = setup.game_begun = setup.pawns_placed = true;
        w.insert_resource(std::move(setup));
        w.insert_resource(std::move(game));
        menu::TitleMenu title;
        title.screen = menu::SCREEN_IN_GAME;
        title.closing = true;
        title.clock = 9.0f;
        title.cursor = 3;
        w.insert_resource(title);
        w.insert_resource(sky::TimeOfDay{3.0f, 0.5f});
        w.insert_resource(sky::CurrentAtmosphere{quorvex_data::light::LightValues{}});
        Settings settings;
        settings.board = model.id;
        w.insert_resource(settings);
        w.insert_resource(show::Stage{});
        w.insert_resource(net::Online{});
        w.insert_resource(Exits{});
        quorvex_render::loading::ModelCache models;
        // A remembered load failure. Tests look whether it survives: it stays within one match and
        // is dropped with a new layout or a new board, so that the model is tried again.
        models.failed.emplace(FAILED_MODEL, "storage busy");
        w.insert_resource(std::move(models));

        // One entity of each marker kind, so a clean-up that forgets a kind leaves the count of
        // living markers above 0.
        markers = {w.spawn(world::SpaceMarker{}), w.spawn(world::ChoiceArrow{}), w.spawn(world::StandMarker{}),
                   w.spawn(world::MoonMarker{})};
        // Two entities for each seat, the pawn and its ring: 4 seats give the 8 that tests expect
        // while the pawns stand.
        for (std::size_t s = 0; s < 4; ++s) {
            pawns.push_back(w.spawn(world::Pawn{s}));
            pawns.push_back(w.spawn(world::SeatRing{std::nullopt, {}, s}));
        }
        camera = w.spawn(quorvex_render::camera::OrbitCamera{});
    }
    // A fireball dodge in play with balls in flight.
    void insert_minigame() {
        // Gives the minigame a UI root entity and balls in flight, so a test can see that ending
        // it takes the balls away along with the resource.
        minigame::Minigame mg;
        mg.kind = minigame::MgKind::Feuerball;
        mg.phase = minigame::PHASE_PLAY;
        mg.ui_root = w.spawn_empty();
        w.insert_resource(std::move(mg));
        minigame::testing::throw_balls(w);
    }
    template <auto F>
    void run() {
        // Registers the system under test but does not run it; app.update() does. The chain puts
        // count_exits after F within the frame, so an exit counts in the very frame that wrote it.
        app.add_systems(engine::UPDATE, engine::group(engine::sys<F>(), engine::sys<&count_exits>()).chain());
    }

    show::BoardGame& game() { return *w.resource_ptr<show::BoardGame>(); }
    show::Stage& stage() { return *w.resource_ptr<show::Stage>(); }
    world::SetUpState& setup() { return *w.resource_ptr<world::SetUpState>(); }
    menu::TitleMenu& menu() { return *w.resource_ptr<menu::TitleMenu>(); }
    net::Online& online() { return *w.resource_ptr<net::Online>(); }
    std::size_t exits() { return w.resource<Exits>()->count; }
    bool model_failure_kept() { return w.resource<quorvex_render::loading::ModelCache>()->failed.contains(FAILED_MODEL); }
    std::size_t alive(const std::vector<engine::Entity>& entities) {
        std::size_t n = 0;
        // A despawned entity is no longer contained in the world, so the result drops from 8 to 0
        // once the pawns and rings are gone.
        for (engine::Entity e : entities) n += w.contains(e) ? 1 : 0;
        return n;
    }
    glm::vec3 focus() { return w.get<quorvex_render::camera::OrbitCamera>(camera)->target; }
    // Where the camera looks at the start of a game: the start space raised by 1.6. The positions
    // come from the Board resource as it is now, so after a switch this has to be called when the
    // new board world stands.
    glm::vec3 start_focus_of(const rules::board::BoardModel& m) {
        return w.resource<world::Board>()->positions[m.start] + glm::vec3(0.0f, 1.6f, 0.0f);
    }
};

class Flow : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        // The base sets up its folder first. The variables then lead the per-user data folders to
        // the temporary directory, which keeps the settings and the online game of whoever runs
        // the tests out of it and makes checks for a missing file meaningful.
        IsolatedFolder::SetUp();
        env_.set("LOCALAPPDATA", dir_.path().string()).set("HOME", dir_.path().string());
        env_.set("XDG_DATA_HOME", (dir_.path() / "data").string());
        // A value inherited from the shell would turn the return to the menu into an exit, so the
        // variable starts unset and the quit tests set it themselves.
        env_.unset("VAKLE_QUIT_AT_END");
    }
    // Creates the parent folders too, as the temporary directory starts without them. The content
    // does not matter, since the tests ask just whether the file is there. The stream is a
    // temporary, so the file is closed when the statement ends.
    static void write_file(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    vakle::testing::TempDir dir_;
    vakle::testing::EnvScope env_;
};

// World and game agree in id and layout, so the system must do nothing: no log line, no despawn,
// no reset flag and no settings file.
TEST_F(Flow, BoardSwitchLeavesTheSameLayoutAlone) {
    FlowWorld f;
    f.run<&board_switch>();
    vakle::testing::CaptureLog log;
    f.app.update();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(f.alive(f.markers), 4u);
    EXPECT_EQ(f.alive(f.pawns), 8u);
    EXPECT_TRUE(f.setup().started);
    EXPECT_FALSE(std::filesystem::exists(settings::settings_path()));
    EXPECT_TRUE(f.model_failure_kept()) << "within one board and match a failure stays";
}

TEST_F(Flow, BoardSwitchLaysTheSameBoardOutAnewAroundThePawns) {
    FlowWorld f;
    // Another seed on the same model gives another layout while the id stays the same. That is the
    // middle case between no switch and a full one, and the ASSERT below makes sure that the two
    // layouts really differ.
    f.game() = show::new_game(f.model, HEROES, rules::Seat{0}, ROUNDS, SEED + 1);
    const auto layout = f.game().rules.board.laid_out;
    ASSERT_NE(layout, f.setup().layout);
    // An empty board stands in for the old one, so a position for each space afterwards proves
    // that the board world was built again.
    f.w.insert_resource(world::Board{});
    f.run<&board_switch>();
    vakle::testing::CaptureLog log;
    f.app.update();
    EXPECT_EQ(log.text(), "vakle: board " + f.model.id + " laid out anew\n");
    EXPECT_EQ(f.alive(f.markers), 0u);
    EXPECT_EQ(f.alive(f.pawns), 8u);
    EXPECT_EQ(f.w.resource<world::Board>()->positions.size(), f.model.spaces.size());
    // Just the set-up of the board starts again. The game has begun and its pawns stand, so ready
    // and game_begun stay true, the menu clock goes on from 9, and no settings are saved because
    // the board's id is the same.
    EXPECT_FALSE(f.setup().started);
    EXPECT_EQ(f.setup().layout, layout);
    EXPECT_TRUE(f.setup().ready);
    EXPECT_TRUE(f.setup().game_begun);
    EXPECT_EQ(f.menu().clock, 9.0f);
    EXPECT_FALSE(std::filesystem::exists(settings::settings_path()));
    EXPECT_FALSE(f.model_failure_kept()) << "a new match tries the model again";
}

TEST_F(Flow, BoardSwitchToAnotherBoardStartsTheWorldOver) {
    FlowWorld f;
    // A copy of the model with a new id, start and hour. The spaces are the old ones, so the last
    // of them is a valid start.
    rules::board::BoardModel other = f.model;
    other.id = "sturmwind";
    other.start = f.model.spaces.size() - 1;  // another start space than the old board's
    other.time = 6.5f;
    ASSERT_NE(other.start, f.model.start);
    f.game() = show::new_game(other, HEROES, rules::Seat{0}, ROUNDS, SEED);
    // Set by hand, so the log line below reads the same whatever the first built-in board is
    // called.
    f.setup().id = "dunkelmond";
    f.menu().flight_yaw = 1.0f;
    f.menu().flight_pitch = 0.2f;
    f.menu().stage_yaw = 2.0f;
    f.menu().stage_spot = glm::vec3(1.0f);
    // A real entity behind the menu's handle: the switch has to despawn it as well as clear the
    // handle, and both are checked below.
    const engine::Entity preview = f.w.spawn_empty();
    f.menu().hero_preview = preview;
    // The wall boxes are published outside the world, by functions that take no world, so building
    // a new FlowWorld would not withdraw them. The switch has to do it, or the old board's walls
    // would still count as ready.
    world::publish_wall_boxes({world::WallBox{}});
    ASSERT_TRUE(world::board_walls_ready());

    f.run<&board_switch>();
    {
        vakle::testing::CaptureLog log;
        f.app.update();
        EXPECT_EQ(log.text(), "vakle: board dunkelmond -> sturmwind\n");
    }
    EXPECT_EQ(f.alive(f.markers), 0u);
    EXPECT_EQ(f.alive(f.pawns), 0u);
    EXPECT_FALSE(world::board_walls_ready());
    const world::SetUpState& setup = f.setup();
    EXPECT_EQ(setup.id, "sturmwind");
    EXPECT_EQ(setup.layout, f.game().rules.board.laid_out);
    EXPECT_EQ(setup.waited, 0.0f);
    EXPECT_EQ(setup.waiting, 0.0f);
    // Unlike a new layout of the same board, another board clears all four flags and both waits,
    // because pawns and world have to be set up from nothing.
    EXPECT_FALSE(setup.started || setup.ready || setup.game_begun || setup.pawns_placed);

    const menu::TitleMenu& title = f.menu();
    EXPECT_FALSE(title.flight_yaw || title.flight_pitch || title.stage_spot || title.hero_preview);
    EXPECT_EQ(title.stage_yaw, 0.0f);
    EXPECT_FALSE(f.w.contains(preview));

    EXPECT_EQ(f.focus(), f.start_focus_of(other));
    // The camera was spawned with just an OrbitCamera. The switch has to give it the light of the
    // new map and the terrain streaming.
    EXPECT_EQ(f.w.get<sky::WorldLighting>(f.camera)->map, other.map);
    EXPECT_NE(f.w.get<quorvex_render::streaming::StreamTerrain>(f.camera), nullptr);
    EXPECT_EQ(f.w.resource<sky::TimeOfDay>()->hours, 6.5f);
    // The light values of the old map are emptied rather than kept, while the hour above is taken
    // from the new board at once.
    EXPECT_FALSE(f.w.resource<sky::CurrentAtmosphere>()->values);

    EXPECT_FALSE(f.model_failure_kept()) << "a new board tries the model again";
    EXPECT_EQ(f.w.resource<Settings>()->board, "sturmwind");
    // The resource above shows the choice in memory. Loading again shows that it also reached the
    // file, from which a later start reads it.
    EXPECT_EQ(settings::load_settings().board, "sturmwind");
    // The next frame finds the world built for this board: no second save.
    std::filesystem::remove(settings::settings_path());
    f.app.update();
    EXPECT_FALSE(std::filesystem::exists(settings::settings_path()));
    EXPECT_EQ(f.errors, std::vector<std::string>{});
}

TEST_F(Flow, GameOverPreparesTheNextGameForTheMenu) {
    struct Case {
        const char* name;
        bool to_title;
        bool minigame;
        bool match;
        // A whole TitleMenu for convenience; the loop compares just its screen and cursor.
        menu::TitleMenu want;  // screen and cursor
    };
    menu::TitleMenu title;
    title.screen = menu::SCREEN_TITLE;
    title.cursor = 0;
    menu::TitleMenu lobby;
    lobby.screen = static_cast<std::uint8_t>(StartScreen::Lobby);
    lobby.cursor = 2;
    const Case cases[] = {
        {"to the title", true, false, false, title},
        {"to the new-game screen, from a minigame of a match", false, true, true, lobby},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowWorld f;
        f.stage().leave = true;
        // With leave set, to_title picks the screen: true leads to the title with cursor 0, false
        // to the new-game screen with cursor 2.
        f.stage().to_title = c.to_title;
        f.stage().over_time = 4.0f;
        if (c.minigame) f.insert_minigame();
        if (c.match) f.w.insert_resource(net::Match{});
        // Left in the middle of a boat ride.
        const engine::Entity boat = f.w.spawn(show::RideBoat{}, engine::Transform{}, engine::Visibility::Visible);
        const std::uint64_t old_seed = f.game().seed;
        f.run<&game_over_to_menu>();
        f.app.update();
        // The boat is hidden, not despawned, so a game left in the middle of a ride does not leave
        // it standing on the board.
        EXPECT_EQ(*f.w.get<engine::Visibility>(boat), engine::Visibility::Hidden);

        EXPECT_FALSE(f.w.has_resource<minigame::Minigame>());
        EXPECT_EQ(minigame::testing::balls_in(f.w), 0u);
        EXPECT_FALSE(f.w.has_resource<net::Match>());
        EXPECT_EQ(f.alive(f.pawns), 0u);
        // The board world stays for the next game: markers and started are kept, while the pawns
        // and the flags of the game itself go back.
        EXPECT_EQ(f.alive(f.markers), 4u);
        const world::SetUpState& setup = f.setup();
        EXPECT_FALSE(setup.pawns_placed || setup.game_begun || setup.ready);
        EXPECT_EQ(setup.waited, 0.0f);
        EXPECT_TRUE(setup.started);
        EXPECT_EQ(f.focus(), f.start_focus_of(f.model));

        EXPECT_EQ(f.game().heroes, HEROES);
        EXPECT_EQ(f.game().rules.rounds, NEXT_GAME_ROUNDS);
        // The next seed is derived from the old one and not drawn anew, which makes it predictable
        // here: 77 with its lowest bit flipped is 76.
        EXPECT_EQ(f.game().seed, old_seed ^ 1u);
        EXPECT_EQ(f.game().local_seat, std::optional<rules::Seat>(0));
        EXPECT_FALSE(f.stage().leave || f.stage().to_title);
        EXPECT_EQ(f.stage().over_time, 0.0f);

        EXPECT_EQ(f.menu().screen, c.want.screen);
        EXPECT_EQ(f.menu().cursor, c.want.cursor);
        EXPECT_FALSE(f.menu().closing);
        EXPECT_EQ(f.menu().clock, 0.0f);
        EXPECT_EQ(f.exits(), 0u);
        EXPECT_EQ(f.errors, std::vector<std::string>{});
    }
}

TEST_F(Flow, QuitAtEndOnlyWritesExits) {
    env_.set("VAKLE_QUIT_AT_END", "");
    FlowWorld f;
    f.stage().leave = true;
    f.stage().to_title = true;
    const std::uint64_t seed = f.game().seed;
    f.run<&game_over_to_menu>();
    // The leave request is not used up, so an exit is written again in each frame: one after the
    // first, two after the second.
    for (std::size_t frame = 1; frame <= 2; ++frame) {
        f.app.update();
        EXPECT_EQ(f.exits(), frame);
    }
    EXPECT_TRUE(f.stage().leave);
    EXPECT_FALSE(f.stage().to_title);
    // The game counts as no longer begun and the wish for the title is dropped, but pawns, seed
    // and menu stay as they were: no next game is made ready behind an app that is closing.
    EXPECT_FALSE(f.setup().game_begun);
    EXPECT_TRUE(f.setup().pawns_placed);
    EXPECT_EQ(f.alive(f.pawns), 8u);
    EXPECT_EQ(f.game().seed, seed);
    EXPECT_EQ(f.menu().screen, menu::SCREEN_IN_GAME);
}

TEST_F(Flow, QuitAtEndExitsThreeGameSecondsAfterTheGameIsOver) {
    struct Case {
        const char* name;
        bool quit_at_end;
        bool over;
        std::size_t exits_after_seven_frames;  // half a second each
    };
    const Case cases[] = {
        {"game over", true, true, 1},  // six frames make 3 s, not past it; the seventh exits
        {"still playing", true, false, 0},
        {"attended run", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A scope for each case, so the variable set for one does not reach the attended run,
        // which needs it unset.
        vakle::testing::EnvScope env;
        if (c.quit_at_end) env.set("VAKLE_QUIT_AT_END", "0");
        FlowWorld f;
        // The time is inserted by hand and stays the same from frame to frame, so each update adds
        // exactly half a second.
        f.w.insert_resource(engine::Time{.delta = 500ms, .elapsed = {}});
        // A final ranking is what marks the game as over. Without one the seconds do not count,
        // and eight frames write no exit.
        if (c.over) f.stage().final_ranking = std::vector<show::Seat>{2, 0, 1, 3};
        f.run<&quit_at_end>();
        for (int frame = 0; frame < 6; ++frame) f.app.update();
        EXPECT_EQ(f.exits(), 0u);
        f.app.update();
        EXPECT_EQ(f.exits(), c.exits_after_seven_frames);
        f.app.update();
        // Once the time is past, an exit is written in each further frame: the eighth makes it
        // two, and cases without an exit stay at zero.
        EXPECT_EQ(f.exits(), 2 * c.exits_after_seven_frames);
    }
}

// A client of this world's online state connected to the service double.
bool connect(net::Online& online, Service& service, const std::string& name) {
    online.client = qo::client::Client::start(service.url(), "vakle", qo::Auth::dev(name));
    return Service::wait_until(
        [&] {
            // Events that come before Connected, or in the same batch, are read here and dropped,
            // so a test must not wait for them afterwards.
            for (const auto& event : online.client->poll())
                if (std::holds_alternative<qo::client::event::Connected>(event)) return true;
            return false;
        },
        5000ms);
}

// Leaving a running game for the lobby: a player still in the group is free to be taken back
// into the group's game; one whose group is gone sits out and forgets the online game.
TEST_F(Flow, LeavingForTheLobbyEndsTheMatchAndSitsOutWithoutAGroup) {
    struct Case {
        const char* name;
        bool leading;
        bool catch_up;
        bool minigame;
        bool group;
        // Finish messages the service gets from this case. The game that leads its match sends
        // one, also during a catch-up or without a group; a following game sends none.
        std::size_t finishes;
        bool stay_out;
    };
    const Case cases[] = {
        {"the leading game of a group", true, false, false, true, 1, false},
        {"a following game, from a minigame", false, false, true, true, 0, false},
        {"a catch-up waits", true, true, false, true, 1, false},
        {"the group is gone", false, false, false, false, 0, true},
        {"the group is gone, a game that led", true, false, true, false, 1, true},
    };
    // One service for all cases. Its lists of received messages keep growing, so the loop compares
    // Finish with the count before the step and ListLobbies with the number of players so far.
    Service service;
    int player = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowWorld f;
        f.stage().to_lobby = true;
        net::Match match;
        match.leading = c.leading;
        f.w.insert_resource(std::move(match));
        if (c.minigame) f.insert_minigame();
        net::Online& online = f.online();
        if (c.group) {
            online.group = qo::Group{};
            online.group->playing = true;
        }
        if (c.catch_up) online.catch_up = net::CatchUp{};
        const std::string name = "Leaver#" + std::to_string(++player);
        ASSERT_TRUE(connect(online, service, name));
        // The saved online game is there before the step, so its absence afterwards shows that the
        // system removed it. That happens just when the player sits out.
        write_file(net::online_game_path());
        const std::uint64_t old_seed = f.game().seed;
        const std::size_t finishes_before = service.received("Finish").size();
        f.run<&leave_to_menu>();
        f.app.update();

        // A later message arrives after any Finish the system sent.
        f.online().send(qo::to_server::ListLobbies{});
        // Each case sends one ListLobbies, so the third waits for three in all. Once it is there,
        // an earlier Finish has arrived too, and a count of zero is an answer and not merely too
        // early.
        ASSERT_TRUE(Service::wait_until([&] { return service.received("ListLobbies").size() == std::size_t(player); },
                                        5000ms));
        EXPECT_EQ(service.received("Finish").size() - finishes_before, c.finishes);
        EXPECT_EQ(f.online().stay_out, c.stay_out);
        EXPECT_EQ(std::filesystem::exists(net::online_game_path()), !c.stay_out);
        // Connected again in a group whose game runs, the session asks to come back only when this
        // game does not sit out.
        net::Online& again = f.online();
        // Where the group is gone, a playing one is put in, so the cases differ for the session in
        // stay_out alone.
        if (!again.group) {
            again.group = qo::Group{};
            again.group->playing = true;
        }
        again.state = net::state::Online{};
        again.check_game = true;
        net::SessionFrame session{again, nullptr, 0.1f, std::chrono::steady_clock::now()};
        net::run_session(session);
        // The session takes the flag back when it asks for the group's game. Still true therefore
        // means that it did not ask, because this player sits out.
        EXPECT_EQ(again.check_game, !c.stay_out);

        EXPECT_FALSE(f.w.has_resource<net::Match>());
        EXPECT_FALSE(f.w.has_resource<minigame::Minigame>());
        EXPECT_EQ(minigame::testing::balls_in(f.w), 0u);
        EXPECT_EQ(f.alive(f.pawns), 0u);
        EXPECT_FALSE(f.setup().pawns_placed || f.setup().game_begun);
        // The view goes back only after a minigame.
        EXPECT_EQ(f.setup().ready, !c.minigame);
        // A comparison of two truths: the camera looks at the start space exactly when a minigame
        // was left. In the other cases it keeps the target it was spawned with.
        EXPECT_EQ(f.focus() == f.start_focus_of(f.model), c.minigame);

        EXPECT_EQ(f.game().heroes, HEROES);
        // The game was left and not finished, so the lobby keeps its 12 rounds; just the seed
        // moves on, as it does after a game's end.
        EXPECT_EQ(f.game().rules.rounds, ROUNDS);
        EXPECT_EQ(f.game().seed, old_seed ^ 1u);
        EXPECT_FALSE(f.stage().to_lobby);
        EXPECT_EQ(f.menu().screen, static_cast<std::uint8_t>(StartScreen::DevOnline));
        EXPECT_EQ(f.menu().cursor, 0u);
        EXPECT_FALSE(f.menu().closing);
        EXPECT_EQ(f.errors, std::vector<std::string>{});
    }
}

TEST_F(Flow, LanguageChangesRetranslateTheBoard) {
    struct LanguageScope {
        std::uint8_t language = i18n::current_language.load();
        // The language is shared by the whole test process. The destructor puts it back even when
        // a failed ASSERT leaves the test early, so later tests do not run in English by accident.
        ~LanguageScope() { i18n::set_language(static_cast<i18n::Language>(language)); }
    } restore;
    i18n::set_language(i18n::Language::German);
    FlowWorld f;
    rules::board::BoardModel english = f.model;
    board_texts(english, true);
    rules::board::BoardModel german = f.model;
    board_texts(german, false);
    // The name serves as the sign of a translation, so a board named alike in both languages would
    // let the checks below pass without one.
    ASSERT_NE(english.name, german.name);

    f.app.add_systems(engine::PRE_UPDATE, engine::sys<&follow_language>());
    f.app.update();
    EXPECT_EQ(f.game().rules.board.name, german.name);
    // The tick of the last change to the game. An update in an unchanged language must not move
    // it, or systems that watch for changes would take the game as changed in each frame.
    const engine::Tick settled = f.w.resource_ticks<show::BoardGame>()->changed;
    f.app.update();
    EXPECT_EQ(f.w.resource_ticks<show::BoardGame>()->changed, settled);

    i18n::set_language(i18n::Language::English);
    f.app.update();
    EXPECT_EQ(f.game().rules.board.name, english.name);
    EXPECT_EQ(f.game().rules.board.arrival, english.arrival);
    // The stands in play (the lay-out's copies, which every stand index of the game names) follow too.
    ASSERT_FALSE(f.game().rules.board.in_play.empty());
    for (const auto& playing : f.game().rules.board.in_play) {
        // Stands are matched by their space and not by their index, since the copies in play need
        // not have the order of the model's list.
        const auto same = std::find_if(english.stands.begin(), english.stands.end(),
                                       [&](const auto& stand) { return stand.space == playing.space; });
        ASSERT_NE(same, english.stands.end());
        EXPECT_EQ(playing.name, same->name);
    }
    // A new game on the board brings its German name back: translated again without a change.
    f.game().rules.board.name = german.name;
    // The language is still English here, so a system that looked just for a change of language
    // would leave the German name. It has to look at the text as well.
    f.app.update();
    EXPECT_EQ(f.game().rules.board.name, english.name);
}

}  // namespace
}  // namespace vakle
