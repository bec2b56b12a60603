// The frame clock of the minigame piece tests.
#pragma once

#include <chrono>

#include "engine/time.hpp"

namespace vakle::minigame {

// A clock step of the given seconds.
inline engine::Duration frame(double seconds) {
    return std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace vakle::minigame
