/*
 * Keeps the materials of animated batches in step with the animator on their parent entity.
 * update_batch_params finds the model that owns a batch, batch_context turns the animator's clocks
 * into a SampleContext for that model, batch_color samples it and write_batch_color stores the
 * result. The written set limits a shared material to one update per run.
 */
#include "quorvex_render/model/batch_update.hpp"

#include "quorvex_render/anim/sample.hpp"
#include "quorvex_render/material/m2.hpp"

namespace quorvex_render::model {

// A sequence or source index out of range falls back to key list 0; otherwise the entry's source
// and index go through follow_alias.
std::size_t key_list_of(const LoadedModel& model, std::size_t sequence) {
    if (sequence >= model.sequences.size()) return 0;
    auto [s, i] = model.sequences[sequence];
    if (s >= model.sequence_sources.size()) return 0;
    return follow_alias(model.sequence_sources[s], i);
}

SampleContext batch_context(const anim::M2Animator& a) {
    SampleContext c;
    c.global_loops = a.model->m2.global_loops;
    c.key_list = key_list_of(*a.model, a.sequence);
    c.time = a.time;
    c.global_time = a.global_time;
    return c;
}

// A sub-model has its own sequence list, so the playing sequence is matched by animation id rather
// than by position. With no match, key_list keeps the default of SampleContext while both clocks
// still come from the animator.
SampleContext batch_context(const anim::M2Animator& a, const LoadedModel& model) {
    if (&model == a.model.get()) return batch_context(a);
    SampleContext c;
    c.global_loops = model.m2.global_loops;
    const auto* playing = a.model ? a.model->sequence_record(a.sequence) : nullptr;
    if (playing)
        if (auto own = find_sequence(model, playing->animation_id)) c.key_list = key_list_of(model, *own);
    c.time = a.time;
    c.global_time = a.global_time;
    return c;
}

bool write_batch_color(engine::render::Assets<engine::render::Material>& materials,
                       const engine::render::Handle<engine::render::Material>& handle, const BatchColor& color) {
    const engine::render::Material* current = materials.get(handle);
    if (!current) return false;
    const auto* ext = current->extension_as<material::M2Extension>();
    if (!ext) return false;
    const material::M2Params& p = ext->params;
    // Compares before calling get_mut, so unchanged values cause no mutable access and return
    // false.
    if (p.mesh_color == color.mesh_color && p.tex_weights == color.tex_weights && p.tex_matrix1 == color.tex_matrix1 &&
        p.tex_matrix2 == color.tex_matrix2)
        return false;
    material::M2Params& out = materials.get_mut(handle)->extension_as<material::M2Extension>()->params;
    out.mesh_color = color.mesh_color;
    out.tex_weights = color.tex_weights;
    out.tex_matrix1 = color.tex_matrix1;
    out.tex_matrix2 = color.tex_matrix2;
    return true;
}

void update_batch_params(engine::Query<const spawn::M2Batch, const engine::ChildOf,
                                       engine::Opt<const engine::render::ViewVisibility>>
                             batches,
                         engine::Query<const anim::M2Animator> animators,
                         std::optional<engine::Res<engine::render::RenderContext>> render,
                         engine::Local<std::unordered_set<engine::render::AssetId>> written) {
    // The set outlives the call, so it must be emptied or materials from the last run would be
    // skipped.
    written->clear();
    if (!render || !(*render)->renderer) return;
    auto& materials = (*render)->renderer->materials();
    for (auto [batch, parent, visibility] : batches) {
        if (!batch.animated || (visibility && !visibility->visible)) continue;
        // The first visible animated batch with a given material claims it, and later ones are
        // skipped for this run.
        if (!written->insert(batch.material.id()).second) continue;
        auto animator = animators.get(parent.parent);
        if (!animator) continue;
        const anim::M2Animator& a = std::get<0>(*animator);
        if (!a.model) continue;
        const LoadedModel* own = a.model.get();
        if (batch.sub_model) {
            if (*batch.sub_model >= own->sub_models.size() || !own->sub_models[*batch.sub_model]) continue;
            own = own->sub_models[*batch.sub_model].get();
        }
        write_batch_color(materials, batch.material, batch_color(*own, batch, batch_context(a, *own)));
    }
}

}  // namespace quorvex_render::model
