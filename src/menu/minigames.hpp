// The minigame menu's input: the five-by-three card grid and the three buttons below it.
#pragma once

#include <cstdint>

#include "menu/drive.hpp"

namespace vakle::menu {

// Cursor values of the bottom row.
inline constexpr std::uint32_t CARD_COUNT = 15;
inline constexpr std::uint32_t PLAY_HERE = 15;
inline constexpr std::uint32_t PLAY_ONLINE = 16;
inline constexpr std::uint32_t MINIGAMES_BACK = 17;

// One frame on the minigame screen: grid and bottom-row moves, a click that selects a card, and
// the confirms that play here, go online or go back.
void minigame_grid(TitleMenu& menu, const MenuInput& input, MenuEffects& effects);

}  // namespace vakle::menu
