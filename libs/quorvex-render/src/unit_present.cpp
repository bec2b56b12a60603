/*
 * Eases unit models toward the direction of steering, spawns footstep sounds as units cover
 * ground, and fills the animation fallback table. The turn is written to the model root entity,
 * apart from the unit's own transform. Stride progress and the sound seed are kept per unit in
 * Footsteps.
 */
#include "quorvex_render/unit_present.hpp"

#include <cmath>

#include "log.hpp"
#include "quorvex_data/creatures.hpp"
#include "quorvex_render/audio.hpp"

namespace quorvex_render::units {

namespace {

constexpr float BACKWARDS = 0.3f;
constexpr float MIN_TURN = 0.0001f;
constexpr float STEP_SPEED = 0.5f;

}  // namespace

glm::quat wanted_model_rotation(const Unit& unit, const engine::Transform& transform) {
    const auto* s = std::get_if<UnitMode::Steer>(&unit.mode.value);
    // Without a steering order the model eases back to the unit's own facing.
    if (!s) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 local = glm::inverse(transform.rotation) * s->direction;
    const glm::vec2 flat{local.x, local.z};
    const float len = glm::length(flat);
    float yaw = 0.0f;
    if (len > 0.0f) {
        const glm::vec2 d = flat / len;
        // A local z share above 0.3 lays the model's +Z along the move, otherwise its -Z: (0, 1)
        // and (0, -1) both give yaw 0, (1, 0) gives -90 degrees.
        yaw = d.y > BACKWARDS ? std::atan2(d.x, d.y) : std::atan2(-d.x, -d.y);
    }
    return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
}

std::optional<glm::quat> turn_toward(glm::quat current, glm::quat wanted, float dt) {
    float c = glm::dot(current, wanted);
    const float angle = 2.0f * std::acos(std::min(std::fabs(c), 1.0f));
    // Written negated so that a NaN angle also ends here.
    if (!(angle > MIN_TURN)) return std::nullopt;
    // q and -q are the same rotation; the flip takes the shorter way round.
    if (c < 0.0f) {
        wanted = -wanted;
        c = -c;
    }
    // Steady turning speed: with 0.2 radians allowed and 0.8 left the share is 0.25; with 0.1 left
    // it is capped at 1.
    return blend_rotation(current, wanted, c, std::min(dt * MODEL_TURN_RATE / angle, 1.0f));
}

void turn_models(std::optional<engine::Res<engine::Time>> time,
                 engine::Query<const Unit, const engine::Transform, const loading::ModelSpawned> units,
                 engine::Query<engine::Transform, engine::Without<Unit>> models) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    for (auto [unit, transform, spawned] : units) {
        auto model = models.get(spawned.root);
        if (!model) continue;
        auto& model_transform = std::get<0>(*model);
        if (auto next = turn_toward(model_transform.get().rotation, wanted_model_rotation(unit, transform), dt))
            model_transform->rotation = *next;
    }
}

// Advances the caller's seed; count must not be zero. From seed 0 with three sounds the first two
// indices are 0 and 2.
uint32_t next_step_index(uint32_t& seed, std::size_t count) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint32_t>((seed / 65536u) % count);
}

void play_footsteps(engine::Commands commands, std::optional<engine::Res<engine::Time>> time,
                    engine::Query<engine::Entity, const Unit, Footsteps> units) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    for (auto [entity, unit, steps_mut] : units) {
        Footsteps& steps = *steps_mut;
        if (unit.airborne) {
            // A full stride in store makes a unit that lands moving sound a step at once.
            steps.walked = steps.stride;
            continue;
        }
        const float speed = glm::length(glm::vec2(unit.ground_velocity.x, unit.ground_velocity.z));
        if (speed < STEP_SPEED) {
            steps.walked = steps.stride * 0.5f;
            continue;
        }
        steps.walked += speed * dt;
        if (steps.walked < steps.stride) continue;
        // Subtracting keeps the distance walked past the stride for the next step.
        steps.walked -= steps.stride;
        if (steps.sounds.empty()) continue;
        const uint32_t file = steps.sounds[next_step_index(steps.seed, steps.sounds.size())];
        audio::PlaySound sound;
        sound.file = file;
        sound.kit = 0;
        sound.start = 0.0f;
        sound.spatial = true;
        sound.looping = false;
        sound.channel = audio::SoundChannel::Effects;
        commands.spawn(sound, audio::DespawnWhenDone{}, engine::Transform{}).set_parent(entity);
    }
}

void load_anim_fallbacks(engine::Local<bool> done, std::optional<engine::Res<loading::OpenedInstall>> install,
                         engine::ResMut<AnimFallbacks> fallbacks) {
    // The flag is set before loading, so a failed load is not tried again.
    if (*done || !install || !(*install)->game_data) return;
    *done = true;
    auto table = quorvex_data::load_animation_data(*(*install)->game_data);
    if (!table) {
        detail::logger("quorvex_render::units")->warn("animation fallbacks: {}", table.error().to_string());
        return;
    }
    fallbacks->fallbacks = std::move(table.value());
}

}  // namespace quorvex_render::units
