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

// The one-shot sound requests of a kit waiting in the world.
inline std::size_t count_sounds(const engine::World& world, std::uint32_t kit) {
    std::size_t n = 0;
    for (const auto e : world.entities())
        if (const auto* p = world.get<quorvex_render::audio::PlaySound>(e); p && p->kit == kit) ++n;
    return n;
}

}  // namespace vakle::minigame
