// A synthetic client install for the game: the storage (as support::casc::StorageWriter writes
// it), its listfile, one definition per table, a quorvex.toml naming them, and the map of the
// built-in board with terrain tiles over the board frame and one ring around it. Deterministic:
// the same bytes on every run.
//
//   auto written = support::install::write_install(folder);
//   // folder/quorvex.toml, folder/wow/..., folder/dbd/..., folder/manifest.json
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "minigame/kinds.hpp"
#include "minigame/places.hpp"
#include "show/rides.hpp"
#include "platform/result.hpp"

namespace support::install {

// The animations the game plays on figures (each falls back to standing, 0): the fixed ones, the
// wave of a ride and the cheer of the minigame's places.
inline constexpr std::array<std::uint16_t, 16> ANIMATION_IDS{
    0, 1, 4, 5, 13, 37, 38, 39, 40, 41, 42, 91, 135, 187, vakle::show::ride::WAVE, vakle::minigame::CHEER_ANIM};

// The minigame the board runs pin (VAKLE_MINIGAME), whack-a-gnoll. The install holds the places
// and files of all fifteen kinds (Manifest::minigames).
inline constexpr auto PINNED_KIND = vakle::minigame::MgKind::Gnoll;

// The ground of the board map: flat at the board's floor height, with one low ridge.
inline constexpr float RIDGE_HEIGHT = 0.6f;

struct TileRef {
    int x = 0;  // column
    int y = 0;  // row
    std::uint32_t root = 0, tex0 = 0, obj0 = 0;
    bool operator==(const TileRef&) const = default;
};

// One minigame kind's place and what its play reads from the client by id.
struct MinigamePlace {
    std::string id;                  // the kind's id
    std::string map;                 // its map directory
    std::uint32_t map_id = 0;
    std::array<float, 3> middle{};   // the arena middle (engine x, height, z)
    std::vector<TileRef> tiles;      // the tiles around it
    float ground = 0.0f;             // the terrain's height there
    bool terrain_floor = false;      // the terrain is the arena floor (else the ground lies below it)
    std::array<std::uint8_t, 3> floor_colour{};  // the arena floor's texture colour
    std::vector<std::uint32_t> models;       // M2 files spawned by id
    std::vector<std::uint32_t> textures;     // textures loaded by id
    std::vector<std::uint32_t> map_objects;  // map objects: spawned by id, or standing on its tiles
    std::vector<std::uint32_t> kits;         // sound kits
    std::vector<std::uint32_t> displays;     // creature displays
    std::vector<std::uint32_t> items;        // items hung on the pawns
    std::vector<std::uint32_t> spells;       // spells whose visual it plays
};

// What was written, for the checks of the runs.
struct Manifest {
    std::string board;                                      // the board's id
    std::string map;                                        // its map directory
    std::uint32_t map_id = 0;
    float ground = 0.0f;                                    // the terrain's base height
    std::vector<TileRef> tiles;                             // the written tiles of the board map
    std::vector<std::pair<std::string, std::size_t>> tables;  // name, rows
    std::vector<std::pair<std::uint32_t, std::string>> files;  // id, path
    std::array<std::array<std::uint8_t, 3>, 2> terrain_colours{};
    // The ground texture keeps its DXT1 blocks on the way to the GPU; the path texture's odd sides
    // make the game decode it to RGBA8 once, into the decoded-texture cache.
    std::uint32_t block_terrain_texture = 0;
    std::uint32_t decoded_terrain_texture = 0;
    std::string texture_cache;  // that cache's folder, relative to the install's folder
    std::pair<int, int> hole_tile{};                         // the tile with the hole chunk
    std::uint32_t props = 0;                                 // props within 10 yards of the board
    std::uint32_t buildings = 0;                             // distinct map objects on the board
    std::string minigame;                                    // the pinned kind's id (VAKLE_MINIGAME)
    std::string minigame_map;                                // its map directory
    std::uint32_t minigame_map_id = 0;
    std::vector<TileRef> minigame_tiles;                     // the tiles of its place
    std::vector<MinigamePlace> minigames;                    // every kind, in kind order
    std::vector<std::uint32_t> firework_models;              // the atmosphere's fireworks
    std::string storage_label;                               // how the game names the storage
    std::vector<std::pair<std::string, std::string>> left_out;  // what, why

    std::string to_json() const;
};

struct Written {
    std::filesystem::path folder;    // holds quorvex.toml and manifest.json
    std::filesystem::path settings;  // quorvex.toml
    std::filesystem::path retail;    // the client's _retail_ folder
    Manifest manifest;
};

// Writes the install into `folder` (created when missing).
platform::Result<Written, std::string> write_install(const std::filesystem::path& folder);

// The rows and columns of the tiles under a board frame (client x, y of the north-west corner,
// width and height in yards), one ring around it included, clamped to the 64 x 64 grid.
std::vector<std::pair<int, int>> tiles_around(const std::array<float, 4>& frame);

}  // namespace support::install
