// Water levels: the water surfaces of terrain tiles and buildings in two-unit ground cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_formats/adt.hpp"
#include "quorvex_formats/wmo.hpp"
#include "quorvex_render/shared.hpp"

namespace quorvex_render::water {

struct Surface {
    uint64_t entity = 0;
    float height = 0.0f;
    friend bool operator==(const Surface&, const Surface&) = default;
};

struct WaterTable {
    std::unordered_map<CellKey, std::vector<Surface>, CellKeyHash> cells;
    std::unordered_map<uint64_t, std::vector<CellKey>> by_entity;
};

// Largest rectangle (in two-unit cells) one add lists; a larger one adds nothing and logs a warning.
inline constexpr uint64_t MAX_WATER_CELLS = uint64_t{1} << 20;

// Engine resource: a shared handle to the water grid (copy on write).
struct WaterLevels {
    Shared<WaterTable> table;

    std::optional<float> level_at(float x, float z) const;
    void add(uint64_t entity, float min_x, float min_z, float max_x, float max_z, float height);
    void remove(uint64_t entity);
    // The names the terrain tile builder uses for the same operations.
    void add_rect(uint64_t entity, float min_x, float min_z, float max_x, float max_z, float height) {
        add(entity, min_x, min_z, max_x, max_z, height);
    }
    void remove_owner(uint64_t entity) { remove(entity); }
};

// Marker: the building's liquids have been added.
struct WaterRegistered {};

// The two-unit water cell of a point.
CellKey water_cell_of(float x, float z);

inline constexpr float LIQUID_TILE = 4.1666665f;

// Adds every liquid tile of a building's groups (liquid null for a group without one), carried to
// the world by the building's global transform, under the entity. The body of the building-water
// system for one building.
void add_building_water(WaterLevels& levels, uint64_t entity,
                        std::span<const quorvex_formats::wmo::WmoLiquid* const> group_liquids,
                        const glm::mat4& global_transform);

// What decides a terrain liquid instance's vertex layout: its liquid object, and its liquid type,
// whose layout stands in when the object has no row.
struct LiquidLayoutKey {
    uint16_t object = 0;
    uint16_t type = 0;
    friend bool operator==(const LiquidLayoutKey&, const LiquidLayoutKey&) = default;
};
struct LiquidLayoutKeyHash {
    std::size_t operator()(const LiquidLayoutKey& k) const noexcept {
        return (std::size_t{k.object} << 16) | std::size_t{k.type};
    }
};
// The vertex formats of a tile's liquid instances.
using LiquidFormats = std::unordered_map<LiquidLayoutKey, uint8_t, LiquidLayoutKeyHash>;
// An instance's vertex format; 0 when `formats` has none for it.
uint8_t liquid_format(const LiquidFormats& formats, const quorvex_formats::adt::LiquidInstance& instance);

// Adds the water of a tile's terrain liquids under the owner: per present cell of each instance
// (in a chunk the tile has) the cell's rectangle at the highest of its corner heights (the
// instance's minimum when the first corner is missing), read in the instance's vertex format. A
// rectangle whose bounds are not finite or lie beyond the cell keys' range is left out.
void add_tile_water(WaterLevels& levels, uint64_t owner, const quorvex_formats::adt::AdtRoot& root,
                    const LiquidFormats& vertex_formats);

}  // namespace quorvex_render::water
