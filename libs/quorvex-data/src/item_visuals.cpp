/*
 * Turns an item display row into the geosets, models, textures and hidden groups a character shows
 * when wearing the item in a slot. The slot picks an ordered list of geoset groups, which gives
 * meaning by position to the values read from the display row. Model resources are then resolved
 * to one file each, fitted to race and sex, and become either collection models or attached models
 * that carry the item's effects. Failed look-ups of effects, model textures or the cape texture
 * only leave those parts empty, while other table errors end the call.
 */
#include "quorvex_data/item_visuals.hpp"

#include "quorvex_data/resources.hpp"
#include "rows.hpp"

namespace quorvex_data {

using namespace quorvex_data::rows;

// Reads the per-effect rows first and uses the five-element ItemVisuals row only when none of them
// was usable. Id 0 and an id without rows both give an empty list, not an error.
Result<std::vector<ItemVisualEffect>> item_visual_effects(const GameData& data, uint32_t item_visual_id) {
    std::vector<ItemVisualEffect> effects;
    if (item_visual_id == 0) return effects;
    QD_INDEX(x_effects, data, "ItemVisualsXEffect", "ItemVisualsID");
    for (uint32_t pos : x_effects->rows(item_visual_id)) {
        const Row r = x_effects->table->row(pos);
        const auto subclass = r.get_int("DisplayWeaponSubclassID");
        // Rows tied to one weapon subclass are passed over, since the caller gives no subclass; an
        // absent or negative value applies to all.
        if (subclass && *subclass >= 0) continue;
        const int64_t attachment = i64(r, "AttachmentID");
        const int64_t model = i64(r, "AttachmentModelFileID");
        if (attachment <= 0 || model <= 0) continue;
        const auto scale = r.get_f32("Scale");
        // The column counts attachments from 1 and the result from 0, so 1 becomes 0; the check
        // above keeps this from wrapping. A missing, zero or negative scale becomes 1.
        effects.push_back({low32(attachment - 1), low32(model), scale && *scale > 0.0f ? *scale : 1.0f});
    }
    if (!effects.empty()) return effects;
    QD_TABLE(visuals, data, "ItemVisuals");
    auto row = visuals->row_index(item_visual_id);
    if (!row) return effects;
    for (uint32_t k = 0; k < 5; ++k) {
        const int64_t file = i64(*row, "ModelFileID", 0, k);
        // Here the array position itself is the attachment: a file in element 3 goes to attachment
        // 3, with no subtraction.
        if (file > 0) effects.push_back({k, low32(file), 1.0f});
    }
    return effects;
}

namespace character {

// The order matters: entry j names the group for element j of GeosetGroup and
// AttachmentGeosetGroup, so sorting a list would assign values to the wrong groups.
std::vector<uint32_t> slot_geoset_groups(uint8_t slot) {
    switch (slot) {
        case 2:
        case 3: return {8, 10, 13, 22};
        case 4: return {18};
        case 5: return {11, 9, 13};
        case 6: return {5, 20};
        case 8: return {4};
        case 9: return {15};
        case 10: return {12};
        default: return {};
    }
}

// The model's position counts only for slot 1, where model 0 goes to point 6 and later ones to 5.
uint32_t slot_attachment_point(uint8_t slot, size_t model_slot) {
    switch (slot) {
        case 0: return 11;
        case 1: return model_slot == 0 ? 6 : 5;
        case 12: return 2;
        case 13: return 0;
        default: return 1;
    }
}

namespace {

constexpr uint8_t HEAD = 0, BACK = 9;

// Whether a HelmetGeosetData row applies to a race: its RaceID is the race, or it has a non-zero
// RaceBitSelection. Which bit of that mask stands for which race is not known from the table, so
// its bits are not tested: a row with a mask applies to every race.
bool helmet_row_applies(const Row& r, uint32_t race) {
    if (equals(r, "RaceID", race)) return true;
    const auto mask = r.get_int("RaceBitSelection");
    return mask && *mask != 0;
}

}  // namespace

Result<WornItem> item_visuals(const GameData& data, uint8_t slot, uint32_t display_id, uint32_t race, uint32_t sex) {
    QD_TABLE(displays, data, "ItemDisplayInfo");
    auto row = displays->row_index(display_id);
    if (!row) return platform::err(Error::missing_row("ItemDisplayInfo", display_id));
    WornItem item;
    const std::vector<uint32_t> groups = slot_geoset_groups(slot);

    const std::vector<int64_t> geoset_group = ints(*row, "GeosetGroup");
    for (size_t j = 0; j < groups.size(); ++j) {
        if (j < geoset_group.size() && geoset_group[j] > 0) {
            // Stored values are one below the geoset value. For slot 5, {2, 0, 1} gives (11, 3)
            // and (13, 2); the zero leaves group 9 without an entry.
            item.geosets.emplace_back(groups[j], low32(geoset_group[j] + 1));
        }
    }

    const int64_t visual = i64(*row, "ItemVisual");
    auto effects_result = item_visual_effects(data, visual > 0 ? low32(visual) : 0);
    const std::vector<ItemVisualEffect> effects =
        effects_result ? std::move(effects_result).value() : std::vector<ItemVisualEffect>{};

    const std::vector<int64_t> models = ints(*row, "ModelResourcesID");
    const std::vector<int64_t> materials = ints(*row, "ModelMaterialResourcesID");
    for (size_t i = 0; i < models.size(); ++i) {
        // Skipped models must not shift i: it also selects the matching material, model type,
        // attachment point and position score.
        if (models[i] <= 0) continue;
        auto index = model_resource_index(data);
        if (!index) return platform::err(std::move(index).error());
        auto files = (*index)->find(low32(models[i]));
        if (files == (*index)->end()) continue;
        QD_TABLE(component_models, data, "ComponentModelFileData");
        if (files->second.empty()) continue;
        const uint32_t model =
            best_component_model(*component_models, files->second, race, sex, static_cast<uint32_t>(i));
        std::optional<uint32_t> texture;
        if (i < materials.size() && materials[i] > 0) {
            if (auto t = component_texture(data, low32(materials[i]), race, sex)) texture = *t;
        }
        if (i64(*row, "ModelType", 0, i) == 1) {
            const std::vector<int64_t> attachment_groups = ints(*row, "AttachmentGeosetGroup");
            CollectionItemModel c;
            for (size_t j = 0; j < groups.size(); ++j) {
                const int64_t v = j < attachment_groups.size() && attachment_groups[j] > 0 ? attachment_groups[j] : 0;
                // Unlike the item's own geosets, a zero or missing value still yields an id here:
                // group 8 gives 801 with value 0 and 803 with value 2.
                c.geoset_ids.push_back(static_cast<uint16_t>(groups[j] * 100 + static_cast<uint64_t>(v) + 1));
            }
            c.texture = texture;
            c.model = model;
            item.collection_models.push_back(std::move(c));
        } else {
            item.attached_models.push_back({effects, texture, model, slot_attachment_point(slot, i)});
        }
    }

    if (slot == BACK && !materials.empty() && materials[0] > 0) {
        if (auto t = component_texture(data, low32(materials[0]), race, sex)) item.cape_texture = *t;
    }

    if (slot == HEAD) {
        // Element 0 holds the value for sex 0 and element 1 the one for any other sex; zero or
        // less hides nothing.
        const int64_t vis = i64(*row, "HelmetGeosetVis", 0, sex != 0 ? 1 : 0);
        if (vis > 0) {
            QD_INDEX(helmet, data, "HelmetGeosetData", "HelmetGeosetVisDataID");
            for (uint32_t pos : helmet->rows(vis)) {
                const Row r = helmet->table->row(pos);
                if (!helmet_row_applies(r, race)) continue;
                if (auto hide = r.get_int("HideGeosetGroup")) item.hidden_groups.push_back(low32(*hide));
            }
        }
    }

    QD_INDEX(material_res, data, "ItemDisplayInfoMaterialRes", "ItemDisplayInfoID");
    for (uint32_t pos : material_res->rows(display_id)) {
        const Row r = material_res->table->row(pos);
        auto t = component_texture(data, u32(r, "MaterialResourcesID"), race, sex);
        if (!t) return platform::err(std::move(t).error());
        // The outer result carries a table error, handled above; the inner optional is empty when
        // the material has no texture file, and that section is then left out.
        if (*t) item.component_textures.emplace_back(u32(r, "ComponentSection"), **t);
    }
    return item;
}

}  // namespace character
}  // namespace quorvex_data
