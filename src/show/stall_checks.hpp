// Where a vendor's market stall and the vendor may stand beside a moon stand's space: the
// footprint checks of a stall, the test that the street can be seen from a point, the vendor's
// own spot test and the by-water test that picks stall kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "files/board.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"
#include "world/board.hpp"
#include "world/models_near.hpp"

namespace vakle::show {

// What the stall and spot searches ask their spatial questions of, built once per placement pass.
struct PlacementContext {
    const world::Board& board;
    const quorvex_render::terrain::TerrainHeights& terrain;
    const quorvex_render::collision::WorldCollision& collision;
    const quorvex_render::sight::ViewWalls& walls;
    const quorvex_render::water::WaterLevels& water;
    std::vector<world::ModelFootprint> models;  // the models near the space
    std::span<const files::Stall> stalls;        // the stall kinds, in file order
    bool free = false;                           // stalls may stand freely beside the walk
};

// A stall footprint: width across the front, depth along the facing, its centre on the ground
// and the horizontal unit direction its front looks to.
struct StallFootprint {
    float width = 0.0f;
    float depth = 0.0f;
    glm::vec3 centre{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};
};

// The footprint grid's cells along the width and the depth (both ends are points too).
std::pair<std::uint32_t, std::uint32_t> footprint_grid(float width, float depth);

// The first problem of the whole footprint, none when the stall fits.
std::optional<std::string> stall_spot_problem(const PlacementContext& context, const StallFootprint& footprint,
                                              glm::vec3 space, std::optional<std::uint64_t> stand);
// The problem at grid point (i, j) of the footprint, none when it is fine.
std::optional<std::string> footprint_point_problem(const PlacementContext& context, const StallFootprint& footprint,
                                                   glm::vec3 space, std::optional<std::uint64_t> stand,
                                                   std::uint32_t i, std::uint32_t j);
// The board's street can be seen from the point.
bool street_seen_from(const world::Board& board, const quorvex_render::sight::ViewWalls& walls,
                      std::span<const world::ModelFootprint> models, glm::vec3 point);

// Why the vendor figure may not stand at the candidate, none when it may.
std::optional<std::string> vendor_spot_problem(const PlacementContext& context, glm::vec3 space, glm::vec3 candidate);

// At least 21 of 64 samples around the point (radii 6, 11, 16, 22; 16 directions) find water
// more than 0.5 below the point.
bool stall_water_level(const quorvex_render::water::WaterLevels& water, glm::vec3 point);

// A model's box holds the ground point grown by `grow` on each side, and its height band
// overlaps (y + 0.15, y + 1.6).
bool model_in_the_way(const world::ModelFootprint& model, glm::vec3 point, float grow);

}  // namespace vakle::show
