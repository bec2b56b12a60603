// The frame-rate line (VAKLE_FPS): every five seconds of real time the mean frame rate, the
// slowest frame and the running minigame's id or "board".
#pragma once

#include <cstdint>
#include <optional>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "minigame/minigame.hpp"

namespace vakle {

inline constexpr float FPS_LINE_SECONDS = 5.0f;

// What the frame-rate line keeps between lines.
struct FrameRateState {
    float sum = 0.0f;
    std::uint32_t count = 0;
    float slowest = 0.0f;
};

void fps_line(engine::Res<engine::RealTime> real, std::optional<engine::Res<minigame::Minigame>> minigame,
              engine::Local<FrameRateState> state);

}  // namespace vakle
