// Plain probes of the world around a point: the ground to stand on, water, room to stand and
// step, drawn geometry in the way, ledges, the route-search predicates and the camera view
// probes. They read the terrain, the collision world, the view walls (whose solid and drawn
// stores are the segment-test pair) and the world statics, and keep no state.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <glm/glm.hpp>

#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "world/board.hpp"

namespace vakle::world {

using quorvex_render::collision::WorldCollision;
using quorvex_render::sight::ViewWalls;
using quorvex_render::terrain::TerrainHeights;

// The height to stand on at (x, z): none without terrain; over water the standable floor; else
// the terrain or a surface of the point's 4-yard cell up to 1.5 above it, the higher.
std::optional<float> ground_at(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 point);
// The floor at (x, z) nearest to `height` when closer than 4.0 (the lower on a tie), else ground_at.
std::optional<float> floor_near_height(const TerrainHeights& terrain, const WorldCollision& collision,
                                       glm::vec3 point, float height);
// More than 0.15 under the mirrored water surface.
bool under_water(glm::vec3 point);

// A figure can stand at the point: no wall box within 0.35, not under water, head room to 2.5
// and no wall within 0.7 in the eight directions.
bool step_clear(const WorldCollision& collision, glm::vec3 point);
// Why the spot is no good ("prop in the way", "under water", "roof ... yd above", "wall towards
// ...", "no ground", "steep (... degrees)", "uneven (... yd off its slope)"), none when it is good.
std::optional<std::string> spot_problem(const TerrainHeights& terrain, const WorldCollision& collision,
                                        glm::vec3 point, float radius, float roof_height);
// Enclosed: walls on all five 6-yard probes, or odd crossing counts up and in three sideways.
bool walled_in(const WorldCollision& collision, glm::vec3 point);

// Drawn geometry 0.5 to 1.7 above the point, in the solid store or else in the drawn-only store.
bool drawn_near(const ViewWalls& pair, glm::vec3 point);
// The first half-yard sample between the two with drawn geometry above it.
std::optional<glm::vec3> first_drawn_between(const ViewWalls& pair, glm::vec3 from, glm::vec3 to);
// The straight line keeps 0.45 from every wall box.
bool clear_of_wall_boxes(glm::vec3 from, glm::vec3 to);
// The first jump of more than 0.6 along the way that does not go on as a slope.
std::optional<glm::vec3> ledge_on_way(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 from,
                                      glm::vec3 to);
// The same, except that a ledge nearer than 1.0 to one of the step segments ends the walk
// without a ledge.
std::optional<glm::vec3> ledge_off_steps(const TerrainHeights& terrain, const WorldCollision& collision,
                                         glm::vec3 from, glm::vec3 to, std::span<const Segment> steps);
// The point lies nearer than `distance` on the ground to one of the segments.
bool near_step_segment(std::span<const Segment> segments, glm::vec3 point, float distance);

// Route-search predicates: true for a point to be avoided.
bool blocked_near(const ViewWalls& pair, glm::vec3 point);
bool blocked_wide(const ViewWalls& pair, glm::vec3 point);
bool blocked_off_ends(glm::vec3 start, glm::vec3 end, const ViewWalls& pair, glm::vec3 point);

// The straight leg is acceptable: a walkable step (a step failure forgiven within 1.0 of an
// allowed-step segment), clear of wall boxes and drawn geometry, and without a ledge away from
// the step segments.
bool leg_clear(const TerrainHeights& terrain, const WorldCollision& collision, const ViewWalls& pair,
               const Board& board, glm::vec3 from, glm::vec3 to);

// The camera's view tests: view walls for the sight lines, a triangle set for the camera path,
// the terrain, and the feet of the standing figures.
struct ViewProbe {
    const ViewWalls& view;
    const quorvex_render::collision::CollisionStore& path;
    const TerrainHeights& terrain;
    std::span<const glm::vec3> figures;
};
// How many of 18 directions see the point from `distance` away.
unsigned count_free_views(const ViewProbe& probe, glm::vec3 point, float distance);
// The free fraction (0 to 1) of the straight camera path.
float view_path_clearance(const ViewProbe& probe, glm::vec3 from, glm::vec3 to);

}  // namespace vakle::world
