// How moving units present themselves: their models turn toward the motion, their footsteps
// sound, and the client's animation fallback table is loaded once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/unit_anim.hpp"
#include "quorvex_render/units.hpp"

namespace quorvex_render::units {

// Component: step sounds (FileDataIDs), the distance between steps, the distance walked since
// the last one and the state of the step's random choice.
struct Footsteps {
    std::vector<uint32_t> sounds;
    float stride = 1.0f;
    float walked = 0.0f;
    uint32_t seed = 0;
};

// Fastest turn of a unit's model, radians per second.
inline constexpr float MODEL_TURN_RATE = 12.566371f;

// The model's wanted local rotation: toward the steering direction (its back to the motion
// when walking backwards), the identity in every other mode.
glm::quat wanted_model_rotation(const Unit& unit, const engine::Transform& transform);
// The model rotation after turning toward `wanted` for dt; none when already within 0.0001 rad.
std::optional<glm::quat> turn_toward(glm::quat current, glm::quat wanted, float dt);

// Last of the unit chain: turns each unit's spawned model.
void turn_models(std::optional<engine::Res<engine::Time>> time,
                 engine::Query<const Unit, const engine::Transform, const loading::ModelSpawned> units,
                 engine::Query<engine::Transform, engine::Without<Unit>> models);

// The sound index of one step: advances the seed.
uint32_t next_step_index(uint32_t& seed, std::size_t count);

void play_footsteps(engine::Commands commands, std::optional<engine::Res<engine::Time>> time,
                    engine::Query<engine::Entity, const Unit, Footsteps> units);

// Runs until it ran once with the game data present; a failure is logged and not retried.
void load_anim_fallbacks(engine::Local<bool> done, std::optional<engine::Res<loading::OpenedInstall>> install,
                         engine::ResMut<AnimFallbacks> fallbacks);

}  // namespace quorvex_render::units
