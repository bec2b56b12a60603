// Pieces the spell effect and the kit effect share.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvex_render/spells.hpp"

namespace quorvex_render::spells {

// A finished task's result, its failure to run becoming the error text.
template <class T>
platform::Result<T, std::string> task_outcome(platform::Result<platform::Result<T, std::string>, engine::TaskError> done) {
    if (!done.ok()) return platform::err(done.error().text);
    return std::move(done).value();
}

// Spawns a spatial, one-shot request of sound kit `kit` under `parent` on the effects channel.
engine::Entity spawn_kit_sound(engine::Commands& cmds, engine::Entity parent, uint32_t kit);

// Plays the first id on the entity's unit, as Unit::play_anim does.
void play_first_anim(engine::Query<units::Unit>& units, engine::Entity place, const std::vector<uint16_t>& anims);

}  // namespace quorvex_render::spells
