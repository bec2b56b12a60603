// Couch seats: the game pads that play local seats next to the keyboard player, their join and
// leave on the new-game screen, the seat names of couch play and the simulated pads of the
// developer switch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/entity.hpp"

namespace vakle::couch {

// Resource: which pad plays each seat. The keyboard seat's entry stays empty.
struct Couch {
    std::array<std::optional<engine::Entity>, 4> pads{};
    std::uint32_t keyboard_seat = 0;
    // A connected, unclaimed pad could join on the new-game screen.
    bool pad_waiting = false;

    friend bool operator==(const Couch&, const Couch&) = default;
};

// Marker on a game pad's entity while a seat holds it. Keyboard-player input reads only pads
// without it, so an unclaimed pad is a second controller of the keyboard player.
struct Claimed {};

}  // namespace vakle::couch
