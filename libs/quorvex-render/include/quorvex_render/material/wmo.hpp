// The WMO batch material: the client's map-object combiners, placed point lights on unlit
// interiors and the see-through cut.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/material.hpp"

namespace quorvex_render::wmo {

// Uniform at binding 100, 16 bytes.
struct WmoParams {
    std::uint32_t vertex_shader = 0;
    std::uint32_t pixel_shader = 0;
    std::uint32_t blend_mode = 0;  // 0 opaque, 1 alpha key, 2 alpha, 3 add, ...
    float alpha_test = 0.0f;
    bool operator==(const WmoParams&) const = default;
};
inline constexpr std::size_t WMO_PARAMS_SIZE = 16;
std::vector<std::byte> record_bytes(const WmoParams& params);

class WmoExtension : public engine::render::MaterialExtension {
public:
    WmoParams params;
    engine::render::Handle<engine::render::Image> texture1, texture2, texture3;
    engine::render::Handle<engine::render::StorageBuffer> see;

    static const engine::render::MaterialType& material_type();
    const engine::render::MaterialType& type() const override { return material_type(); }
    void write_bindings(engine::render::BindingWriter& out) const override;
};

}  // namespace quorvex_render::wmo
