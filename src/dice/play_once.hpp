// The unit's one-shot animation request: stop, play the first id once, then the rest in order.
#pragma once

#include <cstdint>
#include <span>

#include "quorvex_render/units.hpp"

namespace vakle::dice {

// Unless the unit is held (or the list is empty): mode Idle, the first id as the once-played
// stand animation and the whole list as its animation list.
void play_once(quorvex_render::units::Unit& unit, std::span<const std::uint16_t> ids);

}  // namespace vakle::dice
