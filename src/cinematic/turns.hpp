// Turn shots: shots that watch the seat at turn are anchored on that seat's pawn while the flight
// runs, their rail turned round it until the other pawns leave the view free, and followed figures
// kept current; the seat changes and the show's cues are logged with the flight's clock.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "cinematic/plan.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/cinematic/shots.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/pieces.hpp"

namespace vakle::cinematic {

// Yaw offsets tried, in degrees, in this order.
inline constexpr std::array<float, 11> TURN_OFFSETS{0, 25, -25, 50, -50, 75, -75, 105, -105, 140, 180};
inline constexpr std::array<float, 3> PAWN_SAMPLE_HEIGHTS{0.6f, 1.4f, 2.2f};
inline constexpr float HEAD_HEIGHT = 1.0f;
inline constexpr float CLEAR_RADIUS = 1.1f;
inline constexpr float TURN_WINDOW = 0.5f;  // seconds before a shot starts

// What follow_turns keeps between frames.
struct TurnState {
    std::optional<rules::Seat> last_seat;
    std::vector<float> angles;  // radians, one per turn shot
    std::size_t cue_cursor = 0;
};

// The yaw (radians) round a pawn at `pawn` with rotation `base` whose rail ends see the pawn's
// head points clear of the other pawns; 0 when no offset does.
float clear_yaw(glm::vec3 pawn, const glm::quat& base, const std::vector<glm::vec3>& rail, float follow_height,
                const std::vector<glm::vec3>& others);

using TurnPawns = engine::Query<engine::Entity, const world::Pawn, const engine::Transform,
                                engine::Opt<const engine::Visibility>, engine::Opt<const engine::InheritedVisibility>>;
using RunningFlights = engine::Query<quorvex_render::cinematic::Cinematic>;

// Update system, registered with start_flight.
void follow_turns(std::optional<engine::Res<show::Stage>> stage, std::optional<engine::Res<show::BoardGame>> game,
                  std::optional<engine::Res<CinematicPlan>> plan, TurnPawns pawns, RunningFlights flights,
                  engine::Local<TurnState> state);

}  // namespace vakle::cinematic
