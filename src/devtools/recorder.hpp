// The frame recorder (VAKLE_RECORD): waits for a moment of the game, then steps the clock by a
// fixed duration per frame and saves one numbered picture per frame; the minigame event log
// (VAKLE_EVENTS) written while it records; the interface clean-up (VAKLE_RECORD_CLEAN).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/cinematic/player.hpp"
#include "quorvex_render/units.hpp"
#include "common/scene.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle {

// Set once when recording begins, never cleared.
extern std::atomic<bool> RECORDING;
// The recorder's pictures captured so far.
extern std::atomic<std::uint32_t> SHOTS_CAPTURED;

// The callback of every recorder picture: counts it, written or not.
void on_shot_captured(engine::render::RenderResult<std::filesystem::path> written);

// VAKLE_RECORD_AT: the word before the first ":" and the seconds after it (0 when they do not
// read); "board" and 0 without a ":"; ‘board:0’ when unset.
struct RecordTrigger {
    std::string word = "board";
    float seconds = 0.0f;
};
RecordTrigger record_trigger(const std::optional<std::string>& text);

// What the triggers look at in one frame.
struct TriggerView {
    const minigame::Minigame* minigame = nullptr;
    const show::BoardGame* game = nullptr;
    const show::Stage* stage = nullptr;
    bool ready = false;
    bool begun = false;
    float frame_seconds = 0.0f;  // of the real clock
};
// Advances the waiting clock as the trigger's word asks; whether recording begins in this frame.
bool trigger_fires(const RecordTrigger& trigger, const TriggerView& view, float& clock);

// The frame step: 1 / hz when that is a positive duration of at most 2^33 s, else 1/30 s.
engine::Duration record_step(std::optional<double> hz);
// Pictures of a recording: length x rate, saturated to the u32 range (negative or NaN: 0).
std::uint32_t record_total(float length, float hz);
// The picture number of frame v: v itself, or with the shutter (v mod 4) + 2 (v div 4), none
// for the frames whose v mod 4 is 2 or 3.
std::optional<std::uint32_t> picture_number(std::uint32_t v, bool shutter);

inline constexpr std::uint32_t RECORD_AHEAD = 3;         // pictures in flight beyond the captured ones
inline constexpr std::uint32_t RECORD_GRACE_FRAMES = 300;  // frames after the last before the exit

// What the recorder keeps between frames.
struct RecorderState {
    float clock = 0.0f;
    std::uint32_t mode = 0;  // 0 waiting for the trigger, 1 recording
    std::uint32_t frame = 0;
    std::uint32_t after = 0;
    bool waiting = false;
    std::uint32_t requested = 0;
    engine::Duration step{0};
};

void record_frames(engine::Commands commands, engine::Res<engine::RealTime> real,
                   std::optional<engine::Res<world::SetUpState>> setup,
                   std::optional<engine::Res<minigame::Minigame>> minigame,
                   std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<show::Stage>> stage,
                   engine::ResMut<engine::TimeUpdateStrategy> strategy, engine::MessageWriter<engine::AppExit> exit,
                   engine::Local<RecorderState> state);

inline constexpr float EVENT_SAMPLE_SECONDS = 1.0f / 30.0f;

// The top-left screen position (0 to 1 each way) of a world point under a clip-from-world matrix
// of the engine's clip space (y down); none when a coordinate is NaN.
std::optional<glm::vec2> screen_point(const glm::mat4& clip_from_world, glm::vec3 world);

// What the event log keeps between frames.
struct EventLogState {
    bool started = false;
    std::array<bool, 4> alive{};
    std::array<float, 4> scores{};
    std::array<bool, 4> hit{};
    std::vector<std::string> lines;
    float sample = 0.0f;
    float flush = 0.0f;
};

using EventPawns = engine::Query<const world::Pawn, const quorvex_render::units::Unit, const engine::GlobalTransform>;
using EventCameras = engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                   engine::With<quorvex_render::camera::OrbitCamera>>;
using PrimaryWindows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>;

void event_log(engine::Res<engine::Time> time, std::optional<engine::Res<minigame::Minigame>> minigame,
               std::optional<engine::Res<HiddenTarget>> hidden, EventPawns pawns, EventCameras cameras,
               PrimaryWindows windows, engine::Local<EventLogState> state);

using TopLevelNodes = engine::Query<engine::Entity, engine::ui::Node, engine::Opt<engine::ui::UiVisibility>,
                                    engine::Without<engine::ChildOf>,
                                    engine::Without<quorvex_render::cinematic::CinematicOverlay>>;

// While VAKLE_RECORD_CLEAN is set: every top-level node but the cinematic overlay out of the
// layout and hidden, each value written only when it differs.
void record_clean(engine::Commands commands, TopLevelNodes nodes);

}  // namespace vakle
