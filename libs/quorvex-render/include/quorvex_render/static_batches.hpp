// Static batching: copies of one baked batch (same material) in one world cell and draw-distance
// class are merged into one mesh drawn by one "static batch" entity, on the compute pool, after a
// quiet period of 0.4 s. The copies' own batch entities are hidden while the merge draws them, and
// shown again when their owner leaves the groups while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/batching.hpp"
#include "quorvex_render/culling.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::batching {

inline constexpr float QUIET_SECONDS = 0.4f;
inline constexpr std::size_t MAX_MERGES = 24;

struct BatchGroupKey {
    engine::render::AssetId material = 0;
    int32_t cell_x = 0;
    int32_t cell_z = 0;
    bool casts_shadow = true;
    uint8_t distance_class = 0;  // 0 up to 120, 1 up to 240, 2 above
    friend bool operator==(const BatchGroupKey&, const BatchGroupKey&) = default;
};
struct BatchGroupKeyHash {
    std::size_t operator()(const BatchGroupKey& k) const noexcept;
};

struct BatchMember {
    glm::mat4 transform{1.0f};
    std::optional<engine::Entity> mesh_entity;  // the copy's own batch entity while it draws itself
    std::optional<engine::Entity> taken;        // taken by the merge in flight
    std::optional<engine::Entity> hidden;       // hidden because a finished merge draws it
    engine::Entity owner;
    float draw_distance = 0.0f;
    float radius = 0.0f;
};

struct MergeTask {
    engine::Task<engine::render::Mesh> task;
};

struct BatchGroup {
    std::vector<BatchMember> members;
    std::optional<MergeTask> task;
    engine::render::Handle<engine::render::Material> material;
    std::shared_ptr<const BatchArrays> arrays;
    std::optional<engine::Entity> batch_entity;
    glm::vec3 anchor{0.0f};
    float changed_at = 0.0f;
    bool dirty = false;
};

// Resource: the groups by key.
struct StaticBatches {
    std::unordered_map<BatchGroupKey, BatchGroup, BatchGroupKeyHash> groups;
};

// On each merged entity: the members' world bounds and their largest draw distance.
struct StaticGroup {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    float range = 0.0f;
};

// On an owner model whose batches are members.
struct Batched {};

struct DistanceClass {
    uint8_t index = 0;
    float cell = 128.0f;
};
// The class and cell size of a cull distance.
DistanceClass distance_class(float distance);
// floor(v / cell) as i32, saturating; NaN gives 0.
int32_t batch_cell(float v, float cell);

// The copies of the arrays under each transform: normals by the inverse transpose (zero when
// degenerate), indices offset by k x V.
engine::render::Mesh merge_meshes(const BatchArrays& arrays, std::span<const glm::mat4> transforms);
// Moves each member's own entity into `taken` and returns the ones that were set, in order.
std::vector<engine::Entity> take_member_entities(std::vector<BatchMember>& members);

using NewCullables = engine::Query<engine::Entity, const culling::Cullable, const engine::GlobalTransform,
                                   const spawn::M2Model, const anim::M2Animator, const engine::Children,
                                   engine::Added<culling::Cullable>, engine::Without<Batched>>;
using BatchChildren = engine::Query<const spawn::M2Batch, const engine::render::Mesh3d,
                                    engine::Opt<const engine::render::NotShadowCaster>>;
using Alive = engine::Query<engine::Entity>;
using MergedEntities = engine::Query<engine::Entity, const engine::render::Mesh3d, engine::With<StaticGroup>>;
using StaticGroups = engine::Query<const StaticGroup, engine::Visibility>;

// UPDATE, chained in this order.
void gather_static_batches(engine::Commands cmds, NewCullables models, BatchChildren batches,
                           engine::Res<spawn::SharedModelAssets> shared, std::optional<engine::Res<engine::Time>> time,
                           engine::ResMut<StaticBatches> groups);
void drop_removed_members(engine::Commands cmds, engine::RemovedComponents<Batched> removed, Alive alive,
                          std::optional<engine::Res<engine::Time>> time, engine::ResMut<StaticBatches> groups);
void update_static_batches(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time, engine::ResMut<StaticBatches> groups,
                           std::optional<engine::Res<engine::render::RenderContext>> ctx, Alive alive,
                           MergedEntities merged);
void cull_static_groups(culling::Viewers viewers, StaticGroups groups);

}  // namespace quorvex_render::batching
