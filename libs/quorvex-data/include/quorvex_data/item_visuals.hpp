// Worn items on characters: attached and collection models, body geosets, component textures,
// helmet-hidden geoset groups, cape texture, and the effect models of an ItemVisual.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"

namespace quorvex_data {

struct ItemVisualEffect {
    uint32_t attachment_point = 0;
    uint32_t model = 0;  // FileDataID
    float scale = 1.0f;
};

// The effect models of an ItemVisual; empty for id 0.
Result<std::vector<ItemVisualEffect>> item_visual_effects(const GameData& data, uint32_t item_visual_id);

namespace character {

struct AttachedItemModel {
    std::vector<ItemVisualEffect> effects;
    std::optional<uint32_t> texture;
    uint32_t model = 0;
    uint32_t attachment_point = 0;
};

struct CollectionItemModel {
    std::vector<uint16_t> geoset_ids;  // group * 100 + value
    std::optional<uint32_t> texture;
    uint32_t model = 0;
};

struct WornItem {
    std::vector<AttachedItemModel> attached_models;
    std::vector<CollectionItemModel> collection_models;
    std::vector<std::pair<uint32_t, uint32_t>> geosets;             // (geoset group, value)
    std::vector<std::pair<uint32_t, uint32_t>> component_textures;  // (section, texture FileDataID)
    std::vector<uint32_t> hidden_groups;
    std::optional<uint32_t> cape_texture;
};

// The geoset groups an item slot switches, in the element order of "GeosetGroup".
std::vector<uint32_t> slot_geoset_groups(uint8_t slot);
// The attachment point of a slot's attached model.
uint32_t slot_attachment_point(uint8_t slot, size_t model_slot);

Result<WornItem> item_visuals(const GameData& data, uint8_t slot, uint32_t display_id, uint32_t race, uint32_t sex);

}  // namespace character
}  // namespace quorvex_data
