// The spell effect: loading the visual, the stage machine with its timers, the missile and the
// removal of parts whose effect is gone.
#include "quorvex_render/spells.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "log.hpp"
#include "quorvex_render/audio.hpp"
#include "spell_common.hpp"

namespace quorvex_render::spells {

namespace {

constexpr float MISSILE_START_RAISE = 1.5f;
constexpr float MISSILE_AIM_RAISE = 1.0f;
constexpr float ARRIVAL_DISTANCE = 0.4f;

bool holds(const std::vector<uint32_t>& list, uint32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

std::string vec_text(glm::vec3 v) { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }

std::optional<glm::vec3> world_position(engine::Entity e, const WorldTransforms& world) {
    auto found = world.get(e);
    if (!found) return std::nullopt;
    return std::get<0>(*found).translation();
}

// Spawns one kit model of an effect and lists it under `end`.
void spawn_effect_part(engine::Commands& cmds, engine::Entity effect, const SpellEffect& spell,
                       SpellEffectState& state, engine::Entity place, const sv::ModelAttach& model, uint32_t end) {
    const engine::Entity part = spawn_kit_part(cmds, place, model, spell.caster, spell.target, KIT_MODEL_LIFE);
    cmds.entity(part).insert(EffectPart{effect});
    state.active.push_back({part, end, KIT_MODEL_LIFE});
}

void fire_event(engine::Commands& cmds, engine::Entity effect, const SpellEffect& spell, SpellEffectState& state,
                const sv::VisualEvent& event, engine::Query<units::Unit>& units) {
    const LoadedVisual& loaded = *state.loaded;
    auto kit_it = loaded.kits.find(event.spell_visual_kit_id);
    if (kit_it == loaded.kits.end()) return;
    const sv::Kit& kit = kit_it->second;
    const engine::Entity place = event.target_type == 1 ? spell.caster : spell.target;
    if (!cmds.world().contains(place)) return;
    const uint32_t end =
        event.end_event != 0 && !holds(state.reached, event.end_event) ? event.end_event : END_BY_TIMER;
    detail::logger("quorvex_render::spells")
        ->debug("spell visual {}: stage {} kit {} on {}: {} models, {} sounds, anims {}", spell.visual,
                event.start_event, event.spell_visual_kit_id, engine::to_string(place), kit.attaches.size(), kit.sounds.size(),
                kit.anims);
    for (const auto& model : kit.attaches) {
        if (model.start_delay > 0.0f)
            state.delayed.push_back({place, model.start_delay, model});
        else
            spawn_effect_part(cmds, effect, spell, state, place, model, end);
    }
    for (uint32_t sound : kit.sounds) state.active.push_back({spawn_kit_sound(cmds, place, sound), END_BY_TIMER, SOUND_LIFE});
    if (!kit.anims.empty()) play_first_anim(units, place, kit.anims);
}

void launch_missile(engine::Commands& cmds, engine::Entity effect, const SpellEffect& spell, SpellEffectState& state,
                    const sv::VisualMissile& missile, const Figures& figures) {
    glm::vec3 start(0.0f);
    if (auto point = attachment_position(spell.caster, missile.attachment, figures))
        start = *point;
    else if (auto at = world_position(spell.caster, figures.world))
        start = *at + glm::vec3(0.0f, MISSILE_START_RAISE, 0.0f);
    const engine::Entity flying =
        cmds.spawn(loading::ModelRequest::m2(missile.model), engine::Transform::from_translation(start),
                   Missile{effect, spell.target, missile.destination_attachment, missile.speed})
            .id();
    if (missile.sound_entries_id != 0) spawn_kit_sound(cmds, flying, missile.sound_entries_id);
    detail::logger("quorvex_render::spells")
        ->debug("spell visual {}: missile {} from {}", spell.visual, missile.model, vec_text(start));
    state.missile = flying;
}

// After arrival every part still waiting for a stage ends by timer instead.
void end_waiting_by_timer(SpellEffectState& state) {
    for (auto& part : state.active)
        if (part.end != END_BY_TIMER && !holds(state.reached, part.end)) {
            part.end = END_BY_TIMER;
            part.timer = KIT_MODEL_LIFE;
        }
}

void despawn_if_present(engine::Commands& cmds, engine::Entity e) {
    if (cmds.world().contains(e)) cmds.entity(e).despawn();
}

}  // namespace

engine::Entity spawn_kit_sound(engine::Commands& cmds, engine::Entity parent, uint32_t kit) {
    audio::PlaySound sound;
    sound.kit = kit;
    sound.spatial = true;
    sound.channel = audio::SoundChannel::Effects;
    return cmds.spawn(sound, engine::Transform{}).set_parent(parent).id();
}

void play_first_anim(engine::Query<units::Unit>& units, engine::Entity place, const std::vector<uint16_t>& anims) {
    if (anims.empty()) return;
    if (auto unit = units.get(place)) std::get<0>(*unit)->play_anim(anims.front());
}

VisualOutcome load_visual(std::shared_ptr<const quorvex_data::GameData> data, uint32_t visual) {
    auto read = sv::load_visuals(*data, visual);
    if (!read.ok()) return platform::err(read.error().to_string());
    LoadedVisual out{std::move(read).value(), {}};
    for (const auto& event : out.visual.events) {
        const uint32_t id = event.spell_visual_kit_id;
        if (out.kits.contains(id)) continue;
        auto kit = sv::load_kits(*data, id);
        if (!kit.ok()) return platform::err(kit.error().to_string());
        out.kits.emplace(id, std::move(kit).value());
    }
    return out;
}

void start_spell_effects(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                         engine::Query<engine::Entity, const SpellEffect, engine::Without<SpellEffectState>> effects) {
    if (!install || !(*install)->game_data) return;
    const std::shared_ptr<const quorvex_data::GameData> data = (*install)->game_data;
    for (auto [entity, spell] : effects) {
        const uint32_t visual = spell.visual;
        SpellEffectState state;
        state.task = engine::async_compute_pool().spawn([data, visual] { return load_visual(data, visual); });
        cmds.entity(entity).insert(std::move(state));
    }
}

void run_spell_effects(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time,
                       engine::Query<engine::Entity, const SpellEffect, SpellEffectState> effects,
                       engine::Query<units::Unit> units, SpawnedModels spawned, WorldTransforms world, Models models) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    const Figures figures{spawned, models, world};
    auto log = detail::logger("quorvex_render::spells");
    for (auto [effect, spell, state_mut] : effects) {
        SpellEffectState& state = *state_mut;
        if (state.task) {
            auto done = state.task->poll();
            if (!done) continue;
            state.task.reset();
            auto outcome = task_outcome(std::move(*done));
            if (!outcome.ok()) {
                log->warn("spell visual {}: {}", spell.visual, outcome.error());
                cmds.entity(effect).despawn();
                continue;
            }
            state.loaded = std::move(outcome).value();
        }
        if (!state.loaded) continue;
        const sv::Visual& visual = state.loaded->visual;

        std::vector<uint32_t> stages{1};
        if (spell.cast) {
            stages.insert(stages.end(), {2, 3});
            if (visual.missile) stages.push_back(4);
        }
        if (state.arrived) stages.insert(stages.end(), {5, 6});
        std::vector<uint32_t> fresh;
        for (uint32_t stage : stages) {
            if (holds(state.reached, stage)) continue;
            state.reached.push_back(stage);
            fresh.push_back(stage);
            std::erase_if(state.active, [&](const ActivePart& part) {
                if (part.end != stage) return false;
                despawn_if_present(cmds, part.entity);
                return true;
            });
        }

        for (const auto& event : visual.events)
            if (holds(fresh, event.start_event)) fire_event(cmds, effect, spell, state, event, units);

        if (holds(fresh, 4) && visual.missile)
            launch_missile(cmds, effect, spell, state, *visual.missile, figures);
        else if (holds(fresh, 3) && !visual.missile)
            state.arrived = true;

        if (state.arrived) end_waiting_by_timer(state);

        std::vector<DelayedPart> due;
        std::erase_if(state.delayed, [&](DelayedPart& waiting) {
            waiting.delay -= dt;
            if (waiting.delay > 0.0f) return false;
            due.push_back(std::move(waiting));
            return true;
        });
        for (const auto& waiting : due)
            if (cmds.world().contains(waiting.target))
                spawn_effect_part(cmds, effect, spell, state, waiting.target, waiting.model, END_BY_TIMER);

        std::erase_if(state.active, [&](ActivePart& part) {
            if (part.end != END_BY_TIMER) return false;
            part.timer -= dt;
            if (part.timer > 0.0f) return false;
            despawn_if_present(cmds, part.entity);
            return true;
        });

        if (state.arrived && state.active.empty() && state.delayed.empty() && !state.missile)
            cmds.entity(effect).despawn();
    }
}

void fly_missiles(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time,
                  engine::Query<engine::Entity, const Missile, engine::Transform> missiles,
                  engine::Query<SpellEffectState> states, SpawnedModels spawned, WorldTransforms world,
                  Models models) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    const Figures figures{spawned, models, world};
    for (auto [entity, missile, transform] : missiles) {
        std::optional<glm::vec3> aim = attachment_position(missile.target, missile.destination, figures);
        if (!aim)
            if (auto at = world_position(missile.target, world)) aim = *at + glm::vec3(0.0f, MISSILE_AIM_RAISE, 0.0f);
        if (aim) {
            const glm::vec3 d = *aim - transform.get().translation;
            const float l = glm::length(d);
            const float step = missile.speed * dt;
            if (l > std::max(step, ARRIVAL_DISTANCE)) {
                engine::Transform moved = transform.get();
                moved.translation += d / l * step;
                moved.look_at(moved.translation + d);
                *transform = moved;
                continue;
            }
        }
        cmds.entity(entity).despawn();
        detail::logger("quorvex_render::spells")->debug("missile arrived at {}", vec_text(transform.get().translation));
        if (auto state = states.get(missile.effect)) {
            SpellEffectState& s = *std::get<0>(*state);
            s.missile.reset();
            s.arrived = true;
            // In the frame of arrival, before stages 5 and 6 are reached and would take them.
            end_waiting_by_timer(s);
        }
    }
}

void despawn_orphan_parts(engine::Commands cmds, engine::Query<engine::Entity, const EffectPart> parts,
                          engine::Query<engine::Entity, engine::With<SpellEffect>> spell_effects,
                          engine::Query<engine::Entity, engine::With<KitEffect>> kit_effects) {
    for (auto [entity, part] : parts)
        if (!spell_effects.contains(part.owner) && !kit_effects.contains(part.owner)) cmds.entity(entity).despawn();
}

}  // namespace quorvex_render::spells
