/*
 * Each frame this moves every model animator's clock forward, decides which animators need fresh
 * bones, samples and blends their clips, and writes the skinning matrices to the shared bone
 * palette. The system at the end runs that chain per entity in a fixed order: clock, decision,
 * pose, palette. The bone matrices kept in the animator link the last two steps, since the palette
 * write reads what the latest pose left there. Clip times are in milliseconds, and the camera
 * matters twice, for culling and update rate and for turning billboard bones.
 */
#include "quorvex_render/anim/animate.hpp"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

namespace quorvex_render::anim {

namespace {

// Normalising the columns strips scale, which quat_cast needs. The axes must have length and be
// right-handed, because a quaternion cannot hold a mirror.
glm::quat rotation_of(const glm::mat3& axes) {
    glm::mat3 n(glm::normalize(axes[0]), glm::normalize(axes[1]), glm::normalize(axes[2]));
    return glm::normalize(glm::quat_cast(n));
}

// Converts file axes to engine axes: (1, 2, 3) becomes (-2, 3, -1).
glm::vec3 engine_axes(const quorvex_formats::m2::Vec3& v) { return {-v[1], v[2], -v[0]}; }

// A column of a billboard frame, or the fallback when the cross product has no length.
glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    float len = glm::length(v);
    // A NaN length also fails the test and takes the fallback.
    return len > 0.0f ? v / len : fallback;
}

// The camera-space rotation of an axis-locked bone, rebuilt around its kept axis.
glm::quat lock_axis(glm::quat q, uint32_t flags) {
    const glm::mat3 m = glm::mat3_cast(q);
    const glm::vec3 v(0.0f, 0.0f, 1.0f);
    glm::vec3 x = m[0], y = m[1], z = m[2];
    // The flags name file axes, so X keeps the engine z column, Y keeps x and Z keeps y. With
    // several flags set, X wins over Y and Y over Z. The other two columns are crossed from the
    // kept one and the view axis v: for Z with y = (0, 1, 0), x becomes (-1, 0, 0) and z becomes
    // (0, 0, -1).
    if (flags & BONE_LOCK_X) {
        x = unit_or(glm::cross(z, v), {-1.0f, 0.0f, 0.0f});
        y = glm::cross(z, x);
    } else if (flags & BONE_LOCK_Y) {
        z = unit_or(glm::cross(v, x), {1.0f, 0.0f, 0.0f});
        y = glm::cross(z, x);
    } else {
        x = unit_or(glm::cross(v, y), {-1.0f, 0.0f, 0.0f});
        z = glm::cross(x, y);
    }
    return rotation_of(glm::mat3(x, y, z));
}

}  // namespace

// A mirrored matrix has its mirror moved into a negative x scale, and the x axis is flipped before
// the rotation is read so that the axes are right-handed. For diag(1, -1, 1) the scale is (-1, 1,
// 1) and the rotation a half turn about z.
Placement decompose(const glm::mat4& m) {
    Placement p;
    p.translation = glm::vec3(m[3]);
    glm::mat3 axes(m);
    float sign = glm::determinant(axes) < 0.0f ? -1.0f : 1.0f;
    p.scale = {glm::length(axes[0]) * sign, glm::length(axes[1]), glm::length(axes[2])};
    axes[0] *= sign;
    p.rotation = rotation_of(axes);
    return p;
}

// Resolves a model-wide index to a source and an index within it, then follows aliases to the
// record that holds the duration. An index out of range at any stage gives 0, which callers treat
// as a clip without length.
float sequence_length(const model::LoadedModel& model, std::size_t sequence) {
    if (sequence >= model.sequences.size()) return 0.0f;
    auto [s, i] = model.sequences[sequence];
    if (s >= model.sequence_sources.size()) return 0.0f;
    const auto& source = model.sequence_sources[s];
    std::size_t k = model::follow_alias(source, i);
    return k < source.sequences.size() ? static_cast<float>(source.sequences[k].duration) : 0.0f;
}

void advance(M2Animator& a, float frame_ms) {
    // Global time ignores both pause and speed, so it has to move before the early return.
    a.global_time += frame_ms;
    if (a.paused || !a.model) return;
    const model::LoadedModel& model = *a.model;
    const float step = a.speed * frame_ms;
    a.time += step;
    if (a.blend) {
        float from_length = sequence_length(model, a.blend->from);
        // The outgoing clip holds at its end while it fades, whatever the end mode.
        a.blend->from_time = from_length > 0.0f ? std::min(a.blend->from_time + step, from_length) : 0.0f;
        a.blend->elapsed += step;
        // Written as a negation so that a NaN duration ends the blend too.
        if (!(a.blend->elapsed < a.blend->duration)) a.blend.reset();
    }
    const float length = sequence_length(model, a.sequence);
    if (!(a.time >= length)) return;
    switch (a.end.kind) {
        // The remainder keeps the overshoot: 1030 in a clip of 1000 resumes at 30. A zero length
        // is handled apart because fmod by 0 gives NaN.
        case EndMode::Kind::Loop: a.time = length > 0.0f ? std::fmod(a.time, length) : 0.0f; break;
        case EndMode::Kind::Hold: a.time = length; break;
        case EndMode::Kind::Then:
            if (a.end.next < model.sequences.size()) a.start_sequence(a.end.next, EndMode::loop());
            break;
    }
}

bool wants_pose(const M2Animator& a, const std::optional<CameraView>& camera, const glm::mat4& world,
                uint32_t entity_index, uint32_t frame) {
    // The first pose comes before culling and rate limits, so even an animator with animation off
    // gets its bones filled once.
    if (!a.posed) return true;
    if (!a.animated) return false;
    if (!camera || !a.model || a.model->sequences.empty()) return true;
    const Placement placed = decompose(world);
    if (camera->frustum) {
        const auto* record = a.model->sequence_record(a.sequence);
        float bounds = std::max(record ? record->bounding_radius : 0.0f, 1.0f);
        float largest = std::max({placed.scale.x, placed.scale.y, placed.scale.z});
        // The sphere sits at the entity's origin, with a floor of 1 on the record's radius and one
        // unit of slack: radius 0.4 at scale 3 gives 1 * 3 + 1 = 4. Planes 0 to 4 cull it when it
        // lies wholly behind one.
        float radius = bounds * largest + 1.0f;
        for (std::size_t k = 0; k < 5; ++k) {
            const auto& plane = camera->frustum->planes[k];
            if (glm::dot(plane.normal, placed.translation) + plane.d + radius <= 0.0f) return false;
        }
    }
    const float d = glm::distance(camera->position, placed.translation);
    // Spreads distant poses over frames by entity index. Unsigned wrap is harmless because 2 and 4
    // divide 2^32: entity 5 at quarter rate poses on frame 2 (5 - 2 = 3) and again on frame 6 (5 -
    // 6 wraps, remainder 3). Quarter-rate frames are also half-rate frames.
    const uint32_t stagger = entity_index - frame;
    if (d > QUARTER_RATE_DISTANCE) return stagger % 4 == 3;
    if (d > HALF_RATE_DISTANCE) return stagger % 2 == 1;
    return true;
}

void pose(M2Animator& a, const std::optional<CameraView>& camera, glm::quat model_rotation) {
    a.posed = true;
    if (!a.model || a.model->sequences.empty() || a.bone_matrices.empty()) return;
    const model::LoadedModel& model = *a.model;
    if (a.sequence >= model.sequences.size()) return;
    std::vector<BonePose> poses = model::sample_track(model, a.sequence, a.time, a.global_time);
    if (a.blend && a.blend->from < model.sequences.size()) {
        const std::vector<BonePose> from = model::sample_track(model, a.blend->from, a.blend->from_time, a.global_time);
        // The weight belongs to the new clip: 50 of 200 elapsed gives 0.25, so three quarters of
        // the old pose remain.
        const float w = std::clamp(a.blend->elapsed / a.blend->duration, 0.0f, 1.0f);
        for (std::size_t k = 0; k < std::min(poses.size(), from.size()); ++k) {
            poses[k].translation = from[k].translation * (1.0f - w) + poses[k].translation * w;
            poses[k].scale = from[k].scale * (1.0f - w) + poses[k].scale * w;
            poses[k].rotation = slerp(from[k].rotation, poses[k].rotation, w);
        }
    }
    glm::quat to_camera{1.0f, 0.0f, 0.0f, 0.0f};  // B: the camera turned by Y180, in model space
    glm::quat from_model{1.0f, 0.0f, 0.0f, 0.0f};  // A: the model's rotation seen from the camera
    if (camera) {
        to_camera = glm::conjugate(model_rotation) * camera->rotation * Y180;
        from_model = glm::conjugate(camera->rotation) * model_rotation;
    }
    const std::size_t n = model.bones.size();
    std::vector<glm::quat> accumulated(n, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    std::vector<glm::mat4> matrices(n, glm::mat4(1.0f));
    for (std::size_t k = 0; k < n; ++k) {
        const auto& bone = model.bones[k];
        // Bones are solved in index order, so a parent counts only when its index is lower;
        // otherwise the bone is treated as a root.
        const bool has_parent = bone.parent >= 0 && static_cast<std::size_t>(bone.parent) < k;
        const std::size_t p = has_parent ? static_cast<std::size_t>(bone.parent) : 0;
        const glm::quat parent_rotation = has_parent ? accumulated[p] : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        const glm::vec3 parent_pivot = has_parent ? engine_axes(model.bones[p].pivot) : glm::vec3(0.0f);
        const BonePose& bp = k < poses.size() ? poses[k] : BonePose{};
        glm::quat r = bp.rotation;
        if (camera && (bone.flags & BONE_SPHERICAL_BILLBOARD)) {
            // Undoing the parent makes the accumulated rotation exactly to_camera, discarding the
            // bone's own sampled rotation.
            r = glm::conjugate(parent_rotation) * to_camera;
        } else if (camera && (bone.flags & (BONE_LOCK_X | BONE_LOCK_Y | BONE_LOCK_Z))) {
            // Here the sampled rotation does count: it is carried into camera space, locked there,
            // then carried back.
            const glm::quat w = lock_axis(from_model * parent_rotation * r, bone.flags);
            r = glm::conjugate(parent_rotation) * glm::conjugate(from_model) * w;
        }
        // Rotations are accumulated apart from the matrices, which also carry scale; children
        // inherit a billboard's turn.
        accumulated[k] = parent_rotation * r;
        const glm::mat4 local = bone_local(bp.translation, r, bp.scale, engine_axes(bone.pivot), parent_pivot);
        matrices[k] = has_parent ? matrices[p] * local : local;
        if (k < a.bone_matrices.size()) a.bone_matrices[k] = glm::mat4x3(matrices[k]);
    }
}

void write_palette(const M2Animator& a, arena::BonePalette& palette) {
    const uint64_t slots = palette.slot_count();
    for (const auto& run : a.palette) {
        const uint64_t count = run.bind ? run.bind->size() : 0;
        // Runs are clamped to the palette, with the sum in 64 bits so it cannot wrap: start 1000
        // with 40 binds in 1024 slots writes 24. A start past the end leaves an empty range.
        const uint64_t end = std::min<uint64_t>(uint64_t{run.start} + count, slots);
        const uint64_t first = std::min<uint64_t>(run.start, end);
        if (first >= end) continue;
        palette.mark(static_cast<uint32_t>(first), static_cast<uint32_t>(end));
        const uint64_t written = std::min(count, end - first);
        for (uint64_t i = 0; i < written; ++i) {
            std::size_t b = static_cast<std::size_t>(i);
            // A slot without a remap entry gets an index just past the bones, so the next check
            // skips it and its old matrix stays.
            if (run.remap) b = i < run.remap->size() ? (*run.remap)[i] : a.bone_matrices.size();
            if (b >= a.bone_matrices.size()) continue;
            // The bind matrix applies first, then the posed bone.
            palette.data[first + i] = glm::mat4(a.bone_matrices[b]) * (*run.bind)[i];
        }
    }
}

std::optional<CameraView> camera_view(const engine::render::Camera& camera, const engine::GlobalTransform& global,
                                      std::optional<float> aspect) {
    CameraView view;
    const Placement placed = decompose(global.matrix);
    view.rotation = placed.rotation;
    view.position = placed.translation;
    // Without a usable aspect the view has no frustum, so culling is off but distance still limits
    // the rate.
    if (aspect && *aspect > 0.0f && std::isfinite(*aspect)) {
        auto m = engine::render::camera_matrices(camera.projection, global.matrix, *aspect);
        view.frustum = engine::render::Frustum::from_clip(m.clip_from_world);
    }
    return view;
}

namespace {

// A viewport takes precedence over the target's own size. A zero width or height yields no aspect
// instead of a division by zero.
std::optional<float> target_aspect(const engine::render::Camera& camera,
                                   const engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>& windows,
                                   engine::render::Renderer* renderer) {
    auto ratio = [](float w, float h) -> std::optional<float> {
        if (w > 0.0f && h > 0.0f) return w / h;
        return std::nullopt;
    };
    if (camera.viewport) return ratio(float(camera.viewport->size.x), float(camera.viewport->size.y));
    if (std::holds_alternative<engine::render::WindowTarget>(camera.target)) {
        for (auto [window] : windows) return ratio(window.width(), window.height());
        return std::nullopt;
    }
    if (!renderer) return std::nullopt;
    const auto* image = renderer->images().get(std::get<engine::render::Handle<engine::render::Image>>(camera.target));
    return image ? ratio(float(image->width), float(image->height)) : std::nullopt;
}

}  // namespace

void animate_models(std::optional<engine::Res<engine::Time>> time,
                    engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                  engine::With<camera::OrbitCamera>>
                        cameras,
                    engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                    engine::Query<engine::Entity, M2Animator, const engine::GlobalTransform> animators,
                    std::optional<engine::ResMut<arena::BonePalette>> palette,
                    std::optional<engine::Res<engine::render::RenderContext>> render, engine::Local<uint32_t> frame) {
    ++*frame;
    const float frame_ms = time ? (*time)->delta_secs() * 1000.0f : 0.0f;
    engine::render::Renderer* renderer = render && (*render)->renderer ? (*render)->renderer.get() : nullptr;
    std::optional<CameraView> view;
    for (auto [camera, global] : cameras) {
        view = camera_view(camera, global, target_aspect(camera, windows, renderer));
        break;
    }
    arena::BonePalette* arena = palette ? &**palette : nullptr;
    for (auto [entity, animator_mut, global] : animators) {
        M2Animator& animator = *animator_mut;
        // Runs before the decision, so culled or rate-limited models keep time and resume at the
        // right moment.
        advance(animator, frame_ms);
        if (!wants_pose(animator, view, global.matrix, entity.index, *frame)) continue;
        pose(animator, view, decompose(global.matrix).rotation);
        if (arena && animator.posed && !animator.bone_matrices.empty() && animator.model &&
            !animator.model->sequences.empty())
            write_palette(animator, *arena);
    }
}

}  // namespace quorvex_render::anim
