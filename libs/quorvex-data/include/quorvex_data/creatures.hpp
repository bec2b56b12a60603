// Creature displays (model file, texture variations, scale, geosets) and animation fallbacks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"

namespace quorvex_data {

struct CreatureDisplay {
    std::vector<std::pair<uint8_t, uint8_t>> geosets;  // (geoset index, geoset value) in table order
    std::array<std::optional<uint32_t>, 3> texture_variations{};
    uint32_t display_id = 0;
    uint32_t model_data_id = 0;
    uint32_t model_file = 0;
    float scale = 1.0f;
};

Result<CreatureDisplay> creature_display(const GameData& data, uint32_t display_id);

// Animation id -> fallback animation id, for rows that do not fall back to themselves.
Result<std::unordered_map<uint16_t, uint16_t>> load_animation_data(const GameData& data);

}  // namespace quorvex_data
