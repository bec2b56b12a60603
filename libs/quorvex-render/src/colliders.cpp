/*
 * Mirrors collider components into the world's collision store, keyed by the entity's bits. New
 * colliders are registered and marked, a lost marker takes them out again, and moved ones are
 * registered anew at their new place. A moving collider also carries the grounded units that stand
 * on it.
 */
#include "quorvex_render/colliders.hpp"

#include <cmath>
#include <vector>

namespace quorvex_render::collision {

// Gives the map that takes a point fixed to the collider from its old place to its new one, as
// after times the inverse of before. With a move from (10,0,0) to (12,1,0), the point (11,5,0)
// goes to (13,6,0). A zero or non-finite determinant has no inverse and gives none.
std::optional<glm::mat4> carry_map(const glm::mat4& before, const glm::mat4& after) {
    const glm::mat3 linear(before);
    const float det = glm::determinant(linear);
    if (det == 0.0f || !std::isfinite(det)) return std::nullopt;
    const glm::mat3 inv = glm::inverse(linear);
    glm::mat4 undo(inv);
    undo[3] = glm::vec4(-(inv * glm::vec3(before[3])), 1.0f);
    return after * undo;
}

bool same_placement(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            if (!(a[c][r] == b[c][r])) return false;
    return true;
}

void enter_collider(WorldCollision& world, engine::Entity e, const Collider& collider, const glm::mat4& global) {
    static const std::vector<CollisionTriangle> none;
    // A collider without triangles is registered with an empty list, so the store still knows the
    // entity.
    const auto& triangles = collider.triangles ? *collider.triangles : none;
    register_triangles(world.store, e.to_bits(), transform_triangles(triangles, global));
}

void register_colliders(engine::Commands cmds, NewColliders colliders, KeptOut kept_out,
                        engine::ResMut<WorldCollision> world) {
    auto excluded = [&](engine::Entity e) {
        auto marks = kept_out.get(e);
        return marks && (std::get<1>(*marks) != nullptr || std::get<2>(*marks) != nullptr);
    };
    for (auto [e, collider, global, parent] : colliders) {
        if (excluded(e) || (parent && excluded(parent->parent))) continue;
        cmds.entity(e).insert(ColliderRegistered{});
        enter_collider(*world, e, collider, global.matrix);
    }
}

void forget_colliders(engine::RemovedComponents<ColliderRegistered> removed, engine::ResMut<WorldCollision> world) {
    for (engine::Entity e : removed.read()) {
        // Flagged here by hand, so the world counts as changed only when a collider really went.
        world.set_changed();
        unregister_collider(world.bypass_change_detection().store, e.to_bits());
    }
}

void move_colliders(RegisteredColliders colliders, ColliderMarks marks, CarriedUnits units,
                    engine::ResMut<WorldCollision> world, engine::RemovedComponents<ColliderRegistered> gone,
                    engine::Local<std::unordered_map<uint64_t, glm::mat4>> seen) {
    // A collider that went (despawned, or out and back through the marker) is forgotten: back in,
    // it is first only seen again, not moved from where it was before it went.
    for (engine::Entity e : gone.read()) seen->erase(e.to_bits());
    // Column 1 marks colliders to be followed, column 2 those that carry nobody; either mark also
    // works from the parent.
    auto marked = [&](engine::Entity e, int which) {
        auto m = marks.get(e);
        if (!m) return false;
        return which == 1 ? std::get<1>(*m) != nullptr : std::get<2>(*m) != nullptr;
    };
    for (auto [e, collider, global, parent] : colliders) {
        const bool has_parent = parent != nullptr;
        if (!marked(e, 1) && !(has_parent && marked(parent->parent, 1))) continue;
        const glm::mat4& now = global.matrix;
        auto [slot, first] = seen->try_emplace(e.to_bits(), now);
        // The first sighting only stores the matrix, since there is no earlier place to move from.
        if (first) continue;
        const glm::mat4 before = slot->second;
        slot->second = now;
        if (same_placement(before, now)) continue;
        const bool carries = !marked(e, 2) && !(has_parent && marked(parent->parent, 2));
        // A collider that cannot be inverted (scaled to nothing) carries nobody.
        const std::optional<glm::mat4> move = carries ? carry_map(before, now) : std::nullopt;
        if (move) {
            // Units are tested and moved while the store still holds the old triangles. After
            // enter_collider the surface would be at its new place and a unit would no longer be
            // found on it.
            const CollisionStore& store = world.get().store.get();
            for (auto [u, transform, unit] : units) {
                if (unit.airborne) continue;
                const glm::vec3 p = transform.get().translation;
                const std::optional<float> h = ground_hit_on_collider(store, e.to_bits(), p.x, p.z);
                // The negated comparison also turns away a NaN height.
                if (!h || !(std::abs(*h - p.y) < CARRY_REACH)) continue;
                transform->translation = glm::vec3(*move * glm::vec4(p, 1.0f));
            }
        }
        world.set_changed();
        enter_collider(world.bypass_change_detection(), e, collider, now);
    }
}

}  // namespace quorvex_render::collision
