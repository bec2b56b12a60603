// The floors of a point worked out once for callers that want both the labelled floors and the
// standing floors (those with head room), with scratch lists that keep their storage between points.
#pragma once

#include <vector>

#include "quorvex_render/collision.hpp"

namespace quorvex_render::collision::detail {

struct FloorSets {
    std::vector<Floor> labelled;  // floors_with_water_at
    std::vector<float> standing;  // floors_at
    std::vector<float> heights;   // scratch: upward floors and the terrain
    std::vector<float> levels;    // scratch: floors, ceilings and the terrain
};

// Fills `out.labelled` and `out.standing` for (x, z); the same lists as floors_with_water_at and
// floors_at.
void floor_sets(const terrain::TerrainHeights& terrain, const CollisionStore& store, const water::WaterLevels& water,
                float x, float z, FloorSets& out);

}  // namespace quorvex_render::collision::detail
