// The main camera's view as plain maths: the picture's logical size, projection into normalised
// device coordinates (Vulkan's: y down, depth 0 near to 1 far) and rays through picture points.
#pragma once

#include <optional>

#include <glm/glm.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/renderer.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"

namespace vakle::atmosphere {

struct View {
    engine::render::CameraMatrices matrices;
    glm::vec2 size{0.0f};  // logical pixels
};

// The camera's view over its viewport (physical size over the window's scale factor) or the
// window's logical size; none without a size.
std::optional<View> camera_view(const engine::render::Camera& camera, const engine::GlobalTransform& place,
                                const engine::Window* window);

// Normalised device coordinates of a world point; none behind the camera or outside the depth.
std::optional<glm::vec3> to_ndc(const View& view, glm::vec3 world);
// The viewport position (logical pixels, origin top left) of device coordinates.
glm::vec2 ndc_to_viewport(const View& view, glm::vec2 ndc);

}  // namespace vakle::atmosphere
