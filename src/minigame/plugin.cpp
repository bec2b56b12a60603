/*
 * Hooks the minigame systems into the update schedule as two chained groups and one lone system,
 * where a chain makes its members run one after another in the order they are listed.
 */
#include "minigame/plugin.hpp"

#include "engine/schedule.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/cleanup.hpp"
#include "minigame/flow.hpp"
#include "minigame/results.hpp"

namespace vakle::minigame {

void add_minigames(engine::App& app) {
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&run_minigame>(), engine::sys<&finish_play>(),
                                                  engine::sys<&arcade::expire_timed>())
                                        .chain());
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&show_results>(), engine::sys<&draw_aim_line>()).chain());
    app.add_systems(engine::UPDATE, engine::sys<&keep_couch_match>());
}

}  // namespace vakle::minigame
