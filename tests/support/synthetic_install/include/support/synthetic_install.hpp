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

// The pinned minigame (VAKLE_MINIGAME), whack-a-gnoll: the terrain is its floor, and its own
// objects are the barrel model, the gnolls' three displays and the sounds of a hit.
inline constexpr auto PINNED_KIND = vakle::minigame::MgKind::Gnoll;
inline constexpr std::uint32_t GNOLL_BARREL_MODEL = 575756;
inline constexpr std::array<std::uint32_t, 3> GNOLL_DISPLAYS{38854, 39200, 39201};
inline constexpr std::array<std::uint32_t, 3> GNOLL_KITS{120, 847, 888};

// The ground of the board map: flat at the board's floor height, with one low ridge.
inline constexpr float RIDGE_HEIGHT = 0.6f;

struct TileRef {
    int x = 0;  // column
    int y = 0;  // row
    std::uint32_t root = 0, tex0 = 0, obj0 = 0;
    bool operator==(const TileRef&) const = default;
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
    std::vector<TileRef> minigame_tiles;                     // the written tiles of its map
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
