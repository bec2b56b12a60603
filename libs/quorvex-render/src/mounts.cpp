// Mount models under their riders and the riders' seat height.
#include "quorvex_render/mounts.hpp"

#include <algorithm>

#include "quorvex_render/collision.hpp"

namespace quorvex_render::units {

// Gives each mounted rider one mount model as a child and clears it away when Mount is removed.
// `spawned` marks the work as done, so later runs skip the rider.
void update_mounts(engine::Commands cmds, engine::Query<engine::Entity, Mount> mounts,
                   engine::RemovedComponents<Mount> removed, engine::Query<engine::Entity, const MountModel> mount_models,
                   engine::Query<const loading::ModelSpawned, engine::With<Unit>> riders,
                   engine::Query<engine::Transform, engine::Without<Unit>> transforms) {
    for (auto [rider, mount] : mounts) {
        if (mount.get().spawned) continue;
        mount->spawned = cmds.spawn(mount.get().model, engine::Transform{}, engine::Visibility::Inherited,
                                    collision::NoCollision{}, MountModel{rider})
                             .set_parent(rider)
                             .id();
    }
    for (engine::Entity rider : removed.read()) {
        // A Mount given again since keeps its own new model.
        std::optional<engine::Entity> current;
        if (auto again = mounts.get(rider)) current = std::get<1>(*again).get().spawned;
        // An empty `current` compares unequal to every entity, so without a new mount all models
        // of this rider go.
        for (auto [entity, model] : mount_models)
            if (model.rider == rider && entity != current) cmds.entity(entity).despawn();
        if (current) continue;
        auto spawned = riders.get(rider);
        if (!spawned) continue;
        // Undoes the height set by seat_riders, so a dismounted rider stands on its own origin
        // again.
        if (auto found = transforms.get(std::get<0>(*spawned).root)) std::get<0>(*found)->translation.y = 0.0f;
    }
}

// Lifts the rider's model root, not the rider entity, onto the mount. Until the mount's model is
// there no seat is found and the height stays as it was.
void seat_riders(engine::Query<const Mount, const loading::ModelSpawned, const engine::GlobalTransform> riders,
                 engine::Query<engine::Transform, engine::Without<Mount>> transforms, spells::SpawnedModels spawned,
                 spells::Models models, spells::WorldTransforms world) {
    const spells::Figures figures{spawned, models, world};
    for (auto [mount, own, rider_world] : riders) {
        if (!mount.spawned) continue;
        std::optional<float> seat;
        if (auto point = spells::attachment_position(*mount.spawned, 0, figures)) {
            // Both heights are in world space, so their difference is the lift: a point at 12.5
            // over a rider at 10 gives 2.5.
            seat = point->y - rider_world.translation().y;
        } else if (auto mount_model = spawned.get(*mount.spawned)) {
            if (auto data = models.get(std::get<0>(*mount_model).root); data && std::get<0>(*data).model)
                seat = SEAT_RADIUS_SHARE * std::get<0>(*data).model->m2.bounding_radius;
        }
        if (!seat) continue;
        if (auto found = transforms.get(own.root)) std::get<0>(*found)->translation.y = *seat;
    }
}

}  // namespace quorvex_render::units
