// WMO map objects (version 17): root files and group files with their liquids.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvex_formats/error.hpp"

namespace quorvex_formats::wmo {

inline constexpr uint32_t VERSION = 17;

struct Material {
    uint32_t flags = 0, shader = 0, blend_mode = 0;
    uint32_t texture_1 = 0, colour = 0, texture_2 = 0, texture_3 = 0;
};

struct GroupInfo {
    uint32_t flags = 0;
    std::array<float, 3> bounds_min{}, bounds_max{};
};

// One set names a run of entries by start and length, so an index has to be checked against the
// list it points into before use.
struct DoodadSet {
    std::string name;
    uint32_t first = 0;
    uint32_t count = 0;
};

// The defaults form a neutral placement: an identity quaternion and scale 1, because an all-zero
// quaternion would not describe a rotation at all.
struct Doodad {
    uint32_t file_data_id = 0;
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1};  // unit quaternion x, y, z, w
    float scale = 1;
};

struct WmoRoot {
    uint32_t group_count = 0;
    uint32_t ambient_colour = 0;
    std::array<float, 3> bounds_min{}, bounds_max{};
    uint16_t flags = 0;
    std::vector<Material> materials;
    std::vector<GroupInfo> groups;
    std::vector<DoodadSet> doodad_sets;
    std::vector<uint32_t> doodad_ids;
    std::vector<Doodad> doodads;
    std::vector<uint32_t> group_file_ids;

    // Returns either a root or an error. Its members own their storage, so the result does not
    // depend on bytes staying alive.
    static Result<WmoRoot> parse(std::span<const uint8_t> bytes);
};

struct Batch {
    // The start is 32 bits wide but the length only 16, so a batch may begin past index 65535 yet
    // covers at most 65535 indices.
    uint32_t first_index = 0;
    uint16_t index_count = 0;
    uint16_t material = 0;
};

// Heights belong to grid points and tiles to cells, so the two vectors have different lengths and
// strides: 3 by 3 points give 9 heights, 2 by 2 tiles give 4 entries.
struct WmoLiquid {
    uint32_t x_verts = 0, y_verts = 0, x_tiles = 0, y_tiles = 0;
    std::array<float, 3> base{};
    std::vector<float> heights;  // x_verts * y_verts
    std::vector<uint8_t> tiles;  // x_tiles * y_tiles
};

struct WmoGroup {
    uint32_t flags = 0;
    uint32_t group_liquid = 0;
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uv_1, uv_2;
    std::vector<std::array<uint8_t, 4>> colours_1, colours_2;
    std::vector<uint16_t> indices;
    std::vector<Batch> batches;
    std::vector<std::array<uint8_t, 2>> triangle_materials;  // (flags, material id)
    // Empty means that the group has no liquid, which differs from a present liquid whose grid is
    // empty.
    std::optional<WmoLiquid> liquid;

    static Result<WmoGroup> parse(std::span<const uint8_t> bytes);
    // LiquidType id of the group's liquid, given the root's MOHD flags.
    static uint32_t liquid_type(uint16_t root_flags, const WmoGroup& group);
};

}  // namespace quorvex_formats::wmo
