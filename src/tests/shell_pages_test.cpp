// The pages over the game in the assembled program (the game menu, the settings panel, the board
// view, the board pick): a press a page takes reaches nothing under it, from any input source.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/boards.hpp"
#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/time.hpp"
#include "menu/new_game.hpp"
#include "menu/state.hpp"
#include "minigame/flow.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/units.hpp"
#include "screens/boardpick.hpp"
#include "screens/pause.hpp"
#include "screens/settingsui.hpp"
#include "shell/app.hpp"
#include "shell/startup.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "support/workdir.hpp"
#include "world/pieces.hpp"
#include "world/board.hpp"

namespace vakle {
namespace {

using engine::GamepadButton;
using engine::KeyCode;

// The assembled program over a board game on the built-in board whose local seat is 0, with one
// game pad connected. A frame runs the input and update schedules.
class Pages : public support::workdir::IsolatedFolder {
public:
    // One frame with the key, the pad button or the mouse's left button down; up before the next.
    void press(KeyCode code) {
        const auto key = [&](engine::ButtonState state) {
            engine::KeyboardInput k;
            k.key_code = code;
            k.logical_key = engine::Key::character_key(std::to_string(static_cast<int>(code)));
            k.state = state;
            send(k);
        };
        key(engine::ButtonState::Pressed);
        frame();
        key(engine::ButtonState::Released);
    }
    void press(GamepadButton button) {
        send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = button, .value = 1.0f});
        frame();
        send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = button, .value = 0.0f});
    }
    void click() {
        send(engine::MouseButtonInput{.button = engine::MouseButton::Left, .state = engine::ButtonState::Pressed});
        frame();
        send(engine::MouseButtonInput{.button = engine::MouseButton::Left, .state = engine::ButtonState::Released});
    }

protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        env_.set("LOCALAPPDATA", dir_.path().string()).set("HOME", dir_.path().string());
        env_.set("XDG_DATA_HOME", (dir_.path() / "data").string()).set("VAKLE_NO_WEB_PICTURES", "1");
        for (const char* name : {"VAKLE_AUTO", "VAKLE_SINGLE", "VAKLE_DEV_GAME_MENU", "VAKLE_DEV_BOARDS",
                                 "VAKLE_BOARD_VIEW", "VAKLE_DEV_SELF_BOT", "VAKLE_MENU_CONFIRM", "VAKLE_FAST"})
            env_.unset(name);
        auto board = start_board(BOARDS.get());
        ASSERT_TRUE(board.has_value());
        StartedMatch match = start_match(*board, 42, start_heroes(42), false, 10, std::nullopt);
        build_app(app, StartValues{{}, std::move(match.game), std::move(match.board), std::move(match.setup),
                                   Settings{}, 42});
        pad = world().spawn_empty();
        send(engine::GamepadConnectionEvent{.gamepad = pad, .connected = true, .name = "pad"});
        frame();
    }

    engine::World& world() { return app.world(); }
    show::BoardGame& game() { return *world().resource_ptr<show::BoardGame>(); }
    show::Stage& stage() { return *world().resource_ptr<show::Stage>(); }
    pause::GameMenu& game_menu() { return *world().resource_ptr<pause::GameMenu>(); }
    menu::TitleMenu& title() { return *world().resource_ptr<menu::TitleMenu>(); }

    // The board game under way: the board stands, the title menu is closed, nothing is staged.
    void on_board() {
        title().screen = menu::SCREEN_IN_GAME;
        game().events.clear();
        stage().reset();
    }
    void frame() {
        auto& setup = *world().resource_ptr<world::SetUpState>();
        setup.ready = true;
        setup.game_begun = title().screen == menu::SCREEN_IN_GAME;
        app.run_schedule(engine::PRE_UPDATE);
        app.run_schedule(engine::UPDATE);
    }
    template <class M>
    void send(M m) {
        world().resource_ptr<engine::Messages<M>>()->write(std::move(m));
    }
    // The sound kits requested so far.
    std::vector<std::uint32_t> sounds() {
        std::vector<std::uint32_t> kits;
        for (const engine::Entity e : world().entities())
            if (const auto* s = world().get<quorvex_render::audio::PlaySound>(e)) kits.push_back(s->kit);
        return kits;
    }

    vakle::testing::TempDir dir_;
    vakle::testing::EnvScope env_;
    engine::App app;
    engine::Entity pad;
};

// A press, by key or pad button.
struct Press {
    std::optional<KeyCode> key;
    std::optional<GamepadButton> button;
};
Press by_key(KeyCode code) { return {code, std::nullopt}; }
Press by_pad(GamepadButton button) { return {std::nullopt, button}; }

// The game menu, the settings panel and the board view over a pending prompt of the local seat:
// the presses they take decide nothing, move no highlight and apply no turn.
TEST_F(Pages, NoBoardPromptTakesAPressAPageOverTheBoardTook) {
    struct Case {
        const char* name;
        rules::Prompt prompt;
        std::vector<Press> presses;
    };
    const Case cases[] = {
        {"South on Resume", rules::prompt::Turn{0}, {by_pad(GamepadButton::Start), by_pad(GamepadButton::South)}},
        {"South on Resume, opened by Escape", rules::prompt::Turn{0},
         {by_key(KeyCode::Escape), by_pad(GamepadButton::South)}},
        {"South on Settings and on the panel", rules::prompt::Turn{0},
         {by_pad(GamepadButton::Start), by_pad(GamepadButton::DPadDown), by_pad(GamepadButton::South),
          by_pad(GamepadButton::South)}},
        {"East closing the menu at a moon stand", rules::prompt::Moon{0},
         {by_pad(GamepadButton::Start), by_pad(GamepadButton::East)}},
        {"East closing the menu in the shop", rules::prompt::Shop{0, {rules::Item::LuckCard}},
         {by_pad(GamepadButton::Start), by_pad(GamepadButton::East)}},
        {"South on Resume in the stockade", rules::prompt::Stockade{0},
         {by_pad(GamepadButton::Start), by_pad(GamepadButton::South)}},
        {"the d-pad under the open menu", rules::prompt::Steal{0, {1, 2}},
         {by_pad(GamepadButton::Start), by_pad(GamepadButton::DPadRight)}},
        {"Space on the settings opened with F10", rules::prompt::Turn{0}, {by_key(KeyCode::F10), by_key(KeyCode::Space)}},
        {"D under the board view in the shop", rules::prompt::Shop{0, {rules::Item::LuckCard, rules::Item::TrollDice}},
         {by_key(KeyCode::KeyM), by_key(KeyCode::KeyD)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on_board();
        game().rules.players[0].gold = 40;
        game().rules.prompt = c.prompt;
        for (const Press& p : c.presses) {
            if (p.key) press(*p.key);
            else press(*p.button);
        }
        frame();
        EXPECT_EQ(game().rules.prompt, c.prompt);
        EXPECT_TRUE(game().events.empty());
        EXPECT_EQ(stage().selection, 0u);
        // Back to the board for the next case.
        game_menu() = pause::GameMenu{};
        world().resource_ptr<settings::SettingsUi>()->open = false;
        world().resource_ptr<engine::VirtualTime>()->unpause();
    }
}

// Settings chosen from the game menu keep the game paused until the player is back on the board.
TEST_F(Pages, SettingsFromTheGameMenuKeepTheGamePausedUntilTheyClose) {
    on_board();
    const auto paused = [&] { return world().resource_ptr<engine::VirtualTime>()->paused; };
    const auto settings_open = [&] { return world().resource_ptr<settings::SettingsUi>()->open; };
    press(GamepadButton::Start);
    ASSERT_TRUE(game_menu().open);
    EXPECT_TRUE(paused());
    press(GamepadButton::DPadDown);
    press(GamepadButton::South);
    EXPECT_FALSE(game_menu().open);
    ASSERT_TRUE(settings_open());
    frame();
    EXPECT_TRUE(paused());
    press(GamepadButton::East);
    EXPECT_FALSE(settings_open());
    frame();
    EXPECT_FALSE(paused());
    EXPECT_FALSE(game_menu().paused_clock);

    // Opened with F10 the settings leave the clock alone.
    press(KeyCode::F10);
    ASSERT_TRUE(settings_open());
    EXPECT_FALSE(paused());
}

// The board pick over the new-game panel, its cursor on the board row: a pad's press works the
// pick only, never also the panel behind it.
TEST_F(Pages, TheBoardPickTakesThePadFromTheNewGamePanel) {
    struct Case {
        GamepadButton button;
        bool open_after;
        std::vector<std::uint32_t> sounds;
    };
    const Case cases[] = {
        {GamepadButton::DPadRight, true, {}},  // one playable board: the pick stays where it is
        {GamepadButton::South, false, {850}},
        {GamepadButton::East, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        title().screen = menu::SCREEN_NEW_GAME;
        title().cursor = menu::ROW_BOARD;
        frame();
        // A mark on the game the panel would lose by building a new one.
        game().rules.players[0].gold = 77;
        boardpick::select_board(*world().resource_ptr<boardpick::BoardPick>(), game().rules.board.id);
        frame();
        const std::size_t heard = sounds().size();
        press(c.button);
        frame();
        EXPECT_EQ(world().resource_ptr<boardpick::BoardPick>()->open, c.open_after);
        EXPECT_EQ(title().screen, menu::SCREEN_NEW_GAME);
        EXPECT_EQ(game().rules.players[0].gold, 77u) << "the panel built another game";
        const std::vector<std::uint32_t> all = sounds();
        EXPECT_EQ(std::vector<std::uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(heard), all.end()), c.sounds);
        world().resource_ptr<boardpick::BoardPick>()->open = false;
    }
}

// The game menu over a minigame, offline: its intro card and the game in play see none of the
// presses the menu takes, by key, pad or mouse. Without the menu the same presses act.
TEST_F(Pages, TheGameMenuTakesEverySourceFromAMinigame) {
    struct Case {
        const char* name;
        std::uint8_t phase;
        std::function<void(Pages&)> input;
    };
    const Case cases[] = {
        {"Space on the intro card", minigame::PHASE_INTRO, [](Pages& p) { p.press(KeyCode::Space); }},
        {"South on the intro card", minigame::PHASE_INTRO, [](Pages& p) { p.press(GamepadButton::South); }},
        {"F in play", minigame::PHASE_PLAY, [](Pages& p) { p.press(KeyCode::KeyF); }},
        {"West in play", minigame::PHASE_PLAY, [](Pages& p) { p.press(GamepadButton::West); }},
        {"a left click in play", minigame::PHASE_PLAY, [](Pages& p) { p.click(); }},
    };
    world().spawn(world::Pawn{0}, quorvex_render::units::Unit{}, engine::Transform{});
    for (const Case& c : cases)
        for (const bool menu_open : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (menu_open ? " under the menu" : " without it"));
            on_board();
            minigame::Minigame mg;
            mg.kind = minigame::MgKind::Murloc;
            mg.phase = c.phase;
            mg.in_play = c.phase == minigame::PHASE_PLAY;
            mg.own_seat = 0;
            mg.timer = minigame::INTRO_MIN + 1.0f;  // the intro card takes presses by now
            mg.teams = {{0}, {1}, {2}, {3}};
            mg.alive = {true, true, true, true};
            world().insert_resource(std::move(mg));
            frame();
            if (menu_open) press(GamepadButton::Start);
            ASSERT_EQ(game_menu().open, menu_open);
            c.input(*this);
            const minigame::Minigame& after = *world().resource_ptr<minigame::Minigame>();
            const bool acted = c.phase == minigame::PHASE_INTRO ? after.phase != minigame::PHASE_INTRO
                                                                : after.swing_cooldown[0] > 0.0f;
            EXPECT_EQ(acted, !menu_open);
            game_menu() = pause::GameMenu{};
            world().resource_ptr<engine::VirtualTime>()->unpause();
            world().remove_resource<minigame::Minigame>();
        }
}

}  // namespace
}  // namespace vakle
