/*
 * Spawns a loaded model as a root entity with one child per drawn batch, and adds sub-models,
 * particle emitters, ribbons, collision and an animator. Meshes and materials come from
 * shared_model, but each spawn with a palette allocates its own ranges in it. A range's start goes
 * to the skinned batches as a mesh tag and to the animator in its range list, which ties the two
 * together. batch_tracks finds the tracks that drive a batch, and remap_bones matches a
 * sub-model's bones to the owner's.
 */
#include "quorvex_render/spawn/model.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/name.hpp"
#include "log.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/particles.hpp"
#include "quorvex_render/ribbons.hpp"
#include "quorvex_render/spawn/batch_material.hpp"

namespace quorvex_render::spawn {

namespace {

namespace m2 = quorvex_formats::m2;

// No key array has a timestamp, or every key array has a value and all values are equal (a NaN
// differs from everything).
template <class T>
bool constant(const m2::Track<T>& track) {
    bool timed = false;
    for (const auto& keys : track.keys) timed = timed || !keys.timestamps.empty();
    // Values do not matter here: without a timestamp nothing can change over time.
    if (!timed) return true;
    const T* first = nullptr;
    for (const auto& keys : track.keys) {
        // In a track with timestamps, one empty key array is enough to count as animated.
        if (keys.values.empty()) return false;
        for (const T& v : keys.values) {
            if (!first) first = &v;
            if (!(v == *first)) return false;
        }
    }
    // first is set by now, since a timed track has at least one key array and empty ones have
    // already returned.
    return *first == *first;
}

engine::render::Aabb box_of(glm::vec3 center, glm::vec3 half) { return {center - half, center + half}; }

// Spawns one batch entity under the root.
void spawn_batch(engine::Commands& cmds, engine::Entity root, const SharedBatch& b, M2Batch tracks,
                 const engine::render::Aabb& box, std::optional<uint32_t> tag) {
    tracks.material = b.material;
    tracks.submesh_id = b.submesh_id;
    auto e = cmds.spawn(engine::render::Mesh3d{b.mesh}, engine::render::MeshMaterial3d{b.material}, std::move(tracks),
                        engine::render::EntityBounds{box}, engine::Transform{}, engine::Visibility::Inherited);
    // The child's own transform is the identity, so the batch moves with the root.
    e.set_parent(root);
    if (tag) e.insert(engine::render::MeshTag{*tag});
    if (!b.casts_shadow) e.insert(engine::render::NotShadowCaster{});
}

}  // namespace

// Resolves the batch's lookup entries into track indices and leaves a slot empty when any step is
// out of range. The index must be valid for the skin's batches, as at() throws otherwise.
M2Batch batch_tracks(const model::LoadedModel& model, std::size_t index) {
    M2Batch out;
    out.batch = index;
    const auto& b = model.skin.batches.at(index);
    const auto& ct = model.color_tracks;
    // Read as signed, so that 65535 becomes -1 and means no colour track.
    const auto color = static_cast<int16_t>(b.color_index);
    if (color >= 0 && static_cast<std::size_t>(color) < ct.colors.size()) out.color = static_cast<std::size_t>(color);
    const uint32_t slots = texture_slots(b.texture_count);
    for (uint32_t j = 0; j < slots; ++j) {
        const std::size_t entry = std::size_t{b.texture_weight_combo_index} + j;
        // Two lookups, both checked: with a combo index of 5, slot 1 reads entry 6, and the value
        // found there must itself name an existing weight track.
        if (entry < model.m2.transparency_lookup.size() && model.m2.transparency_lookup[entry] < ct.texture_weights.size())
            out.texture_weights[j] = model.m2.transparency_lookup[entry];
    }
    for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t entry = std::size_t{b.texture_transform_combo_index} + k;
        if (entry < model.m2.texture_transform_lookup.size() &&
            model.m2.texture_transform_lookup[entry] < ct.texture_transforms.size())
            out.texture_transforms[k] = model.m2.texture_transform_lookup[entry];
    }
    // Set if any track in use can change. The indices were checked above, so the tracks can be
    // read directly.
    bool animated = false;
    if (out.color) animated = !constant(ct.colors[*out.color].color) || !constant(ct.colors[*out.color].alpha);
    for (const auto& w : out.texture_weights)
        if (w) animated = animated || !constant(ct.texture_weights[*w]);
    for (const auto& t : out.texture_transforms) {
        if (!t) continue;
        const auto& r = ct.texture_transforms[*t];
        animated = animated || !constant(r.translation) || !constant(r.rotation) || !constant(r.scaling);
    }
    out.animated = animated;
    return out;
}

// Gives each bone of a sub-model the index of the owner's bone to follow. It tries the name hash
// first, then the key bone id, and finally the same position in the list.
std::vector<uint16_t> remap_bones(const std::vector<m2::Bone>& bones, const model::LoadedModel& owner) {
    std::vector<uint16_t> out;
    out.reserve(bones.size());
    const auto& targets = owner.bones;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // The u32 at record offset 12 is the bone's name hash.
        const uint32_t hash = bones[i].unknown;
        std::optional<std::size_t> found;
        // A hash of 0 counts as no name and is skipped, otherwise all unnamed bones would match
        // the first unnamed target.
        for (std::size_t k = 0; hash != 0 && k < targets.size() && !found; ++k)
            if (targets[k].unknown == hash) found = k;
        for (std::size_t k = 0; !found && bones[i].key_bone_id >= 0 && k < targets.size(); ++k)
            if (targets[k].key_bone_id == bones[i].key_bone_id) found = k;
        // The fallback is clamped to the owner's last bone: bone 12 against 10 targets becomes 9.
        if (!found) found = targets.empty() ? 0 : std::min(i, targets.size() - 1);
        out.push_back(static_cast<uint16_t>(*found));
    }
    return out;
}

engine::Entity spawn_model(engine::Commands& cmds, SpawnResources& res,
                           const std::shared_ptr<const model::LoadedModel>& model, const engine::Transform& transform) {
    const std::string name = model->name ? *model->name : fmt::format("model {}", model->file_data_id);
    const engine::Entity root = cmds.spawn(transform, engine::Visibility::Inherited, engine::Name{name}).id();

    const engine::render::Handle<engine::render::StorageBuffer> bones = res.palette.buffer;
    auto shared = shared_model(res.assets, model, res.meshes, res.materials, res.images, bones);

    std::vector<PaletteRange> ranges;
    // Baked models and models without bones get no palette range, and their sub-models are not
    // spawned either, since those need the owner's bones.
    const bool has_palette = !shared->baked && !model->bones.empty();
    if (has_palette) {
        const uint32_t start = res.palette.alloc(static_cast<uint32_t>(shared->bind->size()));
        // The model's own range comes first and has no remap, because its bones are already the
        // owner's. The tags below read its start from the front of the list.
        ranges.push_back({shared->bind, nullptr, start});
    }

    const engine::render::Aabb own = box_of(shared->center, shared->half_extents);
    for (const SharedBatch& b : shared->batches) {
        std::optional<uint32_t> tag;
        if (has_palette && b.skinned) tag = ranges.front().start;
        spawn_batch(cmds, root, b, batch_tracks(*model, b.batch), own, tag);
    }

    if (has_palette) {
        for (std::size_t index = 0; index < model->sub_models.size(); ++index) {
            const auto& sub = model->sub_models[index];
            auto sub_shared = shared_model(res.assets, sub, res.meshes, res.materials, res.images, bones);
            auto remap = std::make_shared<const std::vector<uint16_t>>(remap_bones(sub->bones, *model));
            const uint32_t start = res.palette.alloc(static_cast<uint32_t>(sub_shared->bind->size()));
            ranges.push_back({sub_shared->bind, remap, start});
            const engine::render::Aabb theirs = box_of(sub_shared->center, sub_shared->half_extents);
            // A sub-model's batches are posed by the owner's bones, so their box covers both
            // models.
            const engine::render::Aabb both{glm::min(own.min, theirs.min), glm::max(own.max, theirs.max)};
            for (const SharedBatch& b : sub_shared->batches) {
                // Without skinning a batch could not follow the owner's bones, so it is left out.
                if (!b.skinned) continue;
                M2Batch tracks = batch_tracks(*sub, b.batch);
                // Track indices from batch_tracks refer to the sub-model's own lists, and this
                // records which sub-model that is.
                tracks.sub_model = index;
                spawn_batch(cmds, root, b, std::move(tracks), both, start);
            }
        }
    }

    if (res.quads && res.quad_meshes) {
        particles::EmitterStores stores{res.meshes, *res.quad_meshes, *res.quads, res.materials};
        const std::size_t cut = particles::spawn_emitters(cmds, stores, root, model->particle_emitters, shared->textures);
        // The insert succeeds only the first time for a file id, so repeated spawns of one model
        // warn once.
        if (cut > 0 && res.assets.emitters_cut.insert(model->file_data_id).second)
            detail::logger("quorvex_render::spawn")
                ->warn("{}: {} of its {} particle emitters not spawned (at most {} a spawn, {} quad slots in all)", name, cut,
                       model->particle_emitters.size(), particles::MAX_MODEL_EMITTERS, particles::MAX_LIVE_QUADS);
    }
    ribbons::spawn_ribbons(cmds, res.meshes, res.materials, root, *model, shared->textures);
    if (shared->collision) cmds.entity(root).insert(collision::Collider{*shared->collision});

    // Takes over the ranges, so it must come after the loop that adds those of the sub-models.
    anim::M2Animator animator = model::new_animator(model, has_palette, std::move(ranges));
    // Inserts both components when the queued command runs, and reports an error if the root no
    // longer exists at that point.
    cmds.queue("insert M2Animator and M2Model",
               [root, animator = std::move(animator), m2 = M2Model{model}](engine::World& w)
                   -> platform::Result<void, engine::Error> {
                   if (!w.insert(root, m2) || !w.insert(root, animator))
                       return platform::err(engine::detail::absent_entity(root, "M2Animator and M2Model"));
                   return {};
               });
    return root;
}

}  // namespace quorvex_render::spawn
