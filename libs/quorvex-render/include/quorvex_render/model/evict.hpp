// Model cache eviction: models that only the caches have held for 20 s are forgotten, and shared
// images no material uses any more are dropped, checked every 2 s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::loading {

inline constexpr float EVICTION_CHECK_SECONDS = 2.0f;
inline constexpr float EVICTION_UNUSED_SECONDS = 20.0f;

// The system's own state: time since the last check and the unused seconds by model serial.
struct EvictionState {
    float timer = 0.0f;
    std::unordered_map<uint64_t, float> unused;
};

// One frame of the eviction; returns the number of models forgotten. Logs "models: {} unused
// forgotten ({} cached before, {} now)" at debug level when that is not 0.
std::size_t forget_unused(EvictionState& state, float dt, spawn::SharedModelAssets& assets, ModelCache& cache);

void forget_unused_models(std::optional<engine::Res<engine::Time>> time, engine::ResMut<spawn::SharedModelAssets> assets,
                          engine::ResMut<ModelCache> cache, engine::Local<EvictionState> state);

}  // namespace quorvex_render::loading
