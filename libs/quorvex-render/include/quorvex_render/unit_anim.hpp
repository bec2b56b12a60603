// Unit animation choice: a unit's movement state and animation requests become sequence switches
// on its model (or, while riding, on its mount's model).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/units.hpp"

namespace quorvex_render::units {

// The client's animation fallback table: animation id -> the id to try instead; empty until built.
struct AnimFallbacks {
    std::unordered_map<uint16_t, uint16_t> fallbacks;
};

// The requested id and at most 11 fallbacks, the first the model has.
inline constexpr std::size_t MAX_FALLBACK_IDS = 12;
std::optional<std::size_t> find_sequence_with_fallbacks(const AnimFallbacks& fallbacks, const model::LoadedModel& model,
                                                        uint16_t animation_id);

// What the unit's model shows; stored in Unit::anim_phase as (kind, variant, id low, id high).
enum class AnimKind : uint8_t {
    Stand = 0,
    Move = 1,       // variant: gait
    Backwards = 2,
    Air = 3,        // variant: 0 rising, 1 falling
    Land = 4,       // variant: 0 from standing, 1 from moving
    Fly = 5,        // variant: 0 hovering, 1 moving
    OneShot = 6,    // id: the requested animation
    Gesture = 7,    // id: the played animation
    Held = 8,
    None = ANIM_PHASE_NONE,
};

struct UnitAnimState {
    AnimKind kind = AnimKind::None;
    uint8_t variant = 0;
    uint16_t id = 0;
    friend bool operator==(const UnitAnimState&, const UnitAnimState&) = default;
};

UnitAnimState read_phase(const AnimPhase& phase);
AnimPhase write_phase(const UnitAnimState& state);

// Animation ids the choice uses.
namespace anim_ids {
inline constexpr uint16_t STAND = 0, HELD = 1, WALK = 4, RUN = 5, BACKWARDS = 13, JUMP_START = 37, JUMP = 38,
                          LAND = 39, FALL = 40, HOVER = 41, RIDE = 91, FLY_MOUNTED = 135, LAND_MOVING = 187;
}

inline constexpr float GESTURE_SPEED = 1.4f;
inline constexpr float GESTURE_MAX_SECONDS = 1.0f;
inline constexpr float AIR_DELAY = 0.35f;        // ground animation kept this long after leaving the ground
inline constexpr float JUMP_FALL_DELAY = 1.1f;   // a jump turns into the fall after this long
inline constexpr float BACKWARDS_DOT = 0.3f;

// Steps of the choice after the target model is known: gesture requests, running states, the
// wanted state and its start. `riding`: the target is a mount's model.
void choose_animation(Unit& unit, const engine::Transform& transform, anim::M2Animator& target, bool riding,
                      const AnimFallbacks& fallbacks, float dt);

// Update system, after the movement and before the mounts.
void animate_units(std::optional<engine::Res<engine::Time>> time,
                   engine::Query<Unit, const loading::ModelSpawned, const engine::Transform, engine::Opt<const Mount>> units,
                   engine::Query<const loading::ModelSpawned, engine::Without<Unit>> mounts,
                   engine::Query<engine::Entity> entities, engine::Query<anim::M2Animator> animators,
                   std::optional<engine::Res<AnimFallbacks>> fallbacks);

}  // namespace quorvex_render::units
