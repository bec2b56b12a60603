/*
 * Forgets models and images that nothing but the caches still holds. The system gathers frame time
 * until a check is due; forget_unused then compares each model's reference count with the holds
 * the caches account for and adds up unused time under the model's serial. A model unused for
 * EVICTION_UNUSED_SECONDS leaves both tables, and one found in use at a check starts again from
 * zero.
 */
#include "quorvex_render/model/evict.hpp"

#include <unordered_set>
#include <vector>

#include "log.hpp"

namespace quorvex_render::loading {

std::size_t forget_unused(EvictionState& state, float dt, spawn::SharedModelAssets& assets, ModelCache& cache) {
    state.timer += dt;
    if (state.timer < EVICTION_CHECK_SECONDS) return 0;
    const float elapsed = state.timer;
    state.timer = 0.0f;

    std::unordered_set<uint64_t> cached;
    for (const auto& [kind, model] : cache.loaded) cached.insert(model->serial);
    std::unordered_set<uint64_t> handled;
    std::unordered_set<uint64_t> forget;

    for (auto it = assets.models.begin(); it != assets.models.end();) {
        const spawn::SharedModelEntry& entry = it->second;
        // The serial is not marked as handled here, so the loop over the cache below still sees
        // the model. This entry's own hold then makes it count as in use there.
        if (entry.shared.use_count() > 1 || !entry.model) {
            ++it;
            continue;
        }
        const uint64_t serial = entry.model->serial;
        // One hold is this entry's own and a second is the cache's, if it has the serial. Anything
        // above that is a user elsewhere.
        const long expected = cached.contains(serial) ? 2 : 1;
        handled.insert(serial);
        if (entry.model.use_count() > expected) {
            state.unused.erase(serial);
            ++it;
            continue;
        }
        // Adds the whole time since the last check, not one frame; a serial seen for the first
        // time starts at 0.
        if ((state.unused[serial] += elapsed) >= EVICTION_UNUSED_SECONDS) {
            forget.insert(serial);
            it = assets.models.erase(it);
        } else {
            ++it;
        }
    }

    // Images go without a waiting time. This runs after the entries above are erased, so an image
    // that only they held can go in the same check.
    std::erase_if(assets.images, [](const auto& image) { return image.second.strong_count() <= 1; });

    for (const auto& [kind, model] : cache.loaded) {
        // Already counted above; a second pass would add the elapsed time twice.
        if (handled.contains(model->serial)) continue;
        if (model.use_count() == 1) {
            if ((state.unused[model->serial] += elapsed) >= EVICTION_UNUSED_SECONDS) forget.insert(model->serial);
        } else {
            state.unused.erase(model->serial);
        }
    }

    if (forget.empty()) return 0;
    const std::size_t before = cache.loaded.size();
    std::erase_if(cache.loaded, [&](const auto& entry) { return forget.contains(entry.second->serial); });
    for (uint64_t serial : forget) state.unused.erase(serial);
    detail::logger("quorvex_render::loading")
        ->debug("models: {} unused forgotten ({} cached before, {} now)", forget.size(), before, cache.loaded.size());
    return forget.size();
}

void forget_unused_models(std::optional<engine::Res<engine::Time>> time, engine::ResMut<spawn::SharedModelAssets> assets,
                          engine::ResMut<ModelCache> cache, engine::Local<EvictionState> state) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    if (state->timer + dt < EVICTION_CHECK_SECONDS) {  // between checks the resources stay untouched
        state->timer += dt;
        return;
    }
    // The timer does not hold this frame's dt yet, because forget_unused adds it itself.
    forget_unused(*state, dt, *assets, *cache);
}

}  // namespace quorvex_render::loading
