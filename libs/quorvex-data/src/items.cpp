/*
 * Leads from an item id to its equipment slot and display id, and from a display id to model and
 * texture files. The first step follows Item, ItemModifiedAppearance and ItemAppearance, and a gap
 * anywhere in that chain is an error. The second takes the first file listed for each resource,
 * without fitting it to a race or sex.
 */
#include "quorvex_data/items.hpp"

#include "quorvex_data/resources.hpp"
#include "rows.hpp"

namespace quorvex_data {

using namespace quorvex_data::rows;

std::optional<uint8_t> item_slot(std::optional<int64_t> inventory_type) {
    // Types count from 1, so type 1 reads entry 0. Type 0 and negative types wrap to huge unsigned
    // numbers and a missing type becomes the largest one, so the single range check rejects them
    // all before the shift and the array access.
    const uint64_t t = inventory_type ? static_cast<uint64_t>(*inventory_type) - 1 : ~uint64_t{0};
    if (t >= SLOT_OF_INVENTORY_TYPE.size() || ((WEARABLE_INVENTORY_TYPES >> t) & 1u) == 0) return std::nullopt;
    return SLOT_OF_INVENTORY_TYPE[t];
}

Result<std::pair<uint8_t, uint32_t>> item_display_info_id(const GameData& data, uint32_t item_id) {
    QD_TABLE(items, data, "Item");
    auto item = items->row_index(item_id);
    if (!item) return platform::err(Error::missing_row("Item", item_id));
    const auto slot = item_slot(item->get_int("InventoryType"));
    if (!slot) return platform::err(Error::missing_row("Item (wearable)", item_id));

    QD_INDEX(appearances, data, "ItemModifiedAppearance", "ItemID");
    std::optional<Row> chosen;
    int64_t lowest = 0;
    for (uint32_t pos : appearances->rows(item_id)) {
        const Row r = appearances->table->row(pos);
        const int64_t order = i64(r, "OrderIndex");
        // The lowest OrderIndex wins and the earlier row keeps a tie. Testing chosen first lets
        // the first row in whatever its order, so the initial 0 in lowest is never compared.
        if (!chosen || order < lowest) {
            chosen = r;
            lowest = order;
        }
    }
    const auto appearance_id = chosen ? chosen->get_int("ItemAppearanceID") : std::nullopt;
    if (!appearance_id) return platform::err(Error::missing_row("ItemModifiedAppearance", item_id));

    QD_TABLE(item_appearances, data, "ItemAppearance");
    const uint32_t appearance = low32(*appearance_id);
    auto row = item_appearances->row_index(appearance);
    const auto display = row ? row->get_int("ItemDisplayInfoID") : std::nullopt;
    if (!display) return platform::err(Error::missing_row("ItemAppearance", appearance));
    return std::pair<uint8_t, uint32_t>{*slot, low32(*display)};
}

Result<ItemDisplayModel> item_display_model(const GameData& data, uint32_t display_id) {
    QD_TABLE(displays, data, "ItemDisplayInfo");
    auto row = displays->row_index(display_id);
    if (!row) return platform::err(Error::missing_row("ItemDisplayInfo", display_id));
    const std::vector<int64_t> models = ints(*row, "ModelResourcesID");
    const std::vector<int64_t> materials = ints(*row, "ModelMaterialResourcesID");
    ItemDisplayModel out;
    out.display_id = display_id;
    for (size_t i = 0; i < models.size(); ++i) {
        if (models[i] <= 0) continue;
        auto model_index = model_resource_index(data);
        if (!model_index) return platform::err(std::move(model_index).error());
        auto files = (*model_index)->find(low32(models[i]));
        // Unresolved models are dropped, so positions in the output can differ from those in
        // ModelResourcesID.
        if (files == (*model_index)->end() || files->second.empty()) continue;
        ItemModelFile file;
        file.model = files->second.front();
        if (i < materials.size() && materials[i] > 0) {
            // A texture is optional: if the index fails to load or has no file, the model is still
            // returned without one, whereas a failed model index ends the call.
            if (auto textures = texture_resource_index(data)) {
                auto t = (*textures)->find(low32(materials[i]));
                if (t != (*textures)->end() && !t->second.empty()) file.texture = t->second.front();
            }
        }
        out.models.push_back(file);
    }
    return out;
}

}  // namespace quorvex_data
