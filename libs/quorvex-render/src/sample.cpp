/*
 * Samples animation tracks at a moment in time and turns them into bone poses. The typed sample
 * functions share one template, which picks a key list, searches it and blends the neighbouring
 * keys, giving nullopt when there are no keys. sample_track resolves sequence aliases first, then
 * samples each bone, fills gaps with a rest value and converts the result to the renderer's axes.
 */
#include "quorvex_render/anim/sample.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <concepts>
#include <type_traits>

namespace quorvex_render::anim {
namespace m2 = quorvex_formats::m2;

namespace {

// The key list and local time a track samples, or null when it has none.
template <class T>
const m2::SequenceKeys<T>* choose_keys(const m2::Track<T>& track, std::size_t key_list, float& time,
                                       float global_time, std::span<const uint32_t> global_loops) {
    // A global track ignores the sequence and its time and loops its first key list on the global
    // clock: global time 2500 with length 1000 samples at 500. A missing or zero length samples at
    // 0.
    if (track.has_global_sequence) {
        if (track.keys.empty()) return nullptr;
        float length = track.global_sequence < global_loops.size()
                           ? static_cast<float>(global_loops[track.global_sequence])
                           : 0.0f;
        time = length > 0.0f ? std::fmod(global_time, length) : 0.0f;
        return &track.keys.front();
    }
    if (key_list >= track.keys.size()) return nullptr;
    return &track.keys[key_list];
}

glm::vec3 to_glm(const m2::Vec3& v) { return {v[0], v[1], v[2]}; }
// The track stores w last, while the glm constructor takes it first.
glm::quat to_glm(const m2::Quat& q) { return glm::quat(q[3], q[0], q[1], q[2]); }
float to_glm(float f) { return f; }
uint8_t to_glm(uint8_t v) { return v; }
uint16_t to_glm(uint16_t v) { return v; }

glm::vec3 mix(glm::vec3 a, glm::vec3 b, float f) { return a * (1.0f - f) + b * f; }
glm::quat mix(glm::quat a, glm::quat b, float f) { return slerp(a, b, f); }
float mix(float a, float b, float f) { return a + (b - a) * f; }
// Never blends, but must exist: the integer test in sample is a plain if, so the mix call is
// compiled for integer tracks too.
template <std::integral I>
I mix(I a, I, float) { return a; }

template <class T>
auto sample(const m2::Track<T>& track, std::size_t key_list, float time, float global_time,
            std::span<const uint32_t> global_loops) -> std::optional<decltype(to_glm(std::declval<T>()))> {
    const auto* keys = choose_keys(track, key_list, time, global_time, global_loops);
    if (!keys) return std::nullopt;
    const auto& ts = keys->timestamps;
    // Only keys that have both a timestamp and a value count.
    std::size_t n = std::min(ts.size(), keys->values.size());
    if (n == 0) return std::nullopt;
    // Leading timestamps not greater than the time; a NaN time is below every key.
    std::size_t base = 0;
    // Binary search over timestamps that must ascend. With keys at 0, 100, 200, 300 and time 250,
    // base goes to 2 and stays there, so e = 3 and the blend runs between keys 2 and 3 with f =
    // 0.5.
    std::size_t size = n;
    while (size > 1) {
        std::size_t half = size / 2;
        base = time >= static_cast<float>(ts[base + half]) ? base + half : base;
        size -= half;
    }
    std::size_t e = base + (time >= static_cast<float>(ts[base]) ? 1 : 0);
    // Times before the first key hold its value, and times from the last key on hold the last.
    if (e == 0) return to_glm(keys->values[0]);
    if (e >= n) return to_glm(keys->values[n - 1]);
    std::size_t a = e - 1;
    std::size_t b = e;
    // Interpolation 0 holds the earlier key until the next one; every other mode is blended
    // linearly, or by slerp for rotations.
    if (track.interpolation == 0 || std::is_integral_v<T>) return to_glm(keys->values[a]);
    float ta = static_cast<float>(ts[a]);
    float tb = static_cast<float>(ts[b]);
    // Two keys with the same timestamp would divide by zero.
    float f = tb > ta ? (time - ta) / (tb - ta) : 0.0f;
    return mix(to_glm(keys->values[a]), to_glm(keys->values[b]), f);
}

}  // namespace

std::optional<glm::vec3> sample_vec3_track(const m2::Track<m2::Vec3>& track, std::size_t key_list, float time,
                                           float global_time, std::span<const uint32_t> global_loops) {
    return sample(track, key_list, time, global_time, global_loops);
}

std::optional<glm::quat> sample_quat_track(const m2::Track<m2::Quat>& track, std::size_t key_list, float time,
                                           float global_time, std::span<const uint32_t> global_loops) {
    return sample(track, key_list, time, global_time, global_loops);
}

std::optional<float> sample_f32_track(const m2::Track<float>& track, std::size_t key_list, float time,
                                      float global_time, std::span<const uint32_t> global_loops) {
    return sample(track, key_list, time, global_time, global_loops);
}

std::optional<uint8_t> sample_u8_track(const m2::Track<uint8_t>& track, std::size_t key_list, float time,
                                       float global_time, std::span<const uint32_t> global_loops) {
    return sample(track, key_list, time, global_time, global_loops);
}

std::optional<uint16_t> sample_u16_track(const m2::Track<uint16_t>& track, std::size_t key_list, float time,
                                         float global_time, std::span<const uint32_t> global_loops) {
    return sample(track, key_list, time, global_time, global_loops);
}

glm::quat slerp(glm::quat q0, glm::quat q1, float f) {
    float d = glm::dot(q0, q1);
    // q and -q are the same rotation, so flipping one takes the shorter way round: a dot of -0.5
    // becomes 0.5, and theta falls from 120 to 60 degrees.
    if (d < 0.0f) {
        q1 = -q1;
        d = -d;
    }
    // For nearly equal rotations sin(theta) approaches 0, so a normalized linear blend replaces
    // the division.
    if (d > 0.99999988f) return glm::normalize(q0 * (1.0f - f) + q1 * f);
    float theta = std::acos(d);
    return (q0 * std::sin((1.0f - f) * theta) + q1 * std::sin(f * theta)) / std::sin(theta);
}

// Scales, then rotates, then moves the bone to its pivot as seen from the parent's pivot. With no
// translation, a pivot at 5 and a parent pivot at 3 give an offset of 2.
glm::mat4 bone_local(glm::vec3 t, glm::quat r, glm::vec3 s, glm::vec3 pivot, glm::vec3 parent_pivot) {
    return glm::translate(glm::mat4(1.0f), t + pivot - parent_pivot) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

}  // namespace quorvex_render::anim

namespace quorvex_render::model {

std::size_t follow_alias(const SequenceSource& source, std::size_t i) {
    const auto& list = source.sequences;
    // The step limit ends the walk even when aliases form a circle. A target out of range is
    // returned as it is; tracks without a global sequence then find no keys.
    for (std::size_t step = 0; step < list.size(); ++step) {
        if (i >= list.size()) break;
        const auto& record = list[i];
        if (!(record.flags & quorvex_formats::m2::SEQUENCE_ALIAS) || record.alias_target == i) break;
        i = record.alias_target;
    }
    return i;
}

// The sequence must be a valid index into model.sequences, since it is used unchecked. The result
// has one pose per model bone, and bones the source lacks keep the default pose.
std::vector<anim::BonePose> sample_track(const LoadedModel& model, std::size_t sequence, float time,
                                         float global_time) {
    std::vector<anim::BonePose> poses(model.bones.size());
    auto [s, first] = model.sequences[sequence];
    const SequenceSource& source = model.sequence_sources[s];
    std::size_t i = follow_alias(source, first);
    // Source 0 is the model itself; other sources bring their own bones, matched by position in
    // the list.
    const auto& bones = s == 0 ? model.bones : source.bones;
    std::span<const uint32_t> loops = source.global_loops;
    for (std::size_t k = 0; k < poses.size() && k < bones.size(); ++k) {
        const auto& bone = bones[k];
        glm::vec3 t = anim::sample_vec3_track(bone.translation, i, time, global_time, loops).value_or(glm::vec3(0.0f));
        glm::quat r = anim::sample_quat_track(bone.rotation, i, time, global_time, loops)
                          .value_or(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        glm::vec3 sc = anim::sample_vec3_track(bone.scale, i, time, global_time, loops).value_or(glm::vec3(1.0f));
        // Changes axes from (x, y, z) to (-y, z, -x), so (1, 2, 3) becomes (-2, 3, -1). The
        // rotation's vector part follows the same mapping with w unchanged, and scale only swaps
        // places because it has no direction.
        poses[k].translation = {-t.y, t.z, -t.x};
        poses[k].rotation = glm::quat(r.w, -r.y, r.z, -r.x);
        poses[k].scale = {sc.y, sc.z, sc.x};
    }
    return poses;
}

}  // namespace quorvex_render::model
