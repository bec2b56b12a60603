// Rides by boat, secret passage, gryphon and cannon, and the ride models kept in the world.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/input.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"
#include "common/settings.hpp"
#include "show/figures.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"

namespace vakle::show {

// A cannon prop beside a cannon link of the board it was made for.
struct RideCannon {
    std::string board;
    rules::SpaceIx from = 0;
    rules::SpaceIx to = 0;
};
struct RideBoat {};
struct RideGryphon {};

namespace ride {
inline constexpr std::uint32_t CANNON_MODEL = 191016;
inline constexpr std::uint32_t BOAT_MODEL = 190104;
inline constexpr std::uint32_t GRYPHON = 17697;  // creature display
inline constexpr float GRYPHON_DEPTH = -500.0f;
inline constexpr float CANNON_SIDE = 3.2f;
inline constexpr glm::vec3 CANNON_PIVOT{0.184f, 0.0f, -0.44f};
inline constexpr float CANNON_SCALE = 0.4f;
inline constexpr float CANNON_MOVED = 0.01f;
inline constexpr float BOARDING = 0.45f;  // show seconds before the travel starts
inline constexpr float HOLD = 0.9f;       // the ride ends this long after duration (+ 2 hops)
inline constexpr std::uint16_t WAVE = 67;
inline constexpr std::uint32_t SHOT_FILE = 566101;
inline constexpr std::uint32_t TAKE_OFF_FILE = 551348;
inline constexpr float INTENT_CUT = 0.97f;  // the intent's direction drops from here on
}  // namespace ride

// A cannon's transform for its link from `from` to `to`.
engine::Transform cannon_pose(Point from, Point to);

using RiderBodies = engine::Query<engine::Entity, const world::Pawn, quorvex_render::units::Unit, engine::Transform,
                                  engine::Visibility, engine::Without<quorvex_render::camera::OrbitCamera>>;
using BoatBodies =
    engine::Query<engine::Transform, engine::Visibility, engine::With<RideBoat>, engine::Without<world::Pawn>>;
using Gryphons = engine::Query<engine::Entity, engine::With<RideGryphon>>;
using Cannons = engine::Query<engine::Entity, const RideCannon, engine::Transform, engine::Without<world::Pawn>,
                              engine::Without<RideBoat>>;

// The ride models and the ride in progress, in show time.
void steer_rides(engine::Res<engine::Time> time, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                 engine::Res<Settings> settings, engine::Res<quorvex_render::water::WaterLevels> water,
                 engine::Res<quorvex_render::collision::WorldCollision> collision,
                 engine::Res<quorvex_render::terrain::TerrainHeights> terrain,
                 engine::Res<quorvex_render::sight::ViewWalls> walls, engine::Res<BoardGame> game,
                 engine::Res<world::Board> board, engine::ResMut<Stage> stage, RiderBodies pawns, BoatBodies boats,
                 Gryphons gryphons, Cannons cannons, engine::Commands commands);

}  // namespace vakle::show
