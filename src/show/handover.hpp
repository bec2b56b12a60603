// The two prompts no seat decides: the round's minigame (carousel, start, places) and the end of
// the game (a new game, leaving, or back to the lobby).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rules/mod.hpp"
#include "show/frame.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"

namespace vakle::show {

using Places = std::array<std::uint32_t, 4>;

inline constexpr float CAROUSEL_SECONDS = 5.5f;
inline constexpr float OVER_AUTO_SECONDS = 3.0f;  // game-clock seconds: VAKLE_DEV_RELOBBY and VAKLE_DEV_RESTART
inline constexpr std::uint8_t NO_KIND = 255;

// `kind` unless it is 255; else the kind VAKLE_MINIGAME names; 255 when it names none.
std::uint8_t forced_minigame(std::uint8_t kind);
// The places of a minigame that cannot be played, drawn from the show generator.
Places roll_places(const rules::prompt::Minigame& minigame, std::uint64_t& rng);
// The rules game's names of seats 0 to 3.
std::array<std::string, 4> seat_names4(const BoardGame& game);
// The minigame seed of a round: seed XOR round x 0x9E3779B97F4A7C15 (wrapping).
std::uint64_t minigame_seed(std::uint64_t seed, std::uint32_t round);

// The offline choice of a new game: a new seed from the show generator, the same board, heroes,
// local seat and rounds; the Stage reset; the pawns on the start space (when given).
void restart_game(BoardGame& game, Stage& stage, const world::Board& board, PawnBodies* pawns);

// The running minigame ends and the board takes its pawns back: each on its seat's shown space,
// hidden, and the runner waits for the ground before it shows them.
void end_minigame_on_board(ShowFrame& frame);

// The minigame prompt at the decision step.
void minigame_handover(ShowFrame& frame, const rules::prompt::Minigame& minigame);
// The game-over prompt at the decision step.
void game_over(ShowFrame& frame, const DecisionInput& input);

}  // namespace vakle::show
