// Items: the slot and ItemDisplayInfo id of an item, and the model files of a display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"

namespace quorvex_data {

// Item slots: 0 head, 1 shoulders, 2 shirt, 3 chest, 4 waist, 5 legs, 6 feet, 7 wrists, 8 hands,
// 9 back, 10 tabard, 11 main hand, 12 off hand, 13 shield.
inline constexpr uint8_t ITEM_SLOT_COUNT = 14;

// Bit i set: InventoryType i + 1 can be worn.
inline constexpr uint32_t WEARABLE_INVENTORY_TYPES = 0x037DF3FD;
// Slot of InventoryType t + 1 at index t; only read for wearable types.
inline constexpr std::array<uint8_t, 26> SLOT_OF_INVENTORY_TYPE = {
    0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 11, 13, 11, 9, 11, 0, 10, 3, 11, 12, 12, 0, 11, 11,
};

// The item slot of an InventoryType value; absent when it cannot be worn.
std::optional<uint8_t> item_slot(std::optional<int64_t> inventory_type);

struct ItemModelFile {
    std::optional<uint32_t> texture;
    uint32_t model = 0;
};

struct ItemDisplayModel {
    std::vector<ItemModelFile> models;  // in model-slot order
    uint32_t display_id = 0;
};

// (slot, ItemDisplayInfo id) of an item, through its lowest-OrderIndex modified appearance.
Result<std::pair<uint8_t, uint32_t>> item_display_info_id(const GameData& data, uint32_t item_id);
// The first file of each model resource of a display, with the first texture of its material.
Result<ItemDisplayModel> item_display_model(const GameData& data, uint32_t display_id);

}  // namespace quorvex_data
