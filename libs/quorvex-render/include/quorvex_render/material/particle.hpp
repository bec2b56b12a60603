// The particle material: a material of its own that multiplies three textures in gamma space over
// quads of the quad arena.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/material.hpp"

namespace quorvex_render::particle_material {

// Uniform at binding 0, 16 bytes.
struct ParticleParams {
    float color_scale = 1.0f;
    std::uint32_t three_colors = 0;  // non-zero: the third texture's colour takes part
    std::uint32_t output = 0;        // 0 straight alpha, 1 additive, 2 multiply
    float alpha_test = 0.0f;
    bool operator==(const ParticleParams&) const = default;
};
inline constexpr std::size_t PARTICLE_PARAMS_SIZE = 16;
std::vector<std::byte> record_bytes(const ParticleParams& params);

class ParticleMaterial : public engine::render::MaterialExtension {
public:
    engine::render::AlphaMode alpha_mode_value = engine::render::AlphaMode::blend();
    ParticleParams params;
    engine::render::Handle<engine::render::Image> tex0, tex1, tex2;
    engine::render::Handle<engine::render::StorageBuffer> quads;

    static const engine::render::MaterialType& material_type();
    const engine::render::MaterialType& type() const override { return material_type(); }
    void write_bindings(engine::render::BindingWriter& out) const override;
    std::optional<engine::render::AlphaMode> alpha_mode() const override { return alpha_mode_value; }
};

}  // namespace quorvex_render::particle_material
