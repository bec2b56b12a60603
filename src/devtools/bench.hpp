// The developer camera looks and the picture benches: a pinned look (VAKLE_DEV_LOOK), the space
// bench and the stand bench (VAKLE_BENCH, pictures under "cache/bench", then the exit), the
// vendor and stand cameras (VAKLE_DEV_VENDOR, VAKLE_DEV_STAND) and the recording camera
// (VAKLE_CAM); the bench hold that keeps seat 0's pawn on the benched space.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/camera.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "show/vendors.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle {

// The space under the space bench, -1 for none.
extern std::atomic<std::int64_t> BENCH_SPACE;

inline constexpr float BENCH_HOLD_REACH = 0.05f;

using HeldPawns = engine::Query<const world::Pawn, engine::Transform>;

// Seat 0's pawn on its standing point of BENCH_SPACE (moved only when more than 0.05 away) and
// the stage's focus on seat 0; nothing under VAKLE_BENCH_TOP or without a bench space.
void bench_hold(std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<world::Board>> board,
                engine::ResMut<show::Stage> stage, HeldPawns pawns);

inline constexpr const char* BENCH_FOLDER = "cache/bench";
inline constexpr float SPACE_SHOT_AT = 3.5f;
inline constexpr float SPACE_STEP = 4.0f;
inline constexpr float STAND_SHOT_AT = 5.5f;
inline constexpr float STAND_STEP = 6.0f;
inline constexpr float TOP_VIEW_DISTANCE = 24.0f;
inline constexpr float TOP_VIEW_PITCH = 1.25f;
inline constexpr float VENDOR_LIFT = 1.2f;
inline constexpr float UNPLACED_BELOW = -1000.0f;
inline constexpr float STAND_LIFT = 3.0f;
inline constexpr float STAND_VIEW_DISTANCE = 16.0f;
inline constexpr float STAND_VIEW_PITCH = 0.3f;
inline constexpr float FOLLOW_LIFT = 1.3f;
inline constexpr float FOLLOW_MOVED = 0.02f;
inline constexpr std::uint64_t FOLLOW_MOVER = 8;
inline constexpr std::uint64_t FOLLOW_MOON = 9;

// The vendor camera: distance, pitch and the offset added to the figure's facing yaw.
struct VendorView {
    float distance = 0.0f;
    float pitch = 0.0f;
    float yaw_offset = 0.0f;
};
inline constexpr VendorView BENCH_VENDOR_VIEW{11.0f, 0.5f, 0.35f};
inline constexpr VendorView VENDOR_VIEW{5.0f, 0.25f, 0.0f};

// Shared by both benches (one runs in a process).
struct BenchStep {
    bool started = false;
    std::size_t index = 0;
    float step_start = 0.0f;
    float last_t = 0.0f;  // the step clock of the frame before
};

// The pawn followed by the recording camera and the pawns of the frame before.
struct FollowState {
    std::optional<std::size_t> seat;
    std::vector<std::pair<std::size_t, glm::vec3>> pawns;
};

// The spaces of the space bench: every space for "all" in any case, else the comma-separated
// numbers in list order.
std::vector<std::uint64_t> bench_spaces(const std::optional<std::string>& text, std::size_t space_count);

// The bench files, each part made file-safe: "cache/bench/{board}-space-{n}.png" and
// "cache/bench/{board}-stand-{i}-{name}.png".
std::filesystem::path space_picture(const std::string& board, std::uint64_t space);
std::filesystem::path stand_picture(const std::string& board, std::size_t stand, const std::string& name);

// Makes the seat whose pawn moved farthest since the last frame (more than 0.02; the later seat
// on a tie) the followed one, when both frames hold as many pawns; keeps this frame's list.
void follow_mover(FollowState& state, std::vector<std::pair<std::size_t, glm::vec3>> pawns);

using LookCameras = engine::Query<quorvex_render::camera::OrbitCamera>;
using LookPawns = engine::Query<const world::Pawn, const engine::Transform>;
using LookMoons = engine::Query<const world::MoonMarker, const engine::Transform>;
using LookVendors = engine::Query<const show::StandVendor, const engine::Transform>;

void look_and_bench(engine::Commands commands, engine::Res<engine::Time> time,
                    std::optional<engine::Res<world::SetUpState>> setup,
                    std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<world::Board>> board,
                    LookCameras cameras, LookPawns pawns, LookMoons moons, LookVendors vendors,
                    engine::MessageWriter<engine::AppExit> exit, engine::Local<BenchStep> step,
                    engine::Local<FollowState> follow);

}  // namespace vakle
