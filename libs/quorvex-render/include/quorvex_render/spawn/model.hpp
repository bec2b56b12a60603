// Spawning a loaded model: a root with the model's transform, one entity per drawn batch (and per
// skinned batch of each sub-model), the bone-palette runs, the collision shape and the animator.
//
//   spawn::SpawnResources res{meshes, materials, images, assets, palette};
//   engine::Entity root = spawn::spawn_model(cmds, res, model, engine::Transform{});
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/arena.hpp"
#include "quorvex_render/model/batch_params.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "quorvex_render/quads.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::spawn {

// On a spawned model's root.
struct M2Model {
    std::shared_ptr<const model::LoadedModel> model;
};

// On each batch entity: its track references (the BatchTracks part), material and identity.
struct M2Batch : model::BatchTracks {
    engine::render::Handle<engine::render::Material> material;
    std::size_t batch = 0;  // index in the skin's batch list
    uint16_t submesh_id = 0;
    bool animated = false;  // some referenced track is not constant
    // The sub-model of the spawned model (index into its sub_models) whose skin and tracks these
    // are; none: the model's own.
    std::optional<std::size_t> sub_model;
};

// The track references of batch `batch` of the model's skin, with an empty material and submesh
// id 0.
M2Batch batch_tracks(const model::LoadedModel& model, std::size_t batch);

// Per sub-model bone, the model bone that drives it: by name hash, then by key-bone id, else
// min(i, last model bone).
std::vector<uint16_t> remap_bones(const std::vector<quorvex_formats::m2::Bone>& bones,
                                  const model::LoadedModel& owner);

// What a spawn writes into: the renderer's stores, the shared assets and the bone palette.
struct SpawnResources {
    engine::render::Assets<engine::render::Mesh>& meshes;
    engine::render::Assets<engine::render::Material>& materials;
    engine::render::Assets<engine::render::Image>& images;
    SharedModelAssets& assets;
    arena::BonePalette& palette;
    // Particle emitters are spawned only with both; ribbons always.
    quads::QuadArena* quads = nullptr;
    quads::QuadMeshes* quad_meshes = nullptr;
};

// Queues the entities of one spawn of the model, its particle and ribbon emitters included, and
// returns its root.
engine::Entity spawn_model(engine::Commands& cmds, SpawnResources& res,
                           const std::shared_ptr<const model::LoadedModel>& model, const engine::Transform& transform);

}  // namespace quorvex_render::spawn
