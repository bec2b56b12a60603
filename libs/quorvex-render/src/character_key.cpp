/*
 * Names item slots, converts their numbers and reduces a character key to a 64-bit digest by
 * hashing its fields as bytes.
 */
#include "quorvex_render/model/character_key.hpp"

#include <array>

#include "quorvex_render/siphash.hpp"

namespace quorvex_render::character {
namespace {

// The position in this table is the slot's numeric value, which slot_name and slot_from_number
// both rely on.
constexpr std::array<std::string_view, 14> SLOT_NAMES = {
    "Head", "Shoulders", "Shirt", "Chest", "Waist", "Legs", "Feet",
    "Wrists", "Hands", "Back", "Tabard", "MainHand", "OffHand", "Shield",
};

template <class T>
void put(std::vector<uint8_t>& out, T value) {
    // Writes the low byte first on any host: a 32-bit 0x0102 becomes 02 01 00 00.
    for (std::size_t b = 0; b < sizeof(T); ++b) out.push_back(static_cast<uint8_t>(uint64_t{value} >> (8 * b)));
}

}  // namespace

std::string_view slot_name(ItemSlot slot) {
    auto i = static_cast<std::size_t>(slot);
    return i < SLOT_NAMES.size() ? SLOT_NAMES[i] : std::string_view("?");
}

std::optional<ItemSlot> slot_from_number(uint32_t number) {
    if (number >= SLOT_NAMES.size()) return std::nullopt;
    return static_cast<ItemSlot>(number);
}

uint64_t digest(const CharacterKey& key) {
    std::vector<uint8_t> bytes;
    put<uint32_t>(bytes, key.race);
    put<uint32_t>(bytes, key.sex);
    // List lengths go in ahead of the entries, so entries cannot slide from one list into the next
    // and give the same bytes. The order of entries counts too.
    put<uint64_t>(bytes, key.choices.size());
    for (auto [option, choice] : key.choices) {
        put<uint32_t>(bytes, option);
        put<uint32_t>(bytes, choice);
    }
    put<uint64_t>(bytes, key.items.size());
    for (auto [slot, display] : key.items) {
        put<uint64_t>(bytes, static_cast<uint64_t>(slot));
        put<uint32_t>(bytes, display);
    }
    put<uint64_t>(bytes, key.sheaths.size());
    for (auto [slot, style] : key.sheaths) {
        put<uint64_t>(bytes, static_cast<uint64_t>(slot));
        put<uint8_t>(bytes, style);
    }
    return siphash<1, 3>(0, 0, bytes);
}

}  // namespace quorvex_render::character
