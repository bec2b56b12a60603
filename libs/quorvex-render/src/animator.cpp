/*
 * Switches an animator between sequences, builds new animators and hands their palette runs back
 * to the bone arena on removal. A new animator starts on the sequence with animation id 0, or on
 * index 0 if there is none, and is flagged as animated when its bones can move. A later sequence
 * change either blends from the old pose or cuts straight to the new one.
 */
#include "quorvex_render/anim/animator.hpp"

#include <utility>

namespace quorvex_render::anim {

namespace {

// A missing record and a stored time of 0 both fall back to DEFAULT_BLEND_MS.
float blend_duration(const model::LoadedModel& model, std::size_t sequence) {
    const auto* record = model.sequence_record(sequence);
    uint16_t ms = record ? record->blend_time_in : 0;
    return ms == 0 ? DEFAULT_BLEND_MS : static_cast<float>(ms);
}

}  // namespace

void M2Animator::start_sequence(std::size_t next, EndMode mode) {
    if (!model || next >= model->sequences.size()) return;
    // The outgoing sequence and its time must be saved before the lines below overwrite them.
    blend = Blend{sequence, time, 0.0f, blend_duration(*model, next)};
    sequence = next;
    end = mode;
    time = 0.0f;
}

void M2Animator::set_sequence(std::size_t next, EndMode mode) {
    // An out-of-range index still ends a running blend, while the sequence itself stays as it was.
    blend.reset();
    if (!model || next >= model->sequences.size()) return;
    sequence = next;
    end = mode;
    time = 0.0f;
}

}  // namespace quorvex_render::anim

namespace quorvex_render::model {
namespace m2 = quorvex_formats::m2;

namespace {

constexpr uint32_t BILLBOARD_FLAGS = 0x08 | 0x10 | 0x20 | 0x40;

template <class T>
bool keyed(const m2::Track<T>& track) {
    // One key is a constant pose, so a list needs at least two timestamps to count as movement.
    for (const auto& keys : track.keys)
        if (keys.timestamps.size() > 1) return true;
    return false;
}

bool animated_bone(const m2::Bone& bone) {
    return (bone.flags & BILLBOARD_FLAGS) != 0 || keyed(bone.translation) || keyed(bone.rotation) ||
           keyed(bone.scale);
}

bool any_animated(const std::vector<m2::Bone>& bones) {
    for (const auto& bone : bones)
        if (animated_bone(bone)) return true;
    return false;
}

}  // namespace

bool has_animated_bones(const LoadedModel& model) {
    if (any_animated(model.bones)) return true;
    for (const auto& source : model.sequence_sources)
        if (any_animated(source.bones)) return true;
    return false;
}

std::optional<std::size_t> find_sequence(const LoadedModel& model, uint16_t animation_id) {
    for (std::size_t i = 0; i < model.sequences.size(); ++i) {
        const auto* record = model.sequence_record(i);
        if (record && record->animation_id == animation_id) return i;
    }
    return std::nullopt;
}

anim::M2Animator new_animator(std::shared_ptr<const LoadedModel> model, bool skinned,
                              std::vector<spawn::PaletteRange> palette) {
    anim::M2Animator a;
    a.sequence = find_sequence(*model, 0).value_or(0);
    a.animated = has_animated_bones(*model);
    if (skinned) {
        a.bone_matrices.reserve(model->bones.size());
        for (const auto& bone : model->bones) {
            glm::mat4x3 m(1.0f);
            // The translation is the bone's pivot in engine axes: pivot (1, 2, 3) becomes (-2, 3,
            // -1).
            m[3] = glm::vec3(-bone.pivot[1], bone.pivot[2], -bone.pivot[0]);
            a.bone_matrices.push_back(m);
        }
    }
    a.palette = std::move(palette);
    // Moved last because the steps above read through the pointer, which must not be null.
    a.model = std::move(model);
    return a;
}

}  // namespace quorvex_render::model

namespace quorvex_render::arena {

void release_palette(engine::On<engine::Remove<anim::M2Animator>> removed,
                     engine::Query<const anim::M2Animator> animators, std::optional<engine::ResMut<BonePalette>> arena) {
    // Without an arena there is nothing to give back; a run without bind matrices is freed with
    // length 0.
    if (!arena) return;
    auto item = animators.get(removed.target());
    if (!item) return;
    const anim::M2Animator& animator = std::get<0>(*item);
    for (const auto& run : animator.palette)
        (*arena)->free(run.start, run.bind ? static_cast<uint32_t>(run.bind->size()) : 0);
}

}  // namespace quorvex_render::arena
