// The board pick: a full-window screen over the menus that chooses the board of the next game
// among three fixed boards; confirming another board than the current game's rebuilds the game.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/boards.hpp"
#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "show/match.hpp"
#include "snapshot/snapshots.hpp"
#include "world/board.hpp"

namespace vakle::boardpick {

// One row of the fixed board table; the row number is the board index.
struct PickBoard {
    std::string_view id;
    std::string_view name_key;
    std::string_view area_key;
};
inline constexpr std::array<PickBoard, 3> PICK_BOARDS{{
    {"dunkelmond", "pick-dunkelmond", "pick-dunkelmond-part"},
    {"sturmwind", "pick-sturmwind", "pick-sturmwind-part"},
    {"sturmwind-hafen", "pick-sturmwind-hafen", "pick-sturmwind-hafen-part"},
}};

inline constexpr std::uint32_t MOVE_SOUND = 852;
inline constexpr std::uint32_t CONFIRM_SOUND = 850;

// Resource: the pick's state.
struct BoardPick {
    std::optional<std::size_t> clicked;  // card clicked since the last frame
    std::size_t selected = 0;            // highlighted card
    std::optional<engine::Entity> root;  // the widget tree while it exists
    bool open = false;
    bool back_clicked = false;
    friend bool operator==(const BoardPick&, const BoardPick&) = default;
};

// A card with its board index; the Back button.
struct PickCard {
    std::size_t index = 0;
};
struct PickBack {};

// Opens the pick with the board of that id highlighted (1 "sturmwind", 2 "sturmwind-hafen",
// else 0); forgets pending clicks.
void select_board(BoardPick& pick, std::string_view board_id);

// Whether the board of a table row is among the known boards.
bool playable(std::size_t index, const std::vector<BoardModel>& known);

// The buttons of one frame.
struct PickButtons {
    bool left = false;
    bool right = false;
    bool confirm = false;
    bool back = false;
};

// What one input step asks of the world: the sounds to play, in order, and the game to replace
// the current one with.
struct PickOutcome {
    std::vector<std::uint32_t> sounds;
    std::optional<show::BoardGame> game;
};

// One open frame of input over the known boards and the current game (none: no game, then a
// confirm rebuilds nothing). Takes the pending click and Back click.
PickOutcome step_board_pick(BoardPick& pick, PickButtons buttons, const std::vector<BoardModel>& known,
                            const show::BoardGame* game);

using PickPads = engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>;

// Input system, while open: reads the buttons, takes every input source from the later systems
// (engine::take_input), browses, closes and confirms.
void drive_board_pick(engine::Res<engine::ButtonInput<engine::KeyCode>> keys, PickPads pads,
                      engine::ResMut<BoardPick> pick, std::optional<engine::ResMut<show::BoardGame>> game,
                      engine::Commands commands);

// What show_board_pick recolours.
using CardLooks = engine::Query<const PickCard, engine::ui::BackgroundColor, engine::ui::BorderColor,
                                engine::Opt<const engine::ui::Hovered>>;
using BackLooks = engine::Query<engine::ui::BackgroundColor, engine::Opt<const engine::ui::Hovered>,
                                engine::With<PickBack>>;

// Whether the developer switch has fired.
struct DevSwitch {
    bool fired = false;
};

// View system: the developer switch, building the screen once per opening, recolouring it and
// removing it on close.
void show_board_pick(std::optional<engine::Res<world::SetUpState>> board, engine::ResMut<BoardPick> pick,
                     std::optional<engine::Res<snapshot::Snapshots>> pictures, CardLooks cards, BackLooks backs,
                     engine::Local<DevSwitch> dev, engine::Commands commands);

// Click observers: a playable card records its index; the Back button raises back_clicked.
void on_card_click(engine::On<engine::ui::UiClick> click, engine::Query<const PickCard> cards,
                   engine::ResMut<BoardPick> pick);
void on_back_click(engine::On<engine::ui::UiClick> click, engine::Query<const PickBack> backs,
                   engine::ResMut<BoardPick> pick);

}  // namespace vakle::boardpick
