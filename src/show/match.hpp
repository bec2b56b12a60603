// The board game in play and its creation: a whole match or a single minigame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/mod.hpp"

namespace vakle::show {

// What the show has staged so far; the panels read this, not the rules state.
struct ShownState {
    std::optional<rules::StandIx> moon;
    std::optional<rules::StandIx> second_moon;
    std::optional<rules::Seat> turn_seat;
    std::array<std::vector<rules::Item>, 4> items{};
    std::optional<std::uint32_t> steps_left;
    std::array<std::uint32_t, 4> gold{};
    std::array<std::uint32_t, 4> moons{};
    std::array<rules::SpaceIx, 4> pos{};
    rules::StandIx next_stand = 0;
    std::array<std::uint32_t, 4> jail{};
    std::array<std::uint32_t, 4> tie_rolls{};
    std::array<bool, 4> jailed{};
    std::uint32_t round = 1;
    bool finale = false;
    bool operator==(const ShownState&) const = default;
};

// Engine resource: the board game in play, replaced whole by every new match.
struct BoardGame {
    rules::Game rules;
    std::optional<rules::Seat> local_seat;
    ShownState shown;
    std::deque<rules::Event> events;
    std::array<std::uint32_t, 4> heroes{};
    std::uint64_t rng = 0;  // the show's own SplitMix64 state
    std::uint64_t seed = 0;
    std::optional<std::pair<std::uint8_t, rules::TeamMode>> single;  // minigame kind, teams
};

inline constexpr std::uint64_t SHOW_SEED = 0x5EED;
inline constexpr std::size_t HERO_ROWS = 16;
inline constexpr std::array<const char*, 15> BOT_NAMES{
    "Thrognar", "Lyrissa", "Brombart", "Kazzik", "Elandra", "Grimbold", "Mirella", "Torvald",
    "Fizzwick", "Sheyla", "Rokgar", "Velindra", "Durgan", "Pippa", "Moragh"};

// The bot name of seat i: row (seed + 3i) mod 15, the addition wrapping.
std::string bot_name(std::uint64_t seed, rules::Seat seat);

// A whole match: seat names, the lay-out, the developer overrides (VAKLE_DEV_SPACE, _KIND,
// _ROLLS, _MOON, _GOLD, _JAIL) and nothing staged yet. A hero index of 16 or more is logged and
// taken as 0.
BoardGame new_game(rules::board::BoardModel board, std::array<std::uint32_t, 4> heroes,
                   std::optional<rules::Seat> local_seat, std::uint32_t rounds, std::uint64_t seed);

// A single-minigame match: one round, laid out again without the overrides, the seats shuffled
// into teams and the minigame prompt pending.
BoardGame prepare_match(rules::board::BoardModel board, std::array<std::uint32_t, 4> heroes,
                        std::optional<rules::Seat> local_seat, std::uint64_t seed, std::uint8_t kind,
                        rules::TeamMode mode);

// The name of stand `s` in play (rules::stands_in_play); empty beyond the list.
std::string stand_name(const BoardGame& game, rules::StandIx s);

// Where the shown moons stand: none without a moon, the stand's name, or both joined by
// "board-moon-names". A stand beyond the list has an empty name.
std::optional<std::string> moon_names(std::optional<rules::StandIx> moon, std::optional<rules::StandIx> second_moon,
                                      const std::vector<rules::board::MoonStand>& stands);

}  // namespace vakle::show
