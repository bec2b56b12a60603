/*
 * Works out the drawn area and matrices of a camera and carries world points through them to
 * normalised and then viewport coordinates.
 */
#include "atmosphere/view.hpp"

namespace vakle::atmosphere {

std::optional<View> camera_view(const engine::render::Camera& camera, const engine::GlobalTransform& place,
                                const engine::Window* window) {
    glm::vec2 size{0.0f};
    if (camera.viewport) {
        const float scale = window ? window->resolution.scale_factor() : 1.0f;
        // The viewport's size is divided by the window's scale factor: 1600 at scale 2 becomes
        // 800. A scale of 0 or less counts as 1.
        size = glm::vec2(camera.viewport->size) / (scale > 0.0f ? scale : 1.0f);
    } else if (window) {
        size = {window->width(), window->height()};
    }
    // Rejects empty and NaN sizes before the aspect ratio divides by the height.
    if (!(size.x > 0.0f && size.y > 0.0f)) return std::nullopt;
    return View{engine::render::camera_matrices(camera.projection, place.matrix, size.x / size.y), size};
}

std::optional<glm::vec3> to_ndc(const View& view, glm::vec3 world) {
    const glm::vec4 clip = view.matrices.clip_from_world * glm::vec4(world, 1.0f);
    // Must come before the division: a point behind a perspective camera has w below 0 and would
    // land mirrored on the screen.
    if (clip.w <= 0.0f) return std::nullopt;
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // Depth runs from 0 to 1 here, so points outside the near and far planes give no result, while
    // x and y may still lie off screen.
    if (ndc.z < 0.0f || ndc.z > 1.0f) return std::nullopt;
    return ndc;
}

glm::vec2 ndc_to_viewport(const View& view, glm::vec2 ndc) {
    return {(ndc.x * 0.5f + 0.5f) * view.size.x, (ndc.y * 0.5f + 0.5f) * view.size.y};
}

}  // namespace vakle::atmosphere
