// Top-down maps (VAKLE_TOPDOWN=<file>): 12 s after the board is ready an orthographic camera renders
// the board area from above at two pixels per unit; frame 90 captures it to the file, and the
// program ends from frame 131 on. The sky domes stay hidden while the variable is set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/sky.hpp"
#include "show/match.hpp"
#include "snapshot/snapshots.hpp"
#include "world/board.hpp"
#include "world/statics.hpp"

namespace vakle::snapshot {

inline constexpr float TOP_DOWN_WAIT_SECONDS = 12.0f;
inline constexpr std::uint32_t TOP_DOWN_CAPTURE_FRAME = 90;
inline constexpr std::uint32_t TOP_DOWN_EXIT_FRAME = 131;
inline constexpr float TOP_DOWN_HEIGHT = 900.0f;
inline constexpr float TOP_DOWN_FOG_END = 5000.0f;

// Resource: the image the top-down camera renders into.
struct TopDownTarget {
    engine::render::Handle<engine::render::Image> image;
};

// What top_down_maps keeps between frames.
struct TopDownState {
    std::optional<engine::Entity> camera;
    float timer = 0.0f;
    std::uint32_t frames = 0;
    bool refused = false;  // the image was too large for the device
};

// The board area in the engine's ground plane: from (-cy, -cx) to from + (w, d).
struct TopDownFrame {
    glm::vec2 from{0.0f};
    glm::vec2 to{0.0f};
    glm::vec2 centre() const { return (from + to) * 0.5f; }
};
TopDownFrame top_down_frame(const world::BoardArea& area);

// A pixel count from a size: truncated, negative gives 0, beyond the 32-bit range its largest value.
std::uint32_t saturated_pixels(float size);

// A two-component vector as "(x, y)", each number in its shortest round-trip decimal form.
std::string vector_text(glm::vec2 v);

// The top-down camera for the frame: order -20 into the image, orthographic over exactly w x d
// (near 0.1, far 2000), at (centre x, 900, centre z) looking down with -z
// as the image's up.
engine::render::Camera top_down_camera(const TopDownFrame& frame, engine::render::Handle<engine::render::Image> image);
engine::Transform top_down_transform(const TopDownFrame& frame);

using SkyDomes = engine::Query<const quorvex_render::sky::SkyDome, engine::Visibility>;

void top_down_maps(engine::Commands commands, std::optional<engine::Res<world::SetUpState>> setup,
                   engine::Res<engine::Time> time, engine::Res<engine::render::RenderContext> render,
                   engine::Local<TopDownState> state, engine::MessageWriter<engine::AppExit> exit,
                   std::optional<engine::Res<show::BoardGame>> game, SkyDomes domes);

// Queues the capture of the TopDownTarget image into the file at `path` (format by its extension).
void save_top_down(engine::Commands& commands, std::string path);

}  // namespace vakle::snapshot
