// Floors at a point: terrain, water and the upward surfaces of the point's collision cell.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "floor_sets.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"

namespace quorvex_render::collision {

namespace {

// Orders floats by their bits, so that NaN and the two zeros have a fixed place too. std::sort
// needs a consistent order, which a plain < does not give once a NaN is in the list.
bool total_less(float a, float b) {
    auto key = [](float v) {
        int32_t i;
        std::memcpy(&i, &v, 4);
        // Negative floats grow in magnitude as their bits grow, so their lower 31 bits are flipped
        // to make the integer order match; -0 comes just before +0.
        return i ^ ((i >> 31) & 0x7fffffff);
    };
    return key(a) < key(b);
}

FloorKind label(float h, std::optional<float> g, std::optional<float> w) {
    if (w) {
        // Tested first, so terrain below the water is labelled UnderWater and not Terrain. The
        // margin counts a floor at 10.2 over water at 10 as under it.
        if (h < *w + 0.3f) return FloorKind::UnderWater;
        if (g) {
            if (std::fabs(h - *g) < 0.05f) return FloorKind::Terrain;
            // With water at 10 and terrain at 5, a floor at 20 is AboveWater and one at 23 is
            // HighAbove.
            if (h <= *w + 12.0f) return FloorKind::AboveWater;
            if (h <= *g + 1.5f) return FloorKind::NearTerrain;
            return FloorKind::HighAbove;
        }
        // Without terrain there is nothing to be high above, so floors more than 12 over the water
        // fall back to NearTerrain.
        return h <= *w + 12.0f ? FloorKind::AboveWater : FloorKind::NearTerrain;
    }
    if (!g) return FloorKind::NearTerrain;
    if (std::fabs(h - *g) < 0.05f) return FloorKind::Terrain;
    if (h > *g + 1.5f) return FloorKind::HighAbove;
    return FloorKind::NearTerrain;
}

bool has_head_room(float h, const std::vector<float>& levels) {
    // A level blocks if it lies between 0.25 and 1.8 above the floor: over a floor at 10, a level
    // at 11 blocks, while 10.2 and 12 do not. The lower margin also keeps a floor from blocking
    // itself, as its own height is in the list.
    for (float b : levels)
        if (h + 0.25f < b && b < h + 1.8f) return false;
    return true;
}

}  // namespace

namespace detail {

void floor_sets(terrain::GroundCursor& ground, const CollisionStore& store, const water::WaterLevels& water, float x,
                float z, FloorSets& out) {
    floor_sets(ground, store.index.cell(cell_of(x, z)), water, x, z, out);
}

void floor_sets(terrain::GroundCursor& ground, std::span<const PackedTriangle> cell, const water::WaterLevels& water,
                float x, float z, FloorSets& out) {
    // Clearing keeps the storage, so a caller that passes the same sets again saves allocations.
    out.labelled.clear();
    out.standing.clear();
    out.heights.clear();
    out.levels.clear();
    for (const PackedTriangle& p : cell) {
        if (!(p.tag & PACKED_LEVEL)) continue;
        const auto h = height_in_projection(*p.source, x, z);
        if (!h) continue;
        // Each level surface over the point can take away head room, but only upward ones can be
        // stood on, so ceilings go into `levels` alone.
        out.levels.push_back(*h);
        if (p.tag & PACKED_UP) out.heights.push_back(*h);
    }
    const std::optional<float> g = ground.height(x, z);
    const std::optional<float> w = water.level_at(x, z);
    if (g) {
        out.heights.push_back(*g);
        out.levels.push_back(*g);
    }
    // Lowest first. The merging below compares neighbours only, and standable_floor relies on this
    // order as well.
    if (out.heights.size() > 1) std::sort(out.heights.begin(), out.heights.end(), total_less);
    for (float h : out.heights) {
        // Compared with the last floor kept, not the last one seen: of 1.00, 1.04 and 1.08 the
        // second is dropped and the third stays.
        if (!out.labelled.empty() && std::fabs(h - out.labelled.back().height) < 0.05f) continue;
        out.labelled.push_back({h, FloorKind::NearTerrain});
    }
    for (Floor& f : out.labelled) {
        f.kind = label(f.height, g, w);
        // Head room is tested against the full list of levels, including surfaces that were merged
        // away as floors.
        if (f.kind != FloorKind::UnderWater && has_head_room(f.height, out.levels)) out.standing.push_back(f.height);
    }
}

}  // namespace detail

std::vector<Floor> floors_with_water_at(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                                        const water::WaterLevels& water, float x, float z) {
    detail::FloorSets sets;
    terrain::GroundCursor ground(terrain);
    detail::floor_sets(ground, store, water, x, z, sets);
    return std::move(sets.labelled);
}

std::optional<float> standable_floor(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                                     const water::WaterLevels& water, float x, float z) {
    detail::FloorSets sets;
    terrain::GroundCursor ground(terrain);
    detail::floor_sets(ground, store, water, x, z, sets);
    std::optional<float> first;
    for (const Floor& f : sets.labelled) {
        if (f.kind != FloorKind::Terrain && f.kind != FloorKind::NearTerrain && f.kind != FloorKind::AboveWater)
            continue;
        if (!has_head_room(f.height, sets.levels)) continue;
        // A floor above water wins at once, even over a lower terrain floor found before it: with
        // water at 10, terrain at 12 and a deck at 15, the result is 15. Without such a floor the
        // lowest fitting one is returned.
        if (f.kind == FloorKind::AboveWater) return f.height;
        if (!first) first = f.height;
    }
    return first;
}

std::vector<float> floors_at(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                             const water::WaterLevels& water, float x, float z) {
    detail::FloorSets sets;
    terrain::GroundCursor ground(terrain);
    detail::floor_sets(ground, store, water, x, z, sets);
    // Unlike standable_floor, this list includes HighAbove floors; it is in rising order.
    return std::move(sets.standing);
}

}  // namespace quorvex_render::collision
