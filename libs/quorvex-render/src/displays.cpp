/*
 * Loads a model from a display id in two steps: the game data resolves the id to a model file and
 * its textures, then load_m2 reads that file with matching options. A failed look-up comes back as
 * an error that names the id, while an error from load_m2 is passed on unchanged.
 */
#include "quorvex_render/model/displays.hpp"

#include <fmt/format.h>

#include "quorvex_data/creatures.hpp"
#include "quorvex_data/items.hpp"

namespace quorvex_render::model {

LoadResult<LoadedModel> load_creature_display(const quorvex_data::GameData& data, const CacheFolder& cache,
                                              uint32_t id) {
    auto display = quorvex_data::creature_display(data, id);
    if (!display)
        return platform::err(LoadError::message(fmt::format("creature display {}: {}", id, display.error().to_string())));
    ModelOptions options;
    options.creature_geosets = display->geosets;
    options.skin_textures = display->texture_variations;
    auto model = load_m2(data.storage(), cache, display->model_file, options);
    if (!model) return model;
    // The id and scale come from the display record and not from load_m2, so they are set once the
    // load has succeeded.
    model->creature_display = id;
    model->scale = display->scale;
    return model;
}

LoadResult<LoadedModel> load_item_display(const quorvex_data::GameData& data, const CacheFolder& cache, uint32_t id) {
    auto display = quorvex_data::item_display_model(data, id);
    if (!display)
        return platform::err(LoadError::message(fmt::format("item display {}: {}", id, display.error().to_string())));
    // Must come before front(), which is undefined on an empty list. Of several models, the first
    // is loaded with its own texture.
    if (display->models.empty()) return platform::err(LoadError::message(fmt::format("item display {} has no model", id)));
    ModelOptions options;
    options.item_texture = display->models.front().texture;
    return load_m2(data.storage(), cache, display->models.front().model, options);
}

}  // namespace quorvex_render::model
