// The liquid material: water with waves, Fresnel mirror, glint and sparkle; magma and slime as
// their texture.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/material.hpp"

namespace quorvex_render::liquid {

// Uniform at binding 100, 128 bytes.
struct LiquidParams {
    glm::vec4 close{0.0f};
    glm::vec4 far{0.0f};
    glm::vec4 sky_top{0.0f};
    glm::vec4 sky_middle{0.0f};
    glm::vec4 sky_horizon{0.0f};
    glm::vec4 sun{0.0f};   // rgb: the sun's colour
    glm::vec4 look{0.0f};  // x shallow opacity, y deep opacity, z unused, w sparkle strength
    std::uint32_t kind = 0;  // 0 water or ocean, 1 magma or slime
    std::uint32_t _pad1 = 0;
    std::uint32_t _pad2 = 0;
    std::uint32_t _pad3 = 0;
    bool operator==(const LiquidParams&) const = default;
};
inline constexpr std::size_t LIQUID_PARAMS_SIZE = 128;
std::vector<std::byte> record_bytes(const LiquidParams& params);

class LiquidExtension : public engine::render::MaterialExtension {
public:
    LiquidParams params;
    engine::render::Handle<engine::render::Image> sparkle;

    static const engine::render::MaterialType& material_type();
    const engine::render::MaterialType& type() const override { return material_type(); }
    void write_bindings(engine::render::BindingWriter& out) const override;
};

}  // namespace quorvex_render::liquid
