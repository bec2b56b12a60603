// Two segment tests over the same cells in one walk, for callers that test a segment at two heights.
#pragma once

#include <glm/glm.hpp>

#include "quorvex_render/collision.hpp"

namespace quorvex_render::collision::detail {

// segment_clear(a1, b1) && segment_clear(a2, b2), in one walk over their cells when the two share
// their x and z and their direction (a segment lifted by a height), otherwise the two tests.
bool segments_clear(const CollisionStore& store, glm::vec3 a1, glm::vec3 b1, glm::vec3 a2, glm::vec3 b2);

}  // namespace quorvex_render::collision::detail
