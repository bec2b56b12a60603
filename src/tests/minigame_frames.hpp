// The frame clock of the minigame piece tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "engine/time.hpp"
#include "engine/world.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::minigame {

// A clock step of the given seconds.
inline engine::Duration frame(double seconds) {
    return std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace vakle::minigame
