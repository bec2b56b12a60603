/*
 * Resolves a creature display to its model file, texture variations, scale and geosets, and
 * separately builds the map of fallback animations. The display row leads to a CreatureModelData
 * row, and either one missing is an error, while a display without geoset rows is not. Geoset rows
 * are grouped by display once and kept on GameData, so later calls skip that scan.
 */
#include "quorvex_data/creatures.hpp"

#include "rows.hpp"

namespace quorvex_data {

using namespace quorvex_data::rows;

Result<CreatureDisplay> creature_display(const GameData& data, uint32_t display_id) {
    QD_TABLE(displays, data, "CreatureDisplayInfo");
    auto row = displays->row_index(display_id);
    if (!row) return platform::err(Error::missing_row("CreatureDisplayInfo", display_id));
    CreatureDisplay out;
    out.display_id = display_id;
    out.model_data_id = u32(*row, "ModelID");
    QD_TABLE(models, data, "CreatureModelData");
    auto model = models->row_index(out.model_data_id);
    if (!model) return platform::err(Error::missing_row("CreatureModelData", out.model_data_id));
    out.model_file = u32(*model, "FileDataID");
    const std::vector<int64_t> variations = ints(*row, "TextureVariationFileDataID");
    for (size_t k = 0; k < out.texture_variations.size(); ++k) {
        // Slot k stays paired with element k: {0, 7} fills only slot 1, and slot 0 keeps its
        // initial value. Elements beyond the last slot are ignored.
        if (k < variations.size() && variations[k] > 0) out.texture_variations[k] = low32(variations[k]);
    }
    const auto scale = row->get_f32("CreatureModelScale");
    // An absent, zero, negative or NaN scale becomes 1; NaN fails the comparison too.
    out.scale = scale && *scale > 0.0f ? *scale : 1.0f;

    const CreatureGeosetIndex* index = data.creature_geoset_index.get();
    if (!index) {
        QD_TABLE(geosets, data, "CreatureDisplayInfoGeosetData");
        CreatureGeosetIndex built;
        const Column display = geosets->column("CreatureDisplayInfoID");
        const Column group = geosets->column("GeosetIndex");
        const Column value = geosets->column("GeosetValue");
        for (size_t i = 0; i < geosets->len(); ++i) {
            const Row r = geosets->row(i);
            // Group and value are kept in 8 bits each, so only 0 to 255 is preserved.
            built[u32(r, display)].emplace_back(static_cast<uint8_t>(u32(r, group)), static_cast<uint8_t>(u32(r, value)));
        }
        index = &data.creature_geoset_index.get_or_init([&] { return std::move(built); });
    }
    if (auto it = index->find(display_id); it != index->end()) out.geosets = it->second;
    return out;
}

Result<std::unordered_map<uint16_t, uint16_t>> load_animation_data(const GameData& data) {
    QD_TABLE(anims, data, "AnimationData");
    std::unordered_map<uint16_t, uint16_t> fallbacks;
    const Column fallback_column = anims->column("Fallback");
    for (size_t i = 0; i < anims->len(); ++i) {
        const Row r = anims->row(i);
        const auto fallback = r.get_int(fallback_column);
        if (!fallback) continue;
        const auto id = static_cast<uint16_t>(r.id());
        // Only the low 16 bits are kept, so a fallback of -1 is stored as 65535.
        const auto to = static_cast<uint16_t>(static_cast<uint64_t>(*fallback));
        // An animation that falls back to itself gets no entry. Longer cycles are not filtered out
        // here.
        if (to != id) fallbacks[id] = to;
    }
    return fallbacks;
}

}  // namespace quorvex_data
