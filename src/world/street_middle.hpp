// The street middle: a space or a route point at the edge of a street, path or square is moved
// towards the middle of the like ground around it on the walk map, when the way's bends, walks,
// wall boxes and drawn geometry allow it.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "world/board.hpp"
#include "world/probes.hpp"
#include "world/strict.hpp"

namespace vakle::world {

// What the middle search reads; no walk map: no middles.
struct MiddleTables {
    const TerrainHeights& terrain;
    const WorldCollision& collision;
    const ViewWalls& walls;
    const WalkMap* walk = nullptr;
};

// The turn at p1 in degrees (0 to 180) between p0->p1 and p1->p2; a leg without length gives 90.
float bend_degrees(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2);

// Both ends within 2.5 of one step segment, or a straight walk on the walk map and a step.
bool walk_ok(const MiddleTables& tables, std::span<const Segment> steps, glm::vec3 from, glm::vec3 to);

struct WidestGround {
    glm::vec3 spot{0.0f};
    float room = 0.0f;        // like-ground radius at the spot
    float start_room = 0.0f;  // and at the start
};
// The best spot of like ground within the radius (half-yard offsets), scored by its like-ground
// radius less a penalty for the offset, along the direction cheaper than across; a made way
// next to natural ground scores 3 more. None without a node at the point.
std::optional<WidestGround> widest_ground_near(const WalkMap& walk, glm::vec3 point, glm::vec2 direction,
                                               float radius);

// The point to use for `point` between its walk neighbours (prev, next) with the references A, B
// for the way's bend; the point itself when VAKLE_NO_MIDDLE is set, without a walk map or when a
// test refuses the move. `diagnose` logs the "why middle space {}" lines.
glm::vec3 middle_of(const MiddleTables& tables, std::span<const Segment> steps, glm::vec3 point, glm::vec3 prev,
                    glm::vec3 next, glm::vec3 a, glm::vec3 b, bool diagnose, SpaceIx index);

// The search centre of space i from its grounded plan point P: its street middle, kept from
// drifting more than 2.0 along the street from its start position. P for a stand's space,
// without a walk map or without walked ways.
glm::vec3 street_middle(const Board& board, SpaceIx i, glm::vec3 p, const MiddleTables& tables);

// The route point m of the leg's walk moved to its street middle, far references 4.0 along the walk.
glm::vec3 route_point_middle(const std::vector<glm::vec3>& walk, std::size_t m, std::span<const Segment> steps,
                             const MiddleTables& tables);

// The evening pass's targets: a space with one previous and one next space, both legs walked, not
// baked, itself at most 0.3 off its plan while a neighbour lies 0.8 or more off, goes to its plan
// moved by 0.4 x the sum of the neighbours' offsets when that is longer than 0.3.
std::vector<std::optional<glm::vec3>> even_targets(const Board& board);

// The bend at space s, its position `centre` when s is the space being placed (else its marker
// spot), exceeds its planned bend by more than 15 degrees. False without walked legs on both sides.
bool bend_grows(const Board& board, SpaceIx s, SpaceIx placing, glm::vec3 centre);

}  // namespace vakle::world
