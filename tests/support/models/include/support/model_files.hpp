// A whole M2 model file for spawn and draw fixtures: vertices, bones (one optionally animated),
// type-0 textures, materials and the lookups, with its skin list.
//
//   support::models::ModelFile file;
//   file.vertices = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}};
//   file.skins = {2000};
//   writer.add(1000, support::models::model_file(file), "world/props/tri.m2");
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace support::models {

struct ModelVertex {
    std::array<float, 3> position{};
    std::array<uint8_t, 4> weights{255, 0, 0, 0};
    std::array<uint8_t, 4> bones{};
    std::array<float, 3> normal{1, 0, 0};
    std::array<float, 2> uv{};
};

struct ModelFile {
    std::vector<ModelVertex> vertices;
    uint32_t bones = 1;     // bone records, no parent, pivot at the origin
    bool animated = false;  // bone 0 gets a translation track with two different keys
    std::vector<uint32_t> textures;                         // flags 0, TXID ids (0 for a non-file type)
    std::vector<uint32_t> texture_types;                    // per texture; missing ones are type 0
    std::vector<std::pair<uint16_t, uint16_t>> materials;   // (render flags, blend mode)
    std::vector<uint16_t> texture_lookup;
    std::vector<uint32_t> skins;  // SFID
    uint32_t sequences = 1;       // sequence records of animation 0 (bounds -1..1)
    std::vector<uint16_t> animations;  // when set: one sequence record per animation id instead
    std::vector<std::pair<uint32_t, std::array<float, 3>>> attachments;  // (id, position) on bone 0
    bool vertex_bounds = false;   // the header's bounding box and radius from the vertices (else zero)
};

// The MD21 file of the shape.
std::vector<uint8_t> model_file(const ModelFile& shape);

}  // namespace support::models
