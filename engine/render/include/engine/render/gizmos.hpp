// Gizmo lines collected each frame: groups with width and depth bias, circles, spheres.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine::render {

struct GizmoLineGroup {
    float width = 1.0f;       // pixels (1 when the device has no wide lines)
    float depth_bias = 0.0f;  // -1..1: negative pulls the lines towards the camera
    bool depth_test = true;
};

class Gizmos {
public:
    struct Vertex {
        glm::vec3 position;
        glm::vec4 color;
    };
    struct Group {
        GizmoLineGroup config;
        std::vector<Vertex> vertices;  // pairs form lines
    };

    // Starts drawing into a group with this configuration (the default group is width 1).
    void group(const GizmoLineGroup& config);
    void line(glm::vec3 a, glm::vec3 b, glm::vec4 color);
    void linestrip(const std::vector<glm::vec3>& points, glm::vec4 color);
    // A circle of a radius round a centre, in the plane whose normal is given.
    void circle(glm::vec3 center, glm::vec3 normal, float radius, glm::vec4 color,
                std::uint32_t segments = 32);
    // Three great circles.
    void sphere(glm::vec3 center, float radius, glm::vec4 color, std::uint32_t segments = 32);
    void clear();

    const std::vector<Group>& groups() const { return groups_; }
    std::size_t line_count() const;

private:
    Group& current();
    std::vector<Group> groups_;
};

}  // namespace engine::render
