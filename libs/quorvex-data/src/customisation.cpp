/*
 * Turns the chosen (option, choice) pairs into the geosets, texture files and skinned models they
 * switch on. Elements are grouped by choice in an index that is built once and kept on GameData;
 * each chosen choice walks its elements, and one element may add a part of each kind. A geoset or
 * material id that leads to no row or file is skipped without an error. The skinned model ids
 * collected here are resolved one at a time by skinned_model.
 */
#include "quorvex_data/customisation.hpp"

#include <algorithm>

#include "quorvex_data/resources.hpp"
#include "rows.hpp"

namespace quorvex_data::character {

using namespace quorvex_data::rows;

// The front choice is the one with the lowest (order_index, id) when the options come from
// race_model. An option without choices gives no pair.
std::vector<std::pair<uint32_t, uint32_t>> default_choices(std::span<const CustomizationOption> options) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const CustomizationOption& o : options) {
        if (!o.choices.empty()) out.emplace_back(o.id, o.choices.front().id);
    }
    return out;
}

Result<CustomizationParts> customization_parts(const GameData& data,
                                               std::span<const std::pair<uint32_t, uint32_t>> choices) {
    const CustomisationElementIndex* index = data.customisation_element_index.get();
    if (!index) {
        QD_TABLE(elements, data, "ChrCustomizationElement");
        CustomisationElementIndex built;
        const Column choice = elements->column("ChrCustomizationChoiceID");
        const Column related = elements->column("RelatedChrCustomizationChoiceID");
        const Column geoset = elements->column("ChrCustomizationGeosetID");
        const Column material = elements->column("ChrCustomizationMaterialID");
        const Column skinned = elements->column("ChrCustomizationSkinnedModelID");
        for (size_t i = 0; i < elements->len(); ++i) {
            const Row r = elements->row(i);
            built[u32(r, choice)].push_back({u32(r, related), u32(r, geoset), u32(r, material), u32(r, skinned)});
        }
        index = &data.customisation_element_index.get_or_init([&] { return std::move(built); });
    }
    QD_TABLE(geosets, data, "ChrCustomizationGeoset");
    QD_TABLE(materials, data, "ChrCustomizationMaterial");
    auto textures = texture_resource_index(data);
    if (!textures) return platform::err(std::move(textures).error());

    // Option ids are dropped because elements refer to choices only. The full set must exist
    // before the loop, since an element may depend on a choice that comes later in the list.
    std::vector<uint32_t> chosen;
    chosen.reserve(choices.size());
    for (const auto& [option, choice] : choices) chosen.push_back(choice);

    // Parts are appended in the order of the choices, then in table order, and duplicates are
    // kept.
    CustomizationParts parts;
    for (uint32_t choice : chosen) {
        auto list = index->find(choice);
        if (list == index->end()) continue;
        for (const CustomizationElement& e : list->second) {
            // A related choice is a second condition: an element of choice 10 related to 20 counts
            // for {10, 20} in either order, but not for {10} alone. Related 0 means no condition.
            if (e.related_choice != 0 && std::find(chosen.begin(), chosen.end(), e.related_choice) == chosen.end()) {
                continue;
            }
            if (e.geoset != 0) {
                if (auto g = geosets->row_index(e.geoset)) {
                    parts.geosets.emplace_back(u32(*g, "GeosetType"), u32(*g, "GeosetID"));
                }
            }
            if (e.material != 0) {
                if (auto m = materials->row_index(e.material)) {
                    const uint32_t target = u32(*m, "ChrModelTextureTargetID");
                    auto files = (*textures)->find(u32(*m, "MaterialResourcesID"));
                    if (files != (*textures)->end() && !files->second.empty()) {
                        // Takes the first file of the resource in table order; race and sex play
                        // no part here, unlike in component_texture.
                        parts.materials.emplace_back(target, files->second.front());
                    }
                }
            }
            // The id is not checked here, so one without a row becomes an error only in
            // skinned_model.
            if (e.skinned_model != 0) parts.skinned_models.push_back(e.skinned_model);
        }
    }
    return parts;
}

Result<SkinnedModel> skinned_model(const GameData& data, uint32_t skinned_model_id) {
    QD_TABLE(models, data, "ChrCustomizationSkinnedModel");
    auto row = models->row_index(skinned_model_id);
    if (!row) return platform::err(Error::missing_row("ChrCustomizationSkinnedModel", skinned_model_id));
    return SkinnedModel{u32(*row, "CollectionsFileDataID"), u32(*row, "GeosetType"), u32(*row, "GeosetID")};
}

}  // namespace quorvex_data::character
