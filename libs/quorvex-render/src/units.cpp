/*
 * Runs path searches for units on the compute pool and hands the waypoints back. A unit asks by
 * setting path_requested; update_path_tasks then starts a search, keeps it on the entity as a
 * PathTask, and polls it on later runs until it is done. The component is removed once no search
 * is pending.
 */
#include "quorvex_render/units.hpp"

#include <chrono>

#include <fmt/format.h>

#include "log.hpp"

namespace quorvex_render::units {

namespace {

std::string point_text(glm::vec3 p) { return fmt::format("({:.2}, {:.2}, {:.2})", p.x, p.y, p.z); }

std::string duration_text(std::chrono::nanoseconds d) {
    const double ns = static_cast<double>(d.count());
    if (ns >= 1e9) return fmt::format("{:.1f}s", ns / 1e9);
    if (ns >= 1e6) return fmt::format("{:.1f}ms", ns / 1e6);
    if (ns >= 1e3) return fmt::format("{:.1f}\xC2\xB5s", ns / 1e3);
    return fmt::format("{:.1f}ns", ns);
}

}  // namespace

Waypoints path_task(const terrain::TerrainHeights& terrain, const collision::StoreHandle& collision,
                    const pathfinding::CacheHandle& cache, glm::vec3 from, glm::vec3 goal) {
    const auto started = std::chrono::steady_clock::now();
    Waypoints result = pathfinding::find_path(terrain, collision, cache, from, goal);
    auto log = detail::logger("quorvex_render::units");
    // Checked first so that the texts and the block count are not worked out when debug logging is
    // off.
    if (log->should_log(spdlog::level::debug)) {
        const std::size_t count = result ? result->size() : 0;
        const std::string last = result && !result->empty() ? point_text(result->back()) : std::string("none");
        log->debug("path {} -> {}: {} waypoints ending at {}, {}, {} nav blocks", point_text(from), point_text(goal),
                   count, last, duration_text(std::chrono::steady_clock::now() - started),
                   pathfinding::cached_blocks(cache));
    }
    return result;
}

PathTask start_path_task(const terrain::TerrainHeights& terrain, const collision::StoreHandle& collision,
                         const pathfinding::CacheHandle& cache, glm::vec3 from, glm::vec3 goal) {
    PathTask t;
    t.goal = goal;
    t.task = engine::async_compute_pool().spawn(
        [terrain, collision, cache, from, goal] { return path_task(terrain, collision, cache, from, goal); });
    return t;
}

// Polls before it starts anything, so a finished result is dealt with before a new request
// replaces the task.
void update_path_task(std::optional<PathTask>& task, Unit& unit, glm::vec3 translation,
                      const terrain::TerrainHeights& terrain, const collision::StoreHandle& collision,
                      const pathfinding::CacheHandle& cache) {
    const auto* order = std::get_if<UnitMode::Path>(&unit.mode.value);
    if (task) {
        if (auto done = task->task.poll()) {
            const glm::vec3 goal = task->goal;
            task.reset();
            // A result is dropped if the unit has lost its path order or was given another goal
            // during the search.
            if (order && order->goal == goal) {
                // A failed search or one without a path sends the unit straight to the goal as its
                // only waypoint.
                if (done->ok() && done->value()) unit.path = std::move(*done->value());
                else unit.path = {goal};
            }
        }
    }
    if (unit.path_requested) {
        // Cleared even when there is no path order, so a stale request does not linger.
        unit.path_requested = false;
        if (order) task = start_path_task(terrain, collision, cache, translation, order->goal);
    }
}

void update_path_tasks(engine::Commands commands, std::optional<engine::Res<terrain::TerrainHeights>> terrain,
                       std::optional<engine::Res<collision::WorldCollision>> collision,
                       std::optional<engine::Res<pathfinding::NavGrid>> grid,
                       engine::Query<engine::Entity, Unit, const engine::Transform, engine::Opt<PathTask>> units) {
    // Until all three resources exist nothing is polled and requests stay set.
    if (!terrain || !collision || !grid) return;
    for (auto [e, unit, transform, current] : units) {
        const bool had = static_cast<bool>(current);
        if (!had && !unit.get().path_requested) continue;
        std::optional<PathTask> task;
        // Moves the task out of the component, so a task still pending must be put back below.
        if (had) task = std::move(current.bypass_change_detection());
        update_path_task(task, *unit, transform.translation, **terrain, (*collision)->store, (*grid)->cache);
        if (task) {
            if (had) *current = std::move(*task);
            else commands.entity(e).insert(std::move(*task));
        } else if (had) {
            commands.entity(e).remove<PathTask>();
        }
    }
}

}  // namespace quorvex_render::units
