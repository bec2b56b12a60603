// Cameras: projections, targets, viewports, render layers, and the math game code needs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/mesh.hpp"

namespace engine::render {

struct PerspectiveProjection {
    float fov_y = 0.785398f;  // radians
    float near = 0.1f;
    float far = 1000.0f;
};

struct OrthographicProjection {
    float height = 2.0f;  // visible world height
    float near = -1000.0f;
    float far = 1000.0f;
    std::optional<float> width = std::nullopt;  // visible world width; none: height times the aspect

    // Half the visible width and height on a target of the given aspect.
    glm::vec2 half_extents(float aspect) const {
        const float hh = height * 0.5f;
        return {width ? *width * 0.5f : hh * aspect, hh};
    }
};

using Projection = std::variant<PerspectiveProjection, OrthographicProjection>;

// Clip-from-view matrix (Vulkan clip space: y down, depth 0..1).
glm::mat4 projection_matrix(const Projection& projection, float aspect);

// Bit set of render layers; an entity is drawn by a camera when the two share a layer.
struct RenderLayers {
    std::uint32_t bits = 1;
    static RenderLayers layer(std::uint32_t n) { return {1u << n}; }
    bool intersects(RenderLayers other) const { return (bits & other.bits) != 0; }
};

// Pixels of the target a camera draws to: offset and size.
struct Viewport {
    glm::uvec2 position{0};
    glm::uvec2 size{0};
};

struct WindowTarget {};
using RenderTarget = std::variant<WindowTarget, Handle<Image>>;

enum class Tonemapping : std::uint8_t { None, Reinhard, AcesFitted };

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
};

struct Plane {
    glm::vec3 normal{0.0f};
    float d = 0.0f;  // normal . p + d >= 0 is inside
};

struct Frustum {
    std::array<Plane, 6> planes;
    static Frustum from_clip(const glm::mat4& clip_from_world);
    // True when an oriented box (local bounds under a transform) may be inside.
    bool intersects(const Aabb& local_bounds, const glm::mat4& world_from_local) const;
    // True when a sphere may be inside.
    bool intersects_sphere(const glm::vec3& center, float radius) const;
};

struct CameraMatrices {
    glm::mat4 view{1.0f};        // view from world
    glm::mat4 projection{1.0f};  // clip from view
    glm::mat4 clip_from_world{1.0f};
};

// Camera math over a world-from-camera transform (camera looks down -Z, +Y up).
CameraMatrices camera_matrices(const Projection& projection, const glm::mat4& world_from_camera,
                               float aspect);
// The viewport position (pixels, origin top left) of a world point; none when behind the camera.
std::optional<glm::vec2> world_to_viewport(const CameraMatrices& m, glm::vec2 viewport_size,
                                           glm::vec3 world);
// The world ray through a viewport position (pixels, origin top left).
Ray viewport_to_world(const CameraMatrices& m, glm::vec2 viewport_size, glm::vec2 position);

// A look-at transform (world from camera).
glm::mat4 look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up = {0.0f, 1.0f, 0.0f});

}  // namespace engine::render
