// Bone animation: advancing every model's animator, choosing which models are posed this frame,
// composing the bone matrices (with camera-facing bones) and writing the skinning palette.
//
//   app.add_systems(engine::POST_UPDATE, engine::sys<&quorvex_render::anim::animate_models>()
//                                            .before(engine::TRANSFORM_PROPAGATE));
#pragma once

#include <cstdint>
#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/anim/sample.hpp"
#include "quorvex_render/arena.hpp"
#include "quorvex_render/camera.hpp"

namespace quorvex_render::anim {

// A half turn about the up axis, with w = cos(pi / 2) as f32.
inline const glm::quat Y180{-4.371139e-8f, 0.0f, 1.0f, 0.0f};

// Bone flags that turn a bone towards the camera.
inline constexpr uint32_t BONE_SPHERICAL_BILLBOARD = 0x08;
inline constexpr uint32_t BONE_LOCK_X = 0x10;
inline constexpr uint32_t BONE_LOCK_Y = 0x20;
inline constexpr uint32_t BONE_LOCK_Z = 0x40;

// Distances beyond which a model is posed every second and every fourth frame.
inline constexpr float HALF_RATE_DISTANCE = 60.0f;
inline constexpr float QUARTER_RATE_DISTANCE = 120.0f;

// The camera as the animation sees it.
struct CameraView {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // world rotation, axes normalised
    glm::vec3 position{0.0f};
    std::optional<engine::render::Frustum> frustum;
};

// Rotation, translation and scale of a world matrix: the axes normalised for the rotation, the
// x scale carrying the sign of the determinant.
struct Placement {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
};
Placement decompose(const glm::mat4& m);

// The duration in ms of a merged sequence after following its alias; 0 when the chain ends
// outside its source or the index is out of range.
float sequence_length(const model::LoadedModel& model, std::size_t sequence);

// Advances the global time, the time and the fade by `frame_ms`, and handles the sequence's end.
void advance(M2Animator& animator, float frame_ms);

// Whether the model is posed this frame: never-posed models and unanimated ones once; animated
// ones by the camera's frustum and their distance (staggered by entity index and frame counter).
bool wants_pose(const M2Animator& animator, const std::optional<CameraView>& camera, const glm::mat4& world,
                uint32_t entity_index, uint32_t frame);

// Samples and blends the pose and composes `bone_matrices`; camera-facing bones turn towards the
// camera when there is one. Sets `posed`.
void pose(M2Animator& animator, const std::optional<CameraView>& camera, glm::quat model_rotation);

// Writes the animator's palette runs (clipped to the arena) and widens the arena's dirty range.
void write_palette(const M2Animator& animator, arena::BonePalette& palette);

// The view of the first entity with a camera and an orbit camera; the frustum needs the target's
// aspect (viewport, primary window or target image) and is none when that is unknown.
std::optional<CameraView> camera_view(const engine::render::Camera& camera, const engine::GlobalTransform& global,
                                      std::optional<float> aspect);

// The post-update system: advance, pose and write the palette of every animator.
void animate_models(std::optional<engine::Res<engine::Time>> time,
                    engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                  engine::With<camera::OrbitCamera>>
                        cameras,
                    engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                    engine::Query<engine::Entity, M2Animator, const engine::GlobalTransform> animators,
                    std::optional<engine::ResMut<arena::BonePalette>> palette,
                    std::optional<engine::Res<engine::render::RenderContext>> render, engine::Local<uint32_t> frame);

}  // namespace quorvex_render::anim
