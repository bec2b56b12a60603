// The floors of a point worked out once for callers that want both the labelled floors and the
// standing floors (those with head room), with scratch lists that keep their storage between points.
#pragma once

#include <span>
#include <vector>

#include "ground_cursor.hpp"
#include "quorvex_render/collision.hpp"

namespace quorvex_render::collision::detail {

struct FloorSets {
    std::vector<Floor> labelled;  // floors_with_water_at
    std::vector<float> standing;  // floors_at
    std::vector<float> heights;   // scratch: upward floors and the terrain
    std::vector<float> levels;    // scratch: floors, ceilings and the terrain
};

// Fills `out.labelled` and `out.standing` for (x, z); the same lists as floors_with_water_at and
// floors_at (the terrain read through the caller's cursor).
void floor_sets(terrain::GroundCursor& ground, const CollisionStore& store, const water::WaterLevels& water, float x,
                float z, FloorSets& out);
// The same for a caller that holds the packed list of the collision cell of (x, z).
void floor_sets(terrain::GroundCursor& ground, std::span<const PackedTriangle> cell, const water::WaterLevels& water,
                float x, float z, FloorSets& out);

}  // namespace quorvex_render::collision::detail
