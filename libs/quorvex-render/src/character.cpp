/*
 * Builds a dressed character model from a key of race, sex, choices, worn items and sheath styles.
 * Data lookups turn the key into geosets, texture layers, attached items and collection models.
 * The layers are composited into prepared textures first, because the body and the collection
 * models loaded after it all take them. Failing to find the race, customisation parts or display,
 * or to load the body, ends the load with an error, while a failing item, cape or collection is
 * logged and left out. Items are applied in slot_order, so a later slot overrides the geosets of
 * an earlier one.
 */
#include "quorvex_render/model/character.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "log.hpp"
#include "quorvex_data/characters.hpp"
#include "quorvex_data/creatures.hpp"
#include "quorvex_data/customisation.hpp"
#include "quorvex_data/item_visuals.hpp"
#include "quorvex_render/model/composite.hpp"
#include "quorvex_render/model/load.hpp"

namespace quorvex_render::character {

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::character"); }

using Geosets = std::vector<std::pair<uint32_t, uint32_t>>;

// Drops earlier entries of the group before appending, so the last call for a group wins and
// leaves one value for it. With (8,1),(13,1) in the list, setting group 8 to 3 leaves
// (13,1),(8,3).
void set_group(Geosets& geosets, uint32_t group, uint32_t value) {
    std::erase_if(geosets, [&](const auto& g) { return g.first == group; });
    geosets.emplace_back(group, value);
}

// Gathers the submeshes that several skinned-model rows ask of one file, so that the file is
// loaded once for all of them.
struct Collection {
    uint32_t file = 0;
    std::vector<uint16_t> submeshes;
};

}  // namespace

// A higher rank is applied later and wins where two items set the same geoset group: Hands (5)
// override Chest (4). Slots that share rank 8 keep the order of the key, because the sort is
// stable.
uint8_t slot_order(ItemSlot slot) {
    switch (slot) {
        case ItemSlot::Shirt: return 0;
        case ItemSlot::Legs: return 1;
        case ItemSlot::Feet: return 2;
        case ItemSlot::Wrists: return 3;
        case ItemSlot::Chest: return 4;
        case ItemSlot::Hands: return 5;
        case ItemSlot::Waist: return 6;
        case ItemSlot::Tabard: return 7;
        default: return 8;
    }
}

// Points 0 to 2 can have a sheathed place; point 1 takes the main side and 0 and 2 the other.
// Style 1 gives 26 for point 1 and 27 for point 2, style 4 gives 28 for either, and an unlisted
// style gives none.
std::optional<uint32_t> sheath_point(uint8_t style, uint32_t point) {
    if (point > 2) return std::nullopt;
    const bool main = point == 1;
    switch (style) {
        case 1: return main ? 26u : 27u;
        case 2: return main ? 31u : 30u;
        case 3: return main ? 33u : 32u;
        case 4: return 28u;
        default: return std::nullopt;
    }
}

model::LoadResult<model::LoadedModel> load_character(const quorvex_data::GameData& data,
                                                     const model::CacheFolder& cache, const CharacterKey& key) {
    namespace qc = quorvex_data::character;
    const std::string context = fmt::format("character race {} sex {}", key.race, key.sex);
    const auto fail = [&](const std::string& text) { return platform::err(model::LoadError::message(text)); };

    auto race = qc::race_model(data, key.race, key.sex);
    if (!race) return fail(fmt::format("{}: {}", context, race.error().to_string()));

    // The defaults come first and the key's choices replace them by option. Defaults (1,10),(2,20)
    // with key choices (2,25),(3,30) give (1,10),(2,25),(3,30).
    std::vector<std::pair<uint32_t, uint32_t>> choices = qc::default_choices(race->options);
    for (const auto& choice : key.choices) {
        auto it = std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.first == choice.first; });
        if (it != choices.end()) it->second = choice.second;
        else choices.push_back(choice);
    }

    auto parts = qc::customization_parts(data, choices);
    if (!parts) return fail(fmt::format("{}: {}", context, parts.error().to_string()));
    Geosets geosets = parts->geosets;

    std::vector<std::pair<ItemSlot, uint32_t>> items = key.items;
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return slot_order(a.first) < slot_order(b.first); });

    std::vector<std::pair<uint32_t, uint32_t>> item_textures;
    std::optional<uint32_t> cape;
    std::vector<model::AttachedItem> attached;
    std::vector<qc::CollectionItemModel> item_collections;
    for (const auto& [slot, display] : items) {
        auto worn = qc::item_visuals(data, static_cast<uint8_t>(slot), display, key.race, key.sex);
        if (!worn) {
            log()->warn("{}: {} item display {}: {}", context, slot_name(slot), display, worn.error().to_string());
            continue;
        }
        // An item's geosets go in before its hidden groups, so a group it both sets and hides ends
        // at 0. An item later in the order can still set that group again.
        for (const auto& [group, value] : worn->geosets) set_group(geosets, group, value);
        item_textures.insert(item_textures.end(), worn->component_textures.begin(), worn->component_textures.end());
        // The first item in slot order that brings a cape texture keeps it, unlike the geosets,
        // where the last one wins.
        if (!cape && worn->cape_texture) cape = worn->cape_texture;
        for (uint32_t group : worn->hidden_groups) set_group(geosets, group, 0);
        auto sheath = std::find_if(key.sheaths.begin(), key.sheaths.end(),
                                   [worn_slot = slot](const auto& s) { return s.first == worn_slot; });
        for (const qc::AttachedItemModel& m : worn->attached_models) {
            model::AttachedItem item;
            item.model = m.model;
            item.texture = m.texture;
            item.point = m.attachment_point;
            // Points above 2 never get a sheathed place, whatever style the key gives for the
            // slot.
            if (sheath != key.sheaths.end() && m.attachment_point <= 2)
                item.sheath_point = sheath_point(sheath->second, m.attachment_point);
            for (const auto& effect : m.effects) item.pieces.push_back({effect.attachment_point, effect.model, effect.scale});
            attached.push_back(std::move(item));
        }
        item_collections.insert(item_collections.end(), worn->collection_models.begin(), worn->collection_models.end());
    }

    auto display = quorvex_data::creature_display(data, race->display_id);
    if (!display) return fail(fmt::format("{}: display {}: {}", context, race->display_id, display.error().to_string()));

    const auto& storage = data.storage();
    const TextureLoader load = [&](uint32_t file) { return model::cached_texture(storage, cache, file); };
    PreparedTextures prepared;
    composite(*race, parts->materials, item_textures, load, context, prepared);

    // The cape replaces whatever compositing left under texture 2. This has to happen before
    // prepared is handed to the body and collection options, or they would miss it.
    if (cape) {
        auto texture = load(*cape);
        if (texture) prepared.insert_or_assign(2, std::make_shared<const model::ModelTexture>(std::move(*texture)));
        else log()->warn("{}: cape: {}", context, texture.error().to_string());
    }

    model::ModelOptions body_options;
    body_options.character_geosets = geosets;
    body_options.skin_textures = display->texture_variations;
    body_options.prepared_textures = prepared;
    auto body = model::load_m2(storage, cache, display->model_file, body_options);
    if (!body) return body;

    std::vector<Collection> collections;
    for (uint32_t id : parts->skinned_models) {
        auto row = qc::skinned_model(data, id);
        if (!row) {
            log()->warn("{}: {}", context, row.error().to_string());
            continue;
        }
        // A row with file 0 names no collection and adds nothing.
        if (row->collections_file_data_id == 0) continue;
        auto it = std::find_if(collections.begin(), collections.end(),
                               [&](const Collection& c) { return c.file == row->collections_file_data_id; });
        if (it == collections.end()) it = collections.insert(collections.end(), {row->collections_file_data_id, {}});
        // Type and id are joined into one submesh number: type 5 with id 2 gives 502.
        it->submeshes.push_back(static_cast<uint16_t>(row->geoset_type * 100 + row->geoset_id));
    }

    for (const qc::CollectionItemModel& item : item_collections) {
        model::ModelOptions options;
        // Each item starts again from the shared textures, so its own texture 2 reaches this model
        // and no other. If that texture does not load, the shared one stays.
        options.prepared_textures = prepared;
        if (item.texture)
            if (auto texture = load(*item.texture))
                options.prepared_textures.insert_or_assign(
                    2, std::make_shared<const model::ModelTexture>(std::move(*texture)));
        options.only_submeshes = item.geoset_ids;
        options.force_animated = true;
        auto sub = model::load_m2(storage, cache, item.model, options);
        if (sub) body->sub_models.push_back(std::make_shared<const model::LoadedModel>(std::move(*sub)));
        else log()->warn("{}: item collection {}: {}", context, item.model, sub.error().to_string());
    }
    for (const Collection& c : collections) {
        model::ModelOptions options;
        options.prepared_textures = prepared;
        options.only_submeshes = c.submeshes;
        options.force_animated = true;
        auto sub = model::load_m2(storage, cache, c.file, options);
        if (sub) body->sub_models.push_back(std::make_shared<const model::LoadedModel>(std::move(*sub)));
        else log()->warn("{}: collection {}: {}", context, c.file, sub.error().to_string());
    }

    body->attached_items = std::move(attached);
    body->creature_display = race->display_id;
    body->scale = display->scale;
    return body;
}

// Keeps the heading of a rotation and drops its pitch and roll: the turned forward axis (-Z) is
// reduced to its x and z parts and a turn about Y is built from them. A forward of (-1,0,0) gives
// theta = atan2(1, 0), a quarter turn.
glm::quat yaw_towards(const glm::quat& rotation) {
    const glm::vec3 f = rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    const float theta = std::atan2(-f.x, -f.z);
    return glm::quat(std::cos(theta / 2.0f), 0.0f, std::sin(theta / 2.0f), 0.0f);
}

}  // namespace quorvex_render::character
