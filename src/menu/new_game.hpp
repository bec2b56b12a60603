// The new-game screen: its five rows (rounds or minigame, board or team mode, difficulty, start,
// back), the way back, and the heroes and game of a starting match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "menu/drive.hpp"

namespace vakle::menu {

// Row cursors in their order on screen from top to bottom.
inline constexpr std::array<std::uint32_t, 5> ROW_CURSORS{0, 1, 4, 2, 3};
inline constexpr std::uint32_t ROW_ROUNDS = 0;
inline constexpr std::uint32_t ROW_BOARD = 1;
inline constexpr std::uint32_t ROW_START = 2;
inline constexpr std::uint32_t ROW_BACK = 3;
inline constexpr std::uint32_t ROW_LEVEL = 4;

// XORed into the menu's seed for the bots' heroes of a starting match.
inline constexpr std::uint64_t BOT_HERO_SEED = 0xB075;

// What the rows asked of the world this frame.
struct RowOutcome {
    bool open_pick = false;                 // the board pick opens on the current board
    std::optional<std::int32_t> board_step;  // the board this many places on
    std::int32_t hero_step = 0;             // left and right on the start and back rows
};

// Rows 1 to 4 of one frame: cursor moves, difficulty, the board pick, the row values and the hero
// step of the start and back rows. `pick_open` tells whether the board pick shows.
RowOutcome new_game_rows(TitleMenu& menu, const MenuInput& input, bool pick_open, Settings& settings,
                         MenuEffects& effects);

// Back (pressed, or confirm on the back row): to the minigame menu in single play, else to the
// title; true when it went back.
bool new_game_back(TitleMenu& menu, const MenuInput& input);

// The four seats' heroes of a starting match: the local seat min(seat, 3) gets the chosen hero;
// the others, in seat order, the first three of the other fifteen heroes shuffled from the seed.
std::array<std::uint32_t, 4> match_heroes(std::uint32_t hero, std::uint32_t seat, std::uint64_t seed);

// The game a start makes from the current one's board and the menu's seed: one minigame in single
// play (its seed mixed with the engine's elapsed nanoseconds), else a whole match of the chosen
// rounds. The menu's seed becomes one SplitMix64 draw from it, so the next start is another match.
show::BoardGame start_game(TitleMenu& menu, const show::BoardGame& current, std::uint64_t elapsed_nanos);

}  // namespace vakle::menu
