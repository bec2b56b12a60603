// Mending the ways a settle run touched: a way that runs through something drawn without
// collision (a hedge) or over a ledge gets a detour point beside the first bad point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <glm/glm.hpp>

#include "world/board.hpp"
#include "world/probes.hpp"

namespace vakle::world {

// The first bad point of the segment: the first half-yard sample with something drawn above it,
// else the first ledge (a ledge within 1.0 of a step segment ends the scan without one).
std::optional<glm::vec3> first_bad_point(const TerrainHeights& terrain, const WorldCollision& collision,
                                         const ViewWalls& walls, std::span<const Segment> steps, glm::vec3 from,
                                         glm::vec3 to);

// A detour point beside the bad point of the segment p -> q, offsets 0.6, -0.6, 1.0 ... -2.5 across
// the segment, or none.
std::optional<glm::vec3> detour_point(const TerrainHeights& terrain, const WorldCollision& collision,
                                      const ViewWalls& walls, glm::vec3 bad, glm::vec3 p, glm::vec3 q);

// Repairs every walked leg with an end placed in this run (not both ends baked), at most eight
// points per leg; the points go into the Board's routes.
void repair_ways(Board& board, std::span<const std::uint8_t> done, const TerrainHeights& terrain,
                 const WorldCollision& collision, const ViewWalls& walls);

}  // namespace vakle::world
