/*
 * Places the minigame systems in the update schedule, tied to the flow by the names of its
 * systems. Pawns are steered and moved first, the end test follows, and the single games then run
 * as one ordered group before the timed countdown. The edges are plain strings, so renaming or
 * moving a function named here means changing its text here as well.
 */
#include "minigame/control_plugin.hpp"

#include "engine/schedule.hpp"
#include "minigame/arcade/shapes.hpp"
#include "minigame/barrels/barrels.hpp"
#include "minigame/cannon/cannon.hpp"
#include "minigame/coins/coins.hpp"
#include "minigame/control_system.hpp"
#include "minigame/beam/beam.hpp"
#include "minigame/bomb/bomb.hpp"
#include "minigame/falling.hpp"
#include "minigame/floe/floe.hpp"
#include "minigame/formula/formula.hpp"
#include "minigame/giant/giant.hpp"
#include "minigame/mash/mash.hpp"
#include "minigame/murloc.hpp"
#include "minigame/popup.hpp"
#include "minigame/sheep/sheep.hpp"
#include "minigame/snow/snow.hpp"
#include "minigame/tiles/tiles.hpp"
#include "minigame/whack/whack.hpp"

namespace vakle::minigame {

void add_pawn_control(engine::App& app) {
    app.add_systems(engine::UPDATE, engine::sys<&control_pawns>()
                                        .after("vakle::minigame::run_minigame")
                                        .before("vakle::minigame::finish_play"));
    // The chain keeps the written order inside the group: paint_formula comes after run_formula,
    // and fuse_display after run_bomb. The two outer edges hold for the group as a whole, so a
    // game added inside it gets them too.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&floe::run_floe>(), engine::sys<&murloc_catch>(),
                                                  engine::sys<&mash::run_mash>(), engine::sys<&mash::update_key_hints>(),
                                                  engine::sys<&cannon::run_cannon>(), engine::sys<&formula::run_formula>(),
                                                  engine::sys<&formula::paint_formula>(), engine::sys<&barrels::run_barrels>(),
                                                  engine::sys<&snow::snow_game>(), engine::sys<&coins::coin_game>(),
                                                  engine::sys<&whack::whack_game>(),
                                                  engine::sys<&sheep::run_sheep>(),
                                                  engine::sys<&tiles::run_tiles>(), engine::sys<&bomb::run_bomb>(),
                                                  engine::sys<&bomb::fuse_display>(), engine::sys<&beam::run_beam>(),
                                                  engine::sys<&giant::run_giant>())
                                        .chain()
                                        .after("vakle::minigame::finish_play")
                                        .before("vakle::minigame::arcade::expire_timed"));
    app.add_systems(engine::UPDATE, engine::sys<&whack::float_popups>().after("vakle::minigame::arcade::expire_timed"));
    app.add_systems(engine::UPDATE, engine::sys<&falling_pieces>().after("vakle::minigame::show_results"));
    // No order is asked for here, so nothing may rely on the shapes being drawn before or after
    // another system.
    app.add_systems(engine::UPDATE, engine::sys<&arcade::draw_arena_shapes>());
}

}  // namespace vakle::minigame
