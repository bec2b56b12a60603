/*
 * Turns the navigation debug lines around the first orbit camera's target into gizmo lines. It
 * draws nothing while debugging is off, the gizmo buffer is absent or there is no orbit camera.
 */
#include "quorvex_render/nav_debug.hpp"

namespace quorvex_render::pathfinding {

void draw_nav_debug(engine::Res<NavGrid> grid, engine::Res<NavDebug> debug,
                    engine::Query<const camera::OrbitCamera> cameras,
                    std::optional<engine::ResMut<engine::render::GizmoBuffer>> gizmos) {
    if (!debug->enabled || !gizmos) return;
    std::optional<glm::vec3> focus;
    for (auto [cam] : cameras) {
        focus = cam.target;
        break;
    }
    if (!focus) return;
    for (const DebugLine& line : nav_debug_lines(*grid, *debug, *focus))
        (*gizmos)->gizmos.line(line.from, line.to, line.colour);
}

}  // namespace quorvex_render::pathfinding
