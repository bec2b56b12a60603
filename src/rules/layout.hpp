// Laying a board out for one game from the match seed, and creating the game.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/mod.hpp"

namespace vakle::rules::layout {

inline constexpr int MIX_ATTEMPTS = 400;

struct LaidOut {
    Game game;
    Events events;  // the opening events, staged first
};

// Shuffles the kinds of the varying paths, moves the merchants and picks the stands in play,
// using the layout generator (seed XOR the layout constant). `all_stands` puts every stand in
// play (the caller reads VAKLE_ALL_STANDS). Sets `laid_out`.
void lay_out_board(board::BoardModel& model, std::uint64_t seed, bool all_stands);

// Lays the board out and creates the game with its opening events. Rounds below 1 play one
// round; counts beyond the u32 range are capped.
LaidOut lay_out(board::BoardModel model, std::array<std::string, 4> names, std::int64_t rounds,
                std::uint64_t seed, bool all_stands = false);

}  // namespace vakle::rules::layout
