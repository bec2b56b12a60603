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
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/transform.hpp"
#include "platform/result.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_formats/wdt.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/map_load.hpp"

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
using TileTableOutcome = MapLoad<TileTable>::Outcome;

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
    using Loading = MapLoad<TileTable>::Loading;
    using Ready = MapLoad<TileTable>::Ready;
    using Failed = MapLoad<TileTable>::Failed;
    using MapState = MapLoad<TileTable>::State;
    std::unordered_map<std::string, MapState> maps;
    std::unordered_map<TileKey, StreamedTile, TileKeyHash> tiles;
};

// The tile column of a world x (or the row of a world z): floor(v / TILE_SIZE + 32), saturated.
int32_t tile_of(float v);
// Whether the table lists tile (column, row) with a root file.
bool tile_exists(const TileTable& table, int64_t column, int64_t row);

// The background task body: reads "world/maps/{0}/{0}.wdt" and parses it; the error's text on failure.
TileTableOutcome load_tile_table(const std::shared_ptr<quorvex_data::GameData>& data, const std::string& map);

using Foci = engine::Query<const StreamTerrain, const engine::GlobalTransform, engine::Opt<const camera::OrbitCamera>>;

// UPDATE: requests the tiles within each focus's radius and drops those more than one tile
// beyond every focus; nothing while the game data is absent.
void stream_terrain(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                    engine::ResMut<TerrainStreamer> streamer, Foci foci);

}  // namespace quorvex_render::streaming
