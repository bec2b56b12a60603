// The pieces the parts of the synthetic install share: the builder that gathers its files and
// tables, box-shaped models, tiny sounds and the tiles of a map.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/result.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/db2.hpp"
#include "support/model_files.hpp"
#include "support/synthetic_install.hpp"

namespace support::install::detail {

inline constexpr float TILE = 533.33333f;
inline constexpr float CHUNK = TILE / 16.0f;
inline constexpr int GRID = 64;
inline constexpr float PLACEMENT_ORIGIN = 17066.666f;  // world x = p0 - origin, z = p2 - origin
inline constexpr std::uint32_t AREA_ID = 5001;
// The two ground textures of the board map.
inline constexpr std::uint32_t GROUND_TEXTURE_ID = 7'101'000;
inline constexpr std::uint32_t PATH_TEXTURE_ID = 7'101'001;
// The water table ids of the MH2O strip.
inline constexpr std::uint32_t WATER_TYPE = 1;
inline constexpr std::uint32_t WATER_MATERIAL = 1;
inline constexpr std::uint32_t WATER_OBJECT = 1;

void write_text(const std::filesystem::path& path, std::string_view text);

struct Builder {
    support::casc::StorageWriter storage;
    std::filesystem::path dbd_dir;
    Manifest manifest;
    std::uint32_t next_table_id = 0;

    support::casc::File& file(std::uint32_t id, std::vector<std::uint8_t> bytes, std::string path);
    void table(const support::db2::TableBuilder& t, std::size_t rows);
};

using Bytes = std::vector<std::uint8_t>;

// The twelve triangles of a box of eight corners (corner i has bit 0 for +x, 1 for +y, 2 for up).
extern const std::vector<std::uint16_t> BOX_INDICES;
// The eight corners of a box of half extents (hx, hy) and height h standing on its origin.
std::vector<support::models::ModelVertex> box_corners(float hx, float hy, float h);

// A box-shaped model (half extents hx, hy, height h, standing on its origin) with its skin of one
// submesh; `texture_id` 0 leaves it untextured. `animations` gives it one sequence per id.
std::pair<Bytes, Bytes> box_model(float hx, float hy, float h, std::uint32_t skin_id, std::uint32_t texture_id = 0,
                                  std::vector<std::pair<std::uint32_t, std::array<float, 3>>> attachments = {},
                                  std::vector<std::uint16_t> animations = {});

// A tiny sound: 0.1 s of a quiet tone as a WAVE file; the pitch tells the sounds apart.
Bytes tiny_wav(std::uint32_t pitch);

// The row and column of the tile holding a world point (x = -client y, z = -client x).
std::pair<int, int> tile_of(float world_x, float world_z);

// How the ground of a map's tiles is shaped: flat at `base`, with the ridge and the water strip
// where their client y is a number, and the hole in the first chunk of one tile. The tiles are
// painted with the board's two ground textures, or with `texture` alone where it is set.
struct TileShape {
    float base = 0.0f;
    float ridge_y = std::numeric_limits<float>::quiet_NaN();
    float water_y = std::numeric_limits<float>::quiet_NaN();
    std::pair<int, int> hole_tile{-1, -1};  // x (column), y (row)
    std::uint32_t texture = 0;
};

// The WDT and the three files of each tile (rows and columns) of a map directory; the tiles' ids
// run from `first_id`. `objects(row, col)` gives each tile's _obj0; `shape(row, col)` its ground.
std::vector<TileRef> write_map(Builder& b, const std::string& directory, const std::vector<std::pair<int, int>>& tiles,
                               const std::function<TileShape(int, int)>& shape, std::uint32_t first_id,
                               const std::function<Bytes(int, int)>& objects);

// What the minigames need beyond their places, for the tables written before them.
struct MinigameNeeds {
    std::vector<std::uint32_t> kits;      // sound kits
    std::vector<std::uint32_t> displays;  // creature displays
    std::uint32_t net_item = 0;           // the item the murloc catch hangs on the pawns
    std::uint32_t net_model = 0;          // its model file
    std::vector<std::tuple<std::uint32_t, std::string, std::string>> maps;  // id, directory, name
};
MinigameNeeds minigame_needs();

// The fifteen minigames: their maps, tiles, props, walls and files, and the spell visual tables.
// Fills the manifest's per-kind lists and the pinned kind's fields.
platform::Result<void, std::string> write_minigames(Builder& b);

}  // namespace support::install::detail
