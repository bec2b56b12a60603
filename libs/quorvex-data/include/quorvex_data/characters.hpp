// Player-race bodies: the body model of a race and sex with its skin-texture layout, layers and
// customisation options.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_formats/db2.hpp"

namespace quorvex_data::character {

inline constexpr uint32_t DEFAULT_LAYOUT_WIDTH = 1024;
inline constexpr uint32_t DEFAULT_LAYOUT_HEIGHT = 512;

struct TextureSection {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct TextureLayer {
    int64_t section_mask = -1;  // every section
    std::array<uint32_t, 2> texture_targets{};
    uint32_t texture_type = 0;
    int32_t layer = 0;
    uint32_t blend_mode = 0;
};

struct CustomizationChoice {
    std::string name;
    uint32_t id = 0;
    int32_t order_index = 0;
};

struct CustomizationOption {
    std::string name;
    std::vector<CustomizationChoice> choices;  // by (order index, id)
    uint32_t id = 0;
    int32_t order_index = 0;
};

struct RaceModel {
    std::vector<TextureLayer> layers;          // by layer number, stable
    std::vector<CustomizationOption> options;  // by (order index, id)
    std::unordered_map<uint32_t, TextureSection> sections;  // by section type
    uint32_t width = DEFAULT_LAYOUT_WIDTH;
    uint32_t height = DEFAULT_LAYOUT_HEIGHT;
    uint32_t chr_model_id = 0;
    uint32_t race = 0;
    uint32_t sex = 0;
    uint32_t display_id = 0;
};

Result<RaceModel> race_model(const GameData& data, uint32_t race, uint32_t sex);

// (width, height) of a CharComponentTextureLayouts row; 1024 x 512 for what is missing.
std::pair<uint32_t, uint32_t> texture_layout_size(const std::optional<quorvex_formats::db2::Row>& layout);

}  // namespace quorvex_data::character
