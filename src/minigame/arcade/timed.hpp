// Short-lived entities that remove themselves: a Timed entity is despawned once its time is up.
#pragma once

#include <cstdint>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"

namespace vakle::minigame::arcade {

struct Timed {
    float left = 0.0f;  // seconds the entity still lives
};

// Every frame, also outside minigames: counts each Timed down by the frame time and despawns it
// at zero or below (a NaN never expires).
void expire_timed(engine::Commands commands, engine::Res<engine::Time> time,
                  engine::Query<engine::Entity, Timed> timed);

// A minigame's effect model that removes itself: the M2 file, kept out of the collision world and
// never cut by the see-through, placed by `at`, gone after `life` seconds.
engine::Entity spawn_effect(engine::Commands& commands, std::uint32_t file, float life, const engine::Transform& at);

}  // namespace vakle::minigame::arcade
