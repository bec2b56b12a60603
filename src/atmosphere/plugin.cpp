/*
 * Registers the resources and systems of the atmosphere with the app, both for start-up and for
 * every update.
 */
#include "atmosphere/plugin.hpp"

#include "atmosphere/board_audio.hpp"
#include "atmosphere/coins.hpp"
#include "atmosphere/cries.hpp"
#include "atmosphere/fireworks.hpp"
#include "atmosphere/look.hpp"
#include "atmosphere/moments.hpp"
#include "atmosphere/sparks.hpp"
#include "engine/schedule.hpp"
#include "show/vendors.hpp"

namespace vakle::atmosphere {

namespace {

template <class R>
void keep_or_insert(engine::App& app) {
    // A resource that is already in the world stays untouched, so a Moments inserted earlier with
    // its own random state keeps it.
    if (!app.world().has_resource<R>()) app.insert_resource(R{});
}

}  // namespace

void AtmospherePlugin::build(engine::App& app) {
    keep_or_insert<BoardSound>(app);
    keep_or_insert<Moments>(app);
    keep_or_insert<Cries>(app);
    // The second system takes SparkAssets as a required resource, hence the fixed order.
    app.add_systems(engine::STARTUP, engine::group(engine::sys<&set_up_sparks>(),
                                                   engine::sys<&set_up_firework_look>().after<&set_up_sparks>()));
    // The chain runs its systems in the listed order, so the launches and the swell set by moments
    // are in place before launch_fireworks and board_audio run. The cries and the coins stand
    // outside that chain.
    app.add_systems(engine::UPDATE,
                    engine::group(engine::group(engine::sys<&moments>(), engine::sys<&launch_fireworks>(),
                                                engine::sys<&fly_fireworks>(), engine::sys<&firework_models>(),
                                                engine::sys<&board_audio>().after<&quorvex_render::audio::apply_volumes>())
                                      .chain(),
                                  engine::sys<&cries>().after<&show::stand_vendors>(), engine::sys<&fly_coins>()));
}

}  // namespace vakle::atmosphere
