// The frame-rate line (VAKLE_FPS): every five seconds of real time the mean frame rate, the
// slowest frame and the running minigame's id or "board". And the developer's cap on the frame
// rate (VAKLE_DEV_MAX_FPS).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/window.hpp"
#include "minigame/minigame.hpp"

namespace vakle {

inline constexpr float FPS_LINE_SECONDS = 5.0f;

// What the frame-rate line keeps between lines.
struct FrameRateState {
    float sum = 0.0f;
    std::uint32_t count = 0;
    float slowest = 0.0f;
};

// VAKLE_DEV_MAX_FPS: the most frames a second the loop draws, for runs whose frames cost more than
// they show (the test runs on a software rasteriser draw as many as their cores allow). None when
// it is unset or not a finite number above 0.
engine::FrameLimit dev_frame_limit();

void fps_line(engine::Res<engine::RealTime> real, std::optional<engine::Res<minigame::Minigame>> minigame,
              engine::Local<FrameRateState> state);

}  // namespace vakle
