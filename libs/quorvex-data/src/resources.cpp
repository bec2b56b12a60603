/*
 * Maps model and material resource ids to file ids and picks the file that best fits a race, sex
 * and position. The two indexes are built on first use and kept in cells of the GameData object.
 * Selection scores each candidate against its component row and takes the highest score.
 */
#include "quorvex_data/resources.hpp"

#include "rows.hpp"

namespace quorvex_data {

using namespace quorvex_data::rows;

namespace {

constexpr int32_t MISMATCH = -100;

// How well a component file fits; `position` only for models.
int32_t fit_score(const Table& components, uint32_t file, uint32_t race, uint32_t sex,
                  std::optional<uint32_t> position, size_t candidates) {
    auto row = components.row_index(file);
    // A file without a component row is neutral: it beats a mismatch but loses to a matching race
    // or sex.
    if (!row) return 0;
    int32_t score = 0;
    const auto race_id = row->get_int("RaceID");
    // Race outweighs sex and position together (8 against 4 + 2), so a full match scores 14. A
    // race id of zero or less, or none, fits everyone and adds nothing.
    if (race_id && *race_id == static_cast<int64_t>(race)) score = 8;
    else if (race_id && *race_id > 0) return MISMATCH;
    const auto gender = row->get_int("GenderIndex");
    // The cast makes a negative or missing gender huge, so it counts as neutral like any value
    // from 2 up; only 0 or 1 can clash with the requested sex.
    const uint64_t g = gender ? static_cast<uint64_t>(*gender) : ~uint64_t{0};
    if (g == sex) score += 4;
    else if (g < 2) return MISMATCH;
    if (position) {
        const auto index = row->get_int("PositionIndex");
        if (index && *index == static_cast<int64_t>(*position)) score += 2;
        else if (index && *index >= 0 && candidates >= 2) score -= 1;
    }
    return score;
}

uint32_t choose(const Table& components, std::span<const uint32_t> candidates, uint32_t race, uint32_t sex,
                std::optional<uint32_t> position) {
    if (candidates.empty()) return 0;
    uint32_t best = candidates.front();
    int32_t best_score = fit_score(components, best, race, sex, position, candidates.size());
    for (size_t i = 1; i < candidates.size(); ++i) {
        const int32_t s = fit_score(components, candidates[i], race, sex, position, candidates.size());
        // On a tie the later candidate wins. If every candidate is a mismatch, one of them is
        // still returned, so callers get a file whenever the list is not empty.
        if (s >= best_score) {
            best = candidates[i];
            best_score = s;
        }
    }
    return best;
}

}  // namespace

Result<const RowGroups*> ids_by_column(const GameData& data, const OnceCell<RowGroups>& slot, std::string_view table,
                                       std::string_view key_column) {
    // A filled cell is returned without looking at table or key_column, so each cell must serve
    // just one such pair. A failed table load leaves the cell empty and a later call tries again.
    if (const RowGroups* filled = slot.get()) return filled;
    QD_TABLE(t, data, table);
    RowGroups groups;
    const Column key = t->column(key_column);
    for (size_t i = 0; i < t->len(); ++i) {
        const Row r = t->row(i);
        groups[u32(r, key)].push_back(r.id());
    }
    // The pointer refers to the groups held in the cell, so it must not outlive the cell's owner.
    return &slot.get_or_init([&] { return std::move(groups); });
}

Result<const RowGroups*> model_resource_index(const GameData& data) {
    return ids_by_column(data, data.model_resource_index, "ModelFileData", "ModelResourcesID");
}

Result<const RowGroups*> texture_resource_index(const GameData& data) {
    return ids_by_column(data, data.texture_resource_index, "TextureFileData", "MaterialResourcesID");
}

Result<std::optional<uint32_t>> component_texture(const GameData& data, uint32_t material_resource, uint32_t race,
                                                  uint32_t sex) {
    auto index = texture_resource_index(data);
    if (!index) return platform::err(std::move(index).error());
    auto it = (*index)->find(material_resource);
    // An unknown material gives an empty optional, which callers can tell apart from a table
    // error.
    if (it == (*index)->end()) return std::optional<uint32_t>{};
    QD_TABLE(components, data, "ComponentTextureFileData");
    if (it->second.empty()) return std::optional<uint32_t>{};
    return std::optional<uint32_t>(choose(*components, it->second, race, sex, std::nullopt));
}

uint32_t best_component_model(const Table& component_models, std::span<const uint32_t> candidates, uint32_t race,
                              uint32_t sex, uint32_t position) {
    return choose(component_models, candidates, race, sex, position);
}

}  // namespace quorvex_data
