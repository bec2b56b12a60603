/*
 * Drives the title menu through real engine frames and checks the screen, cursor, sounds, saved
 * settings, hero models and cameras it leaves behind. MenuApp builds the smallest app that
 * drive_menu can run in: it queues input messages, runs one update, and hands the menu's resources
 * back to the test. The run() helper plays a table of scenarios, a fresh app for every row, and
 * compares the end state. The tests of the minigame grid, the lobby heroes and the stage camera
 * call those functions directly and need no app. Language is process-wide state, so the tests that
 * change it put the earlier one back at their end.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/boardpick.hpp"
#include "common/boards.hpp"
#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/time.hpp"
#include "common/i18n.hpp"
#include "menu/drive.hpp"
#include "menu/minigames.hpp"
#include "menu/new_game.hpp"
#include "menu/widgets.hpp"
#include "hud/text.hpp"
#include "engine/ui/ui.hpp"
#include "quorvex_render/sky.hpp"
#include "net/setup.hpp"
#include "rules/rng.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/install.hpp"
#include "common/settings.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/data.hpp"
#include "world/heroes.hpp"

namespace vakle::menu {
namespace {

using engine::Entity;
using engine::GamepadButton;
using engine::KeyCode;
using Sounds = std::vector<std::uint32_t>;

// One frame of input: keys and pad buttons pressed for this frame only, keys held down from this
// frame on, and the clicks the widgets recorded before it.
struct Frame {
    // Pressed before the update and released after it, so the same key in the next frame counts as
    // a new press.
    std::vector<KeyCode> keys = {};
    std::vector<GamepadButton> pad = {};
    // Pressed once and not released by frame(), so the key stays down for the rest of the
    // scenario; this is how a held key is told from a repeated one.
    std::vector<KeyCode> hold = {};
    // The three clicks go straight into the click resources instead of through pointer input, so
    // no widget has to exist for a click to be tested.
    std::optional<ArrowClick> arrow = {};
    std::optional<ButtonClick> button = {};
    std::optional<std::uint32_t> swatch = {};
};

// drive_menu over the engine's input systems with a ready board world, the built-in board's game,
// one orbit camera and the settings file in a temporary data folder. The pad is connected while
// the board world is not ready yet, so the menu's first frame is the first scenario frame.
class MenuApp {
public:
    // The environment is prepared first, so that the settings file lands in the temporary folder
    // and developer switches set in the shell running the tests cannot change the results. A test
    // that wants one of those switches has to set it after construction.
    explicit MenuApp(const TitleMenu& start, bool with_data = false) {
        env.set("LOCALAPPDATA", data.path().string());
        for (const char* v : {"VAKLE_DEV_SEAT", "VAKLE_MENU_CONFIRM", "VAKLE_DEV_SEAT_TIP", "VAKLE_RECORD_CLEAN",
                              "VAKLE_DEV_SKIP_ITEMS"})
            env.unset(v);
        app.add_plugins(engine::InputPlugin{});
        // Time is a plain resource here and no plugin that advances it is added, so an update sees
        // a delta of 100 ms until a test writes another one. The timer checks count on this: one
        // frame takes 2.5 to 2.4.
        app.insert_resource(engine::Time{.delta = std::chrono::milliseconds(100), .elapsed = {}});
        app.insert_resource(world::SetUpState{});
        // The arguments after the board are the four heroes, the local seat, the number of rounds
        // and the seed. Tests that make the game again use other values, so that carried-over ones
        // can be told from these.
        show::BoardGame game = show::new_game(BOARDS[0], {0, 1, 2, 3}, 0, 10, 7);
        world::Board board;
        // Every space lies at the origin except the start space, which gets STAGE. A hero model
        // found at STAGE therefore shows that the menu looked up the start space. This must come
        // before the game is moved into the app, as the sizes and the start index are read from
        // it.
        board.positions.assign(game.rules.board.spaces.size(), glm::vec3(0.0f));
        board.positions.at(game.rules.board.start) = STAGE;
        app.insert_resource(std::move(board));
        app.insert_resource(std::move(game));
        Settings settings;
        settings.seat = 0;
        app.insert_resource(settings);
        app.init_resource<net::Online>();
        app.init_resource<MenuClicks>();
        app.init_resource<SeatClick>();
        app.init_resource<boardpick::BoardPick>();
        app.insert_resource(start);
        if (with_data) {
            // The install is opened only on request; without it the menu has no data to make hero
            // models from. A failed open is recorded with EXPECT because an ASSERT cannot return
            // from a constructor, and the app then carries on without the resource.
            auto opened = fixture.open();
            EXPECT_TRUE(opened.ok());
            if (opened.ok()) app.insert_resource(quorvex_render::loading::OpenedInstall{*opened, std::nullopt});
        }
        camera = app.world().spawn(quorvex_render::camera::OrbitCamera{});
        app.add_systems(engine::UPDATE, engine::sys<&drive_menu>());
        // The pad is a bare entity that the connection and button messages refer to. The update
        // below consumes the connection while the board is not ready, and only then is ready
        // switched on.
        pad = app.world().spawn_empty();
        send(engine::GamepadConnectionEvent{.gamepad = pad, .connected = true, .name = "pad", .vendor_id = 1,
                                            .product_id = std::nullopt});
        app.update();
        app.world().resource_mut<world::SetUpState>()->ready = true;
    }
    // Writes into the queue of message type M, which must already be registered with the app: the
    // pointer is used unchecked.
    template <class M>
    void send(M m) {
        app.world().resource_ptr<engine::Messages<M>>()->write(std::move(m));
    }
    void key(KeyCode code, engine::ButtonState state) {
        engine::KeyboardInput k;
        k.key_code = code;
        k.state = state;
        send(k);
    }
    // Runs one update between the presses and the releases. The releases wait in the queue until
    // the next update, where they are read ahead of that frame's own presses. Enter in two frames
    // running therefore arrives as press, release, press and confirms twice, while a key from hold
    // sends no release at all.
    void frame(const Frame& f = {}) {
        for (KeyCode k : f.keys) key(k, engine::ButtonState::Pressed);
        for (KeyCode k : f.hold) key(k, engine::ButtonState::Pressed);
        for (GamepadButton b : f.pad)
            send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = b, .value = 1.0f});
        // Only clicks that the frame carries are written. The resources are not cleared here, so a
        // click that the menu failed to consume would still be there in the next frame.
        auto& clicks = *app.world().resource_ptr<MenuClicks>();
        if (f.arrow) clicks.arrow = f.arrow;
        if (f.button) clicks.button = f.button;
        if (f.swatch) app.world().resource_ptr<SeatClick>()->seat = f.swatch;
        app.update();
        for (KeyCode k : f.keys) key(k, engine::ButtonState::Released);
        for (GamepadButton b : f.pad)
            send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = b, .value = 0.0f});
    }
    void frames(const std::vector<Frame>& list) {
        for (const Frame& f : list) frame(f);
    }

    TitleMenu& menu() { return *app.world().resource_ptr<TitleMenu>(); }
    const MenuClicks& clicks() { return *app.world().resource<MenuClicks>(); }
    Settings& settings() { return *app.world().resource_ptr<Settings>(); }
    show::BoardGame& game() { return *app.world().resource_ptr<show::BoardGame>(); }
    net::Online& online() { return *app.world().resource_ptr<net::Online>(); }
    bool exit_asked() { return !app.world().resource_ptr<engine::Messages<engine::AppExit>>()->empty(); }
    // Collects the one-shot sounds as the entities they were spawned as. The app has no audio
    // plugin to play and remove them, so the list covers the whole run and not just the last
    // frame: two cursor moves give two entries.
    Sounds sounds() {
        Sounds kits;
        engine::Query<const quorvex_render::audio::PlaySound, engine::With<quorvex_render::audio::DespawnWhenDone>> q(
            app.world(), 0, app.world().change_tick());
        for (auto [sound] : q) kits.push_back(sound.kit);
        return kits;
    }
    // Hero models standing: (entity, race of the request, translation).
    struct Model {
        Entity entity;
        std::uint32_t race;
        glm::vec3 at;
    };
    // Finds the player's own model as well as those of other group members, since both carry
    // HeroPreview. A request that is not for a character is still counted, with race 0, so the
    // size of the result stays right.
    std::vector<Model> models() {
        std::vector<Model> out;
        engine::Query<Entity, const quorvex_render::loading::ModelRequest, const engine::Transform,
                      engine::With<HeroPreview>>
            q(app.world(), 0, app.world().change_tick());
        for (auto [e, request, t] : q) {
            const auto* c = std::get_if<quorvex_render::loading::ModelRequest::Character>(&request.value);
            out.push_back({e, c ? static_cast<std::uint32_t>(c->key.race) : 0u, t.translation});
        }
        return out;
    }
    // Empty when no file was written, which lets a test tell a choice that was saved from one that
    // was only kept in memory.
    std::optional<Settings> settings_file() {
        if (!std::filesystem::exists(settings::settings_path())) return std::nullopt;
        return settings::load_settings();
    }

    // The three coordinates differ from each other and from zero, so a swapped axis or a model
    // left at the origin shows up.
    static constexpr glm::vec3 STAGE{10.0f, 2.0f, -30.0f};
    // Members are destroyed in reverse order: the app goes first, while the fixture and the
    // temporary folder still exist, and the environment scope goes last.
    vakle::testing::EnvScope env;
    vakle::testing::TempDir data;
    support::data::DataFixture fixture;
    engine::App app;
    Entity camera;
    Entity pad;
};

// A group member with its player id and the hero of its member state.
quorvex_online::Member member(std::uint64_t id, std::uint64_t hero) {
    // The menu learns a member's hero from the serialised state, so the helper goes through
    // MemberState's own JSON. The players share the name "p" and are told apart by id alone.
    net::MemberState state;
    state.hero = hero;
    return quorvex_online::Member{quorvex_online::Player{id, "p"}, state.to_json()};
}

// Builds a start state for one scenario. The rounds field is an index and not a count: 0 stands
// for 5 rounds, 2 for 15 and 3 for 20. The callback runs last, so it can override what is set
// here.
TitleMenu on_screen(std::uint8_t screen, std::uint32_t cursor, std::function<void(TitleMenu&)> more = {}) {
    TitleMenu m;
    m.screen = screen;
    m.cursor = cursor;
    m.rounds = 1;
    if (more) more(m);
    return m;
}

// The start state and the input frames, followed by what must hold after the last frame. The
// sounds are those of the whole scenario, and an empty list demands silence.
struct Scenario {
    const char* label;
    TitleMenu start;
    std::vector<Frame> frames;
    std::uint8_t screen;
    std::uint32_t cursor;
    Sounds sounds;
    std::function<void(MenuApp&, const char*)> more = {};
};

// Gives every row its own app, so that no settings file, sound or key state passes from one
// scenario to the next. The checks are EXPECTs that print the label, so one wrong row does not
// hide those after it.
void run(const std::vector<Scenario>& scenarios) {
    for (const Scenario& s : scenarios) {
        MenuApp app(s.start);
        app.frames(s.frames);
        EXPECT_EQ(app.menu().screen, s.screen) << s.label;
        EXPECT_EQ(app.menu().cursor, s.cursor) << s.label;
        EXPECT_EQ(app.sounds(), s.sounds) << s.label;
        if (s.more) s.more(app, s.label);
    }
}

// The title has five buttons, 0 to 4, and the cursor wraps at both ends: up from 0 gives 4 and
// down from 4 gives 0. Opening a screen sets the cursor as well, to 0 for the board game, the
// lobby and screen 3, and to the remembered card for the minigames.
TEST(MenuDrive, TitleButtons) {
    const Frame up{.keys = {KeyCode::ArrowUp}};
    const Frame enter{.keys = {KeyCode::Enter}};
    // A ButtonClick holds the screen it was made on and then the button. {4, 3} on the title is
    // dropped because it belongs to screen 4, and must still be cleared so that it cannot fire
    // later; {0, 3} acts like moving to button 3 and confirming. In the held Enter row, a confirm
    // that repeated would act on screen 3 in the second frame.
    run({
        {"up on start selects quit", on_screen(0, 0), {up}, 0, 4, {MOVE_SOUND}},
        {"down on quit selects start", on_screen(0, 4), {{.keys = {KeyCode::KeyS}}}, 0, 0, {MOVE_SOUND}},
        {"the pad's d-pad", on_screen(0, 1), {{.pad = {GamepadButton::DPadDown}}}, 0, 2, {MOVE_SOUND}},
        {"left, right and back do nothing",
         on_screen(0, 2),
         {{.keys = {KeyCode::KeyA}}, {.keys = {KeyCode::ArrowRight}}, {.keys = {KeyCode::Escape}}},
         0, 2, {}},
        {"held enter confirms once", on_screen(0, 3), {{.hold = {KeyCode::Enter}}, {}, {}}, 3, 0, {OPEN_SOUND}},
        {"start opens the board game", on_screen(0, 0, [](TitleMenu& m) { m.single = true; }), {enter}, 1, 0,
         {OPEN_SOUND}, [](MenuApp& a, const char* l) { EXPECT_FALSE(a.menu().single) << l; }},
        {"minigames open on the card chosen last", on_screen(0, 1, [](TitleMenu& m) { m.card = 9; }), {enter}, 4, 9,
         {OPEN_SOUND}},
        {"online opens the lobby and wishes to connect", on_screen(0, 2, [](TitleMenu& m) { m.single = true; }),
         {{.keys = {KeyCode::Space}}}, 2, 0, {OPEN_SOUND},
         [](MenuApp& a, const char* l) {
             // The lobby button only records the wish to connect. The row starts with single set
             // to true, so finding it false shows that the button cleared it.
             EXPECT_TRUE(a.online().want_online) << l;
             EXPECT_FALSE(a.menu().single) << l;
         }},
        {"quit ends the program without a sound", on_screen(0, 4), {enter}, 0, 4, {},
         [](MenuApp& a, const char* l) { EXPECT_TRUE(a.exit_asked()) << l; }},
        {"a button of another screen is ignored", on_screen(0, 0), {{.button = ButtonClick{4, 3}}}, 0, 0, {},
         [](MenuApp& a, const char* l) { EXPECT_EQ(a.clicks(), MenuClicks{}) << l; }},
        {"a title button click moves there and confirms", on_screen(0, 0), {{.button = ButtonClick{0, 3}}}, 3, 0,
         {OPEN_SOUND}},
    });
}

// Rows behave differently at their ends. The cursor wraps from back to rounds, left and right on
// the rounds row stop at 5 and 20, and confirm on that row goes round from 20 to 5. The move sound
// plays even when a step is stopped at the end.
TEST(MenuDrive, NewGameRows) {
    const Frame down{.keys = {KeyCode::ArrowDown}};
    const Frame left{.keys = {KeyCode::KeyA}};
    const Frame right{.keys = {KeyCode::KeyD}};
    const Frame enter{.keys = {KeyCode::Enter}};
    auto rounds = [](std::uint32_t want) {
        return [want](MenuApp& a, const char* l) { EXPECT_EQ(a.menu().rounds, want) << l; };
    };
    auto with_rounds = [](std::uint32_t r) { return [r](TitleMenu& m) { m.rounds = r; }; };
    // Start state for a single minigame. In this mode the rounds row steps through the minigames
    // and the board row through the team modes. The card is set along with the kind because the
    // two are meant to move together.
    auto single = [](std::uint8_t kind, std::uint8_t teams) {
        return [kind, teams](TitleMenu& m) {
            m.single = true;
            m.kind = kind;
            m.card = kind;
            m.teams = teams;
        };
    };
    // An ArrowClick holds a row and a direction. With a row, the cursor moves there and the row
    // steps; without one, it is a hero arrow. Left and right on the start and back rows also step
    // the hero, since those rows have no value of their own, and heroes wrap within 0 to 15.
    run({
        {"down from start selects back", on_screen(1, ROW_START), {down}, 1, ROW_BACK, {MOVE_SOUND}},
        {"down from back selects rounds", on_screen(1, ROW_START), {down, down}, 1, ROW_ROUNDS, {MOVE_SOUND, MOVE_SOUND}},
        {"up from rounds selects back", on_screen(1, ROW_ROUNDS), {{.keys = {KeyCode::KeyW}}}, 1, ROW_BACK, {MOVE_SOUND}},
        {"down from the board row selects the difficulty", on_screen(1, ROW_BOARD), {down}, 1, ROW_LEVEL, {MOVE_SOUND}},
        {"right on 20 rounds stays", on_screen(1, ROW_ROUNDS, with_rounds(3)), {right}, 1, ROW_ROUNDS, {MOVE_SOUND},
         rounds(3)},
        {"left on 5 rounds stays", on_screen(1, ROW_ROUNDS, with_rounds(0)), {left}, 1, ROW_ROUNDS, {MOVE_SOUND},
         rounds(0)},
        {"confirm on 20 rounds gives 5", on_screen(1, ROW_ROUNDS, with_rounds(3)), {enter}, 1, ROW_ROUNDS,
         {MOVE_SOUND}, rounds(0)},
        {"a row arrow moves the cursor and steps", on_screen(1, ROW_START),
         {{.arrow = ArrowClick{ROW_ROUNDS, 1}}}, 1, ROW_ROUNDS, {MOVE_SOUND}, rounds(2)},
        {"single: left on the first minigame gives the last", on_screen(1, ROW_ROUNDS, single(0, 0)), {left}, 1,
         ROW_ROUNDS, {MOVE_SOUND},
         [](MenuApp& a, const char* l) {
             // There are 15 minigames, so left from 0 wraps to 14. The card follows the kind so
             // that going back to the minigame menu lands on the minigame last shown.
             EXPECT_EQ(a.menu().kind, 14u) << l;
             EXPECT_EQ(a.menu().card, 14u) << l;
         }},
        {"single: the team mode wraps", on_screen(1, ROW_BOARD, single(3, 2)), {right}, 1, ROW_BOARD, {MOVE_SOUND},
         [](MenuApp& a, const char* l) { EXPECT_EQ(a.menu().teams, 0u) << l; }},
        {"single: back returns to the minigame menu on its card", on_screen(1, ROW_BACK, single(7, 0)), {enter}, 4, 7,
         {},
         [](MenuApp& a, const char* l) {
             EXPECT_FALSE(a.menu().closing) << l;
             EXPECT_FALSE(a.game().single) << l << ": no minigame started";
         }},
        {"escape returns to the title", on_screen(1, ROW_LEVEL), {{.keys = {KeyCode::Escape}}}, 0, 0, {}},
        {"left on the start row is a hero step", on_screen(1, ROW_START), {left}, 1, ROW_START, {MOVE_SOUND},
         [](MenuApp& a, const char* l) { EXPECT_EQ(a.menu().hero, 15u) << l; }},
        {"right on the back row is a hero step", on_screen(1, ROW_BACK, [](TitleMenu& m) { m.hero = 15; }), {right},
         1, ROW_BACK, {MOVE_SOUND}, [](MenuApp& a, const char* l) { EXPECT_EQ(a.menu().hero, 0u) << l; }},
        {"a hero arrow steps the hero", on_screen(1, ROW_ROUNDS, [](TitleMenu& m) { m.hero = 4; }),
         {{.arrow = ArrowClick{std::nullopt, -1}}}, 1, ROW_ROUNDS, {MOVE_SOUND},
         [](MenuApp& a, const char* l) {
             // The cursor stands on the rounds row during this click, so the rounds must stay at
             // 1: a hero arrow may not step the row under the cursor.
             EXPECT_EQ(a.menu().hero, 3u) << l;
             EXPECT_EQ(a.menu().rounds, 1u) << l;
         }},
    });
}

TEST(MenuDrive, BoardRowOpensTheBoardPickOnce) {
    MenuApp app(on_screen(1, ROW_BOARD));
    // Copied and not referenced, because a step on the board row replaces the whole game and the
    // comparison below needs the earlier id.
    const std::string board = app.game().rules.board.id;
    app.frame({.keys = {KeyCode::Enter}});
    const auto& pick = *app.app.world().resource<boardpick::BoardPick>();
    EXPECT_TRUE(pick.open);
    EXPECT_EQ(app.sounds(), Sounds{OPEN_SOUND});
    // This Enter is a fresh press, as the one before was released after its update. It would step
    // or reopen something if the menu still listened while the pick is open.
    app.frame({.keys = {KeyCode::Enter}});
    EXPECT_EQ(app.sounds(), Sounds{OPEN_SOUND}) << "a confirm while the pick shows changes nothing";
    EXPECT_EQ(app.game().rules.board.id, board);
    EXPECT_EQ(app.menu().cursor, ROW_BOARD);
}

// A step on the board row builds a new game for the next board but keeps the heroes, seat, rounds
// and seed of the old one. The 15 rounds come from the old game and not from the menu, whose own
// index is 1 here. The turn is set to 3 beforehand so that 0 proves a fresh game.
TEST(MenuDrive, BoardRowStepsMakeTheGameAgain) {
    MenuApp app(on_screen(1, ROW_BOARD));
    app.game() = show::new_game(BOARDS[0], {5, 6, 7, 8}, 2, 15, 99);
    app.game().rules.turn = 3;
    app.frame({.keys = {KeyCode::KeyD}});
    const show::BoardGame& game = app.game();
    EXPECT_EQ(game.rules.board.id, board_by_index(BOARDS[0].id, 1).id);
    EXPECT_EQ(game.rules.turn, 0u) << "a new game";
    EXPECT_EQ(game.heroes, (std::array<std::uint32_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(game.local_seat, std::optional<rules::Seat>(2));
    EXPECT_EQ(game.rules.rounds, 15u);
    EXPECT_EQ(game.seed, 99u);
    EXPECT_EQ(app.sounds(), Sounds{MOVE_SOUND});
    EXPECT_FALSE(app.app.world().resource<boardpick::BoardPick>()->open);
}

// There are three levels and they wrap both ways: left from 0 gives 2, and confirm steps forward,
// so 2 gives 0. The new level must be in the settings file in the same frame, without waiting for
// the menu to close.
TEST(MenuDrive, DifficultyWrapsAndIsSaved) {
    struct Case {
        std::size_t from;
        Frame input;
        std::size_t want;
    };
    const Case cases[] = {
        {0, {.keys = {KeyCode::KeyA}}, 2},
        {2, {.keys = {KeyCode::Enter}}, 0},
        {1, {.keys = {KeyCode::ArrowRight}}, 2},
    };
    for (const Case& c : cases) {
        MenuApp app(on_screen(1, ROW_LEVEL));
        app.settings().minigames = c.from;
        app.frame(c.input);
        EXPECT_EQ(app.settings().minigames, c.want) << c.from;
        const auto file = app.settings_file();
        // An ASSERT, since the next line reads through the optional.
        ASSERT_TRUE(file) << c.from;
        EXPECT_EQ(file->minigames, c.want) << c.from;
        EXPECT_EQ(app.sounds(), Sounds{MOVE_SOUND});
    }
}

// Confirm on the start row builds the match from the menu's choices and closes the menu in the
// same frame. Both cases start from identical choices; the single flag decides whether kind and
// teams are used or the rounds, where index 2 gives 15.
TEST(MenuDrive, StartMakesTheMatchAndClosesTheMenu) {
    struct Case {
        const char* label;
        bool single;
        std::uint32_t seat;
    };
    for (const Case c : {Case{"board game", false, 2}, Case{"single minigame", true, 1}}) {
        MenuApp app(on_screen(1, ROW_START, [&](TitleMenu& m) {
            m.single = c.single;
            m.kind = 5;
            m.teams = 1;
            m.hero = 9;
            m.seed = 1234;
            m.rounds = 2;
        }));
        // Must be set before the first frame, because that is the only time the menu takes the
        // seat from the settings.
        app.settings().seat = c.seat;
        app.frame({.keys = {KeyCode::Enter}});
        EXPECT_EQ(app.menu().screen, SCREEN_IN_GAME) << c.label;
        EXPECT_TRUE(app.menu().closing) << c.label;
        EXPECT_EQ(app.sounds(), Sounds{START_SOUND}) << c.label;
        const show::BoardGame& game = app.game();
        EXPECT_EQ(game.heroes, match_heroes(9, c.seat, 1234)) << c.label;
        EXPECT_EQ(game.local_seat, std::optional<rules::Seat>(c.seat)) << c.label;
        if (c.single) {
            ASSERT_TRUE(game.single) << c.label;
            EXPECT_EQ(game.single->first, 5u) << c.label;
            EXPECT_EQ(game.single->second, rules::TeamMode::TwoVsTwo) << c.label;
        } else {
            EXPECT_FALSE(game.single) << c.label;
            EXPECT_EQ(game.rules.rounds, 15u) << c.label;
        }
        // The menu stays closed.
        app.frame({.keys = {KeyCode::ArrowUp}});
        // The list covers both frames, so the single start sound also shows that the arrow key
        // after closing made no move sound.
        EXPECT_EQ(app.sounds(), Sounds{START_SOUND}) << c.label;
    }
}

// The same hero, seat and seed must give the same line-up again, with four different heroes. Seat
// 4 is one past the last and is tried on purpose: it counts as seat 3.
TEST(MenuDrive, BotHeroesFollowTheSeedAndNeverRepeatTheOwnHero) {
    for (std::uint64_t seed : {0ull, 1ull, 0xB075ull, 987654321ull}) {
        for (std::uint32_t hero = 0; hero < 16; ++hero) {
            for (std::uint32_t seat = 0; seat < 5; ++seat) {
                const auto heroes = match_heroes(hero, seat, seed);
                EXPECT_EQ(heroes, match_heroes(hero, seat, seed));
                EXPECT_EQ(heroes[std::min(seat, 3u)], hero);
                for (std::size_t i = 0; i < 4; ++i)
                    for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(heroes[i], heroes[j]) << seed << " " << hero;
            }
        }
    }
    // The bots' three heroes are the first three of the shuffled others, in seat order.
    std::array<std::uint32_t, 15> others{};
    // Fills the array with every hero but 6 in ascending order; n advances only when a hero is
    // taken, so it ends at 15. The order matters, as the shuffle's result depends on it.
    for (std::uint32_t h = 0, n = 0; h < 16; ++h)
        if (h != 6) others[n++] = h;
    rules::rng::Rng rng{42 ^ BOT_HERO_SEED};
    rules::rng::shuffle(rng, std::span<std::uint32_t>(others));
    // The own hero 6 sits at seat 1, and the bots fill the other seats in order: others[0] at seat
    // 0, others[1] at seat 2 and others[2] at seat 3.
    EXPECT_EQ(match_heroes(6, 1, 42), (std::array<std::uint32_t, 4>{others[0], 6, others[1], others[2]}));
}

TEST(MenuDrive, SeatsAndColours) {
    // Checks the seat in the menu and whether a settings file was written. A file may only exist
    // after a real change of colour, and must then hold the new seat.
    auto seat_is = [](std::uint32_t want, bool saved) {
        return [want, saved](MenuApp& a, const char* l) {
            EXPECT_EQ(a.menu().seat, want) << l;
            const auto file = a.settings_file();
            EXPECT_EQ(file.has_value(), saved) << l;
            if (file) {
                EXPECT_EQ(file->seat, want) << l;
            }
        };
    };
    const Frame q{.keys = {KeyCode::KeyQ}};
    const Frame e{.keys = {KeyCode::KeyE}};
    // The first frame reads the seat from the settings (seat 0): the scenarios start a frame in.
    const Frame idle{};
    // Seats 0 to 3 are red, blue, green and gold, and steps wrap: Q from 0 gives 3. On the online
    // screen the letter keys change neither the colour nor the hero, while the pad's shoulders
    // still work. Choosing the current colour again makes no sound and writes no file.
    run({
        {"Q on red gives gold", on_screen(1, 0), {idle, q}, 1, 0, {MOVE_SOUND}, seat_is(3, true)},
        {"E on gold gives red", on_screen(1, 0), {idle, q, e}, 1, 0, {MOVE_SOUND, MOVE_SOUND}, seat_is(0, true)},
        {"the pad's shoulders step the colour", on_screen(1, 0), {idle, {.pad = {GamepadButton::RightTrigger}}}, 1, 0,
         {MOVE_SOUND}, seat_is(1, true)},
        {"clicking the chosen swatch is silent", on_screen(1, 0), {idle, {.swatch = 0}}, 1, 0, {}, seat_is(0, false)},
        {"a swatch click wins over a shoulder", on_screen(1, 0),
         {idle, {.pad = {GamepadButton::RightTrigger}, .swatch = 2}}, 1, 0, {MOVE_SOUND}, seat_is(2, true)},
        {"Q and E do nothing online", on_screen(2, 0), {idle, q, e}, 2, 0, {}, seat_is(0, false)},
        {"the shoulders work online", on_screen(2, 0), {idle, {.pad = {GamepadButton::LeftTrigger}}}, 2, 0,
         {MOVE_SOUND}, seat_is(3, true)},
        {"the keys give no hero step online", on_screen(2, 0), {idle, {.keys = {KeyCode::KeyA}}}, 2, 0, {},
         [](MenuApp& a, const char* l) { EXPECT_EQ(a.menu().hero, 0u) << l; }},
    });
}

// A colour change starts the timer at 2.5 s, and that frame takes nothing off it; the next one
// takes 0.1 s. The 30 frames after that are worth 3 s, more than the 2.4 s left, so the timer has
// to stop at exactly 0 and not run below it.
TEST(MenuDrive, ColourTipTimer) {
    MenuApp app(on_screen(1, 0));
    app.frame();
    EXPECT_EQ(app.menu().tip_timer, 0.0f);
    app.frame({.keys = {KeyCode::KeyE}});
    EXPECT_FLOAT_EQ(app.menu().tip_timer, 2.5f);
    app.frame();
    EXPECT_FLOAT_EQ(app.menu().tip_timer, 2.4f);
    for (int i = 0; i < 30; ++i) app.frame();
    EXPECT_EQ(app.menu().tip_timer, 0.0f);
    app.env.set("VAKLE_DEV_SEAT_TIP", "");
    app.frame();
    EXPECT_EQ(app.menu().tip_timer, 1.0f);
}

// VAKLE_DEV_SEAT wins over the settings if it is a number. Either source is limited to the last
// seat, so "7" and a setting of 9 both give 3, and "blue" is not a number, so the setting of 2 is
// used.
TEST(MenuDrive, FirstFrameSeat) {
    struct Case {
        std::optional<const char*> dev_seat;
        std::size_t settings_seat;
        std::uint32_t want;
    };
    const Case cases[] = {{std::nullopt, 2, 2}, {"7", 0, 3}, {"1", 3, 1}, {"blue", 2, 2}, {std::nullopt, 9, 3}};
    for (const Case& c : cases) {
        MenuApp app(on_screen(0, 0));
        // Set after construction, which removes the variable, and before the first frame, which
        // reads it.
        if (c.dev_seat) app.env.set("VAKLE_DEV_SEAT", *c.dev_seat);
        app.settings().seat = c.settings_seat;
        app.frame();
        EXPECT_TRUE(app.menu().started);
        EXPECT_EQ(app.menu().seat, c.want) << c.dev_seat.value_or("(unset)");
        // Read once: later changes of the settings do not move the seat.
        app.settings().seat = 1;
        app.frame();
        EXPECT_EQ(app.menu().seat, c.want);
    }
}

TEST(MenuDrive, InertWhileClosedOrBeforeTheBoardIsReady) {
    {
        TitleMenu closed = on_screen(SCREEN_IN_GAME, 0);
        closed.closing = true;
        MenuApp app(closed);
        app.frames({{.keys = {KeyCode::Enter}}, {.keys = {KeyCode::ArrowUp}}, {.button = ButtonClick{5, 0}}});
        // Compares the whole menu state, so a closed menu may not even advance its clock or take
        // in the seat.
        EXPECT_EQ(app.menu(), closed);
        EXPECT_EQ(app.sounds(), Sounds{});
    }
    {
        MenuApp app(on_screen(0, 0));
        // The constructor leaves the board ready, so this turns it back. The menu must then
        // neither start, count time nor react to keys.
        app.app.world().resource_mut<world::SetUpState>()->ready = false;
        app.frames({{.keys = {KeyCode::ArrowUp}}, {.keys = {KeyCode::Enter}}});
        EXPECT_FALSE(app.menu().started);
        EXPECT_EQ(app.menu().clock, 0.0f);
        EXPECT_EQ(app.menu().cursor, 0u);
        EXPECT_EQ(app.sounds(), Sounds{});
    }
}

TEST(MenuDrive, AutomaticConfirmEveryThreeSeconds) {
    MenuApp app(on_screen(0, 0));
    app.env.set("VAKLE_MENU_CONFIRM", "1");
    // With 1 s a frame the clock reaches 3 after three frames, which is not yet above the limit.
    // The fourth takes it past, confirms the button under the cursor, here the start button, and
    // sets the clock back to 0.
    app.app.world().resource_mut<engine::Time>()->delta = std::chrono::seconds(1);
    app.frames({{}, {}, {}});
    EXPECT_EQ(app.menu().screen, SCREEN_TITLE) << "3 s is not above 3 s";
    app.frame();
    EXPECT_EQ(app.menu().screen, SCREEN_NEW_GAME);
    EXPECT_EQ(app.menu().clock, 0.0f);
    EXPECT_EQ(app.sounds(), Sounds{OPEN_SOUND});
}

// Follows the player's own model through its life: made once, moved when the stage is found,
// replaced when the hero changes, and removed on leaving the screen. There may be exactly one at
// any point checked while the screen is open.
TEST(MenuDrive, OwnHeroModelFollowsTheHero) {
    MenuApp app(on_screen(1, ROW_START), true);
    app.frame();
    auto models = app.models();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].race, world::HEROES[0].race);
    EXPECT_EQ(models[0].at, MenuApp::STAGE);
    EXPECT_EQ(app.menu().hero_preview, models[0].entity);

    // Opened before the board was ready, the screen made the model at the start space; the stage
    // found afterwards takes the same model.
    const glm::vec3 spot = MenuApp::STAGE + glm::vec3(3.0f, 0.0f, 0.0f);
    app.menu().stage_spot = spot;
    app.frame();
    models = app.models();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].at, spot);
    // The same entity as before: a new spot moves the model, and only a new hero replaces it.
    EXPECT_EQ(app.menu().hero_preview, models[0].entity);

    app.frame({.keys = {KeyCode::ArrowLeft}});  // hero 0 -> 15, the model replaced in the same frame
    EXPECT_EQ(app.menu().hero, 15u);
    models = app.models();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].race, world::HEROES[15].race);
    // The menu remembers which hero the model shows; comparing that with the chosen hero is what
    // tells it that a model is out of date.
    EXPECT_EQ(app.menu().preview_hero, 15u);
    EXPECT_EQ(app.menu().hero_preview, models[0].entity);

    app.frame({.keys = {KeyCode::Escape}});  // back removes it
    EXPECT_TRUE(app.models().empty());
    EXPECT_FALSE(app.menu().hero_preview);
}

TEST(MenuDrive, WidgetTreeBuiltOnceAndAgainAfterALanguageChange) {
    // Kept so that the last line can restore it: the language is global, and other tests in the
    // process would see the change.
    const std::uint8_t language = i18n::current_language.load();
    i18n::set_language(i18n::Language::English);
    MenuApp app(on_screen(0, 0));
    app.frame();
    EXPECT_FALSE(app.menu().root) << "no tree without the interface art";
    // The lighting also waits for the interface art, and appears together with the widget tree
    // below.
    EXPECT_EQ(app.app.world().get<quorvex_render::sky::WorldLighting>(app.camera), nullptr);

    engine::ui::Fonts fonts;
    engine::render::Assets<engine::render::Image> images;
    auto assets = hud::add_ui_assets(fonts, images);
    ASSERT_TRUE(assets.ok());
    app.app.insert_resource(std::move(assets.value().art));
    app.frame();
    ASSERT_TRUE(app.menu().root);
    // The id is copied, because the menu's root is overwritten when the tree is built again.
    const Entity first = *app.menu().root;
    EXPECT_TRUE(app.app.world().has<MenuRoot>(first));
    EXPECT_EQ(app.menu().text_generation, i18n::language_generation.load());
    const auto* lighting = app.app.world().get<quorvex_render::sky::WorldLighting>(app.camera);
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(lighting->map, app.game().rules.board.map);
    app.frame();
    EXPECT_EQ(app.menu().root, first) << "built once";

    // A language change raises the generation counter. The menu compares it with the one its tree
    // was built for, and on a difference drops the old tree and builds another in the same frame.
    i18n::set_language(i18n::Language::German);
    app.frame();
    ASSERT_TRUE(app.menu().root);
    EXPECT_NE(*app.menu().root, first);
    EXPECT_FALSE(app.app.world().contains(first)) << "the old tree is gone";
    EXPECT_EQ(app.menu().text_generation, i18n::language_generation.load());
    i18n::set_language(static_cast<i18n::Language>(language));
}

// The title, screen 3 and the minigames share the far title flight, while the new game and online
// screens head for the stage.
TEST(MenuDrive, CamerasFollowTheScreen) {
    struct Case {
        std::uint8_t screen;
        float distance;  // where the camera heads: the title flight's 95 or the stage's 6.417
    };
    for (const Case c : {Case{0, 95.0f}, Case{3, 95.0f}, Case{4, 95.0f}, Case{1, STAGE_DISTANCE},
                         Case{2, STAGE_DISTANCE}}) {
        MenuApp app(on_screen(c.screen, 0));
        {
            auto camera = app.app.world().get_mut<quorvex_render::camera::OrbitCamera>(app.camera);
            // 40 lies between the two goals, so the camera has to move outwards for one and
            // inwards for the other. User control is switched on so that the check below proves
            // the menu takes it away.
            camera->distance = 40.0f;
            camera->user_control = true;
        }
        app.frame();
        const auto& now = *app.app.world().get<quorvex_render::camera::OrbitCamera>(app.camera);
        EXPECT_FALSE(now.user_control) << int(c.screen);
        EXPECT_LT(std::abs(now.distance - c.distance), std::abs(40.0f - c.distance)) << int(c.screen);
        EXPECT_GT(std::abs(now.distance - c.distance), 0.0f) << int(c.screen) << ": eased, not jumped";
    }
}

// Choosing a hero does not depend on the game data: the step from 0 to 1 happens and only the
// model is left out.
TEST(MenuDrive, NoHeroModelWithoutGameData) {
    MenuApp app(on_screen(1, ROW_START));
    app.frames({{}, {.keys = {KeyCode::KeyD}}});
    EXPECT_TRUE(app.models().empty());
    EXPECT_FALSE(app.menu().hero_preview);
    EXPECT_EQ(app.menu().hero, 1u);
}

// The first three group members other than the player get a model on the stage, so member 90 is
// left out at first. The player's own entry, id 50, is skipped because the own hero already stands
// there.
TEST(MenuDrive, OtherMembersStandAtTheirOffsets) {
    MenuApp app(on_screen(2, 0), true);
    net::Online& online = app.online();
    online.me = quorvex_online::Player{50, "me"};
    quorvex_online::Group group;
    group.members = {member(50, 1), member(60, 2), member(70, 19), member(80, 4), member(90, 5)};
    online.group = group;
    app.frame();
    // Placed along the camera's ground axes at yaw 0: right +x, forward -z; the fourth other never shows.
    const std::vector<Preview>& previews = app.menu().previews;
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews[0].member, 60u);
    EXPECT_EQ(previews[1].hero, 3u) << "hero 19 taken modulo 16";
    EXPECT_EQ(previews[2].member, 80u);
    // The offsets from the stage at (10, 2, -30) are 1.5 right and 3.2 forward, 2.9 left and 2.4
    // forward, and 0.5 right and 6 forward. Forward is -z, so 3.2 forward gives z = -33.2.
    const glm::vec3 want[] = {{11.5f, 2.0f, -33.2f}, {7.1f, 2.0f, -32.4f}, {10.5f, 2.0f, -36.0f}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* t = app.app.world().get<engine::Transform>(previews[i].entity);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->translation.x, want[i].x, 1e-4f) << i;
        EXPECT_NEAR(t->translation.y, want[i].y, 1e-4f) << i;
        EXPECT_NEAR(t->translation.z, want[i].z, 1e-4f) << i;
        // Subtracting the stage's x of 10 and z of -30 leaves the ground direction from the stage
        // to the model. A dot product of 1 with the model's front means that both point the same
        // way.
        const glm::vec3 away = glm::normalize(glm::vec3(want[i].x - 10.0f, 0.0f, want[i].z + 30.0f));
        const glm::vec3 front = t->rotation * glm::vec3(0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(glm::dot(front, away), 1.0f, 1e-4f) << i << ": +Z points away from the stage";
    }
    // The player's own model and the three others.
    EXPECT_EQ(app.models().size(), 4u);

    // A member leaves: its model goes, the others stay.
    group.members.erase(group.members.begin() + 1);
    app.online().group = group;
    app.frame();
    ASSERT_EQ(app.menu().previews.size(), 3u);
    EXPECT_EQ(app.menu().previews[0].member, 70u);
    EXPECT_EQ(app.menu().previews[2].member, 90u);
    EXPECT_EQ(app.models().size(), 4u);
}

// Cards 0 to 14 lie in three rows of five above a row of three buttons. Left from card 0 wraps to
// 14 and up wraps within the column, as from 2 to 12, but right from 14 and down from the last row
// leave for the play here button. The card keeps its value while the cursor is on the buttons,
// which is how up finds the way back.
TEST(MenuMinigames, GridMoves) {
    struct Case {
        const char* label;
        std::uint32_t cursor;
        std::uint8_t card;
        MenuInput input;
        std::uint32_t want_cursor;
        std::uint8_t want_card;
        Sounds sounds;
    };
    const Case cases[] = {
        {"right on card 4 gives card 5", 4, 4, {.right = true}, 5, 5, {MOVE_SOUND}},
        {"right on card 14 leaves for play here", 14, 14, {.right = true}, PLAY_HERE, 14, {MOVE_SOUND}},
        {"down on the last row leaves the grid", 11, 11, {.down = true}, PLAY_HERE, 11, {MOVE_SOUND}},
        {"left on card 0 gives card 14", 0, 0, {.left = true}, 14, 14, {MOVE_SOUND}},
        {"up on card 0 gives card 10", 0, 0, {.up = true}, 10, 10, {MOVE_SOUND}},
        {"up on card 2 gives card 12", 2, 2, {.up = true}, 12, 12, {MOVE_SOUND}},
        {"up on card 4 gives card 14", 4, 4, {.up = true}, 14, 14, {MOVE_SOUND}},
        {"left and right at once stay", 6, 6, {.left = true, .right = true}, 6, 6, {}},
        {"up from back returns to the card", MINIGAMES_BACK, 8, {.up = true}, 8, 8, {MOVE_SOUND}},
        {"up wins over left on the bottom row", PLAY_ONLINE, 3, {.up = true, .left = true}, 3, 3, {MOVE_SOUND}},
        {"left on play here gives back", PLAY_HERE, 2, {.left = true}, MINIGAMES_BACK, 2, {MOVE_SOUND}},
        {"right on back gives play here", MINIGAMES_BACK, 2, {.right = true}, PLAY_HERE, 2, {MOVE_SOUND}},
        {"down on the bottom row does nothing", PLAY_ONLINE, 2, {.down = true}, PLAY_ONLINE, 2, {}},
    };
    for (const Case& c : cases) {
        TitleMenu m;
        m.screen = SCREEN_MINIGAMES;
        m.cursor = c.cursor;
        m.card = c.card;
        // Called without an app, the grid reports its sounds and the wish to go online through
        // this struct instead of spawning or writing anything.
        MenuEffects effects;
        minigame_grid(m, c.input, effects);
        EXPECT_EQ(m.cursor, c.want_cursor) << c.label;
        EXPECT_EQ(m.card, c.want_card) << c.label;
        EXPECT_EQ(effects.sounds, c.sounds) << c.label;
        EXPECT_EQ(m.screen, SCREEN_MINIGAMES) << c.label;
    }
}

// A mouse click and Enter differ on a card. Card 3 is selected at the start, so a click on 9 only
// selects it and a click on 3 plays it, while Enter plays the card under the cursor straight away.
// Back and Escape return to title button 1, the one that opens the minigames.
TEST(MenuMinigames, Confirms) {
    struct Case {
        const char* label;
        std::uint32_t cursor;
        MenuInput input;
        std::uint8_t screen;
        std::uint32_t want_cursor;
        std::uint8_t card;
        bool single;
        bool online;
        Sounds sounds;
    };
    const Case cases[] = {
        {"a click on another card selects it", 9, {.confirm = true, .clicked = true}, 4, 9, 9, false, false,
         {MOVE_SOUND}},
        {"a click on the selected card plays it", 3, {.confirm = true, .clicked = true}, 1, 2, 3, true, false,
         {OPEN_SOUND}},
        {"enter on a card plays it at once", 9, {.confirm = true}, 1, 2, 9, true, false, {OPEN_SOUND}},
        {"play here", PLAY_HERE, {.confirm = true}, 1, 2, 3, true, false, {OPEN_SOUND}},
        {"play online", PLAY_ONLINE, {.confirm = true}, 2, 0, 3, true, true, {OPEN_SOUND}},
        {"confirm on back", MINIGAMES_BACK, {.confirm = true}, 0, 1, 3, false, false, {}},
        {"escape", 9, {.back = true}, 0, 1, 3, false, false, {}},
    };
    for (const Case& c : cases) {
        TitleMenu m;
        m.screen = SCREEN_MINIGAMES;
        m.cursor = c.cursor;
        m.card = 3;
        // Differs from the card, so the check below can only pass if playing copies the card into
        // the kind.
        m.kind = 0;
        MenuEffects effects;
        minigame_grid(m, c.input, effects);
        EXPECT_EQ(m.screen, c.screen) << c.label;
        EXPECT_EQ(m.cursor, c.want_cursor) << c.label;
        EXPECT_EQ(m.card, c.card) << c.label;
        EXPECT_EQ(m.single, c.single) << c.label;
        if (c.single) {
            EXPECT_EQ(m.kind, c.card) << c.label;
        }
        EXPECT_EQ(effects.online, c.online) << c.label;
        EXPECT_EQ(effects.sounds, c.sounds) << c.label;
    }
}

TEST(MenuHeroes, LobbyHeroesAndStalePreviews) {
    const std::vector<quorvex_online::Member> members{member(1, 3), member(2, 17), member(3, 5), member(4, 6),
                                                      member(5, 7)};
    // Each result is a hero and a member id. With member 2 as the player, members 1, 3 and 4 fill
    // the three places and 5 is cut off. Without a known player nobody is skipped, so member 2
    // takes a place, and hero 17 becomes 1 modulo 16.
    EXPECT_EQ(lobby_heroes(members, 2), (std::vector<WantedHero>{{3, 1}, {5, 3}, {6, 4}}));
    EXPECT_EQ(lobby_heroes(members, std::nullopt), (std::vector<WantedHero>{{3, 1}, {1, 2}, {5, 3}}));
    EXPECT_TRUE(lobby_heroes({}, 1).empty());

    // A preview holds its entity, hero and member. Index 1 is stale because member 2 now wants
    // hero 1 instead of 4, and index 3 because member 9 is gone. Index 2 stays although its pair
    // stands elsewhere in the wanted list: position does not matter.
    const std::vector<Preview> previews{{Entity{}, 3, 1}, {Entity{}, 4, 2}, {Entity{}, 5, 3}, {Entity{}, 9, 9}};
    const std::vector<WantedHero> wanted{{3, 1}, {5, 3}, {1, 2}};
    EXPECT_EQ(stale_previews(previews, wanted), (std::vector<std::size_t>{1, 3})) << "a changed hero is stale";
    EXPECT_TRUE(stale_previews(previews, std::vector<WantedHero>{}).size() == 4);
}

TEST(MenuHeroes, ColourNames) {
    const std::uint8_t language = i18n::current_language.load();
    i18n::set_language(i18n::Language::English);
    EXPECT_EQ(colour_name(0), "Red");
    EXPECT_EQ(colour_name(1), "Blue");
    EXPECT_EQ(colour_name(2), "Green");
    EXPECT_EQ(colour_name(3), "Gold");
    // A seat past the last takes the last colour's name.
    EXPECT_EQ(colour_name(7), "Gold");
    i18n::set_language(static_cast<i18n::Language>(language));
}

// Works out one camera step by hand and compares it with steer_stage_camera, for the view with the
// hero off to the side, the centred view and a turning stage.
TEST(MenuHeroes, StageCamera) {
    struct Case {
        const char* label;
        bool turn;
        bool centred;
        float aspect;
    };
    const glm::vec3 stage{4.0f, 1.0f, -2.0f};
    for (const Case& c : {Case{"side shift", false, false, 16.0f / 9.0f}, Case{"centred", false, true, 2.0f},
                          Case{"turning", true, false, 1.0f}}) {
        quorvex_render::camera::OrbitCamera camera;
        camera.yaw = 0.5f;
        camera.pitch = 0.6f;
        camera.distance = 20.0f;
        camera.target = glm::vec3(0.0f);
        TitleMenu m;
        m.stage_turn = c.turn;
        m.stage_yaw = 0.5f - 3.0f;  // wraps to the short way round
        const float dt = 0.25f;
        // The share of the way covered in one step, about 0.53 for 0.25 s. With a stage distance
        // of 6.417, the camera goes from 20 to about 12.8.
        const float k = 1.0f - std::exp(-3.0f * dt);
        steer_stage_camera(camera, m, stage, c.aspect, c.centred, dt);
        EXPECT_FALSE(camera.user_control) << c.label;
        // The yaw moves only while the stage turns, and otherwise stays where it was.
        const float yaw = c.turn ? 0.5f + k * -3.0f : 0.5f;
        EXPECT_NEAR(camera.yaw, yaw, 1e-5f) << c.label;
        const float s = c.centred ? 0.0f : 0.18f * c.aspect * STAGE_WIDTH;
        // The aim point is shifted along the camera's right axis, using the yaw after this step's
        // easing and not the one before it. The camera's target started at the origin, so the
        // eased target is simply this point times k.
        const glm::vec3 focus{stage.x + s * std::cos(yaw), stage.y + STAGE_LIFT, stage.z - s * std::sin(yaw)};
        EXPECT_NEAR(camera.target.x, focus.x * k, 1e-4f) << c.label;
        EXPECT_NEAR(camera.target.y, focus.y * k, 1e-4f) << c.label;
        EXPECT_NEAR(camera.target.z, focus.z * k, 1e-4f) << c.label;
        EXPECT_NEAR(camera.distance, 20.0f + (STAGE_DISTANCE - 20.0f) * k, 1e-4f) << c.label;
        EXPECT_NEAR(camera.pitch, 0.6f + (STAGE_PITCH - 0.6f) * k, 1e-5f) << c.label;
    }
}

}  // namespace
}  // namespace vakle::menu
