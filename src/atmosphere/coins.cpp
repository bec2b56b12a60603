/*
 * Moves each burst coin by one time step per frame, poses it from its age and despawns it once it
 * reports its end. Velocity and position carry over between frames, while rotation and scale are
 * set afresh from the age.
 */
#include "atmosphere/coins.hpp"

#include <algorithm>

#include "show/coins.hpp"

namespace vakle::atmosphere {

bool fly_burst_coin(BurstCoin& coin, engine::Transform& transform, float dt) {
    coin.age += dt;
    if (coin.age < 0.0f) return true;
    if (coin.age > COIN_LIFE) return false;
    coin.velocity.y -= COIN_GRAVITY * dt;
    transform.translation += coin.velocity * dt;
    // The downward test lets a coin that has just bounced rise again; the factors below turn a
    // landing at -5 into a climb at 1.6.
    if (transform.translation.y < coin.floor && coin.velocity.y < 0.0f) {
        transform.translation.y = coin.floor;
        if (coin.bounced) {
            coin.velocity = glm::vec3(0.0f);
        } else {
            coin.bounced = true;
            coin.velocity *= glm::vec3(0.45f, -0.32f, 0.45f);
        }
    }
    transform.rotation = show::scaled_axis_turn(coin.age * coin.spin);
    const float grow = std::min(coin.age / 0.08f, 1.0f);
    const float fade = std::clamp((COIN_LIFE - coin.age) / 0.3f, 0.0f, 1.0f);
    transform.scale = glm::vec3(fade * grow * 1.3f);
    return true;
}

void fly_coins(engine::Res<engine::Time> time, engine::Query<engine::Entity, BurstCoin, engine::Transform> coins,
               engine::Commands commands) {
    const float dt = time->delta_secs();
    for (auto [entity, coin, transform] : coins)
        if (!fly_burst_coin(*coin, *transform, dt)) commands.entity(entity).despawn();
}

}  // namespace vakle::atmosphere
