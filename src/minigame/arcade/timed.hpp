// Short-lived entities that remove themselves: a Timed entity is despawned once its time is up.
#pragma once

#include "engine/system.hpp"
#include "engine/time.hpp"

namespace vakle::minigame::arcade {

struct Timed {
    float left = 0.0f;  // seconds the entity still lives
};

// Every frame, also outside minigames: counts each Timed down by the frame time and despawns it
// at zero or below (a NaN never expires).
void expire_timed(engine::Commands commands, engine::Res<engine::Time> time,
                  engine::Query<engine::Entity, Timed> timed);

}  // namespace vakle::minigame::arcade
