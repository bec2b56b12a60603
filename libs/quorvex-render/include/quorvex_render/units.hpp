// Units: the walking figures' component and its movement order, mounts, and the background path
// searches for units in path mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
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

// The path fields of one unit that the path-task update reads and writes.
struct UnitPathState {
    bool in_path_mode = false;
    glm::vec3 goal{0.0f};
    bool path_requested = false;
    std::vector<glm::vec3> path;
};

// One unit's step of the path-task system: collects a finished search (its result becomes the
// path while the unit still wants that goal; no path means the goal alone), then starts a new
// search when one was requested in path mode (replacing a running one).
void update_path_task(std::optional<PathTask>& task, UnitPathState& unit, glm::vec3 translation,
                      const terrain::TerrainHeights& terrain, const collision::StoreHandle& collision,
                      const pathfinding::CacheHandle& cache);

}  // namespace quorvex_render::units
