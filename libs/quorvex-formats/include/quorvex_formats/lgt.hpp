// Map light files (world/maps/M/M_lgt.wdt): point lights, spot lights, MLTA entries, texture ids.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorvex_formats/error.hpp"

namespace quorvex_formats::lgt {

struct PointLight {
    uint32_t id = 0;
    std::array<float, 3> colour{};  // r, g, b in 0..1
    std::array<float, 3> position{};
    float attenuation_start = 0;
    float attenuation_end = 0;
    float intensity = 0;
    uint16_t tile_x = 0;
    uint16_t tile_y = 0;
    std::optional<uint16_t> link_index;
};

struct SpotLight : PointLight {
    std::array<float, 6> spot_values{};
};

struct Lgt {
    std::vector<PointLight> point_lights;
    std::vector<SpotLight> spot_lights;
    std::vector<std::array<uint32_t, 3>> light_params;
    std::vector<uint32_t> textures;

    static Result<Lgt> parse(std::span<const uint8_t> bytes);
};

}  // namespace quorvex_formats::lgt
