// Distance culling of world doodads: models below a terrain tile or a map object get a camera
// distance from their size, and are hidden beyond it. Terrain, map-object and liquid meshes are
// hidden a few times a second when their bounding sphere lies beyond DrawDistance::world_limit.
//
//   app.world().resource_mut<culling::DrawDistance>()->limit = 400.0f;
#pragma once

#include <cmath>
#include <limits>

#include <glm/glm.hpp>

#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/wmo.hpp"

namespace quorvex_render::culling {

// Resource: how far models are drawn.
struct DrawDistance {
    float base = 60.0f;        // a model of size zero
    float per_radius = 40.0f;  // added per unit of scaled bounding radius
    float limit = 600.0f;      // the largest distance a model gets
    float world_limit = std::numeric_limits<float>::infinity();  // terrain, map objects and liquids
};

// The camera distance beyond which the entity is hidden; inserted once.
struct Cullable {
    float distance = 0.0f;
};

// The largest axis scale of an affine matrix, the first axis signed by the determinant.
float largest_scale(const glm::mat4& m);
// min(base + scale * radius * per_radius, limit); a NaN limit gives the sum.
float cull_distance(const DrawDistance& draw, float scale, float radius);
// Hidden beyond the distance, else inherited (compared squared).
engine::Visibility distance_visibility(const glm::vec3& viewer, const glm::vec3& at, float distance);

using NewModels = engine::Query<engine::Entity, const spawn::M2Model, const engine::GlobalTransform,
                                const engine::ChildOf, engine::Added<spawn::M2Model>>;
using ParentLinks = engine::Query<const engine::ChildOf>;
using WorldOwners = engine::Query<engine::Entity, engine::Opt<const terrain::TerrainSpawned>, engine::Opt<const wmo::WmoSpawned>>;
using Viewers = engine::Query<const engine::GlobalTransform, engine::With<engine::render::Camera>,
                              engine::With<camera::OrbitCamera>>;
using CulledModels = engine::Query<const Cullable, const engine::GlobalTransform, engine::Visibility>;

// POST_UPDATE, after transform propagation: a Cullable for each new model whose grandparent or
// a higher ancestor is a tile or a map object.
void assign_cull_distances(engine::Commands cmds, NewModels models, ParentLinks parents, WorldOwners owners,
                           engine::Res<DrawDistance> draw);
// POST_UPDATE, after transform propagation: hides Cullable entities beyond their distance from
// the orbit camera; nothing without one.
void cull_models(Viewers viewers, CulledModels models);

// Seconds between two refreshes of the world meshes' visibility.
inline constexpr float WORLD_REFRESH = 0.2f;

// Hidden when the box's sphere (centre through the whole transform, radius the unscaled
// half-extent length) lies wholly beyond the distance from the viewer; equal stays visible.
engine::Visibility world_mesh_visibility(const glm::vec3& viewer, const engine::GlobalTransform& global,
                                         const engine::render::Aabb& box, float distance);
// Whether the material is a terrain, map-object or liquid material.
bool culled_material(const engine::render::Material& material);

using WorldMeshes = engine::Query<const engine::render::Mesh3d, const engine::render::MeshMaterial3d,
                                  engine::Opt<const engine::render::EntityBounds>, const engine::GlobalTransform,
                                  engine::Visibility>;

// POST_UPDATE, after transform propagation: every 0.2 s of frame time, and at once when
// DrawDistance changes, shows or hides the terrain, map-object and liquid meshes by their
// distance from the orbit camera. The box is the entity's EntityBounds, else its mesh's bounds.
void refresh_distance_culling(std::optional<engine::Res<engine::Time>> time, engine::Res<DrawDistance> draw, Viewers viewers,
                              WorldMeshes meshes, std::optional<engine::Res<engine::render::RenderContext>> ctx,
                              engine::Local<float> countdown);

}  // namespace quorvex_render::culling
