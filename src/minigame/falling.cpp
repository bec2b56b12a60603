/*
 * Drops loose pieces under gravity, turns them and despawns each when its life runs out, without
 * testing for any ground.
 */
#include "minigame/falling.hpp"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

namespace vakle::minigame {

namespace {

glm::quat frame_turn(float dt) {
    const float half = 0.5f * FALL_TURN * dt;
    return glm::quat(std::cos(half), std::sin(half), 0.0f, 0.0f);
}

}  // namespace

bool fall_piece(Falling& piece, engine::Transform& transform, float dt) {
    // Speed is raised before the move: from rest, a 0.1 second frame gives 1.9 yards per second
    // and a drop of 0.19 yards.
    piece.speed += FALL_GRAVITY * dt;
    piece.life -= dt;
    transform.translation.y -= piece.speed * dt;
    transform.rotation = transform.rotation * frame_turn(dt);
    return piece.life > 0.0f;
}

void falling_pieces(engine::Commands commands, engine::Res<engine::Time> time,
                    engine::Query<engine::Entity, Falling, engine::Transform> pieces) {
    const float dt = time->delta_secs();
    for (auto [entity, piece, transform] : pieces)
        if (!fall_piece(*piece, *transform, dt)) commands.entity(entity).despawn();
}

}  // namespace vakle::minigame
