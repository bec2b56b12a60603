// Mounts: the mount model under a riding unit and the rider lifted onto its seat.
//
//   cmds.entity(rider).insert(units::Mount{loading::ModelRequest::creature(display), std::nullopt});
//   ... later cmds.entity(rider).remove<units::Mount>();   // the mount goes, the rider sits down
#pragma once

#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/spells.hpp"
#include "quorvex_render/units.hpp"

namespace quorvex_render::units {

// On the mount model entity, a child of its rider.
struct MountModel {
    engine::Entity rider;
};

// The rider's seat above its own height at 0.9 x the mount's bounding radius without point 0.
inline constexpr float SEAT_RADIUS_SHARE = 0.9f;

// Spawns the mount model of each new Mount; on removal despawns it and lowers the rider's model.
void update_mounts(engine::Commands cmds, engine::Query<engine::Entity, Mount> mounts,
                   engine::RemovedComponents<Mount> removed, engine::Query<engine::Entity, const MountModel> mount_models,
                   engine::Query<const loading::ModelSpawned, engine::With<Unit>> riders,
                   engine::Query<engine::Transform, engine::Without<Unit>> transforms);

// Lifts each rider's model to the mount's attachment point 0 (or 0.9 x its bounding radius).
void seat_riders(engine::Query<const Mount, const loading::ModelSpawned, const engine::GlobalTransform> riders,
                 engine::Query<engine::Transform, engine::Without<Mount>> transforms, spells::SpawnedModels spawned,
                 spells::Models models, spells::WorldTransforms world);

}  // namespace quorvex_render::units
