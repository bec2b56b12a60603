/*
 * Turns a projection and a camera transform into clip-space matrices, and uses those to map
 * between world points and target pixels and to cull volumes. Every function depends on one
 * convention: depth runs 0 to 1 and clip y points down. The flip happens once, in
 * projection_matrix, so the pixel mappings and the frustum planes take the matrix as it is.
 */
#include "engine/render/camera.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render {

glm::mat4 projection_matrix(const Projection& projection, float aspect) {
    glm::mat4 p;
    if (const auto* pp = std::get_if<PerspectiveProjection>(&projection)) {
        p = glm::perspectiveRH_ZO(pp->fov_y, aspect, pp->near, pp->far);
    } else {
        const auto& op = std::get<OrthographicProjection>(projection);
        const glm::vec2 half = op.half_extents(aspect);
        p = glm::orthoRH_ZO(-half.x, half.x, -half.y, half.y, op.near, op.far);
    }
    // Negating one element is enough because both projections are symmetric about the axis,
    // leaving the rest of the y row zero.
    p[1][1] *= -1.0f;  // Vulkan clip space has y down
    return p;
}

CameraMatrices camera_matrices(const Projection& projection, const glm::mat4& world_from_camera, float aspect) {
    CameraMatrices m;
    m.view = glm::inverse(world_from_camera);
    m.projection = projection_matrix(projection, aspect);
    m.clip_from_world = m.projection * m.view;
    return m;
}

std::optional<glm::vec2> world_to_viewport(const CameraMatrices& m, glm::vec2 size, glm::vec3 world) {
    glm::vec4 clip = m.clip_from_world * glm::vec4(world, 1.0f);
    // Rejected before the divide: in a perspective view, w is zero or negative at or behind the
    // eye, and dividing would mirror the point into view.
    if (clip.w <= 0.0f) return std::nullopt;
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    if (ndc.z < 0.0f || ndc.z > 1.0f) return std::nullopt;
    // x and y are not range-checked, so a result can lie outside the target. With width 800, ndc.x
    // 0.5 gives 600 and 1.5 gives 1000.
    return glm::vec2((ndc.x * 0.5f + 0.5f) * size.x, (ndc.y * 0.5f + 0.5f) * size.y);
}

Ray viewport_to_world(const CameraMatrices& m, glm::vec2 size, glm::vec2 position) {
    glm::vec2 ndc{position.x / size.x * 2.0f - 1.0f, position.y / size.y * 2.0f - 1.0f};
    glm::mat4 inv = glm::inverse(m.clip_from_world);
    glm::vec4 near = inv * glm::vec4(ndc, 0.0f, 1.0f);
    glm::vec4 far = inv * glm::vec4(ndc, 1.0f, 1.0f);
    glm::vec3 a = glm::vec3(near) / near.w, b = glm::vec3(far) / far.w;
    // The ray starts on the near plane, not at the eye.
    return Ray{a, glm::normalize(b - a)};
}

glm::mat4 look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up) {
    // Inverts the view matrix to get world from camera, the form camera_matrices takes.
    return glm::inverse(glm::lookAtRH(eye, target, up));
}

Frustum Frustum::from_clip(const glm::mat4& m) {
    // Rows of the matrix (glm is column-major).
    auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // Inside means -w <= x, y <= w and 0 <= z <= w, so the near plane is r2 alone. Normals point
    // inwards.
    glm::vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r2, r3 - r2};
    Frustum f;
    for (int i = 0; i < 6; ++i) {
        glm::vec3 n(planes[i]);
        float len = glm::length(n);
        // Unit normals make dot + d a true distance, which the tests below compare with radii.
        f.planes[i] = Plane{n / len, planes[i].w / len};
    }
    return f;
}

bool Frustum::intersects(const Aabb& local, const glm::mat4& world_from_local) const {
    glm::vec3 center = glm::vec3(world_from_local * glm::vec4(local.center(), 1.0f));
    glm::vec3 h = local.half_extents();
    glm::vec3 ax = glm::vec3(world_from_local[0]) * h.x;
    glm::vec3 ay = glm::vec3(world_from_local[1]) * h.y;
    glm::vec3 az = glm::vec3(world_from_local[2]) * h.z;
    for (const Plane& p : planes) {
        // r is the box's reach along the normal: half extent 1 at scale 2, facing the plane,
        // reaches 2, so a centre 1.5 behind stays and 2.5 behind is culled.
        float r = std::abs(glm::dot(p.normal, ax)) + std::abs(glm::dot(p.normal, ay)) + std::abs(glm::dot(p.normal, az));
        if (glm::dot(p.normal, center) + p.d < -r) return false;
    }
    // Conservative: a box outside near a frustum corner, yet not wholly behind any one plane,
    // still passes.
    return true;
}

// Centre and radius must already be in the space of the planes, as no transform is applied.
bool Frustum::intersects_sphere(const glm::vec3& center, float radius) const {
    for (const Plane& p : planes)
        if (glm::dot(p.normal, center) + p.d < -radius) return false;
    return true;
}

}  // namespace engine::render
