// Ribbon emitters of spawned models: bands left behind a moving bone. Each ribbon stores edges
// (a point above and one below the emitter) that age, fall and expire; its own mesh is rewritten
// every frame as a strip through them.
//
//   ribbons::spawn_ribbons(cmds, meshes, materials, model_entity, *loaded, textures);
//   app.add_systems(engine::POST_UPDATE, engine::sys<&ribbons::update_ribbons>());
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/query.hpp"
#include "engine/render/material.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_formats/ribbons.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "quorvex_render/spawn/model.hpp"

namespace quorvex_render::ribbons {

inline constexpr std::size_t MAX_POINTS = 256;
inline constexpr float FAR_DISTANCE = 120.0f;
inline constexpr float MIN_LIFETIME = 0.01f;

struct RibbonPoint {
    glm::vec3 top{0.0f};     // world
    glm::vec3 bottom{0.0f};  // world
    float age = 0.0f;
    float fall = 0.0f;  // downward speed
};

struct RibbonState {
    std::deque<RibbonPoint> points;  // newest first
    engine::render::Handle<engine::render::Mesh> mesh;
    uint64_t ribbon = 0;  // index in the model's ribbon list
    float carry = 0.0f;
    bool written = false;
};

// Three zero vertices (position, first uv, colour) and indices 0, 1, 2, in both worlds.
engine::render::Mesh empty_ribbon_mesh();

// Alpha mode and fog of a render material's blending mode; no material gives add without fog.
std::pair<engine::render::AlphaMode, bool> ribbon_blending(std::optional<uint16_t> blending_mode);

// The material of one ribbon: its first render material's blending and flags, its first texture.
engine::render::StandardMaterial ribbon_material(const quorvex_formats::ribbons::Ribbon& record,
                                                 const model::LoadedModel& model,
                                                 std::span<const engine::render::Handle<engine::render::Image>> textures);

// One child of `model` per ribbon record, each with its own placeholder mesh and material.
void spawn_ribbons(engine::Commands& cmds, engine::render::Assets<engine::render::Mesh>& meshes,
                   engine::render::Assets<engine::render::Material>& materials, engine::Entity model,
                   const model::LoadedModel& loaded,
                   std::span<const engine::render::Handle<engine::render::Image>> textures);

// One ribbon's frame.
struct RibbonFrame {
    const model::LoadedModel& model;
    const anim::M2Animator& animator;
    glm::mat4 parent{1.0f};
    std::optional<glm::vec3> camera;
    float dt = 0.0f;  // already clamped
};

// Ages, drops and stores edges and rewrites the ribbon's mesh (when its asset exists).
void update_ribbon(RibbonState& state, const quorvex_formats::ribbons::Ribbon& record, const RibbonFrame& frame,
                   engine::render::Assets<engine::render::Mesh>& meshes);

using RibbonCameras = engine::Query<const engine::GlobalTransform, engine::With<engine::render::Camera>,
                                    engine::With<camera::OrbitCamera>>;
using RibbonParents = engine::Query<const spawn::M2Model, const anim::M2Animator, const engine::GlobalTransform>;
using RibbonEmitters = engine::Query<RibbonState, const engine::ChildOf>;

// POST_UPDATE after transform propagation.
void update_ribbons(std::optional<engine::Res<engine::Time>> time, RibbonCameras cameras, RibbonParents parents,
                    RibbonEmitters ribbons, std::optional<engine::Res<engine::render::RenderContext>> ctx);

}  // namespace quorvex_render::ribbons
