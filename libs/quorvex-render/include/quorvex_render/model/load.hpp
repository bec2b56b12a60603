// Loading an M2 file into a LoadedModel: skin, animation data, material tracks, emitters, bones
// or skeleton chain, the merged sequence table and textures. Runs on a pool thread.
#pragma once

#include <cstdint>

#include "quorvex_casc/casc.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/model/textures.hpp"

namespace quorvex_render::model {

LoadResult<LoadedModel> load_m2(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                uint32_t file_data_id, const ModelOptions& options);

}  // namespace quorvex_render::model
