// Map lighting: the Light, LightParams, LightData and LightSkybox rows of one map, and the
// blended values and skybox for a point and a time of day (half-minutes, 2880 a day).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"

namespace quorvex_data::light {

inline constexpr uint32_t HALF_MINUTES_PER_DAY = 2880;

using Rgb = std::array<float, 3>;

// 47 floats, interpolated as one block.
struct LightValues {
    float water_shallow_alpha = 0.5f;
    float water_deep_alpha = 1.0f;
    float ocean_shallow_alpha = 0.75f;
    float ocean_deep_alpha = 1.0f;
    Rgb direct_color{};
    Rgb ambient_color{};
    Rgb sky_top_color{};
    Rgb sky_middle_color{};
    Rgb sky_band1_color{};
    Rgb sky_band2_color{};
    Rgb sky_smog_color{};
    Rgb sky_fog_color{};
    Rgb sun_color{};
    Rgb ocean_close_color{};
    Rgb ocean_far_color{};
    Rgb river_close_color{};
    Rgb river_far_color{};
    float fog_end = 0.0f;
    float fog_scaler = 0.0f;
    float fog_density = 0.0f;
    float glow = 0.0f;

    // a + (b - a) * t for every float; t is not clamped.
    static LightValues lerp(const LightValues& a, const LightValues& b, float t);
};

struct LightKey {
    uint32_t time = 0;  // below 2880
    LightValues values;
};

struct Skybox {
    uint32_t skybox_file_data_id = 0;
    uint32_t flags = 0;
    uint32_t light_params_id = 0;
};

struct LightParamsEntry {
    std::vector<LightKey> keys;  // sorted by time
    std::optional<Skybox> skybox;

    // The values at a time, interpolated between the keys around it, wrapping at midnight.
    std::optional<LightValues> sample(uint32_t time) const;
};

struct Light {
    std::array<uint32_t, 8> light_params_id{};
    uint32_t id = 0;
    std::array<float, 3> game_coords{};
    float game_falloff_start = 0.0f;
    float game_falloff_end = 0.0f;

    // No falloff end above 0 and placed at the origin.
    bool is_global() const;
    // The LightParams id of a slot; slot 0's for slots above 7 and empty slots.
    uint32_t params_id(size_t slot) const;
    // The falloff weight of a local light at a point; absent when it does not reach it.
    std::optional<float> weight_at(const std::array<float, 3>& point) const;
};

struct LightTable {
    std::vector<Light> lights;
    std::unordered_map<uint32_t, LightParamsEntry> params;
    uint32_t map_id = 0;

    // The global light's values with the reaching local lights blended over them, weakest first.
    std::optional<LightValues> params_for_slot(const std::array<float, 3>& point, uint32_t time, size_t slot) const;
    // The skybox of the dominating local light (weight 0.5 or more), else of the first global light.
    std::optional<Skybox> params_at(const std::array<float, 3>& point, size_t slot) const;
};

Result<LightTable> load_lights(const GameData& data, uint32_t map_id);

}  // namespace quorvex_data::light
