// ADT terrain tiles: root (map chunks and liquids), texture (_tex0) and object (_obj0) files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_formats/error.hpp"

namespace quorvex_formats::adt {

// One eighth of a chunk: the f32 with bits 0x40855555.
inline constexpr float UNIT_SIZE = 4.1666665f;
inline constexpr float CHUNK_SIZE = 33.333332f;
inline constexpr uint32_t CHUNK_VERTICES = 145;
inline constexpr uint32_t HIGH_RES_HOLES_FLAG = 0x10000;
inline constexpr size_t ALPHA_MAP_SIZE = 4096;
// The layers of a chunk that the terrain draws; later ones keep their texture and flags but get
// no alpha map.
inline constexpr size_t DRAWN_LAYERS = 4;
// The alpha maps one texture file may hold: those of a whole tile, 256 chunks with three blended
// layers each (3 MiB). A file past it is refused.
inline constexpr size_t ALPHA_BUDGET = 256 * (DRAWN_LAYERS - 1) * ALPHA_MAP_SIZE;

struct Chunk {
    uint32_t index_x = 0;
    uint32_t index_y = 0;
    uint32_t flags = 0;
    uint32_t area_id = 0;
    std::array<float, 3> position{};
    uint64_t holes = 0;  // bit 8 * row + col: quad (row, col) is a hole
    std::vector<float> heights;
    std::vector<std::array<float, 3>> normals;

    // Three indices per triangle over the 145-vertex grid, hole quads left out.
    std::vector<uint32_t> triangle_indices() const;
    // Terrain height at world (x, y); none outside the chunk or over a hole. Allocates nothing.
    std::optional<float> height_at(float x, float y) const;
};

struct LiquidInstance {
    uint32_t chunk = 0;  // 0..255, the map chunk of the same index
    uint16_t liquid_type = 0;
    uint16_t liquid_object = 0;
    float min_height = 0;
    float max_height = 0;
    uint8_t x = 0, y = 0, width = 0, height = 0;  // x + width <= 8, y + height <= 8
    std::vector<uint8_t> exists;                  // width * height, row-major
    std::optional<std::vector<float>> vertex_heights;

    // (width + 1) * (height + 1) heights: the stored ones when they are usable for this
    // vertex format, else min_height everywhere.
    std::vector<float> heights(uint8_t vertex_format) const;
};

struct AdtRoot {
    std::vector<Chunk> chunks;
    std::vector<LiquidInstance> liquids;

    static Result<AdtRoot> parse(std::span<const uint8_t> bytes);
};

struct TextureLayer {
    uint32_t texture = 0;
    uint32_t flags = 0;  // 0x100: has an alpha map, 0x200: compressed
    std::optional<std::vector<uint8_t>> alpha;  // 4096 values, row by row; layers 1 to 3 only
};

struct AdtTex {
    std::vector<uint32_t> diffuse_textures;
    std::vector<uint32_t> height_textures;
    std::vector<uint32_t> texture_scales;
    std::vector<std::pair<float, float>> height_params;  // (scale, offset)
    std::vector<std::vector<TextureLayer>> chunks;

    static Result<AdtTex> parse(std::span<const uint8_t> bytes, bool big_alpha);
};

// The 64 x 64 alpha map of one layer from the MCAL bytes starting at the layer's offset.
std::vector<uint8_t> decode_alpha_map(std::span<const uint8_t> data, uint32_t layer_flags, bool big_alpha);

struct Placement {
    uint32_t file_data_id = 0;
    std::array<float, 3> position{};
    std::array<float, 3> rotation{};  // degrees, as stored
    float scale = 1;
    uint16_t doodad_set = 0;
};

struct MissingName {
    bool is_map_object = false;
    std::string path;
    bool operator==(const MissingName&) const = default;
};

// The listfile look-up of the storage: a lower-case path to its FileDataID.
using FileIdLookup = std::function<std::optional<uint32_t>(std::string_view path)>;

struct AdtObj {
    std::vector<Placement> doodads;
    std::vector<Placement> map_objects;
    std::vector<MissingName> missing;

    static Result<AdtObj> parse(std::span<const uint8_t> bytes, const FileIdLookup& file_data_id);
};

}  // namespace quorvex_formats::adt
