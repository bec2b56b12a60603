// The terrain chunk material: four tiled layers blended by the alpha map, optionally by height.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/material.hpp"

namespace quorvex_render::terrain {

// Uniform at binding 100, 64 bytes.
struct TerrainParams {
    glm::vec4 repeats{1.0f};
    glm::vec4 height_scale{0.0f};
    glm::vec4 height_offset{1.0f};
    std::uint32_t layer_count = 1;
    std::uint32_t height_blend = 0;
    std::uint32_t _pad1 = 0;
    std::uint32_t _pad2 = 0;
    bool operator==(const TerrainParams&) const = default;
};
inline constexpr std::size_t TERRAIN_PARAMS_SIZE = 64;
std::vector<std::byte> record_bytes(const TerrainParams& params);

class TerrainExtension : public engine::render::MaterialExtension {
public:
    TerrainParams params;
    engine::render::Handle<engine::render::Image> layer0, layer1, layer2, layer3;
    engine::render::Handle<engine::render::Image> alpha;  // rgb: opacity of layers 1 to 3
    engine::render::Handle<engine::render::Image> height0, height1, height2, height3;  // height in alpha

    static const engine::render::MaterialType& material_type();
    const engine::render::MaterialType& type() const override { return material_type(); }
    void write_bindings(engine::render::BindingWriter& out) const override;
    // The layer count (at most 4) and the height blend select the pipeline's form.
    std::uint64_t pipeline_key() const override;
};

}  // namespace quorvex_render::terrain
