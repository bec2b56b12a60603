// Kit models: spawning one, its start and loop animations, attachment points in the world, and
// the stand-alone kit effect.
#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "log.hpp"
#include "quorvex_render/model/attach.hpp"
#include "quorvex_render/spells.hpp"
#include "spell_common.hpp"

namespace quorvex_render::spells {

namespace {

// Floor for the lifetime stored in a Positioned part, so a kit time of 0 still gives 0.1.
constexpr float MIN_POSITIONED_LIFETIME = 0.1f;
// Largest value that fits the uint16_t cast in sequence_of; without the check 65536 would wrap to
// 0 and pick the wrong animation.
constexpr int32_t MAX_ANIMATION_ID = 65535;

// Negative ids mean that no animation was asked for, and they give the same empty result as an id
// the model has no sequence for.
std::optional<std::size_t> sequence_of(const model::LoadedModel& model, int32_t id) {
    if (id < 0 || id > MAX_ANIMATION_ID) return std::nullopt;
    return model::find_sequence(model, static_cast<uint16_t>(id));
}

// Spawns one model of a kit effect on its target and keeps it in `spawned`.
void spawn_kit_effect_part(engine::Commands& cmds, engine::Entity effect, const KitEffect& kit, KitEffectState& state,
                           const sv::ModelAttach& model) {
    // The target is passed as attach entity, caster and target alike, so a positioned part gets
    // the same entity at both ends.
    const engine::Entity part = spawn_kit_part(cmds, kit.target, model, kit.target, kit.target, kit.time);
    cmds.entity(part).insert(EffectPart{effect});
    // run_kit_effects despawns what is listed here, so a part left out would outlive its effect.
    state.spawned.push_back(part);
}

}  // namespace

// The 4x3 bone matrix is widened with a last row of 0, 0, 0, 1 before the model's world matrix is
// applied. A bone beyond the current pose gives nullopt.
std::optional<glm::mat4> bone_world_matrix(const std::vector<glm::mat4x3>& bones, const glm::mat4& model_world,
                                           std::size_t bone) {
    if (bone >= bones.size()) return std::nullopt;
    return model_world * glm::mat4(bones[bone]);
}

// Goes from the entity to its spawned root, and from there to the model, the animated pose and the
// world matrix. A missing link gives nullopt, so callers must expect that while a model is still
// loading.
std::optional<glm::vec3> attachment_position(engine::Entity entity, int32_t id, const Figures& figures) {
    if (id < 0) return std::nullopt;
    auto spawned = figures.spawned.get(entity);
    if (!spawned) return std::nullopt;
    const engine::Entity root = std::get<0>(*spawned).root;
    auto found = figures.models.get(root);
    auto world = figures.world.get(root);
    if (!found || !world) return std::nullopt;
    const auto& [m2_model, animator] = *found;
    if (!m2_model.model) return std::nullopt;
    const model::LoadedModel& model = *m2_model.model;
    auto point = std::find_if(model.attachments.begin(), model.attachments.end(),
                              [&](const auto& a) { return a.id == static_cast<uint32_t>(id); });
    // The bone index is checked against the model's bones because the pivot is read from them;
    // bone_world_matrix checks it again against the pose, which is a separate array.
    if (point == model.attachments.end() || point->bone >= model.bones.size()) return std::nullopt;
    auto matrix = bone_world_matrix(animator.bone_matrices, std::get<0>(*world).matrix, point->bone);
    if (!matrix) return std::nullopt;
    const auto& a = point->position;
    const auto& pivot = model.bones[point->bone].pivot;
    // Takes the point relative to the bone's pivot and turns model axes (x, y, z) into engine axes
    // (-y, z, -x). Pivot (1, 2, 3) and point (1.5, 2.25, 4) give (-0.25, 1, -0.5).
    const glm::vec3 local(pivot[1] - a[1], a[2] - pivot[2], pivot[0] - a[0]);
    return glm::vec3(*matrix * glm::vec4(local, 1.0f));
}

// Uses the same axis change as attachment_position: offset (1, 2, 3) becomes (-2, 3, -1). Model y
// and x map to negative engine x and z, hence the negated pitch and roll. The product applies roll
// first, then pitch, then yaw.
engine::Transform kit_offset(const sv::ModelAttach& model) {
    const glm::quat qy = glm::angleAxis(model.yaw, glm::vec3(0, 1, 0));
    const glm::quat qx = glm::angleAxis(-model.pitch, glm::vec3(1, 0, 0));
    const glm::quat qz = glm::angleAxis(-model.roll, glm::vec3(0, 0, 1));
    engine::Transform t;
    t.translation = glm::vec3(-model.offset[1], model.offset[2], -model.offset[0]);
    t.rotation = qy * qx * qz;
    t.scale = glm::vec3(model.scale);
    return t;
}

// Spawns the model in one of two ways. Without a positioner it becomes a child of `attach`, tied
// to an attachment point if the id is not negative. With one it gets no parent, starts hidden, and
// carries its offset, caster and target in Positioned.
engine::Entity spawn_kit_part(engine::Commands& cmds, engine::Entity attach, const sv::ModelAttach& model,
                              engine::Entity caster, engine::Entity target, float lifetime) {
    const loading::ModelRequest request = model.texture == 0 ? loading::ModelRequest::m2(model.model)
                                                             : loading::ModelRequest::item_model(model.model, model.texture);
    const engine::Transform offset = kit_offset(model);
    auto part = cmds.spawn(request, offset);
    if (!model.positioner) {
        part.set_parent(attach);
        if (model.attachment_id >= 0)
            part.insert(loading::AttachedTo{attach, static_cast<uint32_t>(model.attachment_id)});
    } else {
        part.insert(engine::Visibility::Hidden)
            .insert(Positioned{std::nullopt, offset, *model.positioner, caster, target, 0.0f,
                               std::max(lifetime, MIN_POSITIONED_LIFETIME)});
    }
    // One id is enough; apply_kit_anims picks the component up once the model has spawned.
    if (model.start_anim_id >= 0 || model.anim_id >= 0) part.insert(KitAnim{model.start_anim_id, model.anim_id});
    return part.id();
}

// Plays the requested animations once per part. The animator sits on the spawned root, not on the
// part, so a part whose root has no animator yet keeps its KitAnim and is tried again on the next
// run.
void apply_kit_anims(engine::Commands cmds,
                     engine::Query<engine::Entity, const KitAnim, const loading::ModelSpawned> pending,
                     engine::Query<anim::M2Animator> animators) {
    for (auto [entity, kit, spawned] : pending) {
        auto found = animators.get(spawned.root);
        if (!found) continue;
        auto animator = std::get<0>(*found);
        const model::LoadedModel* model = animator.get().model.get();
        const auto start = model ? sequence_of(*model, kit.start) : std::nullopt;
        const auto loop = model ? sequence_of(*model, kit.anim) : std::nullopt;
        // The start animation leads into the loop when both exist. Alone, a start animation holds
        // at its end and a loop animation repeats.
        if (start && loop)
            animator->set_sequence(*start, anim::EndMode::then(*loop));
        else if (start)
            animator->set_sequence(*start, anim::EndMode::hold());
        else if (loop)
            animator->set_sequence(*loop, anim::EndMode::loop());
        else
            detail::logger("quorvex_render::spells")->debug("kit model: no sequence {} / {}", kit.start, kit.anim);
        // Removed even when no sequence was found, otherwise the search and its log line would
        // repeat on every run.
        cmds.entity(entity).remove<KitAnim>();
    }
}

// Runs on a pool thread, so it works only on its own arguments. Kit 0 reads nothing and yields
// just the given models; otherwise they follow the kit's own attaches.
KitOutcome load_kit(std::shared_ptr<const quorvex_data::GameData> data, uint32_t kit,
                    std::vector<sv::ModelAttach> models) {
    sv::Kit out;
    if (kit != 0) {
        auto read = sv::load_kits(*data, kit);
        if (!read.ok()) return platform::err(read.error().to_string());
        out = std::move(read).value();
    }
    out.attaches.insert(out.attaches.end(), std::make_move_iterator(models.begin()),
                        std::make_move_iterator(models.end()));
    return out;
}

// An effect without state gets a load task and is left until a later run. After that each run
// polls the task, spawns what is due, counts down the time and finally removes the effect with its
// parts.
void run_kit_effects(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time,
                     std::optional<engine::Res<loading::OpenedInstall>> install,
                     engine::Query<engine::Entity, KitEffect, engine::Opt<KitEffectState>> effects,
                     engine::Query<units::Unit> units) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    for (auto [entity, effect_mut, state_mut] : effects) {
        if (!state_mut) {
            // Until game data is available the effect waits with its time untouched.
            if (!install || !(*install)->game_data) continue;
            const std::shared_ptr<const quorvex_data::GameData> data = (*install)->game_data;
            KitEffectState state;
            // Kit id and models are copied into the task, so it never reaches back into the
            // component from another thread.
            state.task = engine::async_compute_pool().spawn(
                [data, kit = effect_mut.get().kit, models = effect_mut.get().models] { return load_kit(data, kit, models); });
            cmds.entity(entity).insert(std::move(state));
            continue;
        }
        KitEffect& effect = *effect_mut;
        KitEffectState& state = *state_mut;
        const bool target_alive = cmds.world().contains(effect.target);
        bool loading = false;
        if (state.task) {
            if (auto done = state.task->poll()) {
                state.task.reset();
                auto outcome = task_outcome(std::move(*done));
                if (!outcome.ok()) {
                    // A failed load spawns nothing, but the effect still runs out its time and is
                    // removed below.
                    detail::logger("quorvex_render::spells")->warn("visual kit {}: {}", effect.kit, outcome.error());
                } else if (target_alive) {
                    const sv::Kit& kit = outcome.value();
                    for (const auto& model : kit.attaches) {
                        // Delayed models are counted down in this same run. With a delay of 0.5
                        // and steps of 0.25, the model is due on the run after the load finishes.
                        if (model.start_delay > 0.0f)
                            state.delayed.push_back({model.start_delay, model});
                        else
                            spawn_kit_effect_part(cmds, entity, effect, state, model);
                    }
                    for (uint32_t sound : kit.sounds) state.spawned.push_back(spawn_kit_sound(cmds, effect.target, sound));
                    play_first_anim(units, effect.target, kit.anims);
                }
            } else {
                loading = true;
            }
        }
        std::vector<sv::ModelAttach> due;
        std::erase_if(state.delayed, [&](KitDelayed& waiting) {
            waiting.delay -= dt;
            if (waiting.delay > 0.0f) return false;
            due.push_back(std::move(waiting.model));
            return true;
        });
        // Models that fall due after the target has gone are dropped, as there is nothing to
        // attach them to.
        if (target_alive)
            for (const auto& model : due) spawn_kit_effect_part(cmds, entity, effect, state, model);
        effect.time -= dt;
        // Time also runs during the load, so a slow load shortens what is seen. A pending load
        // keeps the effect past its time, but a lost target ends it at once.
        if (target_alive && (effect.time > 0.0f || loading)) continue;
        for (engine::Entity part : state.spawned)
            if (cmds.world().contains(part)) cmds.entity(part).despawn();
        cmds.entity(entity).despawn();
    }
}

}  // namespace quorvex_render::spells
