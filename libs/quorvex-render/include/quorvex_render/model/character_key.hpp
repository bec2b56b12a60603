// The key a character is requested by, and the worn-item slots.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex_render::character {

enum class ItemSlot : uint8_t {
    Head = 0,
    Shoulders,
    Shirt,
    Chest,
    Waist,
    Legs,
    Feet,
    Wrists,
    Hands,
    Back,
    Tabard,
    MainHand,
    OffHand,
    Shield,
};

// The slot's name as log lines print it.
std::string_view slot_name(ItemSlot slot);
// The slot of a number 0..13.
std::optional<ItemSlot> slot_from_number(uint32_t number);

struct CharacterKey {
    uint32_t race = 0;
    uint32_t sex = 0;
    std::vector<std::pair<uint32_t, uint32_t>> choices;  // (option id, choice id)
    std::vector<std::pair<ItemSlot, uint32_t>> items;    // (slot, item display id)
    std::vector<std::pair<ItemSlot, uint8_t>> sheaths;   // (slot, sheath style)
    friend bool operator==(const CharacterKey&, const CharacterKey&) = default;
};

// SipHash-1-3 with zero keys over the key's little-endian byte stream; stable across runs.
uint64_t digest(const CharacterKey& key);

}  // namespace quorvex_render::character
