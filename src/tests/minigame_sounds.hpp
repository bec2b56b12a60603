// Counting the sounds of the minigame tests: one-shot requests in the world and the sound
// gestures queued for the following games; the spell effects spawned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <variant>
#include <vector>

#include "engine/world.hpp"
#include "net/msg.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/spells.hpp"

namespace vakle::minigame::testing {

// One-shot sound requests of the kit in the world.
inline std::size_t sound_requests(const engine::World& world, std::uint32_t kit) {
    std::size_t n = 0;
    for (const engine::Entity e : world.entities())
        if (const auto* s = world.get<quorvex_render::audio::PlaySound>(e); s && s->kit == kit) ++n;
    return n;
}

// Sound gestures {0, 7, kit} in an outbox.
inline std::size_t sound_gestures(const std::vector<net::Msg>& outbox, std::uint32_t kit) {
    std::size_t n = 0;
    for (const net::Msg& m : outbox)
        if (const auto* g = std::get_if<net::msg::Gesture>(&m.value); g && g->kind == 7 && g->id == kit) ++n;
    return n;
}

// A spell effect's fields, to compare.
inline auto spell_fields(const quorvex_render::spells::SpellEffect& e) { return std::tuple(e.caster, e.target, e.visual, e.cast); }

// The spell effects in the world.
inline std::vector<quorvex_render::spells::SpellEffect> spell_effects(const engine::World& world) {
    std::vector<quorvex_render::spells::SpellEffect> found;
    for (const engine::Entity e : world.entities())
        if (const auto* s = world.get<quorvex_render::spells::SpellEffect>(e)) found.push_back(*s);
    return found;
}

}  // namespace vakle::minigame::testing
