// Skin profiles (.skin): vertex lookup, triangle indices, submeshes and batches.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "quorvex_formats/error.hpp"

namespace quorvex_formats::skin {

// Holds one decoded skin profile as flat arrays linked by index: a batch names its submesh, and
// the submesh names a run of triangle indices.
struct Submesh {
    // Needs 32 bits because the level extends a 16-bit start: level 1 with stored start 10 gives
    // 65546.
    uint32_t index_start = 0;  // level * 65536 + stored start
    uint32_t index_count = 0;
    uint32_t vertex_start = 0;
    uint32_t vertex_count = 0;
    std::array<float, 3> center{};
    std::array<float, 3> sort_center{};
    float sort_radius = 0;
    uint16_t id = 0;  // geoset id
    uint16_t bone_count = 0;
    uint16_t bone_influences = 0;
    uint16_t center_bone = 0;
};

struct Batch {
    uint8_t flags = 0;
    int8_t priority_plane = 0;
    uint16_t shader_id = 0;
    uint16_t submesh_index = 0;
    uint16_t geoset_index = 0;
    // Starts at 0xFFFF because 0 is itself a usable index, that of the first colour.
    uint16_t color_index = 0xFFFF;
    uint16_t material_index = 0;
    uint16_t material_layer = 0;
    uint16_t texture_count = 0;
    uint16_t texture_combo_index = 0;
    uint16_t texture_coord_combo_index = 0;
    uint16_t texture_weight_combo_index = 0;
    uint16_t texture_transform_combo_index = 0;
};

struct Skin {
    std::vector<uint16_t> vertex_lookup;
    // Each entry is a position in vertex_lookup, which in turn gives the model's vertex number.
    std::vector<uint16_t> indices;
    std::vector<Submesh> submeshes;
    std::vector<Batch> batches;
    uint32_t max_bones = 0;

    static Result<Skin> parse(std::span<const uint8_t> bytes);
};

}  // namespace quorvex_formats::skin
