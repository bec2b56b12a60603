// The per-frame batch parameters: each visible animated batch's colour, texture weights and
// texture matrices, sampled at its model's animation time and written into its M2 material.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_set>

#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/model/batch_params.hpp"
#include "quorvex_render/spawn/model.hpp"

namespace quorvex_render::model {

// The key list of a merged sequence: its index inside its source after following aliases; 0 for
// an index out of range.
std::size_t key_list_of(const LoadedModel& model, std::size_t sequence);

// Where the batch tracks of an animator's model are sampled now: the model file's own global
// loops, the current key list, the time and the global time.
SampleContext batch_context(const anim::M2Animator& animator);
// The same for the tracks of `model`, the animator's model or one of its sub-models: a sub-model
// samples its own file's global loops and the key list of its own sequence with the animation id
// the animator plays (0 when it has none), at the animator's times.
SampleContext batch_context(const anim::M2Animator& animator, const LoadedModel& model);

// Writes the four values into the material's M2 parameters when one differs exactly; the
// material is taken mutably (marked changed) only then. Returns whether it wrote.
bool write_batch_color(engine::render::Assets<engine::render::Material>& materials,
                       const engine::render::Handle<engine::render::Material>& material, const BatchColor& color);

// Post-update system: every visible animated batch (a batch without a visibility flag yet counts
// as visible), each material once per frame, sampled in the model its tracks belong to (the
// animator's, or the sub-model the batch names).
void update_batch_params(engine::Query<const spawn::M2Batch, const engine::ChildOf,
                                       engine::Opt<const engine::render::ViewVisibility>>
                             batches,
                         engine::Query<const anim::M2Animator> animators,
                         std::optional<engine::Res<engine::render::RenderContext>> render,
                         engine::Local<std::unordered_set<engine::render::AssetId>> written);

}  // namespace quorvex_render::model
