// The program's start: the one command-line switch, the settings, the boards and the match
// options, then the engine application and its frame loop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/boards.hpp"
#include "engine/window.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "world/board.hpp"

namespace vakle {

// The runs of the program; returns the process exit code. `args` holds every process argument,
// the program's own name included.
int main(std::span<const std::string> args);

// True when an argument is exactly "--build-id".
bool asks_build_id(std::span<const std::string> args);

// VAKLE_SEED as a u64, else the system clock in nanoseconds since 1970 (1 before 1970).
std::uint64_t match_seed();
// The clock part of match_seed for a given nanosecond count since 1970 (negative before it).
std::uint64_t clock_seed(std::int64_t nanos_since_1970);

// Four different hero numbers below 16: 0..15 shuffled with the generator seeded seed ^ 0xFACE.
std::array<std::uint32_t, 4> start_heroes(std::uint64_t seed);

// VAKLE_ROUNDS as a u32, else 10.
std::uint32_t start_rounds();

struct SingleMatch {
    std::uint8_t kind = 0;
    std::uint64_t level = 0;
    bool operator==(const SingleMatch&) const = default;
};
// A single-minigame match when VAKLE_SINGLE is a minigame id and VAKLE_AUTO is set; the level is
// VAKLE_SINGLE_KIND mod 3 (0 when unset or not a number).
std::optional<SingleMatch> single_match();

// The first match with its board world: the game, the Board built for it and the set-up state
// naming the game's layout seed and board id.
struct StartedMatch {
    show::BoardGame game;
    world::Board board;
    world::SetUpState setup;
};
// A single minigame when `single` names one, else a whole match of `rounds`; local seat 0
// unless the run plays itself; VAKLE_DEV_TIE forces the final tie.
StartedMatch start_match(const BoardModel& board, std::uint64_t seed, const std::array<std::uint32_t, 4>& heroes,
                         bool auto_play, std::uint32_t rounds, const std::optional<SingleMatch>& single);

// VAKLE_BOARD, else the settings' board, else the first built-in board, localised.
std::optional<BoardModel> start_board(const std::vector<BoardModel>& boards);

// The primary window: title, size from window_size, borderless full screen when the settings
// ask for it and the run is attended, hidden with VAKLE_HIDDEN.
engine::Window primary_window(const Settings& settings);

}  // namespace vakle
