/*
 * Hangs models on the attachment points of other models and keeps them there as the bones move.
 * attach_models waits until the owner has spawned, turns the point into an offset from its bone
 * and stores that as OnBone; follow_bones then reapplies the offset to the current bone matrices.
 * wield_or_sheath changes the wanted point and strips Attached and OnBone, which sends the item
 * through attach_models again.
 */
#include "quorvex_render/model/attach.hpp"

#include "log.hpp"
#include "quorvex_render/anim/animate.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::loading {

namespace {

glm::vec3 engine_axes(const quorvex_formats::m2::Vec3& v) { return {-v[1], v[2], -v[0]}; }

}  // namespace

engine::Transform apply_offset(const glm::mat4x3& bone, const engine::Transform& offset) {
    const anim::Placement p = anim::decompose(glm::mat4(bone) * offset.to_matrix());
    return engine::Transform{p.translation, p.rotation, p.scale};
}

// The result refers either to the animator's own matrices or to the caller's buffer, so it holds
// only while both live and until the buffer is refilled. The buffer is used when a baked model has
// no matrices of its own.
const std::vector<glm::mat4x3>& attachment_bones(const anim::M2Animator& animator, std::vector<glm::mat4x3>& baked) {
    if (!animator.bone_matrices.empty() || !animator.model || !spawn::is_baked(*animator.model))
        return animator.bone_matrices;
    const model::LoadedModel& model = *animator.model;
    const std::vector<glm::mat4> posed = spawn::posed_bones(model.bones, spawn::baked_poses(model));
    baked.assign(posed.begin(), posed.end());
    return baked;
}

void attach_models(engine::Commands commands,
                   engine::Query<engine::Entity, const AttachedTo, const engine::Transform,
                                 engine::Opt<const OffTheBones>, engine::With<ModelSpawned>, engine::Without<Attached>>
                       pending,
                   engine::Query<const ModelSpawned> spawned,
                   engine::Query<const spawn::M2Model, const anim::M2Animator> models) {
    std::vector<glm::mat4x3> baked;
    for (auto [entity, to, transform, off] : pending) {
        auto parent = spawned.get(to.parent);
        // Skipping without inserting Attached leaves the entity pending, so it is tried again on
        // the next run.
        if (!parent) continue;
        const engine::Entity root = std::get<0>(*parent).root;
        auto found = models.get(root);
        if (!found) continue;
        const auto& [m2_model, animator] = *found;
        if (!m2_model.model) continue;
        const model::LoadedModel& model = *m2_model.model;
        const quorvex_formats::m2::Attachment* point = nullptr;
        for (const auto& a : model.attachments)
            if (a.id == to.point) {
                point = &a;
                break;
            }
        if (!point) {
            detail::logger("quorvex_render::loading")
                ->warn("{}: no attachment point {}", model.name.value_or("model"), to.point);
            // Attached without OnBone ends the search: the warning is not repeated and
            // follow_bones passes the entity by.
            commands.entity(entity).insert(Attached{});
            continue;
        }
        const std::size_t bone = point->bone;
        if (bone >= model.bones.size()) {
            // It could only stand at the owner's feet: hidden, and given up once.
            detail::logger("quorvex_render::loading")
                ->warn("{}: attachment point {} is on bone {} of {}", model.name.value_or("model"), to.point, bone,
                       model.bones.size());
            commands.entity(entity).insert(Attached{}).insert(OffTheBones{}).insert(engine::Visibility::Hidden);
            continue;
        }
        const auto& bones = attachment_bones(animator, baked);
        if (bone >= bones.size()) continue;
        engine::Transform offset = transform;
        // Bone matrices act on points relative to the pivot, so the pivot is taken off. Position
        // (1, 2, 3) with pivot (1, 0, 1) gives (-2, 3, -1) - (0, 1, -1) = (-2, 2, 0), plus the
        // entity's own translation.
        offset.translation = engine_axes(point->position) - engine_axes(model.bones[bone].pivot) + transform.translation;
        // An entity hidden earlier for a bad bone becomes visible again once its point resolves.
        if (off) commands.entity(entity).remove<OffTheBones>().insert(engine::Visibility::Inherited);
        commands.entity(entity)
            .set_parent(root)
            .insert(OnBone{offset, bone})
            .insert(apply_offset(bones[bone], offset))
            .insert(Attached{});
    }
}

void follow_bones(engine::Query<const OnBone, const engine::ChildOf, engine::Transform> attached,
                  engine::Query<const anim::M2Animator> animators) {
    for (auto [on, parent, transform] : attached) {
        auto animator = animators.get(parent.parent);
        if (!animator) continue;
        // Baked models may have no matrices here; the transform set when attaching then stays in
        // place.
        const auto& bones = std::get<0>(*animator).bone_matrices;
        if (on.bone >= bones.size()) continue;
        transform.set_if_neq(apply_offset(bones[on.bone], on.offset));
    }
}

void wield_or_sheath(engine::Commands commands,
                     engine::Query<engine::Entity, AttachedTo, const Wielded, engine::Transform> items,
                     engine::Query<const Sheathed> sheathed) {
    for (auto [entity, to, wielded, transform] : items) {
        auto state = sheathed.get(to.get().parent);
        // An owner without a Sheathed component counts as having the item in hand.
        const bool sheath = state && std::get<0>(*state).value;
        const uint32_t wanted = sheath ? wielded.sheath : wielded.hand;
        if (wanted == to.get().point) continue;
        to->point = wanted;
        *transform = engine::Transform{};
        // The transform was reset above because attach_models adds its translation to the new
        // offset; the old bone placement would otherwise be carried along.
        commands.entity(entity).remove<Attached>().remove<OnBone>();
    }
}

}  // namespace quorvex_render::loading
