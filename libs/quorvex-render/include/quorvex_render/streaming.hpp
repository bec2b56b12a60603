// Terrain streaming: every entity with StreamTerrain is a focus; the tiles of its map within its
// radius are requested (TerrainRequest entities), and those more than one tile beyond it dropped.
//
//   cmds.entity(camera).insert(streaming::StreamTerrain{"azeroth", 1, 1});
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/entity.hpp"
#include "engine/tasks.hpp"
#include "platform/result.hpp"
#include "quorvex_formats/wdt.hpp"

namespace quorvex_render::streaming {

// The object radius that gives no tile its objects.
inline constexpr uint32_t NO_OBJECTS = 4294967295u;
// Tile side in world units (the float nearest 1600 / 3).
inline constexpr float TILE_SIZE = 533.3333f;
inline constexpr int32_t TILES_PER_SIDE = 64;

// On a focus entity (with an OrbitCamera, its target is the focus point).
struct StreamTerrain {
    std::string map;             // the map's directory name
    uint32_t radius = 0;         // request radius in tiles (the larger of column and row distance)
    uint32_t object_radius = 0;  // tiles this close come with their objects; NO_OBJECTS: none
};

// A map's tile table: tile (column, row) at row * 64 + column.
using TileTable = std::vector<quorvex_formats::wdt::TileFiles>;
// A tile table task's result: the table or the error's display text.
using TileTableOutcome = platform::Result<TileTable, std::string>;

struct TileKey {
    std::string map;
    uint32_t column = 0;
    uint32_t row = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
};

struct TileKeyHash {
    std::size_t operator()(const TileKey& key) const noexcept {
        return std::hash<std::string>{}(key.map) ^ (std::size_t{key.column} * 64 + key.row) * 0x9e3779b97f4a7c15ull;
    }
};

// A requested or loaded tile: the request entity and whether it came with objects.
struct StreamedTile {
    engine::Entity entity;
    bool objects = false;
};

// Resource: the maps' tile tables and every streamed tile.
struct TerrainStreamer {
    struct Loading {
        engine::Task<TileTableOutcome> task;
    };
    struct Ready {
        TileTable table;
    };
    struct Failed {};
    using MapState = std::variant<Loading, Ready, Failed>;
    std::unordered_map<std::string, MapState> maps;
    std::unordered_map<TileKey, StreamedTile, TileKeyHash> tiles;
};

}  // namespace quorvex_render::streaming
