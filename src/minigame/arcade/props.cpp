/*
 * Places models in the arena. spawn_prop uses the position exactly as given and does not ask the
 * terrain, so a caller that wants a model on the ground must work out its y first, for which
 * ground_or serves.
 */
#include "minigame/arcade/props.hpp"

#include "engine/transform.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"

namespace vakle::minigame::arcade {

float ground_or(const quorvex_render::terrain::TerrainHeights* terrain, float x, float z, float fallback) {
    if (!terrain) return fallback;
    return quorvex_render::terrain::ground_height(*terrain, x, z).value_or(fallback);
}

engine::EntityCommands spawn_prop(engine::Commands& commands, Arcade& arcade, std::uint32_t file_data_id,
                                  glm::vec3 at, glm::quat rotation, float scale) {
    const engine::Transform t =
        engine::Transform::from_translation(at).with_rotation(rotation).with_scale(glm::vec3(scale));
    auto entity = commands.spawn(quorvex_render::loading::ModelRequest::m2(file_data_id),
                                 quorvex_render::collision::NoCollision{}, t, engine::Visibility::Inherited);
    // An entity missing from this list is not despawned with the arcade record.
    arcade.spawned.push_back(entity.id());
    return entity;
}

}  // namespace vakle::minigame::arcade
