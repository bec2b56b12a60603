// The clock of the world's day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quorvex_data/light.hpp"

namespace quorvex_render::sky {

// Hour of the day (0 to 24) and how many hours pass per second of frame time.
struct TimeOfDay {
    float hour = 12.0f;
    float speed = 0.0f;
};

// TEMPORARY SEAM until the lighting records land: the names and fields the lighting gives them.
inline constexpr float SUN_ILLUMINANCE = 11938.052734375f;
struct WorldLighting {
    std::string map;
    std::optional<float> fog_end_max;
    std::optional<float> fog_end_min;
    uint32_t light_slot = 0;
};
struct CurrentAtmosphere {
    std::optional<quorvex_data::light::LightValues> values;
};

}  // namespace quorvex_render::sky
