/*
 * Keeps a grid of tree-like crowns and tests whether a point lies inside one. Each crown is stored
 * once by entity, and the entity's id is listed in each cell its bounding square touches. Adding
 * and removing derive those cells from the crown itself, so both must use the same rule.
 */
#include "quorvex_render/sight.hpp"

#include <algorithm>
#include <cmath>

#include "quorvex_render/numeric.hpp"

namespace quorvex_render::sight {

namespace {

CellRect crown_cells(const Crown& c) {
    // The larger radius covers the ellipse however its axes are turned.
    const float r = std::max(c.radius_u, c.radius_v);
    if (!std::isfinite(r) || !std::isfinite(c.centre_x) || !std::isfinite(c.centre_z)) return {};
    const CellKey lo = crown_cell_of(c.centre_x - r, c.centre_z - r);
    const CellKey hi = crown_cell_of(c.centre_x + r, c.centre_z + r);
    const CellRect rect{lo.x, lo.z, hi.x, hi.z};
    if (rect.count() > collision::MAX_TRIANGLE_CELLS) return {};
    return rect;
}

}  // namespace

CellKey crown_cell_of(float x, float z) {
    return {floor_cell(x * CROWN_CELL_SCALE), floor_cell(z * CROWN_CELL_SCALE)};
}

bool crown_contains(const Crown& c, glm::vec3 p) {
    if (!(c.bottom <= p.y && p.y <= c.top)) return false;
    const float dx = p.x - c.centre_x, dz = p.z - c.centre_z;
    const float u = c.axis_u_x * dx + c.axis_u_z * dz;
    const float v = c.axis_v_x * dx + c.axis_v_z * dz;
    float ru = c.radius_u, rv = c.radius_v;
    // Below the crown's base only a narrow trunk blocks: a radius of 2 becomes 0.44.
    if (p.y < c.crown_base) {
        ru *= 0.22f;
        rv *= 0.22f;
    }
    // The minimum keeps the divisions below defined for a zero radius.
    ru = std::max(ru, 0.1f);
    rv = std::max(rv, 0.1f);
    return (u / ru) * (u / ru) + (v / rv) * (v / rv) <= 1.0f;
}

void add_crown(ViewWalls& walls, uint64_t entity, const Crown& crown) {
    // Clears the old cells first, so adding an entity again replaces its crown without leaving
    // stale or duplicate ids.
    remove_crown(walls, entity);
    CrownGrid& g = walls.crowns.make_mut();
    g.crowns[entity] = crown;
    const CellRect r = crown_cells(crown);
    for (int64_t x = r.x0; x <= r.x1; ++x)
        for (int64_t z = r.z0; z <= r.z1; ++z)
            g.cells[CellKey{static_cast<int32_t>(x), static_cast<int32_t>(z)}].push_back(entity);
}

void remove_crown(ViewWalls& walls, uint64_t entity) {
    auto found = walls.crowns->crowns.find(entity);
    if (found == walls.crowns->crowns.end()) return;
    // Copied because the entry is erased before its cells are worked out.
    const Crown crown = found->second;
    CrownGrid& g = walls.crowns.make_mut();
    g.crowns.erase(entity);
    const CellRect r = crown_cells(crown);
    for (int64_t x = r.x0; x <= r.x1; ++x) {
        for (int64_t z = r.z0; z <= r.z1; ++z) {
            auto c = g.cells.find(CellKey{static_cast<int32_t>(x), static_cast<int32_t>(z)});
            if (c == g.cells.end()) continue;
            std::erase(c->second, entity);
            // Dropping empty cells keeps the map from growing as crowns come and go.
            if (c->second.empty()) g.cells.erase(c);
        }
    }
}

}  // namespace quorvex_render::sight
