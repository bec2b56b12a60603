// The fly-over's start: the start gate, the target words of a shot file, and the build of the
// render library's shots from the file shots, put on every orbit camera once.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "cinematic/plan.hpp"
#include "cinematic/streets.hpp"
#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "files/shot.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/cinematic/flight.hpp"
#include "quorvex_render/cinematic/shots.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "rules/mod.hpp"
#include "show/match.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::cinematic {

inline constexpr float LIFT_LIMIT = 25.0f;
inline constexpr float STREET_PROBE_RADIUS = 1.0f;
inline constexpr float RAIL_PROBE_RADIUS = 2.5f;

// The seat at turn: the show's current-turn seat, else the seat of the pending prompt; none for
// a prompt of no seat.
std::optional<rules::Seat> turn_seat(const show::BoardGame& game);

// What the start gate looks at in one frame.
struct GateView {
    bool recording_mode = false;  // VAKLE_RECORD set
    bool recording = false;       // the recorder has begun
    bool board_ready = false;
    bool game_begun = false;
    float dt = 0.0f;
};
// Whether the flight starts in this frame; advances the plan's timer while the awaited flag is up.
// `at` is VAKLE_CINEMATIC_AT.
bool gate_opens(CinematicPlan& plan, const std::optional<std::string>& at, const GateView& view);

// A figure entity or a point in engine axes.
using Target = std::variant<engine::Entity, glm::vec3>;

// What the target words name.
struct TargetWorld {
    std::vector<glm::vec3> spaces;
    std::size_t start = 0;
    std::optional<rules::Seat> turn;  // turn_seat of the game
    std::vector<std::pair<engine::Entity, std::size_t>> pawns;           // entity, seat
    std::vector<std::pair<engine::Entity, world::MoonMarker>> moons;  // in query order
};
// "space:N", "start", "seat:N", "turn", "moon"; anything else is (0, 0, 0) with a warn line.
Target resolve_target(std::string_view word, const TargetWorld& world);

// What shots are probed against; absent pieces count as empty.
struct FlightWorld {
    const quorvex_render::terrain::TerrainHeights* terrain = nullptr;
    const quorvex_render::collision::CollisionStore* collision = nullptr;
    const quorvex_render::sight::ViewWalls* walls = nullptr;
    std::filesystem::path walk_map;  // the board's walk-map cache file
    std::array<float, 4> area{};     // the board area the walk map must cover
};

struct BuiltFlight {
    std::vector<quorvex_render::cinematic::CinematicShot> shots;
    std::vector<TurnShot> turn_shots;
};
// Every file shot in order (the walk map read at most once). VAKLE_CINEMATIC_NO_LIFT switches the
// lift check off.
BuiltFlight build_flight(const std::vector<files::shot::ShotSpec>& shots, const TargetWorld& targets,
                         const FlightWorld& world);

using OrbitCameras = engine::Query<engine::Entity, engine::With<quorvex_render::camera::OrbitCamera>>;
using TargetPawns = engine::Query<engine::Entity, const world::Pawn>;
using MoonMarkers = engine::Query<engine::Entity, const world::MoonMarker>;

// Update system: waits for the gate, then builds the flight once and puts it on every orbit camera.
void start_flight(engine::Commands commands, std::optional<engine::Res<engine::Time>> time,
                  std::optional<engine::ResMut<CinematicPlan>> plan, std::optional<engine::Res<world::SetUpState>> setup,
                  std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<world::Board>> board,
                  OrbitCameras cameras, TargetPawns pawns, MoonMarkers moons,
                  std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                  std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                  std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls);

}  // namespace vakle::cinematic
