// The navigation grid's debug drawing around the orbit camera's target.
#pragma once

#include <optional>

#include "engine/render/plugin.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/pathfinding.hpp"

namespace quorvex_render::pathfinding {

// UPDATE: while NavDebug is on, draws the cached grid chunks around the first orbit camera's
// target as gizmo lines; nothing without an orbit camera or a gizmo buffer.
void draw_nav_debug(engine::Res<quorvex_render::pathfinding::NavGrid> grid,
                    engine::Res<quorvex_render::pathfinding::NavDebug> debug,
                    engine::Query<const quorvex_render::camera::OrbitCamera> cameras,
                    std::optional<engine::ResMut<engine::render::GizmoBuffer>> gizmos);

}  // namespace quorvex_render::pathfinding
