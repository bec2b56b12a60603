// The coins of a burst: thrown up from a pawn, they fall, bounce once, stop and fade.
#pragma once

#include <glm/glm.hpp>

#include "engine/ecs.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"

namespace vakle::atmosphere {

struct BurstCoin {
    glm::vec3 velocity{0.0f};  // yards per second
    glm::vec3 spin{0.0f};      // scaled turning axis per second
    float age = 0.0f;          // seconds; below 0 the coin waits
    float floor = 0.0f;        // height it lands on
    bool bounced = false;
};

inline constexpr float COIN_LIFE = 1.35f;
inline constexpr float COIN_GRAVITY = 17.0f;

// Advances one coin by dt and poses it; false once it is over.
bool fly_burst_coin(BurstCoin& coin, engine::Transform& transform, float dt);

// Every burst coin each frame; finished coins are despawned.
void fly_coins(engine::Res<engine::Time> time, engine::Query<engine::Entity, BurstCoin, engine::Transform> coins,
               engine::Commands commands);

}  // namespace vakle::atmosphere
