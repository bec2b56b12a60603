/*
 * Splits the height round a point into short vertical segments and appends one text per segment to
 * the caller's list. The solid test runs first, and its answer feeds both the blocked and the
 * drawn verdict.
 */
#include "world/probe.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quorvex_render/collision.hpp"

namespace vakle::world {

namespace qc = quorvex_render::collision;

// Steps of the collider test: one per 0.8 of the segment, at least one.
constexpr float COLUMN_COLLIDER_STEP = 0.8f;

void probe_column(std::uint32_t from, std::uint32_t to, glm::vec3 point, const quorvex_render::sight::ViewWalls& walls,
                  std::vector<std::string>& lines) {
    for (std::uint32_t i = from; i < to; ++i) {
        const float offset = COLUMN_STEP * static_cast<float>(i) + COLUMN_BOTTOM;
        const glm::vec3 a = point + glm::vec3(0.0f, offset, 0.0f);
        const glm::vec3 b = point + glm::vec3(0.0f, offset + COLUMN_STEP, 0.0f);
        const bool solid = qc::segment_blocked(walls.walls.get(), a, b).has_value();
        bool blocked = solid;
        if (!blocked) {
            // A 0.4 segment gives 0.4 / 0.8 = 0.5, rounded up to one step, so k runs over 0 and 1.
            const auto steps = static_cast<std::uint32_t>(
                std::max(1.0f, std::ceil(glm::length(b - a) / COLUMN_COLLIDER_STEP)));
            for (std::uint32_t k = 0; k <= steps && !blocked; ++k) blocked = qc::collider_hit_at_step(a, b, steps, walls, k);
        }
        // A collider hit alone leaves drawn false.
        const bool drawn = solid || qc::segment_blocked(walls.translucent.get(), a, b).has_value();
        lines.push_back(fmt::format("{:.1f}: blocked {} drawn {}", offset, blocked, drawn));
    }
}

}  // namespace vakle::world
