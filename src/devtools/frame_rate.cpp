#include "devtools/frame_rate.hpp"

#include <string_view>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "minigame/kinds.hpp"

namespace vakle {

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
    spdlog::info("fps: {:.0f}, slowest {:.0f} ms, {}", static_cast<float>(s.count) / s.sum, s.slowest * 1000.0f, label);
    s = FrameRateState{};
}

}  // namespace vakle
