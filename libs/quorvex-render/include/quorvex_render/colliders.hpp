// The systems that keep the collision world in step with Collider entities: registration (skipping
// units, their children and NoCollision), removal with ColliderRegistered, and moving colliders
// that carry the units standing on them.
//
//   cmds.spawn(collision::Collider{triangles}, transform, collision::MovingCollider{});
#pragma once

#include <optional>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/units.hpp"

namespace quorvex_render::collision {

// A unit this close (up or down) to a moving collider's old surface rides along.
inline constexpr float CARRY_REACH = 0.35f;

// The affine map taking a point where it was under `before` to where it is under `after`
// (after ∘ before⁻¹); none when `before` cannot be inverted (determinant 0 or not finite).
std::optional<glm::mat4> carry_map(const glm::mat4& before, const glm::mat4& after);
// Whether the linear part and translation of two transforms are exactly equal.
bool same_placement(const glm::mat4& a, const glm::mat4& b);

// Enters the entity's collider triangles, placed by its global transform.
void enter_collider(WorldCollision& world, engine::Entity e, const Collider& collider, const glm::mat4& global);

using NewColliders = engine::Query<engine::Entity, const Collider, const engine::GlobalTransform, engine::Opt<const engine::ChildOf>,
                                   engine::Without<ColliderRegistered>>;
using KeptOut = engine::Query<engine::Entity, engine::Opt<const units::Unit>, engine::Opt<const NoCollision>>;
using RegisteredColliders = engine::Query<engine::Entity, const Collider, const engine::GlobalTransform,
                                          engine::Opt<const engine::ChildOf>, engine::With<ColliderRegistered>>;
using ColliderMarks = engine::Query<engine::Entity, engine::Opt<const MovingCollider>, engine::Opt<const NoCarry>>;
using CarriedUnits = engine::Query<engine::Entity, engine::Transform, const units::Unit>;

// POST_UPDATE, after transform propagation: enters colliders not yet registered and marks them.
void register_colliders(engine::Commands cmds, NewColliders colliders, KeptOut kept_out,
                        engine::ResMut<WorldCollision> world);
// UPDATE: takes out the triangles of every entity whose ColliderRegistered went.
void forget_colliders(engine::RemovedComponents<ColliderRegistered> removed, engine::ResMut<WorldCollision> world);
// POST_UPDATE, after transform propagation: re-enters moved MovingCollider colliders, carrying
// grounded units on their old surface unless NoCarry. The placement it keeps of each is dropped
// when the collider's ColliderRegistered goes.
void move_colliders(RegisteredColliders colliders, ColliderMarks marks, CarriedUnits units,
                    engine::ResMut<WorldCollision> world, engine::RemovedComponents<ColliderRegistered> gone,
                    engine::Local<std::unordered_map<uint64_t, glm::mat4>> seen);

}  // namespace quorvex_render::collision
