// The match start: the host turns its group into the match set-up, and every game begins the
// match from the set-up the service hands back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/match.hpp"
#include "net/online.hpp"
#include "net/setup.hpp"
#include "show/match.hpp"

namespace vakle::menu {
struct TitleMenu;
}

namespace vakle::lobby {

struct Lobby;

// The system time in nanoseconds since 1970 (wrapping); 7 for a clock before 1970.
std::uint64_t start_seed();
// The set-up of the group: members seated and given heroes and names, bots on the free seats.
net::Setup make_setup(const quorvex_online::Group& group, const menu::TitleMenu& menu, std::string_view board,
                      std::uint64_t level, std::uint64_t seed, std::string_view build);
// Builds the set-up of the group and sends it with Start; nothing without a group.
// `rounds`, when given, replaces the menu's rounds choice (the developer host's VAKLE_ROUNDS).
void fill_bots(const net::Online& online, const menu::TitleMenu& menu, std::string_view board, std::uint64_t level,
               std::optional<std::uint32_t> rounds = std::nullopt);

// Whether a set-up gives the own player a seat with heroes of the hero table.
bool playable_start(const net::Setup& setup, const std::optional<quorvex_online::Player>& me);

struct BegunGame {
    show::BoardGame game;
    net::Match match;
};

// Takes the waiting set-up (and catch-up) and builds the game and match from it; none, logged,
// for a set-up that gives this game no seat. `current` is the board kept for an unknown id.
std::optional<BegunGame> begin_game(net::Online& online, Lobby& lobby, const rules::board::BoardModel& current);

}  // namespace vakle::lobby
