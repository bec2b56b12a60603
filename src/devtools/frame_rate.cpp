/*
 * Turns the developer's frame-rate cap into a shortest frame time, and sums up real frame times
 * until a log line is due.
 */
#include "devtools/frame_rate.hpp"

#include <chrono>
#include <cmath>
#include <string_view>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "minigame/kinds.hpp"

namespace vakle {

engine::FrameLimit dev_frame_limit() {
    const auto fps = env_f32("VAKLE_DEV_MAX_FPS");
    if (!fps || !std::isfinite(*fps) || !(*fps > 0.0f)) return {};
    // 50 frames a second become 20,000,000 ns a frame.
    return {std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(1.0 / *fps))};
}

void fps_line(engine::Res<engine::RealTime> real, std::optional<engine::Res<minigame::Minigame>> minigame,
              engine::Local<FrameRateState> state) {
    if (!env_set("VAKLE_FPS")) return;
    FrameRateState& s = *state;
    const float dt = real->delta_secs();
    s.sum += dt;
    ++s.count;
    if (dt > s.slowest) s.slowest = dt;
    if (s.sum < FPS_LINE_SECONDS) return;
    const std::string_view label = minigame ? minigame::kind_id((*minigame)->kind) : std::string_view("board");
    // 300 frames over 5.0 seconds log 60; the sum is at least FPS_LINE_SECONDS here, so never
    // zero.
    spdlog::info("fps: {:.0f}, slowest {:.0f} ms, {}", static_cast<float>(s.count) / s.sum, s.slowest * 1000.0f, label);
    s = FrameRateState{};
}

}  // namespace vakle
