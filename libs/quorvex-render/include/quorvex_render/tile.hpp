// Terrain tiles: the request and its answers, the tile loader (WDT, the three ADT files, textures
// and their average colours, liquid types), the chunk meshes and materials, the placements and
// liquid surfaces of a built tile, and the systems that drive them.
//
//   cmds.spawn(terrain::TerrainRequest{"azeroth", 32, 48, /*objects=*/true});
//   ... later the entity carries TerrainSpawned{root, center} or loading::ModelFailed{text}.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/transform.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_data/maps.hpp"
#include "quorvex_formats/adt.hpp"
#include "quorvex_formats/wdt.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/material/terrain.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/model/textures.hpp"
#include "quorvex_render/spawn/shared_model.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"

namespace quorvex_render::terrain {

// Placement positions are relative to the map's corner, 32 tiles away from the origin.
inline constexpr float MAP_CENTRE = 17066.666f;
// A liquid this far above a chunk's highest point hides the terrain under it.
inline constexpr float DEEP_WATER = 30.0f;
inline constexpr uint32_t WDT_HEIGHT_TEXTURES = 0x80;
inline constexpr uint32_t ALPHA_SIZE = 64;

// Asks for one tile; `objects` false builds only ground and liquids.
struct TerrainRequest {
    std::string map;  // the map's directory name
    int32_t x = 0;
    int32_t y = 0;
    bool objects = false;
};

// Everything a built tile needs, decoded off the main thread.
struct LoadedTile {
    std::string map;
    quorvex_formats::adt::AdtRoot root;
    quorvex_formats::adt::AdtTex tex;
    quorvex_formats::adt::AdtObj obj;  // empty when the _obj0 file did not read
    std::unordered_map<uint32_t, model::ModelTexture> textures;  // both wrap flags set
    ColourTable colors;                                          // average colour per texture
    std::unordered_map<uint16_t, quorvex_data::LiquidTypeInfo> liquid_types;
    water::LiquidFormats liquid_formats;  // the vertex format of each liquid object and type
    int32_t x = 0;
    int32_t y = 0;
    bool height_texturing = false;  // WDT flag 0x80
};

// A tile task's result: the tile or the error's display text.
using TileOutcome = platform::Result<LoadedTile, std::string>;

// Present while the tile loads.
struct TerrainTask {
    engine::Task<TileOutcome> task;
};

// Which of a tile's files: the root, _obj0 or _tex0.
enum class TileFile : uint8_t { Root = 0, Obj0 = 1, Tex0 = 2 };

// The WDT entry of tile (x, y): none outside 0..63 or when its root FileDataID is 0.
std::optional<quorvex_formats::wdt::TileFiles> tile_entry(const quorvex_formats::wdt::Wdt& wdt, int32_t x, int32_t y);
// One ADT file of a tile: by FileDataID when the entry names one, else by the path
// "{tile name}{suffix}.adt"; a failure is Read with that path.
model::LoadResult<std::vector<uint8_t>> read_tile_file(const std::optional<quorvex_formats::wdt::TileFiles>& entry,
                                                       const quorvex_casc::casc::Storage& storage,
                                                       const std::string& tile_name, TileFile which,
                                                       std::string_view suffix);
// A format error of a tile part ("tex0", "obj0") as Parse.
model::LoadError parse_error(std::string_view part, quorvex_formats::Error error);
// The average colour of one mip level (the one whose larger side is about 16 to 31 pixels):
// the RGB mean of RGBA8 pixels, or of the RGB565 endpoint midpoints of DXT blocks; none without
// mips or samples.
std::optional<Colour> average_colour(const model::ModelTexture& texture);
// red | green << 8 | blue << 16.
inline uint32_t pack_colour(const Colour& c) { return uint32_t{c[0]} | (uint32_t{c[1]} << 8) | (uint32_t{c[2]} << 16); }

// Reads and decodes a tile (runs on a pool thread).
model::LoadResult<LoadedTile> load_tile(const quorvex_data::GameData& data, const model::CacheFolder& cache,
                                        const std::string& map, int32_t x, int32_t y);
// The tile task's body: load_tile with its error as text.
TileOutcome tile_task(const std::shared_ptr<quorvex_data::GameData>& data, const model::CacheFolder& cache,
                      const std::string& map, int32_t x, int32_t y);

// --- building ---

// Engine positions of the chunk's vertices begin..end (of 145).
std::vector<glm::vec3> chunk_positions(const quorvex_formats::adt::Chunk& chunk, uint32_t begin, uint32_t end);
// The chunk's mesh (positions, normals, uvs, triangles; render world only).
engine::render::Mesh chunk_mesh(const quorvex_formats::adt::Chunk& chunk);
// The highest vertex of the chunk.
float chunk_top(const quorvex_formats::adt::Chunk& chunk);
// Per cell (row * 8 + column) whether a liquid at least 30 above `top` covers it.
std::array<bool, 64> deep_cells(const quorvex_formats::adt::Chunk& chunk, float top,
                                const std::vector<quorvex_formats::adt::LiquidInstance>& liquids);
// The material parameters of a chunk's layers.
TerrainParams terrain_params(const std::vector<quorvex_formats::adt::TextureLayer>& layers,
                             const quorvex_formats::adt::AdtTex& tex, bool height_texturing);
// The 64 x 64 alpha image: red, green, blue = the maps of layers 1 to 3, alpha 255.
engine::render::Image alpha_image(const std::vector<quorvex_formats::adt::TextureLayer>& layers);

// A placement's world transform.
engine::Transform placement_transform(const quorvex_formats::adt::Placement& placement);

struct BuiltTile {
    engine::Entity root;
    glm::vec3 center{0.0f};
};

// Spawns the tile's root, its chunk entities and, with `objects`, its placements.
BuiltTile build_tile(engine::Commands& cmds, engine::render::Assets<engine::render::Mesh>& meshes,
                     engine::render::Assets<engine::render::Material>& materials,
                     engine::render::Assets<engine::render::Image>& images, spawn::SharedModelAssets& shared,
                     const LoadedTile& tile, bool objects);

// Spawns the surfaces of the tile's liquid instances under the root.
void spawn_tile_liquids(engine::Commands& cmds, engine::render::Assets<engine::render::Mesh>& meshes,
                        engine::render::Assets<engine::render::Material>& materials, liquid::LiquidLooks& looks,
                        const loading::OpenedInstall& install, const LoadedTile& tile, engine::Entity root);

// --- systems ---

using FreshTiles = engine::Query<engine::Entity, const TerrainRequest, engine::Without<TerrainTask>,
                                 engine::Without<TerrainSpawned>, engine::Without<loading::ModelFailed>>;
using LoadingTiles = engine::Query<engine::Entity, const TerrainRequest, TerrainTask>;

// UPDATE: starts a task per new request, finishes ready ones (heights, water, chunks, liquids,
// TerrainSpawned) or marks them ModelFailed. Nothing happens without OpenedInstall.
void terrain_tiles(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                   FreshTiles fresh, LoadingTiles loading, std::optional<engine::Res<engine::render::RenderContext>> ctx,
                   engine::ResMut<spawn::SharedModelAssets> shared, engine::ResMut<TerrainHeights> heights,
                   engine::ResMut<water::WaterLevels> water, engine::ResMut<liquid::LiquidLooks> looks);

// UPDATE: drops the heights of every entity whose TerrainSpawned went away.
void forget_removed_tiles(engine::RemovedComponents<TerrainSpawned> removed, engine::ResMut<TerrainHeights> heights);

}  // namespace quorvex_render::terrain
