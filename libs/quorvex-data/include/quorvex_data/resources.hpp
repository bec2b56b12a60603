// Model and texture resources: the files of a ModelResourcesID or MaterialResourcesID, and the
// file of a resource that best fits a race, sex and body position.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_formats/db2.hpp"

namespace quorvex_data {

// The slot's map from key column value (low 32 bits, 0 when absent) to the ids of the rows that
// hold it, in table order; built by the first caller. Never null on success.
Result<const RowGroups*> ids_by_column(const GameData& data, const OnceCell<RowGroups>& slot,
                                       std::string_view table, std::string_view key_column);

// ModelFileData ids by ModelResourcesID.
Result<const RowGroups*> model_resource_index(const GameData& data);
// TextureFileData ids by MaterialResourcesID.
Result<const RowGroups*> texture_resource_index(const GameData& data);

// The texture file of a material resource that best fits the race and sex.
Result<std::optional<uint32_t>> component_texture(const GameData& data, uint32_t material_resource, uint32_t race,
                                                  uint32_t sex);

// The candidate (non-empty, in resource order) that best fits race, sex and position; ties go
// to the later candidate.
uint32_t best_component_model(const quorvex_formats::db2::Table& component_models, std::span<const uint32_t> candidates,
                              uint32_t race, uint32_t sex, uint32_t position);

}  // namespace quorvex_data
