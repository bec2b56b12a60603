// The sixteen heroes a seat can play and the model request that dresses a pawn as one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quorvex_data/game_data.hpp"
#include "quorvex_render/model/request.hpp"

namespace vakle::world {

struct HeroRow {
    std::string_view name;
    std::string_view key;  // text key
    std::array<std::uint32_t, 8> items;
    std::uint32_t race = 0;
    std::uint32_t sex = 0;  // 0 male, 1 female
};

// Eight consecutive item ids from `first`.
constexpr std::array<std::uint32_t, 8> item_run(std::uint32_t first) {
    return {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7};
}
// Seven consecutive ids from `first`, then `last`.
constexpr std::array<std::uint32_t, 8> item_run_and(std::uint32_t first, std::uint32_t last) {
    return {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, last};
}

inline constexpr std::array<HeroRow, 16> HEROES{{
    {"Zwerg", "hero-dwarf", item_run(16951), 3, 0},
    {"Gnomin", "hero-gnome", item_run_and(16912, 16818), 7, 1},
    {"Goblin", "hero-goblin", item_run_and(16905, 16832), 9, 0},
    {"Blutelfe", "hero-blood-elf", item_run(16919), 10, 1},
    {"Tauren", "hero-tauren", item_run(16943), 6, 0},
    {"Orcin", "hero-orc", item_run(16959), 2, 1},
    {"Mensch", "hero-human", item_run(16853), 1, 0},
    {"Nachtelfe", "hero-night-elf", item_run(16897), 4, 1},
    {"Untoter", "hero-undead", item_run(16927), 5, 0},
    {"Troll", "hero-troll", item_run(16935), 8, 0},
    {"Draenei", "hero-draenei", item_run(22424), 11, 1},
    {"Worgen", "hero-worgen", item_run(16820), 22, 0},
    {"Pandaren", "hero-pandaren", item_run(16837), 24, 0},
    {"Vulpera", "hero-vulpera", item_run(22436), 35, 1},
    {"Mechagnom", "hero-mechagnome", item_run(22496), 37, 0},
    {"Zandalari", "hero-zandalari", item_run(22464), 31, 0},
}};

// The row of a hero number; a number past the table takes row 0 with a warning.
const HeroRow& hero_row(std::uint32_t hero);

// The item ids of a skip list: pieces split at ",", trimmed, read as decimal u32 with an
// optional "+"; the others are ignored.
std::vector<std::uint32_t> skip_items(std::string_view text);

// A character of the row's race and sex wearing the row's items in row order, each as the slot
// and display the tables name for it; items the tables do not know, and those VAKLE_DEV_SKIP_ITEMS
// names, are left out silently.
quorvex_render::loading::ModelRequest hero_gear(const HeroRow& row, const quorvex_data::GameData& data);

}  // namespace vakle::world
