// The collision column through a point: short vertical segments around it, each tested against
// the solid geometry, the colliders and the drawn geometry, one text per segment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/sight.hpp"

namespace vakle::world {

inline constexpr float COLUMN_STEP = 0.4f;
inline constexpr float COLUMN_BOTTOM = -1.2f;
// The segment count of the developer probe's column (offsets -1.2 to +1.6).
inline constexpr std::uint32_t COLUMN_SEGMENTS = 8;

// For each segment number i in [from, to): the segment from the point raised by 0.4 i - 1.2 up by
// 0.4, appended as "{:.1}: blocked {} drawn {}" with that offset. Blocked: the solid set blocks it
// or a tree crown holds one of its steps; drawn: the solid or the drawn-only set blocks it.
void probe_column(std::uint32_t from, std::uint32_t to, glm::vec3 point, const quorvex_render::sight::ViewWalls& walls,
                  std::vector<std::string>& lines);

}  // namespace vakle::world
