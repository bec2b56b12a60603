/*
 * Drains the sound queue that event staging fills, so a kit queued twice plays twice and none is
 * left over.
 */
#include "show/sounds.hpp"

#include "quorvex_render/audio.hpp"

namespace vakle::show {

void play_stage_sounds(engine::Commands commands, engine::ResMut<Stage> stage) {
    if (stage.get().sounds.empty()) return;
    for (const std::uint32_t kit : stage->sounds)
        quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit});
    stage->sounds.clear();
}

}  // namespace vakle::show
