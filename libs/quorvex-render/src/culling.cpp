/*
 * Hides objects too far from the first viewer, in two ways. Models get a stored distance based on
 * their size, which cull_models() compares with the viewer on each call. Terrain, building and
 * liquid meshes share one world limit and are rechecked on a countdown or when the draw settings
 * change. Without a viewer, visibility stays as it was.
 */
#include "quorvex_render/culling.hpp"

#include <algorithm>

#include "quorvex_render/material/liquid.hpp"
#include "quorvex_render/material/terrain.hpp"
#include "quorvex_render/material/wmo.hpp"

namespace quorvex_render::culling {

// Measures the lengths of the three axis columns. For a mirrored matrix the x length counts as
// negative, so y and z decide the result.
float largest_scale(const glm::mat4& m) {
    const glm::mat3 linear(m);
    const float sign = glm::determinant(linear) < 0.0f ? -1.0f : 1.0f;
    return std::max({glm::length(linear[0]) * sign, glm::length(linear[1]), glm::length(linear[2])});
}

// Larger models stay visible further out. With base 100, 10 per radius, scale 2 and radius 5 the
// sum is 200, and a limit of 150 cuts it to 150. A NaN limit means no cap.
float cull_distance(const DrawDistance& draw, float scale, float radius) {
    const float sum = draw.base + scale * radius * draw.per_radius;
    return std::isnan(draw.limit) ? sum : std::min(sum, draw.limit);
}

engine::Visibility distance_visibility(const glm::vec3& viewer, const glm::vec3& at, float distance) {
    const glm::vec3 d = at - viewer;
    // Comparing squares avoids a square root. An object exactly at the distance is still shown.
    return glm::dot(d, d) > distance * distance ? engine::Visibility::Hidden : engine::Visibility::Inherited;
}

void assign_cull_distances(engine::Commands cmds, NewModels models, ParentLinks parents, WorldOwners owners,
                           engine::Res<DrawDistance> draw) {
    auto owner = [&](engine::Entity e) {
        auto o = owners.get(e);
        return o && (std::get<1>(*o) != nullptr || std::get<2>(*o) != nullptr);
    };
    auto parent_of = [&](engine::Entity e) -> std::optional<engine::Entity> {
        auto link = parents.get(e);
        if (!link) return std::nullopt;
        return std::get<0>(*link).parent;
    };
    for (auto [e, model, global, parent] : models) {
        bool qualifies = false;
        // The climb starts from the parent's own parent, so an owner that is the direct parent
        // does not count by itself. It stops at the first owner or at the top of the hierarchy.
        for (auto up = parent_of(parent.parent); up && !qualifies; up = parent_of(*up)) qualifies = owner(*up);
        if (!qualifies || !model.model) continue;
        // Uses the scale the model has now; the stored distance does not follow later changes by
        // itself.
        const float distance = cull_distance(*draw, largest_scale(global.matrix), model.model->m2.bounding_radius);
        cmds.entity(e).insert(Cullable{distance});
    }
}

void cull_models(Viewers viewers, CulledModels models) {
    auto first = viewers.begin();
    if (first == viewers.end()) return;
    const glm::vec3 viewer = std::get<0>(*first).translation();
    // Writes only when the value differs, so unchanged models are not written on each call.
    for (auto [cullable, global, visibility] : models)
        visibility.set_if_neq(distance_visibility(viewer, global.translation(), cullable.distance));
}

engine::Visibility world_mesh_visibility(const glm::vec3& viewer, const engine::GlobalTransform& global,
                                         const engine::render::Aabb& box, float distance) {
    const glm::vec3 centre = global.transform_point(box.center());
    const float radius = glm::length((box.max - box.min) * 0.5f);
    // Measures to the near side of a sphere around the box, so a large mesh is not hidden while
    // its edge is in range. A 6 x 8 x 0 box has radius 5 and, at limit 100, is hidden once its
    // centre is beyond 105.
    return glm::length(centre - viewer) - radius > distance ? engine::Visibility::Hidden : engine::Visibility::Inherited;
}

// Meshes with any other material keep their visibility, as the refresh below passes over them.
bool culled_material(const engine::render::Material& material) {
    return material.extension_as<terrain::TerrainExtension>() || material.extension_as<wmo::WmoExtension>() ||
           material.extension_as<liquid::LiquidExtension>();
}

void refresh_distance_culling(std::optional<engine::Res<engine::Time>> time, engine::Res<DrawDistance> draw, Viewers viewers,
                              WorldMeshes meshes, std::optional<engine::Res<engine::render::RenderContext>> ctx,
                              engine::Local<float> countdown) {
    *countdown -= time ? (*time)->delta_secs() : 0.0f;
    // A change to the draw settings skips the wait. The countdown restarts before the viewer and
    // renderer checks, so a pass that stops there also waits for the next interval.
    if (*countdown > 0.0f && !draw.is_changed()) return;
    *countdown = WORLD_REFRESH;
    auto first = viewers.begin();
    if (first == viewers.end()) return;
    const glm::vec3 viewer = std::get<0>(*first).translation();
    if (!ctx || !(*ctx)->renderer) return;
    engine::render::Renderer& renderer = *(*ctx)->renderer;
    for (auto [mesh, material, bounds, global, visibility] : meshes) {
        const engine::render::Material* m = renderer.materials().get(material.handle);
        if (!m || !culled_material(*m)) continue;
        std::optional<engine::render::Aabb> box;
        // Bounds attached to the entity take priority over those of the mesh asset. With neither,
        // the distance cannot be judged and the mesh is left as it is.
        if (bounds) box = bounds->aabb;
        else if (const engine::render::Mesh* asset = renderer.meshes().get(mesh.handle)) box = asset->bounds();
        if (!box) continue;
        visibility.set_if_neq(world_mesh_visibility(viewer, global, *box, draw->world_limit));
    }
}

}  // namespace quorvex_render::culling
