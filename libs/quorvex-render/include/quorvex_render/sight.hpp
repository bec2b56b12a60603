// The view walls: the stores of building walls and roofs that sight queries test, and tree crowns.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/collision.hpp"
#include "quorvex_render/shared.hpp"

namespace quorvex_render::sight {

struct Crown {
    float axis_u_x = 1.0f, axis_u_z = 0.0f;
    float axis_v_x = 0.0f, axis_v_z = 1.0f;
    float centre_x = 0.0f, centre_z = 0.0f;
    float radius_u = 1.0f, radius_v = 1.0f;
    float bottom = 0.0f;
    float crown_base = 0.0f;
    float top = 0.0f;
};

inline constexpr float CROWN_CELL_SCALE = 0.0625f;  // sixteen-unit cells

struct CrownGrid {
    std::unordered_map<uint64_t, Crown> crowns;
    std::unordered_map<CellKey, std::vector<uint64_t>, CellKeyHash> cells;
};

// Engine resource.
struct ViewWalls {
    collision::StoreHandle walls;
    collision::StoreHandle translucent;
    Shared<CrownGrid> crowns;
};

struct ViewRegistered {};
struct CrownKnown {};

// The sixteen-unit crown cell of a point.
CellKey crown_cell_of(float x, float z);
// Whether the point lies in the crown (a trunk of 22 % of the width below the crown base).
bool crown_contains(const Crown& crown, glm::vec3 p);
// Stores the crown under the entity (replacing an earlier one) and lists it in the cells of its
// square; a crown whose square is not finite or covers more than MAX_TRIANGLE_CELLS cells is
// kept but listed nowhere.
void add_crown(ViewWalls& walls, uint64_t entity, const Crown& crown);
// Removes the entity's crown and its cell listings.
void remove_crown(ViewWalls& walls, uint64_t entity);

}  // namespace quorvex_render::sight
