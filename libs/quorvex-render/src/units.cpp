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

void update_path_task(std::optional<PathTask>& task, UnitPathState& unit, glm::vec3 translation,
                      const terrain::TerrainHeights& terrain, const collision::StoreHandle& collision,
                      const pathfinding::CacheHandle& cache) {
    if (task) {
        if (auto done = task->task.poll()) {
            const glm::vec3 goal = task->goal;
            task.reset();
            if (unit.in_path_mode && unit.goal == goal) {
                if (done->ok() && done->value()) unit.path = std::move(*done->value());
                else unit.path = {goal};
            }
        }
    }
    if (unit.path_requested) {
        unit.path_requested = false;
        if (unit.in_path_mode) task = start_path_task(terrain, collision, cache, translation, unit.goal);
    }
}

}  // namespace quorvex_render::units
