// Figures and props named by display records: a creature display (model, texture variations,
// scale, geosets) or an item display (model and texture resources), loaded through load_m2.
#pragma once

#include <cstdint>

#include "quorvex_data/game_data.hpp"
#include "quorvex_render/model/load.hpp"

namespace quorvex_render::model {

LoadResult<LoadedModel> load_creature_display(const quorvex_data::GameData& data, const CacheFolder& cache,
                                              uint32_t display_id);
// Only the display's first model entry is loaded.
LoadResult<LoadedModel> load_item_display(const quorvex_data::GameData& data, const CacheFolder& cache,
                                          uint32_t display_id);

}  // namespace quorvex_render::model
