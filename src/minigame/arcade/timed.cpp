#include "minigame/arcade/timed.hpp"

namespace vakle::minigame::arcade {

void expire_timed(engine::Commands commands, engine::Res<engine::Time> time,
                  engine::Query<engine::Entity, Timed> timed) {
    const float dt = time->delta_secs();
    timed.each([&](engine::Entity e, engine::Mut<Timed> t) {
        t->left -= dt;
        if (t->left <= 0.0f) commands.entity(e).despawn();
    });
}

}  // namespace vakle::minigame::arcade
