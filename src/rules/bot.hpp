// Decisions for seats that no person plays.
#pragma once

#include <optional>

#include "rules/mod.hpp"

namespace vakle::rules::bot {

// The bot's answer to the pending prompt of `seat`; none for Minigame, GameOver, another
// seat's prompt, or a Steal or Fork prompt without options. Never changes the game.
std::optional<Action> choose(const Game& game, Seat seat);

}  // namespace vakle::rules::bot
