/*
 * Gathers what is needed to draw one race and sex into a RaceModel by following ids from table to
 * table. The matching ChrRaceXChrModel row gives the ChrModel id, and that row gives the texture
 * layout id. The layout id then selects sections and layers, while the model id selects the
 * options with their choices. Sections, layers and options are found by scanning whole tables,
 * because they are matched on a column and not on their row id.
 */
#include "quorvex_data/characters.hpp"

#include <algorithm>
#include <tuple>

#include "rows.hpp"

namespace quorvex_data::character {

using namespace quorvex_data::rows;

namespace {

// Breaks ties on order_index by the smaller id, so (1, id 9) comes before (2, id 3), which comes
// before (2, id 5).
template <class T>
bool by_order_then_id(const T& a, const T& b) {
    if (a.order_index != b.order_index) return a.order_index < b.order_index;
    return a.id < b.id;
}

bool equals_full(const Row& r, const Column& column, uint32_t value) { return equals(r, column, value); }

}  // namespace

// A missing layout row gives the default size instead of an error; with a row, width and height
// each carry their own default.
std::pair<uint32_t, uint32_t> texture_layout_size(const std::optional<Row>& layout) {
    if (!layout) return {DEFAULT_LAYOUT_WIDTH, DEFAULT_LAYOUT_HEIGHT};
    return {u32(*layout, "Width", DEFAULT_LAYOUT_WIDTH), u32(*layout, "Height", DEFAULT_LAYOUT_HEIGHT)};
}

Result<RaceModel> race_model(const GameData& data, uint32_t race, uint32_t sex) {
    // The lookup uses two columns and so has no single row id to report; race 5 with sex 1 is
    // reported as 51.
    const uint32_t missing_id = race * 10u + sex;
    QD_TABLE(race_models, data, "ChrRaceXChrModel");
    std::optional<int64_t> chr_model;
    const Column race_column = race_models->column("ChrRacesID");
    const Column sex_column = race_models->column("Sex");
    for (size_t i = 0; i < race_models->len(); ++i) {
        const Row r = race_models->row(i);
        if (equals_full(r, race_column, race) && equals_full(r, sex_column, sex)) {
            // The first match in table order wins. A matching row without a readable ChrModelID
            // also ends the scan and leads to the missing-row error below.
            chr_model = r.get_int("ChrModelID");
            break;
        }
    }
    if (!chr_model) return platform::err(Error::missing_row("ChrRaceXChrModel", missing_id));

    RaceModel out;
    out.race = race;
    out.sex = sex;
    out.chr_model_id = low32(*chr_model);
    QD_TABLE(chr_models, data, "ChrModel");
    auto model = chr_models->row_index(out.chr_model_id);
    if (!model) return platform::err(Error::missing_row("ChrModel", out.chr_model_id));
    const uint32_t layout_id = u32(*model, "CharComponentTextureLayoutID");

    QD_TABLE(layouts, data, "CharComponentTextureLayouts");
    std::tie(out.width, out.height) = texture_layout_size(layouts->row_index(layout_id));

    QD_TABLE(sections, data, "CharComponentTextureSections");
    const Column section_layout = sections->column("CharComponentTextureLayoutID");
    for (size_t i = 0; i < sections->len(); ++i) {
        const Row r = sections->row(i);
        if (!equals_full(r, section_layout, layout_id)) continue;
        // Stored under SectionType, so a later row of the same layout and type replaces an earlier
        // one.
        out.sections[u32(r, "SectionType")] = TextureSection{u32(r, "X"), u32(r, "Y"), u32(r, "Width"), u32(r, "Height")};
    }

    QD_TABLE(layers, data, "ChrModelTextureLayer");
    const Column layer_layout = layers->column("CharComponentTextureLayoutsID");
    for (size_t i = 0; i < layers->len(); ++i) {
        const Row r = layers->row(i);
        if (!equals_full(r, layer_layout, layout_id)) continue;
        TextureLayer l;
        // The default -1 has all bits set, so a layer without a mask leaves out no section type.
        l.section_mask = i64(r, "TextureSectionTypeBitMask", -1);
        l.texture_targets = {u32(r, "ChrModelTextureTargetID", 0, 0), u32(r, "ChrModelTextureTargetID", 0, 1)};
        l.texture_type = u32(r, "TextureType");
        l.layer = i32(r, "Layer");
        l.blend_mode = u32(r, "BlendMode");
        out.layers.push_back(l);
    }
    // Layers with equal Layer values must keep their table order, hence the stable sort.
    std::stable_sort(out.layers.begin(), out.layers.end(),
                     [](const TextureLayer& a, const TextureLayer& b) { return a.layer < b.layer; });

    QD_TABLE(choices, data, "ChrCustomizationChoice");
    // One pass groups the choices of all options, so the option loop below can pick up its list
    // without scanning the table again. Groups belonging to other models are dropped at the end.
    std::unordered_map<uint32_t, std::vector<CustomizationChoice>> by_option;
    const Column choice_option = choices->column("ChrCustomizationOptionID");
    const Column choice_name = choices->column("Name_lang");
    const Column choice_order = choices->column("OrderIndex");
    for (size_t i = 0; i < choices->len(); ++i) {
        const Row r = choices->row(i);
        by_option[u32(r, choice_option)].push_back(
            {r.get_str(choice_name).value_or(std::string()), r.id(), i32(r, choice_order)});
    }

    QD_TABLE(options, data, "ChrCustomizationOption");
    const Column option_model = options->column("ChrModelID");
    for (size_t i = 0; i < options->len(); ++i) {
        const Row r = options->row(i);
        if (!equals_full(r, option_model, out.chr_model_id)) continue;
        CustomizationOption o;
        o.name = r.get_str("Name_lang").value_or(std::string());
        o.id = r.id();
        o.order_index = i32(r, "OrderIndex");
        // The list is moved out of the map, so it can be taken only once for an option id.
        if (auto it = by_option.find(o.id); it != by_option.end()) o.choices = std::move(it->second);
        // The order matters beyond display: default_choices takes the front choice of each option.
        std::stable_sort(o.choices.begin(), o.choices.end(), by_order_then_id<CustomizationChoice>);
        out.options.push_back(std::move(o));
    }
    std::stable_sort(out.options.begin(), out.options.end(), by_order_then_id<CustomizationOption>);

    out.display_id = u32(*model, "DisplayID");
    return out;
}

}  // namespace quorvex_data::character
