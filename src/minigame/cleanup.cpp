/*
 * Strips a finished minigame's records and leftover entities from the world, and separately keeps
 * a local match in step with the pads seated on the couch. The clean-up acts on the world
 * directly, while the match upkeep runs each frame and goes through queued commands. That upkeep
 * decides from a mask of seated pads, where zero stands for both no couch and no pads.
 */
#include "minigame/cleanup.hpp"

#include "minigame/arcade/arcade.hpp"
#include "minigame/barrels/barrels.hpp"
#include "minigame/beam/beam.hpp"
#include "minigame/bomb/bomb.hpp"
#include "minigame/cannon/cannon.hpp"
#include "minigame/coins/coins.hpp"
#include "minigame/fireball.hpp"
#include "minigame/formula/formula.hpp"
#include "minigame/giant/giant.hpp"
#include "minigame/mash/mash.hpp"
#include "minigame/sheep/sheep.hpp"
#include "minigame/snow/snow.hpp"
#include "minigame/sync/sync.hpp"
#include "minigame/tiles/tiles.hpp"
#include "minigame/whack/whack.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {

void clear_minigame_resources(engine::World& world) {
    // Balls in flight belong to no list; however the minigame ended, none outlives it.
    std::vector<engine::Entity> balls;
    for (const engine::Entity e : world.entities()) {
        if (world.has<Fireball>(e) || world.has<sync::MirrorBall>(e)) balls.push_back(e);
        if (!world.has<world::Pawn>(e)) continue;
        auto unit = world.get_mut<quorvex_render::units::Unit>(e);
        if (!unit) continue;
        unit->run_speed = BOARD_RUN_SPEED;
        unit.set_changed();
    }
    // Despawned only after the walk, so that the entity set is not changed while the loop above
    // goes through it.
    for (const engine::Entity e : balls) world.despawn(e);
    world.remove_resource<mash::Mash>();
    world.remove_resource<cannon::Cannon>();
    world.remove_resource<formula::Formula>();
    world.remove_resource<barrels::Barrels>();
    // The removed record stays in hand because its entity list is still needed; a listed entity
    // may already be gone, hence the check.
    if (auto arcade = world.remove_resource<arcade::Arcade>()) {
        for (const engine::Entity e : arcade->spawned)
            if (world.contains(e)) world.despawn(e);
    }
    world.remove_resource<snow::Snow>();
    world.remove_resource<coins::Coins>();
    world.remove_resource<whack::Whack>();
    if (auto sheep = world.remove_resource<sheep::Sheep>()) sheep::clear_sheep(*sheep, world);
    world.remove_resource<tiles::Tiles>();
    world.remove_resource<giant::Giant>();
    world.remove_resource<bomb::Bomb>();
    world.remove_resource<beam::Beam>();
}

std::uint32_t couch_slot_flags(const couch::Couch& couch) {
    std::uint32_t flags = 0;
    // Pads in slots 0 and 2 give 0x00010001.
    for (std::size_t i = 0; i < couch.pads.size(); ++i)
        if (couch.pads[i]) flags |= 1u << (8 * i);
    return flags;
}

void keep_couch_match(engine::Commands commands, std::optional<engine::Res<couch::Couch>> couch,
                      std::optional<engine::Res<Minigame>> minigame, std::optional<engine::Res<net::Match>> match) {
    const std::uint32_t flags = couch ? couch_slot_flags(**couch) : 0;
    if (flags == 0 || !minigame) {
        if (match && (*match)->local_only) commands.remove_resource<net::Match>();
        return;
    }
    // Nonzero flags mean the couch exists, so it can be dereferenced here. An existing match keeps
    // the flags it was built with, even if the seated pads change later.
    if (!match)
        commands.insert_resource(net::Match::for_couch(flags, static_cast<std::uint8_t>((*couch)->keyboard_seat)));
}

}  // namespace vakle::minigame
