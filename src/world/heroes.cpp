/*
 * Turns a hero number into its table row and a row into the request for a dressed character. The
 * skip list is read from the environment again on each hero_gear call, so nothing is kept between
 * calls.
 */
#include "world/heroes.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_data/items.hpp"

namespace vakle::world {

const HeroRow& hero_row(std::uint32_t hero) {
    if (hero < HEROES.size()) return HEROES[hero];
    spdlog::warn("board: hero {} is past the hero table, taking hero 0", hero);
    // The reference points into the constant table, so it stays valid for the whole run.
    return HEROES[0];
}

std::vector<std::uint32_t> skip_items(std::string_view text) {
    std::vector<std::uint32_t> out;
    for (const std::uint64_t n : numbers_in(text, ','))
        if (n <= std::numeric_limits<std::uint32_t>::max()) out.push_back(static_cast<std::uint32_t>(n));
    return out;
}

quorvex_render::loading::ModelRequest hero_gear(const HeroRow& row, const quorvex_data::GameData& data) {
    const std::optional<std::string> skip_text = env_text("VAKLE_DEV_SKIP_ITEMS");
    const std::vector<std::uint32_t> skip = skip_text ? skip_items(*skip_text) : std::vector<std::uint32_t>{};
    quorvex_render::character::CharacterKey key;
    key.race = row.race;
    key.sex = row.sex;
    for (const std::uint32_t item : row.items) {
        if (std::find(skip.begin(), skip.end(), item) != skip.end()) continue;
        const auto worn = quorvex_data::item_display_info_id(data, item);
        // An item without a display is passed over, so the request can hold fewer than eight
        // items.
        if (!worn) continue;
        key.items.emplace_back(static_cast<quorvex_render::character::ItemSlot>(worn->first), worn->second);
    }
    return quorvex_render::loading::ModelRequest::character(std::move(key));
}

}  // namespace vakle::world
