// Timed screenshots (VAKLE_SHOT): pictures at set seconds after the board is ready, once per
// minigame in its play phase and once while it travels in; the program ends 119 frames after
// the last timed picture. A timed picture due while material pipelines still compile waits for
// them (the renderer skips the draws that need them), up to SHOT_PIPELINE_WAIT past its second.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/message.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "minigame/minigame.hpp"
#include "world/board.hpp"

namespace vakle {

// The picture file: the path itself unless several; else its file name replaced by
// "{stem}-{label}.png", the stem the name without its last extension (a name whose only dot
// leads it, and "..", have none; a path without a file name has an empty stem).
std::filesystem::path shot_path(const std::filesystem::path& path, bool several, std::string_view label);

// Deletes the file (errors ignored) and asks for a picture of the hidden target or the window
// saved to it.
void take_shot(engine::Commands& commands, const std::filesystem::path& file);

// The seconds of VAKLE_SHOT_AT ("20" when unset): split at ",", each piece trimmed, pieces that
// do not read skipped.
std::vector<float> shot_times(const std::optional<std::string>& text);

inline constexpr float TRAVEL_SHOT_AFTER = 1.6f;
inline constexpr std::uint32_t TRAVEL_MARK = 100;
inline constexpr std::uint32_t SHOT_EXIT_FRAMES = 120;
inline constexpr float SHOT_PIPELINE_WAIT = 30.0f;

// What the timed screenshots keep between frames.
struct ShotsState {
    float clock = 0.0f;
    std::size_t index = 0;
    std::uint32_t mark = 0;
    std::optional<std::uint32_t> countdown;
};

void shots(engine::Commands commands, engine::Res<engine::RealTime> real,
           std::optional<engine::Res<world::SetUpState>> setup,
           std::optional<engine::Res<minigame::Minigame>> minigame,
           std::optional<engine::Res<engine::render::LastFrame>> last_frame, engine::MessageWriter<engine::AppExit> exit,
           engine::Local<ShotsState> state);

}  // namespace vakle
