// Broken bits of an arena that drop away, turning slowly, and vanish.
#pragma once

#include "engine/ecs.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"

namespace vakle::minigame {

// A falling piece: its downward speed and the time it has left.
struct Falling {
    float speed = 0.0f;  // yards per second, downward
    float life = 0.0f;   // seconds
};

inline constexpr float FALL_GRAVITY = 19.0f;  // yards per second, gained each second
inline constexpr float FALL_TURN = 0.6f;      // radians per second about the piece's own x axis

// One frame of one piece; false once its life has run out.
bool fall_piece(Falling& piece, engine::Transform& transform, float dt);

// Every piece each frame, on the virtual clock; pieces whose life ran out are despawned.
void falling_pieces(engine::Commands commands, engine::Res<engine::Time> time,
                    engine::Query<engine::Entity, Falling, engine::Transform> pieces);

}  // namespace vakle::minigame
