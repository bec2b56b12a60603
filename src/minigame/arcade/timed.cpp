/*
 * Gives effect models a limited life: spawn_effect attaches the seconds left, and expire_timed
 * takes the frame time off each count and despawns the entity once nothing remains.
 */
#include "minigame/arcade/timed.hpp"

#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"

namespace vakle::minigame::arcade {

void expire_timed(engine::Commands commands, engine::Res<engine::Time> time,
                  engine::Query<engine::Entity, Timed> timed) {
    const float dt = time->delta_secs();
    timed.each([&](engine::Entity e, engine::Mut<Timed> t) {
        t->left -= dt;
        // With 0.05 s of life and frames of 0.02 s, the third pass reaches -0.01 and despawns.
        if (t->left <= 0.0f) commands.entity(e).despawn();
    });
}

engine::Entity spawn_effect(engine::Commands& commands, std::uint32_t file, float life, const engine::Transform& at) {
    return commands
        .spawn(quorvex_render::see_through::KeepWhole{}, quorvex_render::loading::ModelRequest::m2(file),
               quorvex_render::collision::NoCollision{}, Timed{life}, at)
        .id();
}

}  // namespace vakle::minigame::arcade
