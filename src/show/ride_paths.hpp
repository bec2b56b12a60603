// The geometry of rides: the boat's course over open water, the boat's pose, the jumps into and
// out of the boat and the height of flight and cannon arcs.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/transform.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "quorvex_render/water.hpp"
#include "show/stage.hpp"

namespace vakle::show {

namespace boat {
inline constexpr float CELL = 1.5f;
inline constexpr float MARGIN = 24.0f;        // the grid reaches this far beyond both ends
inline constexpr long long MAX_CELLS = 40000;
inline constexpr float LEVEL_SPREAD = 1.0f;   // a cell's water within this of the course level
inline constexpr float OVERHEAD_FROM = 0.5f;
inline constexpr float OVERHEAD_TO = 7.5f;
inline constexpr float SIDE_LOW = 0.5f;
inline constexpr float SIDE_HIGH = 1.6f;
inline constexpr float SIDE_REACH = 1.6f;
inline constexpr float BOARD_REACH = 20.0f;   // farthest the boarding cell may lie from the start
inline constexpr float LAND_REACH = 16.0f;    // farthest the landing cell may lie from the end
inline constexpr float STRAIGHT_COST = 1.5f;
inline constexpr float DIAGONAL_COST = 2.121f;
inline constexpr float SAMPLE = 0.75f;        // spacing of the straightening's line samples
inline constexpr float SHORTEST = 3.0f;       // courses this long or shorter are dropped
inline constexpr float SCALE = 0.62f;
inline constexpr glm::vec3 MODEL_SEAT{-0.5208f, 0.0f, 1.6058f};
inline constexpr float SINK = 0.12f;
inline constexpr float RIDER_LIFT = 0.22f;
}  // namespace boat

struct BoatCourse {
    float level = 0.0f;
    std::optional<std::vector<Point>> course;  // never empty when present
};

// A course over open water from near `from` to near `to`, straightened; none when the water
// gives none (see the debug lines). Ends that are not finite give none.
BoatCourse boat_course(const quorvex_render::water::WaterLevels& water,
                       const quorvex_render::collision::CollisionStore& collision, Point from, Point to);

// The boat model's transform for a rider's seat point and the boat's heading.
engine::Transform boat_pose(Point seat, glm::quat heading);

// The point at `fraction` (clamped to 0..1) of the polyline's 3-D length and its segment's
// horizontal direction ((0, 0, 1) when it has none).
std::pair<Point, Point> course_point(std::span<const Point> points, float fraction);

// The rotation about the up axis that points a figure's forward (-z) along the horizontal
// direction.
glm::quat facing_yaw(Point direction);

// The point of a jump at progress q (0..1).
Point jump_point(const JumpShape& shape, Point from, Point to, float q);

// Places the figure at progress q of a jump lasting `jump_time` and sets its unit in the air.
void jump_step(const JumpShape& shape, float jump_time, Point from, Point to, float q, engine::Transform& transform,
               quorvex_render::units::Unit& unit);

inline constexpr JumpShape BLOCKED_JUMP{3.0f, 0.3f};

// The first of the jump shapes whose path passes free of the collision world and both sets of
// view walls; BLOCKED_JUMP when every one hits.
JumpShape find_jump(const quorvex_render::collision::CollisionStore& collision,
                    const quorvex_render::sight::ViewWalls& walls, Point from, Point to);

inline constexpr float MAX_ARC = 160.0f;

// The apex height of a flight or cannon arc from `from` to `to` above what lies beneath it.
float plan_arc(const quorvex_render::terrain::TerrainHeights& terrain,
               const quorvex_render::collision::CollisionStore& collision,
               const quorvex_render::sight::ViewWalls& walls, Point from, Point to);

// s(x) = x^2 (3 - 2x).
inline float smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

}  // namespace vakle::show
