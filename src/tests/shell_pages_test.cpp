// The pages over the game in the assembled program (the game menu, the settings panel, the board
// view, the board pick): a press a page takes reaches nothing under it, from any input source.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "chat/chat.hpp"
#include "common/boards.hpp"
#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/time.hpp"
#include "lobby/lobby.hpp"
#include "menu/new_game.hpp"
#include "menu/state.hpp"
#include "minigame/flow.hpp"
#include "minigame/minigame.hpp"
#include "net_fixture.hpp"
#include "playermenu/playermenu.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/units.hpp"
#include "screens/boardpick.hpp"
#include "screens/couch.hpp"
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

namespace vakle::pages_test {
namespace {

using engine::GamepadButton;
using engine::KeyCode;

// The pages' own entries in a look (Pages::look).
constexpr const char* GAME_MENU = "game menu";
constexpr const char* SETTINGS = "settings";
constexpr const char* BOARD_PICK = "board pick";
constexpr const char* PLAYER_MENU = "player menu";
constexpr const char* CHAT = "chat box";
constexpr const char* COUCH = "couch seats";
constexpr const char* BOARD_VIEW = "board view";

// What the player sees and what the game sent, by name (Pages::look).
using Look = std::map<std::string, std::string>;

// The logical key of a key on a US layout: letters type their lower case, the named keys are named.
engine::Key logical_key(KeyCode code) {
    using engine::NamedKey;
    switch (code) {
        case KeyCode::Enter: return engine::Key::of(NamedKey::Enter);
        case KeyCode::Escape: return engine::Key::of(NamedKey::Escape);
        case KeyCode::Space: return engine::Key::of(NamedKey::Space);
        case KeyCode::ArrowDown: return engine::Key::of(NamedKey::ArrowDown);
        case KeyCode::ArrowRight: return engine::Key::of(NamedKey::ArrowRight);
        case KeyCode::F10: return engine::Key::of(NamedKey::F10);
        default: break;
    }
    const auto letter = static_cast<int>(code) - static_cast<int>(KeyCode::KeyA);
    if (letter >= 0 && letter < 26) return engine::Key::character_key(std::string(1, static_cast<char>('a' + letter)));
    return engine::Key::of(NamedKey::Unidentified);
}

// The assembled program over a board game on the built-in board whose local seat is 0, with one
// game pad connected. A frame runs the input and update schedules.
// Its helpers are public: the table's scenes and pages below use them.
class Pages : public support::workdir::IsolatedFolder {
public:
    // One frame with the key, the pad button, the left stick or the mouse's left button down; up
    // (centred) before the next. A key comes as the window sends it: with its logical key and the
    // character it types.
    void press(KeyCode code) {
        const auto key = [&](engine::ButtonState state) {
            engine::KeyboardInput k;
            k.key_code = code;
            k.logical_key = logical_key(code);
            if (state == engine::ButtonState::Pressed) k.text = k.logical_key.character;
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
    void push_stick() {
        send(engine::RawGamepadAxisChangedEvent{.gamepad = pad, .axis = engine::GamepadAxis::LeftStickY, .value = 1.0f});
        frame();
        send(engine::RawGamepadAxisChangedEvent{.gamepad = pad, .axis = engine::GamepadAxis::LeftStickY, .value = 0.0f});
    }
    void click() {
        const auto button = [&](engine::ButtonState state) {
            send(engine::MouseButtonInput{.button = engine::MouseButton::Left, .state = state, .window = {}});
        };
        button(engine::ButtonState::Pressed);
        frame();
        button(engine::ButtonState::Released);
    }

    void SetUp() override {
        IsolatedFolder::SetUp();
        env_.set("LOCALAPPDATA", dir_.path().string()).set("HOME", dir_.path().string());
        env_.set("XDG_DATA_HOME", (dir_.path() / "data").string()).set("VAKLE_NO_WEB_PICTURES", "1");
        for (const char* name : {"VAKLE_AUTO", "VAKLE_SINGLE", "VAKLE_DEV_GAME_MENU", "VAKLE_DEV_BOARDS",
                                 "VAKLE_BOARD_VIEW", "VAKLE_DEV_SELF_BOT", "VAKLE_MENU_CONFIRM", "VAKLE_FAST",
                                 "VAKLE_DEV_NAME", "VAKLE_DEV_PLAYERMENU", "VAKLE_DEV_TARGET", "VAKLE_DEV_COUCH",
                                 "VAKLE_DEV_SHOP", "VAKLE_MINIGAME"})
            env_.unset(name);
        auto board = start_board(BOARDS.get());
        ASSERT_TRUE(board.has_value());
        StartedMatch match = start_match(*board, 42, start_heroes(42), false, 10, std::nullopt);
        build_app(app, StartValues{{}, std::move(match.game), std::move(match.board), std::move(match.setup),
                                   Settings{}, 42});
        pad = world().spawn_empty();
        send(engine::GamepadConnectionEvent{
            .gamepad = pad, .connected = true, .name = "pad", .vendor_id = std::nullopt, .product_id = std::nullopt});
        // No sign-in and no account: an online state the test sets stays as it is set.
        world().insert_resource(net::OnlineServices{vakle::testing::quiet_services(vakle::testing::no_account),
                                                    "http://127.0.0.1:9", {}});
        pawn_0 = world().spawn(world::Pawn{0}, quorvex_render::units::Unit{}, engine::Transform{},
                               engine::Visibility::Visible);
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

    // Signed in as player 7 in a group with Mira (8); with `match`, in a match this game leads,
    // seat 0 its own and the others bots.
    void go_online(bool match) {
        net::Online& online = *world().resource_ptr<net::Online>();
        online.state = net::state::Online{};
        online.me = quorvex_online::Player{7, "Me#7"};
        online.group = quorvex_online::Group{.code = "ABC234",
                                             .leader = 7,
                                             .members = {vakle::testing::member(7, "Me#7"),
                                                         vakle::testing::member(8, "Mira#8")},
                                             .settings = nullptr,
                                             .playing = match,
                                             .public_ = std::nullopt};
        if (!match) return;
        net::Match m;
        m.seats[0] = 7;
        m.me = 7;
        m.leader = 7;
        m.leading = true;
        world().insert_resource(std::move(m));
    }
    // A minigame in play (or on its intro card) in which seat 0 is this game's, its pawn standing.
    void play_minigame(std::uint8_t phase) {
        minigame::Minigame mg;
        mg.kind = minigame::MgKind::Murloc;
        mg.phase = phase;
        mg.in_play = phase == minigame::PHASE_PLAY;
        mg.own_seat = 0;
        mg.timer = minigame::INTRO_MIN + 1.0f;  // the intro card takes presses by now
        mg.teams = {{0}, {1}, {2}, {3}};
        mg.alive = {true, true, true, true};
        world().insert_resource(std::move(mg));
        world().get_mut<quorvex_render::units::Unit>(pawn_0).bypass_change_detection() = quorvex_render::units::Unit{};
    }

    // Nothing open, offline, on the board: the state a case of the table starts from.
    void reset() {
        world().remove_resource<minigame::Minigame>();
        world().remove_resource<net::Match>();
        *world().resource_ptr<net::Online>() = net::Online{};
        game_menu().open = false;
        game_menu().paused_clock = false;
        world().resource_ptr<engine::VirtualTime>()->unpause();
        world().resource_ptr<settings::SettingsUi>()->open = false;
        world().resource_ptr<boardpick::BoardPick>()->open = false;
        world().resource_ptr<playermenu::PlayerMenu>()->name.reset();
        world().resource_ptr<chat::Chat>()->typing = false;
        world().resource_ptr<chat::Chat>()->input.clear();
        world().resource_ptr<lobby::Lobby>()->selected = 0;
        (void)world().remove<couch::Claimed>(pad);
        *world().resource_ptr<couch::Couch>() = couch::Couch{.pads = {}, .keyboard_seat = title().seat, .pad_waiting = false};
        title().cursor = 0;
        on_board();
        game().rules.players[0].gold = 40;
        game().rules.players[0].items.clear();
        game().rules.prompt = rules::prompt::Shop{0, {rules::Item::LuckCard, rules::Item::TrollDice}};
        frame();
    }

    // What the player sees of the game and what it sent, by name: the prompt and its highlight,
    // seat 0's gold and items, the rule events and the acts sent, the menus, the lobby, the pages
    // and, in a minigame, its phase and seat 0's swing and steps.
    Look look() {
        Look l;
        const show::BoardGame& g = game();
        l["prompt"] = std::to_string(g.rules.prompt.index());
        l["highlight"] = std::to_string(stage().selection);
        l["gold and items"] = std::to_string(g.rules.players[0].gold) + "/" + std::to_string(g.rules.players[0].items.size());
        l["rule events"] = std::to_string(g.events.size());
        if (const auto* m = world().resource<net::Match>()) l["acts sent"] = std::to_string(m->acts.size());
        l["menu"] = std::to_string(title().screen) + "/" + std::to_string(title().cursor);
        l["lobby focus"] = std::to_string(world().resource<lobby::Lobby>()->selected);
        const chat::Chat& c = *world().resource<chat::Chat>();
        l[CHAT] = c.typing ? "typing '" + c.input + "'" : "closed";
        l[GAME_MENU] = game_menu().open ? "open" : "closed";
        l[SETTINGS] = world().resource<settings::SettingsUi>()->open ? "open" : "closed";
        l[BOARD_PICK] = world().resource<boardpick::BoardPick>()->open ? "open" : "closed";
        const playermenu::PlayerMenu& pm = *world().resource<playermenu::PlayerMenu>();
        l[PLAYER_MENU] = pm.name ? (pm.reasons_page ? "reasons" : "first page") : "closed";
        l[BOARD_VIEW] = stage().overview ? "open" : "closed";
        std::size_t seated = 0;
        for (const auto& entry : world().resource<couch::Couch>()->pads) seated += entry ? 1 : 0;
        l[COUCH] = std::to_string(seated);
        if (const auto* mg = world().resource<minigame::Minigame>()) {
            l["minigame phase"] = std::to_string(mg->phase);
            l["seat 0 swings"] = mg->swing_cooldown[0] > 0.0f ? "yes" : "no";
            const auto* unit = world().get<quorvex_render::units::Unit>(pawn_0);
            const auto* steer = unit ? std::get_if<quorvex_render::units::UnitMode::Steer>(&unit->mode.value) : nullptr;
            l["seat 0 steps"] = steer && glm::length(steer->direction) > 0.0f ? "yes" : "no";
        }
        return l;
    }

    vakle::testing::TempDir dir_;
    vakle::testing::EnvScope env_;
    engine::App app;
    engine::Entity pad;
    engine::Entity pawn_0;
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

// Where a page can stand and what acts there on a press of each input source.
enum class Source { Key, PadButton, PadStick, MouseClick };
struct Input {
    const char* name;
    Source source;
    std::function<void(Pages&)> give;
};
Input key(const char* name, KeyCode code) { return {name, Source::Key, [code](Pages& p) { p.press(code); }}; }
Input pad(const char* name, GamepadButton button) {
    return {name, Source::PadButton, [button](Pages& p) { p.press(button); }};
}
const Input STICK{"the left stick", Source::PadStick, [](Pages& p) { p.push_stick(); }};
const Input CLICK{"a left click", Source::MouseClick, [](Pages& p) { p.click(); }};

struct Scene {
    const char* name;
    std::function<void(Pages&)> set_up;
    std::vector<Input> acting;  // each changes what the player sees, or sends, when no page is open
};

// On the board, the local seat's shop: the highlight steps, a confirm buys, the other answer buys
// nothing; Start opens the game menu, F10 the settings, M the board view.
const std::vector<Input> BOARD_INPUTS{key("D", KeyCode::KeyD),
                                      key("Space", KeyCode::Space),
                                      key("Escape", KeyCode::Escape),
                                      key("M", KeyCode::KeyM),
                                      key("F10", KeyCode::F10),
                                      pad("d-pad right", GamepadButton::DPadRight),
                                      pad("South", GamepadButton::South),
                                      pad("East", GamepadButton::East),
                                      pad("Start", GamepadButton::Start)};
// Seat 0 in a minigame: F, West and a click swing, the stick steps; Start and F10 as on the board.
const std::vector<Input> PLAY_INPUTS{key("F", KeyCode::KeyF), key("F10", KeyCode::F10), pad("West", GamepadButton::West),
                                     pad("Start", GamepadButton::Start), STICK, CLICK};
// Online, T opens the chat's input besides.
std::vector<Input> with_chat_key(std::vector<Input> inputs) {
    inputs.push_back(key("T", KeyCode::KeyT));
    return inputs;
}

const Scene BOARD{"the shop on the board", [](Pages&) {}, BOARD_INPUTS};
const Scene MINIGAME{"a minigame in play", [](Pages& p) { p.play_minigame(minigame::PHASE_PLAY); }, PLAY_INPUTS};
const Scene INTRO{"a minigame's intro card", [](Pages& p) { p.play_minigame(minigame::PHASE_INTRO); },
                  {key("Space", KeyCode::Space), pad("South", GamepadButton::South)}};
const Scene ONLINE_BOARD{"the shop on the board online", [](Pages& p) { p.go_online(true); }, with_chat_key(BOARD_INPUTS)};
const Scene ONLINE_MINIGAME{"a minigame in play online",
                            [](Pages& p) {
                                p.go_online(true);
                                p.play_minigame(minigame::PHASE_PLAY);
                            },
                            with_chat_key(PLAY_INPUTS)};
const Scene LOBBY{"the online lobby",
                  [](Pages& p) {
                      p.go_online(false);
                      p.title().screen = menu::SCREEN_ONLINE;
                  },
                  {key("Down", KeyCode::ArrowDown), pad("d-pad down", GamepadButton::DPadDown), key("Enter", KeyCode::Enter)}};
const Scene NEW_GAME{"the new-game panel, on its board row",
                     [](Pages& p) {
                         p.title().screen = menu::SCREEN_NEW_GAME;
                         p.title().cursor = menu::ROW_BOARD;
                     },
                     {key("Down", KeyCode::ArrowDown), pad("d-pad down", GamepadButton::DPadDown),
                      pad("South", GamepadButton::South), pad("East", GamepadButton::East)}};

// A page or window over the game: where it stands, how a player opens it, its own entry in the
// look, and the inputs it owns (all but those the prompts under it keep).
struct Page {
    const char* name;
    std::vector<const Scene*> over;
    std::function<void(Pages&)> open;
    const char* own;
    // None: every input; else the inputs it owns.
    std::function<bool(const Input&)> owns;
    // The system reading its input in the pre-update, when it reads there.
    const char* pre_update_system;
};

std::vector<Page> pages() {
    return {
        {GAME_MENU, {&BOARD, &MINIGAME, &INTRO, &ONLINE_BOARD, &ONLINE_MINIGAME},
         [](Pages& p) { p.press(GamepadButton::Start); }, GAME_MENU, nullptr, "vakle::pause::drive_game_menu"},
        {SETTINGS, {&BOARD, &MINIGAME, &INTRO, &ONLINE_BOARD, &ONLINE_MINIGAME}, [](Pages& p) { p.press(KeyCode::F10); },
         SETTINGS, nullptr, "vakle::settings::settings_input"},
        {BOARD_PICK, {&NEW_GAME, &LOBBY},
         [](Pages& p) {
             boardpick::select_board(*p.world().resource_ptr<boardpick::BoardPick>(), p.game().rules.board.id);
         },
         BOARD_PICK, nullptr, "vakle::boardpick::drive_board_pick"},
        // Opened from the target card's report button, on the board, or from a member row in the lobby.
        {PLAYER_MENU, {&ONLINE_BOARD, &ONLINE_MINIGAME, &LOBBY},
         [](Pages& p) { playermenu::open_menu(*p.world().resource_ptr<playermenu::PlayerMenu>(), 8, "Mira#8", true); },
         PLAYER_MENU, nullptr, "vakle::playermenu::close_on_escape"},
        {CHAT, {&ONLINE_BOARD, &ONLINE_MINIGAME, &LOBBY},
         [](Pages& p) { p.press(p.world().has_resource<net::Match>() ? KeyCode::KeyT : KeyCode::Enter); }, CHAT, nullptr,
         "vakle::chat::type_chat"},
        // A pad seated by its Start: its presses are its seat's, the keyboard stays the panel's.
        {COUCH, {&NEW_GAME}, [](Pages& p) { p.press(GamepadButton::Start); }, COUCH,
         [](const Input& in) { return in.source == Source::PadButton; }, nullptr},
        // The prompts under the board view keep a pad's South and its d-pad; the settings open over it.
        {BOARD_VIEW, {&BOARD}, [](Pages& p) { p.press(KeyCode::KeyM); }, BOARD_VIEW,
         [](const Input& in) {
             const std::string name = in.name;
             return name != "South" && name != "d-pad right" && name != "F10";
         },
         nullptr},
    };
}

// The entries that differ between two looks, but the page's own.
std::string changes(const Look& before, const Look& after, const char* own) {
    std::string out;
    for (const auto& [name, value] : before) {
        if (own && name == own) continue;
        const auto it = after.find(name);
        const std::string now = it == after.end() ? "(gone)" : it->second;
        if (now != value) out += name + ": " + value + " -> " + now + "; ";
    }
    return out;
}

// Every page over the board, a minigame, the lobby or the new-game panel, with every input source
// that acts under it: without the page the input changes what the player sees or what the game
// sends; with the page open nothing under it changes, neither in the frame of the press nor in
// the one after, but the page's own state. An input a page leaves to what is under it acts there
// as without the page.
TEST_F(Pages, APageOverTheGameTakesEveryInputSource) {
    struct Shot {
        Look pressed, after;
    };
    const auto run = [&](const Scene& scene, const Page* page, const Input& in) -> std::pair<Look, Shot> {
        reset();
        scene.set_up(*this);
        frame();
        const Look shut = look();
        if (page) page->open(*this);
        frame();
        const Look before = look();
        if (page) {
            EXPECT_NE(before.at(page->own), shut.at(page->own)) << "the page did not open";
        }
        in.give(*this);
        Shot shot{look(), {}};
        frame();
        shot.after = look();
        return {before, shot};
    };
    std::vector<const Scene*> scenes;
    for (const Page& page : pages())
        for (const Scene* scene : page.over)
            if (std::find(scenes.begin(), scenes.end(), scene) == scenes.end()) scenes.push_back(scene);
    for (const Scene* scene : scenes)
        for (const Input& in : scene->acting) {
            SCOPED_TRACE(std::string(in.name) + " on " + scene->name + " without a page");
            const auto [before, shot] = run(*scene, nullptr, in);
            EXPECT_FALSE(changes(before, shot.pressed, nullptr).empty() && changes(before, shot.after, nullptr).empty())
                << "the input does nothing here";
        }
    for (const Page& page : pages())
        for (const Scene* scene : page.over)
            for (const Input& in : scene->acting) {
                SCOPED_TRACE(std::string(in.name) + " under the " + page.name + " over " + scene->name);
                const auto [before, shot] = run(*scene, &page, in);
                const std::string pressed = changes(before, shot.pressed, page.own);
                const std::string after = changes(before, shot.after, page.own);
                if (!page.owns || page.owns(in)) {
                    EXPECT_EQ(pressed, "");
                    EXPECT_EQ(after, "");
                } else {
                    EXPECT_FALSE(pressed.empty() && after.empty()) << "the page took an input it leaves to the game";
                }
            }
}

// Every system of the pre-update after the engine's input that reads the players' input is a
// page of the table above: a page added there is tested with every source once it is in the table.
TEST_F(Pages, EveryPageOfThePreUpdateIsInTheTable) {
    // Systems there that stand over nothing: the input mode, the language, the developer's taps.
    const std::vector<std::string> not_pages{"vakle::pads::track_input_mode", "vakle::follow_language",
                                             "vakle::minigame::sync::dev_taps"};
    std::vector<std::string> in_table;
    for (const Page& page : pages())
        if (page.pre_update_system) in_table.emplace_back(page.pre_update_system);
    std::vector<std::string> game_systems;
    for (const std::string& name : app.schedule(engine::PRE_UPDATE).order())
        if (name.rfind("vakle::", 0) == 0) game_systems.push_back(name);
    for (const std::string& name : game_systems) {
        const bool known = std::find(in_table.begin(), in_table.end(), name) != in_table.end() ||
                           std::find(not_pages.begin(), not_pages.end(), name) != not_pages.end();
        EXPECT_TRUE(known) << name << " reads input in the pre-update but is no page of the table";
    }
    for (const std::string& name : in_table)
        EXPECT_NE(std::find(game_systems.begin(), game_systems.end(), name), game_systems.end()) << name;
}

}  // namespace
}  // namespace vakle::pages_test
