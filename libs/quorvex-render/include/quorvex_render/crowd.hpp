// Crowd separation: overlapping bodies pushed apart once per frame, after all movement.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/units.hpp"

namespace quorvex_render::crowd {

// Component: the footprint radius on the ground plane and the share in resolving an overlap
// (negative values count as 0).
struct Body {
    float radius = 0.0f;
    float mobility = 0.0f;
};

// One body of a frame.
struct CrowdMember {
    uint64_t id = 0;
    glm::vec3 position{0.0f};
    float radius = 0.0f;
    float mobility = 0.0f;  // 0 for a puppet
};

// Longest push of one frame.
inline constexpr float MAX_PUSH = 0.25f;

// The new ground-plane positions (x, z) of the members that move, by member index; the others
// are none. Pushes come from the positions given; a push toward a wall is dropped.
std::vector<std::optional<glm::vec2>> separate(const std::vector<CrowdMember>& members,
                                               const collision::CollisionStore& collision);

// Post-update system: writes only x and z of the moved transforms.
void separate_crowd(std::optional<engine::Res<collision::WorldCollision>> collision,
                    engine::Query<engine::Entity, const Body, engine::Transform, engine::Opt<const units::Puppet>> bodies);

}  // namespace quorvex_render::crowd
