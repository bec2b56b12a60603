// Fireballs in flight as a fireball dodge leaves them: the leading game's, thrown through its own
// spawner, and a following game's mirrored ones.
#pragma once

#include <cstddef>

#include "engine/ecs.hpp"
#include "minigame/fireball.hpp"
#include "minigame/minigame.hpp"
#include "minigame/sync/sync.hpp"

namespace vakle::minigame::testing {

// Two balls of each kind over the middle of the running minigame.
inline void throw_balls(engine::World& world) {
    Minigame& mg = *world.resource_ptr<Minigame>();
    engine::CommandQueue queue;
    engine::Commands commands(world, queue);
    spawn_fireball(commands, mg, mg.middle + glm::vec3(0.0f, 1.0f, 0.0f), {1.0f, 0.0f, 0.0f}, 14.0f);
    spawn_fireball(commands, mg, mg.middle + glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, 0.0f, 1.0f}, 11.0f);
    world.apply_commands(queue);
    world.spawn(sync::MirrorBall{{-1.0f, 0.0f, 0.0f}, 14.0f}, engine::Transform::from_translation(mg.middle));
    world.spawn(sync::MirrorBall{{0.0f, 0.0f, -1.0f}, 11.0f}, engine::Transform::from_translation(mg.middle));
}

// The fireballs and mirrored fireballs in the world.
inline std::size_t balls_in(const engine::World& world) {
    std::size_t n = 0;
    for (const engine::Entity e : world.entities())
        if (world.has<Fireball>(e) || world.has<sync::MirrorBall>(e)) ++n;
    return n;
}

}  // namespace vakle::minigame::testing
