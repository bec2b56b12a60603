// The title menu's frame: keys, pads and the widgets' clicks folded into one input, the screen
// machine with the title buttons, the menu sounds and the close for a starting game.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "screens/boardpick.hpp"
#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"
#include "hud/text.hpp"
#include "menu/heroes.hpp"
#include "menu/state.hpp"
#include "net/online.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/install.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "world/board.hpp"

namespace vakle::menu {

// Menu sound kits: a cursor move or a changed value, a confirmed button that opens something,
// a starting match.
inline constexpr std::uint32_t MOVE_SOUND = 852;
inline constexpr std::uint32_t OPEN_SOUND = 850;
inline constexpr std::uint32_t START_SOUND = 878;

// Seconds between the confirms of VAKLE_MENU_CONFIRM.
inline constexpr float AUTO_CONFIRM_SECONDS = 3.0f;

// The pads that count as the keyboard player's: every pad no couch seat has claimed.
using MenuPads = engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>;

// True when one of the keys, or the button on one of the pads, went down this frame.
bool any_just_pressed(const engine::ButtonInput<engine::KeyCode>& keys, MenuPads& pads,
                      std::initializer_list<engine::KeyCode> codes, engine::GamepadButton button);

// One frame's menu input, keys and pads and clicks folded together.
struct MenuInput {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool confirm = false;
    bool back = false;
    bool clicked = false;       // the confirm came from a button click
    std::int32_t hero_step = 0;  // from the hero arrows
};

// The keys and pad buttons of the menu table (up, down, left, right, confirm, back).
MenuInput read_keys(const engine::ButtonInput<engine::KeyCode>& keys, MenuPads& pads);

// Takes the recorded clicks and folds them into the input: a button of the current screen moves
// the cursor there and confirms; an arrow with a row moves the cursor to it and steps left or
// right; an arrow without a row is a hero step. Clicks of other screens are dropped.
void fold_clicks(TitleMenu& menu, MenuClicks& clicks, MenuInput& input);

// What a screen handler asks of the world, applied by drive_menu in this order.
struct MenuEffects {
    std::vector<std::uint32_t> sounds;  // sound kits, in order
    bool online = false;                // the wish to be online is set
    bool quit = false;                  // the program ends
    bool save = false;                  // the settings file is written

    void sound(std::uint32_t kit) { sounds.push_back(kit); }
};

// The title screen's five buttons: up and down wrap over them; confirm opens the new game, the
// minigames (on the card selected last), the online lobby, the settings, or quits.
void title_buttons(TitleMenu& menu, const MenuInput& input, MenuEffects& effects);

// The first frame's seat: VAKLE_DEV_SEAT when it is a number, else the settings' seat; at most 3.
std::uint32_t first_seat(const Settings& settings);

// Closes the menu for a starting game: the hero models go, screen 5, closing, sound 878.
void rebuild_screen(TitleMenu& menu, engine::Commands& commands);

// One menu sound as a one-shot sound entity.
void menu_sound(engine::Commands& commands, std::uint32_t kit);

// The hero models, the cameras and the window the menu steers and reads.
using HeroModels = engine::Query<engine::Entity, engine::Transform, engine::With<HeroPreview>>;
using OrbitCameras = engine::Query<engine::Entity, quorvex_render::camera::OrbitCamera>;
using PrimaryWindows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>;

// The menu, every frame (nothing before the board world is ready or while a game runs).
void drive_menu(engine::Res<engine::Time> time, engine::Res<engine::ButtonInput<engine::KeyCode>> keys, MenuPads pads,
                std::optional<engine::Res<world::SetUpState>> setup, std::optional<engine::Res<world::Board>> board,
                std::optional<engine::ResMut<show::BoardGame>> game,
                std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                std::optional<engine::Res<hud::Art>> art, std::optional<engine::ResMut<boardpick::BoardPick>> pick,
                std::optional<engine::ResMut<net::Online>> online,
                std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                engine::ResMut<Settings> settings, engine::ResMut<MenuClicks> clicks,
                engine::ResMut<SeatClick> seat_click, OrbitCameras cameras, HeroModels models,
                PrimaryWindows windows, engine::MessageWriter<engine::AppExit> exit, engine::Commands commands,
                engine::ResMut<TitleMenu> menu);

}  // namespace vakle::menu
