// Floors at a point: terrain, water and the upward surfaces of the point's collision cell.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"

namespace quorvex_render::collision {

namespace {

bool total_less(float a, float b) {
    auto key = [](float v) {
        int32_t i;
        std::memcpy(&i, &v, 4);
        return i ^ ((i >> 31) & 0x7fffffff);
    };
    return key(a) < key(b);
}

// Heights of the cell's triangles at (x, z): upward floors only, or floors and ceilings.
void cell_heights(const CollisionStore& store, float x, float z, bool ceilings_too, std::vector<float>& out) {
    auto cell = store.cells.find(cell_of(x, z));
    if (cell == store.cells.end()) return;
    for (const TriangleRef& r : cell->second) {
        const CollisionTriangle* t = store.triangle(r);
        if (!t) continue;
        const auto n = unit_normal(*t);
        if (!n) continue;
        if (ceilings_too ? !(std::fabs(n->y) > 0.5f) : !(n->y > 0.5f)) continue;
        if (auto h = height_in_projection(*t, x, z)) out.push_back(*h);
    }
}

FloorKind label(float h, std::optional<float> g, std::optional<float> w) {
    if (w) {
        if (h < *w + 0.3f) return FloorKind::UnderWater;
        if (g) {
            if (std::fabs(h - *g) < 0.05f) return FloorKind::Terrain;
            if (h <= *w + 12.0f) return FloorKind::AboveWater;
            if (h <= *g + 1.5f) return FloorKind::NearTerrain;
            return FloorKind::HighAbove;
        }
        return h <= *w + 12.0f ? FloorKind::AboveWater : FloorKind::NearTerrain;
    }
    if (!g) return FloorKind::NearTerrain;
    if (std::fabs(h - *g) < 0.05f) return FloorKind::Terrain;
    if (h > *g + 1.5f) return FloorKind::HighAbove;
    return FloorKind::NearTerrain;
}

bool has_head_room(float h, const std::vector<float>& levels) {
    for (float b : levels)
        if (h + 0.25f < b && b < h + 1.8f) return false;
    return true;
}

std::vector<float> sorted_levels(const terrain::TerrainHeights& terrain, const CollisionStore& store, float x, float z) {
    std::vector<float> levels;
    cell_heights(store, x, z, true, levels);
    if (auto g = terrain::ground_height(terrain, x, z)) levels.push_back(*g);
    std::sort(levels.begin(), levels.end(), total_less);
    return levels;
}

}  // namespace

std::vector<Floor> floors_with_water_at(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                                        const water::WaterLevels& water, float x, float z) {
    const std::optional<float> g = terrain::ground_height(terrain, x, z);
    const std::optional<float> w = water.level_at(x, z);
    std::vector<float> heights;
    cell_heights(store, x, z, false, heights);
    if (g) heights.push_back(*g);
    std::sort(heights.begin(), heights.end(), total_less);
    std::vector<Floor> out;
    for (float h : heights) {
        if (!out.empty() && std::fabs(h - out.back().height) < 0.05f) continue;
        out.push_back({h, FloorKind::NearTerrain});
    }
    for (Floor& f : out) f.kind = label(f.height, g, w);
    return out;
}

std::optional<float> standable_floor(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                                     const water::WaterLevels& water, float x, float z) {
    const std::vector<float> levels = sorted_levels(terrain, store, x, z);
    std::optional<float> first;
    for (const Floor& f : floors_with_water_at(terrain, store, water, x, z)) {
        if (f.kind != FloorKind::Terrain && f.kind != FloorKind::NearTerrain && f.kind != FloorKind::AboveWater)
            continue;
        if (!has_head_room(f.height, levels)) continue;
        if (f.kind == FloorKind::AboveWater) return f.height;
        if (!first) first = f.height;
    }
    return first;
}

std::vector<float> floors_at(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                             const water::WaterLevels& water, float x, float z) {
    const std::vector<float> levels = sorted_levels(terrain, store, x, z);
    std::vector<float> out;
    for (const Floor& f : floors_with_water_at(terrain, store, water, x, z))
        if (f.kind != FloorKind::UnderWater && has_head_room(f.height, levels)) out.push_back(f.height);
    return out;
}

}  // namespace quorvex_render::collision
