/*
 * Moves stolen coins along their curves: fly_coins hands each one to fly_coin, which derives the
 * whole pose from the coin's age, and a coin reported as finished is despawned.
 */
#include "show/coins.hpp"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

namespace vakle::show {

glm::quat scaled_axis_turn(glm::vec3 turn) {
    const float angle = glm::length(turn);
    return angle > 0.0f ? glm::angleAxis(angle, turn / angle) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

bool fly_coin(StolenCoin& coin, engine::Transform& transform, float frame_seconds) {
    coin.age += frame_seconds;
    const float u = coin.age / COIN_FLIGHT;
    // A waiting coin keeps the transform it already has.
    if (u <= 0.0f) return true;
    if (u >= 1.0f) return false;
    const float v = 1.0f - u;
    transform.translation = v * v * coin.from + 2.0f * u * v * coin.via + u * u * coin.to;
    transform.rotation = scaled_axis_turn(coin.age * coin.spin);
    // Grows over the first eighth and shrinks over the last: u = 0.0625 gives scale 0.5.
    transform.scale = glm::vec3(std::min(8.0f * v, 1.0f) * std::min(8.0f * u, 1.0f));
    return true;
}

void fly_coins(engine::Res<engine::Time> time, engine::Query<engine::Entity, StolenCoin, engine::Transform> coins,
               engine::Commands commands) {
    const float dt = time->delta_secs();
    for (auto [entity, coin, transform] : coins)
        if (!fly_coin(*coin, *transform, dt)) commands.entity(entity).despawn();
}

}  // namespace vakle::show
