#include "minigame/cleanup.hpp"

#include "minigame/arcade/arcade.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {

void clear_minigame_resources(engine::World& world) {
    for (const engine::Entity e : world.entities()) {
        if (!world.has<world::Pawn>(e)) continue;
        auto unit = world.get_mut<quorvex_render::units::Unit>(e);
        if (!unit) continue;
        unit->run_speed = BOARD_RUN_SPEED;
        unit.set_changed();
    }
    if (auto arcade = world.remove_resource<arcade::Arcade>()) {
        for (const engine::Entity e : arcade->spawned)
            if (world.contains(e)) world.despawn(e);
    }
}

}  // namespace vakle::minigame
