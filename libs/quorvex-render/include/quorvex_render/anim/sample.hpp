// Sampling keyed tracks: vector, quaternion and float samplers, spherical interpolation, and the
// pose of every bone of a model for one sequence at one time.
//
//   auto t = quorvex_render::anim::sample_vec3_track(bone.translation, key_list, time, global_time, loops);
//   auto pose = quorvex_render::model::sample_track(model, sequence, time, global_time);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "quorvex_formats/m2.hpp"
#include "quorvex_render/model/loaded.hpp"

namespace quorvex_render::anim {

// One bone's local transform in engine axes.
struct BonePose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
};

// Values as stored (client axes); nothing when the track has no usable keys for the key list.
std::optional<glm::vec3> sample_vec3_track(const quorvex_formats::m2::Track<quorvex_formats::m2::Vec3>& track,
                                           std::size_t key_list, float time, float global_time,
                                           std::span<const uint32_t> global_loops);
std::optional<glm::quat> sample_quat_track(const quorvex_formats::m2::Track<quorvex_formats::m2::Quat>& track,
                                           std::size_t key_list, float time, float global_time,
                                           std::span<const uint32_t> global_loops);
std::optional<float> sample_f32_track(const quorvex_formats::m2::Track<float>& track, std::size_t key_list,
                                      float time, float global_time, std::span<const uint32_t> global_loops);
// Integer tracks (switches, texture slots) never interpolate: the value of the last key at or
// before the time.
std::optional<uint8_t> sample_u8_track(const quorvex_formats::m2::Track<uint8_t>& track, std::size_t key_list,
                                       float time, float global_time, std::span<const uint32_t> global_loops);
std::optional<uint16_t> sample_u16_track(const quorvex_formats::m2::Track<uint16_t>& track, std::size_t key_list,
                                         float time, float global_time, std::span<const uint32_t> global_loops);

// Spherical interpolation from q0 to q1 along the short arc.
glm::quat slerp(glm::quat q0, glm::quat q1, float f);

// A bone's local matrix T(t + pivot - parent pivot) R(r) S(s), pivots in engine axes.
glm::mat4 bone_local(glm::vec3 t, glm::quat r, glm::vec3 s, glm::vec3 pivot, glm::vec3 parent_pivot);

}  // namespace quorvex_render::anim

namespace quorvex_render::model {

// Index i inside the source after following its alias chain, at most as many steps as the source
// has sequences.
std::size_t follow_alias(const SequenceSource& source, std::size_t i);

// One pose per bone of the model, in engine axes. `sequence` must index the merged table.
std::vector<anim::BonePose> sample_track(const LoadedModel& model, std::size_t sequence, float time,
                                         float global_time);

}  // namespace quorvex_render::model
