#include "quorvex_render/static_batches.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

#include "engine/name.hpp"

namespace quorvex_render::batching {

namespace render = engine::render;

std::size_t BatchGroupKeyHash::operator()(const BatchGroupKey& k) const noexcept {
    std::size_t h = std::hash<uint64_t>{}(k.material);
    auto mix = [&h](uint64_t v) { h ^= std::hash<uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix((uint64_t{static_cast<uint32_t>(k.cell_x)} << 32) | static_cast<uint32_t>(k.cell_z));
    mix((uint64_t{k.distance_class} << 1) | (k.casts_shadow ? 1u : 0u));
    return h;
}

DistanceClass distance_class(float d) {
    if (d <= 120.0f) return {0, 128.0f};
    if (d <= 240.0f) return {1, 256.0f};
    return {2, 512.0f};
}

int32_t batch_cell(float v, float cell) {
    const double c = std::floor(static_cast<double>(v) / cell);
    if (std::isnan(c)) return 0;
    if (c >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (c <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(c);
}

render::Mesh merge_meshes(const BatchArrays& a, std::span<const glm::mat4> transforms) {
    const std::size_t V = a.positions.size(), n = transforms.size();
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uv0, uv1;
    std::vector<uint32_t> indices;
    positions.reserve(V * n);
    normals.reserve(V * n);
    uv0.reserve(V * n);
    uv1.reserve(V * n);
    indices.reserve(a.indices.size() * n);
    for (std::size_t k = 0; k < n; ++k) {
        const glm::mat3 linear(transforms[k]);
        const glm::vec3 t(transforms[k][3]);
        const glm::mat3 normal_map = glm::transpose(glm::inverse(linear));
        for (const glm::vec3& p : a.positions) positions.push_back(linear * p + t);
        for (std::size_t i = 0; i < V; ++i) {
            const glm::vec3 m = normal_map * (i < a.normals.size() ? a.normals[i] : glm::vec3(0.0f));
            const float len = glm::length(m);
            const glm::vec3 unit = len > 0.0f && std::isfinite(len) ? m / len : glm::vec3(0.0f);
            normals.push_back(std::isfinite(unit.x) && std::isfinite(unit.y) && std::isfinite(unit.z) ? unit
                                                                                                       : glm::vec3(0.0f));
            uv0.push_back(i < a.uv0.size() ? a.uv0[i] : glm::vec2(0.0f));
            uv1.push_back(i < a.uv1.size() ? a.uv1[i] : glm::vec2(0.0f));
        }
        const auto offset = static_cast<uint32_t>(k * V);
        for (uint32_t i : a.indices) indices.push_back(i + offset);
    }
    return build_mesh(std::move(positions), std::move(normals), std::move(uv0), std::move(uv1), std::move(indices));
}

std::vector<engine::Entity> take_member_entities(std::vector<BatchMember>& members) {
    std::vector<engine::Entity> out;
    for (BatchMember& m : members) {
        if (!m.mesh_entity) continue;
        out.push_back(*m.mesh_entity);
        m.taken = m.mesh_entity;
        m.mesh_entity.reset();
    }
    return out;
}

void gather_static_batches(engine::Commands cmds, NewCullables models, BatchChildren batches,
                           engine::Res<spawn::SharedModelAssets> shared, std::optional<engine::Res<engine::Time>> time,
                           engine::ResMut<StaticBatches> groups) {
    if (!time) return;
    const auto now = static_cast<float>((*time)->elapsed_secs());
    for (auto [e, cullable, global, model, animator, children] : models) {
        if (!animator.bone_matrices.empty() || !model.model) continue;
        const float d = cullable.distance;
        const DistanceClass cls = distance_class(d);
        const glm::vec3 at(global.matrix[3]);
        const int32_t cx = batch_cell(at.x, cls.cell), cz = batch_cell(at.z, cls.cell);
        const float radius = culling::largest_scale(global.matrix) * model.model->m2.bounding_radius;
        bool joined = false;
        for (engine::Entity child : children.list) {
            auto row = batches.get(child);
            if (!row) continue;
            const spawn::M2Batch& batch = std::get<0>(*row);
            if (batch.animated) continue;
            auto arrays = spawn::shared_batch_handle(*shared, model.model, batch.batch);
            if (!arrays) continue;
            const BatchGroupKey key{batch.material.id(), cx, cz, std::get<2>(*row) == nullptr, cls.index};
            auto [it, fresh] = groups->groups.try_emplace(key);
            BatchGroup& group = it->second;
            if (fresh) {
                group.material = batch.material;
                group.arrays = std::move(arrays);
                group.anchor = {(static_cast<float>(cx) + 0.5f) * cls.cell, at.y, (static_cast<float>(cz) + 0.5f) * cls.cell};
            }
            BatchMember member;
            member.transform = global.matrix;
            member.mesh_entity = child;
            member.owner = e;
            member.draw_distance = d;
            member.radius = radius;
            group.members.push_back(member);
            group.dirty = true;
            group.changed_at = now;
            joined = true;
        }
        if (joined) cmds.entity(e).insert(Batched{});
    }
}

void drop_removed_members(engine::Commands cmds, engine::RemovedComponents<Batched> removed, Alive alive,
                          std::optional<engine::Res<engine::Time>> time, engine::ResMut<StaticBatches> groups) {
    const std::vector<engine::Entity> gone = removed.read();
    if (gone.empty() || !time) return;
    const std::unordered_set<uint64_t> owners = [&] {
        std::unordered_set<uint64_t> s;
        for (engine::Entity e : gone) s.insert(e.to_bits());
        return s;
    }();
    const auto now = static_cast<float>((*time)->elapsed_secs());
    for (auto& [key, group] : groups->groups) {
        bool changed = false;
        std::erase_if(group.members, [&](const BatchMember& m) {
            if (!owners.contains(m.owner.to_bits())) return false;
            changed = true;
            // A living owner draws its copies itself again; a despawned one took them along.
            if (m.hidden && alive.contains(m.owner) && alive.contains(*m.hidden))
                cmds.entity(*m.hidden).insert(engine::Visibility::Inherited);
            return true;
        });
        if (changed) {
            group.dirty = true;
            group.changed_at = now;
        }
    }
}

void update_static_batches(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time, engine::ResMut<StaticBatches> groups,
                           std::optional<engine::Res<engine::render::RenderContext>> ctx, Alive alive,
                           MergedEntities merged) {
    render::Renderer* renderer = ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;
    if (!renderer || !time) return;
    render::Assets<render::Mesh>& meshes = renderer->meshes();
    const auto now = static_cast<float>((*time)->elapsed_secs());
    std::size_t in_flight = 0;
    for (const auto& [key, group] : groups.get().groups) in_flight += group.task ? 1 : 0;
    std::vector<BatchGroupKey> finished_groups;
    for (auto& [key, group] : groups.bypass_change_detection().groups) {
        if (group.task) {
            auto done = group.task->task.poll();
            if (done) {
                group.task.reset();
                --in_flight;
                if (done->ok()) {
                    StaticGroup bounds{glm::vec3(std::numeric_limits<float>::infinity()),
                                       glm::vec3(-std::numeric_limits<float>::infinity()), 0.0f};
                    for (const BatchMember& m : group.members) {
                        const glm::vec3 t(m.transform[3]);
                        bounds.min = glm::min(bounds.min, t - glm::vec3(m.radius));
                        bounds.max = glm::max(bounds.max, t + glm::vec3(m.radius));
                        bounds.range = std::max(bounds.range, m.draw_distance);
                    }
                    auto current = group.batch_entity ? merged.get(*group.batch_entity) : std::nullopt;
                    if (current) {
                        meshes.insert(std::get<1>(*current).handle, std::move(done->value()));
                        cmds.entity(*group.batch_entity).insert(bounds);
                    } else {
                        auto spawned = cmds.spawn(render::Mesh3d{meshes.add(std::move(done->value()))},
                                                  render::MeshMaterial3d{group.material},
                                                  engine::Transform::from_translation(group.anchor),
                                                  engine::Visibility::Inherited, bounds,
                                                  engine::Name{"static batch"});
                        if (!key.casts_shadow) spawned.insert(render::NotShadowCaster{});
                        group.batch_entity = spawned.id();
                    }
                    // The merged mesh draws the taken copies now: hide their own entities.
                    for (BatchMember& m : group.members) {
                        if (!m.taken) continue;
                        if (alive.contains(*m.taken)) cmds.entity(*m.taken).insert(engine::Visibility::Hidden);
                        m.hidden = m.taken;
                        m.taken.reset();
                    }
                } else {
                    group.dirty = true;
                }
            }
        }
        if (group.task || !group.dirty || now - group.changed_at < QUIET_SECONDS) continue;
        if (group.members.empty()) {
            finished_groups.push_back(key);
            continue;
        }
        if (in_flight >= MAX_MERGES) continue;
        group.dirty = false;
        std::vector<glm::mat4> transforms;
        transforms.reserve(group.members.size());
        for (const BatchMember& m : group.members) {
            glm::mat4 t = m.transform;
            t[3] -= glm::vec4(group.anchor, 0.0f);
            transforms.push_back(t);
        }
        take_member_entities(group.members);
        group.task = MergeTask{engine::async_compute_pool().spawn(
            [arrays = group.arrays, transforms = std::move(transforms)] {
                return arrays ? merge_meshes(*arrays, transforms) : render::Mesh{};
            })};
        ++in_flight;
    }
    for (const BatchGroupKey& key : finished_groups) {
        auto it = groups.bypass_change_detection().groups.find(key);
        if (it->second.batch_entity && alive.contains(*it->second.batch_entity))
            cmds.entity(*it->second.batch_entity).despawn();
        groups.bypass_change_detection().groups.erase(it);
    }
    groups.set_changed();
}

void cull_static_groups(culling::Viewers viewers, StaticGroups groups) {
    auto first = viewers.begin();
    if (first == viewers.end()) return;
    const glm::vec3 viewer = std::get<0>(*first).translation();
    for (auto [group, visibility] : groups) {
        const glm::vec3 nearest = glm::clamp(viewer, group.min, group.max);
        visibility.set_if_neq(culling::distance_visibility(viewer, nearest, group.range));
    }
}

}  // namespace quorvex_render::batching
