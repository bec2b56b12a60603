// Stolen coins flying from the robbed pawn to the thief.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/ecs.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"

namespace vakle::show {

// A coin in flight along the quadratic curve from, via, to.
struct StolenCoin {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    glm::vec3 via{0.0f};
    float age = 0.0f;  // seconds since launch; negative while the coin waits
    glm::vec3 spin{0.0f};  // turning rate about x, y and z, radians per second
};

inline constexpr float COIN_FLIGHT = 0.7f;

// The rotation of a scaled axis: its length as the angle about its direction; none when zero.
glm::quat scaled_axis_turn(glm::vec3 turn);

// Advances one coin by the frame seconds and poses it; false once the flight is over.
bool fly_coin(StolenCoin& coin, engine::Transform& transform, float frame_seconds);

// Every coin each frame, by the frame clock (which the game menu pauses) and not by the show's
// pace; finished coins are despawned.
void fly_coins(engine::Res<engine::Time> time, engine::Query<engine::Entity, StolenCoin, engine::Transform> coins,
               engine::Commands commands);

}  // namespace vakle::show
