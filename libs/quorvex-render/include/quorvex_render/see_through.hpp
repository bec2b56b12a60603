// The see-through buffer's element: element 0 is (camera position, number of targets), elements
// 1 to n are (target position, radius kept clear round it).
#pragma once

#include <glm/vec4.hpp>

namespace quorvex_render::see_through {

struct SeeItem {
    glm::vec4 value{0.0f};
};
static_assert(sizeof(SeeItem) == 16);

}  // namespace quorvex_render::see_through
