/*
 * Keeps the ViewWalls resource in step with the spawned world. Building triangles go into an
 * opaque and a translucent store, while tree models are reduced to upright elliptical crowns
 * fitted to their bounding boxes. Entries are keyed by the entity's bits, and the two forget
 * systems use the same key to take them out when the source component is removed.
 */
#include "quorvex_render/view_walls.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "log.hpp"
#include "quorvex_render/spawn/batch_material.hpp"

namespace quorvex_render::sight {

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::sight"); }

glm::vec3 to_world(const glm::mat4& m, const std::array<float, 3>& client) {
    return glm::vec3(m * glm::vec4(spawn::engine_axes(client), 1.0f));
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

// Fits a crown to a model's box in world space, or returns nothing when the box is broken or its
// size is outside the crown limits.
std::optional<CrownShape> crown_of(const quorvex_formats::m2::Vec3& lo, const quorvex_formats::m2::Vec3& hi,
                                   const glm::mat4& global) {
    // NaN, infinite and inverted bounds are refused here; the last test is negated to catch NaN
    // too.
    for (int k = 0; k < 3; ++k)
        if (!finite(lo[k]) || !finite(hi[k]) || !(lo[k] <= hi[k])) return std::nullopt;
    std::array<glm::vec3, 8> corners;
    glm::vec2 centre(0.0f);
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the low or high bound per axis: i = 5 takes high, low, high.
        const std::array<float, 3> p{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
        corners[i] = to_world(global, p);
        centre += glm::vec2(corners[i].x, corners[i].z);
    }
    centre /= 8.0f;
    // The model's -Z axis on the ground. Measuring along it keeps the ellipse tight around a
    // turned model, where world axes would widen it.
    const glm::vec2 forward(-global[2][0], -global[2][2]);
    const float len = glm::length(forward);
    // A model whose -Z points straight up or down has no heading; the zero vector then leaves a
    // and b at 0.
    const glm::vec2 heading = len > 0.0f && std::isfinite(len) ? forward / len : glm::vec2(0.0f);
    const float cos = heading.x, sin = heading.y;
    float a = 0.0f, b = 0.0f;
    float bottom = std::numeric_limits<float>::infinity(), top = -std::numeric_limits<float>::infinity();
    for (const glm::vec3& c : corners) {
        const float dx = c.x - centre.x, dz = c.z - centre.y;
        // a and b are half extents along and across the heading: with heading (1, 0), a corner
        // offset of (3, -2) gives 3 and 2.
        a = std::max(a, std::abs(dx * cos + dz * sin));
        b = std::max(b, std::abs(dz * cos - dx * sin));
        bottom = std::min(bottom, c.y);
        top = std::max(top, c.y);
    }
    const float height = top - bottom, spread = std::max(a, b);
    // spread is a half width, so this refuses anything more than four times as wide as tall:
    // height 5 allows a spread of at most 10.
    if (height < CROWN_MIN_HEIGHT || spread < CROWN_MIN_SPREAD || height > CROWN_MAX_HEIGHT || spread > 2.0f * height ||
        spread > CROWN_MAX_SPREAD || !finite(centre.x) || !finite(centre.y))
        return std::nullopt;
    CrownShape shape;
    shape.spread = spread;
    shape.height = height;
    Crown& crown = shape.crown;
    // The same two perpendicular axes that a and b were measured on, so each radius belongs to its
    // axis.
    crown.axis_u_x = cos;
    crown.axis_u_z = sin;
    crown.axis_v_x = -sin;
    crown.axis_v_z = cos;
    crown.centre_x = centre.x;
    crown.centre_z = centre.y;
    crown.radius_u = CROWN_RADIUS_SCALE * a;
    crown.radius_v = CROWN_RADIUS_SCALE * b;
    crown.bottom = bottom;
    crown.crown_base = bottom + CROWN_BASE_SHARE * height;
    crown.top = top;
    return shape;
}

std::string crown_line(const std::optional<std::string>& name, const CrownShape& shape) {
    return fmt::format("crown: {} at [{:.0f}, {:.0f}] wide {:.1f} tall {:.1f}", name ? *name : std::string("?"),
                       shape.crown.centre_x, shape.crown.centre_z, shape.spread, shape.height);
}

void register_view_walls(engine::Commands cmds, NewBuildings buildings, engine::ResMut<ViewWalls> walls) {
    for (auto [e, spawned, global] : buildings) {
        cmds.entity(e).insert(ViewRegistered{});
        // A building without WMO data is still marked and registers empty lists.
        WallLists lists = spawned.wmo ? wall_triangles(*spawned.wmo, global.matrix) : WallLists{};
        collision::register_triangles(walls->walls, e.to_bits(), std::move(lists.opaque));
        collision::register_triangles(walls->translucent, e.to_bits(), std::move(lists.translucent));
    }
}

void register_crowns(engine::Commands cmds, NewTreeModels models, AncestorLinks ancestors,
                     engine::ResMut<ViewWalls> walls) {
    const bool logging = std::getenv("QUORVEX_CROWN_LOG") != nullptr;
    for (auto [e, model, global, parent] : models) {
        // Marked before the tests below, so models that get no crown are marked as well.
        cmds.entity(e).insert(CrownKnown{});
        bool known = false;
        std::optional<engine::Entity> up = parent ? std::optional<engine::Entity>(parent->parent) : std::nullopt;
        // Climbs the parent links for at most CROWN_ANCESTORS steps, ending early at the root or
        // at an entity the query does not return. A model below a matching ancestor gets no crown
        // of its own.
        for (int depth = 0; up && depth < CROWN_ANCESTORS && !known; ++depth) {
            auto row = ancestors.get(*up);
            if (!row) break;
            known = std::get<2>(*row) != nullptr;
            const engine::ChildOf* link = std::get<1>(*row);
            up = link ? std::optional<engine::Entity>(link->parent) : std::nullopt;
        }
        if (known || !model.model || spawn::is_figure_model(*model.model)) continue;
        const auto& m2 = model.model->m2;
        // At least one material must have blend mode 0 or 1: modes {2, 4} are skipped, {1, 4}
        // pass. A model without materials passes too.
        if (!m2.materials.empty() &&
            std::none_of(m2.materials.begin(), m2.materials.end(), [](const auto& m) { return m.blend_mode < 2; }))
            continue;
        auto shape = crown_of(m2.bounds_min, m2.bounds_max, global.matrix);
        if (!shape) continue;
        if (logging && shape->spread > CROWN_LOG_SPREAD) log()->info("{}", crown_line(model.model->name, *shape));
        add_crown(*walls, e.to_bits(), shape->crown);
    }
}

void forget_removed_walls(engine::RemovedComponents<wmo::WmoSpawned> removed, engine::ResMut<ViewWalls> walls) {
    for (engine::Entity e : removed.read()) {
        // Looks without marking the resource changed; it is marked only once an entry is known to
        // be there.
        ViewWalls& w = walls.bypass_change_detection();
        const bool present = w.walls->triangles.contains(e.to_bits()) || w.translucent->triangles.contains(e.to_bits());
        if (!present) continue;
        walls.set_changed();
        collision::unregister_collider(w.walls, e.to_bits());
        collision::unregister_collider(w.translucent, e.to_bits());
    }
}

void forget_removed_crowns(engine::RemovedComponents<spawn::M2Model> removed, engine::ResMut<ViewWalls> walls) {
    for (engine::Entity e : removed.read()) {
        ViewWalls& w = walls.bypass_change_detection();
        // Many removed models had no crown, and those must not flag a change.
        if (!w.crowns->crowns.contains(e.to_bits())) continue;
        walls.set_changed();
        remove_crown(w, e.to_bits());
    }
}

}  // namespace quorvex_render::sight
