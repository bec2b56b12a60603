// The model system: load tasks per model key (or per entity for Custom requests) on the async
// compute pool, the model cache's bookkeeping, and spawning loaded models under their requesters.
//
//   app.add_systems(engine::UPDATE, engine::sys<&quorvex_render::loading::update_models>());
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_render/arena.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/model/textures.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::loading {

// Spawns whose shared assets still have to be built, per frame.
inline constexpr std::size_t SPAWN_BUILD_BUDGET = 24;

// The keyed load task's work: the loader the key names; the model or the error's text.
LoadOutcome model_task(const ModelRequest& request, const ModelKind& kind, const quorvex_data::GameData& data,
                       const model::CacheFolder& cache);
// The Custom load task's work: load_m2 with exactly the given options.
LoadOutcome custom_model_task(uint32_t file_data_id, const model::ModelOptions& options,
                              const quorvex_data::GameData& data, const model::CacheFolder& cache);

// Places a loaded model under its requester: its attached items (and their pieces) as ItemModel
// requests attached to the requester, then the model itself scaled by its scale; the requester
// gets ModelSpawned.
void spawn_cached(engine::Commands& cmds, spawn::SpawnResources& res, engine::Entity requester,
                  const std::shared_ptr<const model::LoadedModel>& model);

using PendingRequests =
    engine::Query<engine::Entity, const ModelRequest, engine::Without<ModelSpawned>, engine::Without<ModelFailed>>;

// Once per frame: drains the finished keyed tasks, then answers, starts or spawns every pending
// request, and drops the keyed loads no pending request wants any more. A Custom load belongs to
// its entity's request as it was when the load began: a changed request loads anew. Does nothing
// before the install is open; loaded models wait while there is no renderer.
void update_models(engine::Commands cmds, std::optional<engine::Res<OpenedInstall>> install,
                   engine::ResMut<ModelCache> cache, PendingRequests requests,
                   std::optional<engine::Res<engine::render::RenderContext>> render,
                   engine::ResMut<spawn::SharedModelAssets> assets,
                   std::optional<engine::ResMut<arena::BonePalette>> palette,
                   std::optional<engine::ResMut<quads::QuadArena>> quad_arena,
                   std::optional<engine::ResMut<quads::QuadMeshes>> quad_meshes);

}  // namespace quorvex_render::loading
