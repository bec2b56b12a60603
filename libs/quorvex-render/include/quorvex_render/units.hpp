// Units: the walking figures' component and its movement order, mounts, and the background path
// searches for units in path mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/tasks.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/terrain.hpp"

namespace quorvex_render::units {

// Gaits: they index the speed pair walk_speed, run_speed.
inline constexpr uint8_t GAIT_WALK = 0;
inline constexpr uint8_t GAIT_RUN = 1;

// A unit's movement order. The tag values are fixed: the game and the animation choice compare
// them as numbers.
struct UnitMode {
    enum class Tag : uint8_t { Idle = 0, Path = 1, Steer = 2, Held = 3 };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    // Walk to a world position.
    struct Path {
        uint8_t gait = GAIT_WALK;
        glm::vec3 goal{0.0f};
        friend bool operator==(const Path&, const Path&) = default;
    };
    // Walk in a direction; its length (at most 1) scales the speed.
    struct Steer {
        uint8_t gait = GAIT_WALK;
        glm::vec3 direction{0.0f};
        friend bool operator==(const Steer&, const Steer&) = default;
    };
    struct Held {
        friend bool operator==(const Held&, const Held&) = default;
    };
    // The alternatives in tag order.
    std::variant<Idle, Path, Steer, Held> value;

    static UnitMode idle() { return {Idle{}}; }
    static UnitMode path(uint8_t gait, glm::vec3 goal) { return {Path{gait, goal}}; }
    static UnitMode steer(uint8_t gait, glm::vec3 direction) { return {Steer{gait, direction}}; }
    static UnitMode held() { return {Held{}}; }

    Tag tag() const { return static_cast<Tag>(value.index()); }
    bool is(Tag t) const { return tag() == t; }
    // The gait of Path and Steer; walk in Idle and Held.
    uint8_t gait() const {
        if (const auto* p = std::get_if<Path>(&value)) return p->gait;
        if (const auto* s = std::get_if<Steer>(&value)) return s->gait;
        return GAIT_WALK;
    }

    friend bool operator==(const UnitMode&, const UnitMode&) = default;
};
static_assert(std::variant_size_v<decltype(UnitMode::value)> == 4);

// Where a unit stood still last, and the change stamps of the ground under it then.
struct GroundCache {
    uint64_t collision_stamp = 0;
    uint64_t terrain_stamp = 0;
    glm::vec3 position{0.0f};
};

// The animation choice's four-byte state: a tag byte (ANIM_PHASE_NONE for none) and up to three
// payload bytes.
using AnimPhase = std::array<uint8_t, 4>;
inline constexpr uint8_t ANIM_PHASE_NONE = 255;

// The steering snapshot the players' games exchange: a unit ground-plane direction (zero when
// there is none) and the air phase.
struct UnitIntent {
    glm::vec3 direction{0.0f};
    float air_time = 0.0f;
    uint8_t gait = GAIT_WALK;
    bool airborne = false;
    bool jumped = false;
    friend bool operator==(const UnitIntent&, const UnitIntent&) = default;
};

// Marker: keep the entity on the ground (without a Unit it is only snapped to the ground).
struct FollowGround {};
// Marker: the owner places the entity; movement skips it and the crowd never pushes it.
struct Puppet {};

// Component of every figure that walks in the world. The game creates it with every field given.
struct Unit {
    // Movement order.
    UnitMode mode;
    std::vector<glm::vec3> path;  // waypoints still to reach in Path mode, next first
    bool path_requested = false;  // a new goal wants a search

    // Tuning, per second where a rate.
    float walk_speed = 0.0f;
    float run_speed = 0.0f;
    float fly_speed = 0.0f;  // Steer mode of flying units; a quarter of it at walk gait
    float back_speed = 0.0f;
    float acceleration = 0.0f;  // infinite or NaN: the velocity follows its target at once
    float air_control = 0.0f;   // infinite: at once
    float step_height = 0.0f;
    float probe_height = 0.0f;
    float head_height = 0.0f;
    float max_fall_speed = 0.0f;
    float jump_speed = 0.0f;  // 0 or less: cannot jump
    float turn_rate = 0.0f;   // radians per second
    bool flies = false;

    // Motion state.
    glm::vec3 velocity{0.0f};
    float vertical_speed = 0.0f;
    glm::vec3 air_velocity{0.0f};
    glm::vec3 ground_velocity{0.0f};
    float air_lock = 0.0f;
    float air_time = 0.0f;
    bool airborne = false;
    bool jumped = false;
    bool landed = false;
    std::optional<glm::vec3> last_position;
    std::optional<GroundCache> ground_cache;

    // Animation requests, and the animation choice's own bookkeeping.
    std::vector<uint16_t> anims;
    std::optional<std::vector<uint16_t>> pending_anims;
    std::optional<uint16_t> stand_anim;
    std::optional<engine::Entity> anim_model;
    AnimPhase anim_phase{ANIM_PHASE_NONE, 0, 0, 0};
    float anim_timer = 0.0f;

    // Orders. All but intent do nothing while Held.
    // Stops and shows one animation.
    void play_anim(uint16_t id);
    // Replaces the pending animation request.
    void set_anims(const std::vector<uint16_t>& ids);
    // Walks in a direction (scaled down to length 1, shorter kept; the height part dropped unless
    // the unit flies); a near-zero direction stops. Empties the path.
    void steer(glm::vec3 direction, uint8_t gait);
    // Takes off with jump_speed when on the ground and able to.
    void jump();
    UnitIntent intent() const;
    void apply_intent(const UnitIntent& intent);

    // The speed of a gait: walk at 0, run above.
    float gait_speed(uint8_t gait) const { return gait == GAIT_WALK ? walk_speed : run_speed; }
};

// Component on a rider: the mount's model, and its entity once spawned.
struct Mount {
    loading::ModelRequest model;
    std::optional<engine::Entity> spawned;
};

using Waypoints = std::optional<std::vector<glm::vec3>>;

// Component on a unit while its search runs.
struct PathTask {
    engine::Task<Waypoints> task;
    glm::vec3 goal{0.0f};
};

// The background body of a search: find_path with its debug line.
Waypoints path_task(const terrain::TerrainHeights& terrain, const collision::StoreHandle& collision,
                    const pathfinding::CacheHandle& cache, glm::vec3 from, glm::vec3 goal);
// Starts a search on the engine's async compute pool with cloned handles.
PathTask start_path_task(const terrain::TerrainHeights& terrain, const collision::StoreHandle& collision,
                         const pathfinding::CacheHandle& cache, glm::vec3 from, glm::vec3 goal);

// One unit's step of the path-task system: collects a finished search (its result becomes the
// path while the unit is still in Path mode toward that goal; no path means the goal alone), then
// starts a new search when one was requested in Path mode (replacing a running one).
void update_path_task(std::optional<PathTask>& task, Unit& unit, glm::vec3 translation,
                      const terrain::TerrainHeights& terrain, const collision::StoreHandle& collision,
                      const pathfinding::CacheHandle& cache);

// Update system: the step for every unit with a transform; the task component is inserted or
// removed as the step leaves it.
void update_path_tasks(engine::Commands commands, std::optional<engine::Res<terrain::TerrainHeights>> terrain,
                       std::optional<engine::Res<collision::WorldCollision>> collision,
                       std::optional<engine::Res<pathfinding::NavGrid>> grid,
                       engine::Query<engine::Entity, Unit, const engine::Transform, engine::Opt<PathTask>> units);

// --- movement ---

// Longest movement sub-step, seconds.
inline constexpr float SUB_STEP = 0.008333334f;
// Number of sub-steps of a frame: max(1, ceil(dt / SUB_STEP)).
uint32_t sub_steps(float dt);

// The stores the movement reads, shared by every entity of a frame.
struct GroundWorld {
    const terrain::TerrainHeights& terrain;
    const collision::CollisionStore& collision;
};

// Ground under (x, z) searched down from `top`: the terrain and the collision floor under the
// five footprint points; none when neither is there.
std::optional<float> ground_at(const GroundWorld& world, float top, float x, float z);
// The horizontal move d from p after the wall probes: slid along the first wall, zero at a second.
glm::vec3 move_and_slide(const GroundWorld& world, glm::vec3 p, glm::vec3 d, float probe_height);
// `current` turned toward `wanted` by the fraction t (normalised linear blend when nearly equal,
// else spherical); `c` is their four-component dot product after `wanted` took current's side.
glm::quat blend_rotation(glm::quat current, glm::quat wanted, float c, float t);

// One frame of movement of one entity: with a unit (null for an entity that only follows the
// ground) and whether it has FollowGround.
void move_entity(Unit* unit, bool follow_ground, engine::Transform& transform, float dt, const GroundWorld& world);

// Update system: every entity with Unit or FollowGround and no Puppet, batches on the compute pool.
void move_units(std::optional<engine::Res<engine::Time>> time, std::optional<engine::Res<terrain::TerrainHeights>> terrain,
                std::optional<engine::Res<collision::WorldCollision>> collision,
                engine::Query<engine::Entity, engine::Transform, Unit, engine::Opt<const FollowGround>,
                              engine::Without<Puppet>> units,
                engine::Query<engine::Entity, engine::Transform, engine::With<FollowGround>, engine::Without<Unit>,
                              engine::Without<Puppet>> grounded);

}  // namespace quorvex_render::units
