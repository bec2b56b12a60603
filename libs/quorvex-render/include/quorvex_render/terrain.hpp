// The terrain height tables of the loaded tiles: chunk heights, ground summaries and change
// stamps, and the ground queries on them.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "quorvex_formats/adt.hpp"
#include "quorvex_formats/names.hpp"
#include "quorvex_render/shared.hpp"

namespace quorvex_render::terrain {

// Placement names of a tile's object file (the object-file reader uses the same function).
using quorvex_formats::name_at_offset;

inline constexpr float CHUNK_SIZE = 33.333332f;
inline constexpr float CELL_SIZE = 4.1666665f;

// Terrain chunk key (i, j): i = ceil(z / -33.333332), j = ceil(x / -33.333332).
struct ChunkKey {
    int32_t i = 0;
    int32_t j = 0;
    friend bool operator==(const ChunkKey&, const ChunkKey&) = default;
    friend auto operator<=>(const ChunkKey&, const ChunkKey&) = default;
};
struct ChunkKeyHash {
    std::size_t operator()(const ChunkKey& k) const noexcept { return CellKeyHash{}(CellKey{k.i, k.j}); }
};

ChunkKey chunk_key_at(float x, float z);
// Key of a chunk record from its client-axis corner position (rounded, halves away from zero).
ChunkKey chunk_key_of(const quorvex_formats::adt::Chunk& chunk);

// The tile's chunk records by index iy * 16 + ix (a later record replaces an earlier one).
std::unordered_map<uint32_t, const quorvex_formats::adt::Chunk*> chunks_by_index(
    const std::vector<quorvex_formats::adt::Chunk>& chunks);

using Colour = std::array<uint8_t, 3>;

// One chunk's ground summary: dominant layer and blended colour per cell of a 32 x 32 grid.
struct ChunkGroundMaps {
    std::array<uint8_t, 1024> layers{};
    std::array<Colour, 1024> colours{};
    std::array<uint32_t, 4> texture_ids{};
    friend auto operator<=>(const ChunkGroundMaps&, const ChunkGroundMaps&) = default;
};

// A tile's ground summaries. Chunks with equal summaries (every chunk of one texture, for one)
// share one entry.
struct TileGround {
    std::vector<ChunkGroundMaps> maps;  // each distinct once
    std::vector<uint16_t> of_chunk;      // per chunk: its entry in maps
    const ChunkGroundMaps* chunk(std::size_t index) const {
        return index < of_chunk.size() ? &maps[of_chunk[index]] : nullptr;
    }
};

// Texture file id -> average colour (red, green, blue).
using ColourTable = std::unordered_map<uint32_t, Colour>;

// The ground summary of one chunk from its texture layers, the tile's texture list and the colours.
ChunkGroundMaps ground_summary(const std::vector<quorvex_formats::adt::TextureLayer>& layers,
                               const std::vector<uint32_t>& texture_ids, const ColourTable& colours);

struct TerrainTable {
    std::unordered_map<uint64_t, std::shared_ptr<const std::vector<quorvex_formats::adt::Chunk>>> heights;
    std::unordered_map<uint64_t, std::shared_ptr<const TileGround>> ground;
    std::unordered_map<ChunkKey, std::pair<uint64_t, uint16_t>, ChunkKeyHash> chunk_keys;
    std::unordered_map<ChunkKey, uint64_t, ChunkKeyHash> stamps;
    uint64_t generation = 0;
};

// Engine resource: a shared handle to the table; a clone shares it, writers copy on write.
struct TerrainHeights {
    Shared<TerrainTable> table;

    const quorvex_formats::adt::Chunk* chunk_at(int32_t i, int32_t j) const;
    // Replaces the tile's data (the caller removes the tile first).
    void insert_tile(uint64_t tile, const std::vector<quorvex_formats::adt::Chunk>& chunks,
                     const quorvex_formats::adt::AdtTex& tex, const ColourTable& colours);
    void remove_tile(uint64_t tile);
};

// On a terrain request entity whose tile is built: the tile's root entity (a child of the request
// entity) and the mean of its chunk centres (engine axes).
struct TerrainSpawned {
    engine::Entity root;
    glm::vec3 center{0.0f};
};

std::optional<float> ground_height(const TerrainHeights& terrain, float x, float z);
std::optional<Colour> ground_layer_at(const TerrainHeights& terrain, float x, float z);
std::optional<uint32_t> texture_at(const TerrainHeights& terrain, float x, float z);
// Largest of `initial` and the stamps of the chunk keys i0..=i1 by j0..=j1 (i outer, j inner).
uint64_t stamp_chunks(const TerrainHeights& terrain, int32_t i0, int32_t i1, int32_t j0, int32_t j1,
                      uint64_t initial);
// Largest stamp of the chunks covering the box; 0 when none.
uint64_t chunks_in_box(const TerrainHeights& terrain, float min_x, float min_z, float max_x, float max_z);

}  // namespace quorvex_render::terrain
