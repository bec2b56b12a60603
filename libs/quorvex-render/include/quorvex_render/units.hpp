// Unit path tasks: background path searches for units in path mode.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/tasks.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/terrain.hpp"

namespace quorvex_render::units {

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
