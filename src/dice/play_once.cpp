/*
 * Replaces a unit's running animation with a given list; held units and empty lists are turned
 * away before any write.
 */
#include "dice/play_once.hpp"

namespace vakle::dice {

void play_once(quorvex_render::units::Unit& unit, std::span<const std::uint16_t> ids) {
    using Tag = quorvex_render::units::UnitMode::Tag;
    if (ids.empty() || unit.mode.is(Tag::Held)) return;
    unit.mode = quorvex_render::units::UnitMode::idle();
    unit.stand_anim = ids.front();
    unit.anims.assign(ids.begin(), ids.end());
}

}  // namespace vakle::dice
