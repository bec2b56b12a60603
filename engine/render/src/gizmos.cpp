/*
 * Collects coloured debug lines on the CPU as vertex pairs, split into groups that each carry one
 * config. Every shape ends up in line(), which appends to the newest group, so a config has to be
 * set through group() before the lines it applies to.
 */
#include "engine/render/gizmos.hpp"

#include <cmath>

namespace engine::render {

// Lines drawn before any group() call go into a group with a default config.
Gizmos::Group& Gizmos::current() {
    if (groups_.empty()) groups_.push_back({});
    return groups_.back();
}

// A newest group that has no vertices yet only gets its config replaced, so repeated calls leave
// no empty groups behind.
void Gizmos::group(const GizmoLineGroup& config) {
    if (!groups_.empty() && groups_.back().vertices.empty()) {
        groups_.back().config = config;
        return;
    }
    groups_.push_back({config, {}});
}

void Gizmos::line(glm::vec3 a, glm::vec3 b, glm::vec4 color) {
    auto& g = current();
    g.vertices.push_back({a, color});
    g.vertices.push_back({b, color});
}

void Gizmos::linestrip(const std::vector<glm::vec3>& points, glm::vec4 color) {
    for (std::size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i], color);
}

void Gizmos::circle(glm::vec3 center, glm::vec3 normal, float radius, glm::vec4 color, std::uint32_t segments) {
    glm::vec3 n = glm::normalize(normal);
    // The helper must not be parallel to n, or the cross product would be zero. For n = (0,1,0) it
    // is (1,0,0), giving u = (0,0,1) and v = (1,0,0).
    glm::vec3 helper = std::abs(n.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    glm::vec3 u = glm::normalize(glm::cross(helper, n));
    glm::vec3 v = glm::cross(n, u);
    segments = std::max(segments, 3u);
    for (std::uint32_t i = 0; i < segments; ++i) {
        float a0 = 6.2831853f * float(i) / float(segments), a1 = 6.2831853f * float(i + 1) / float(segments);
        line(center + (u * std::cos(a0) + v * std::sin(a0)) * radius,
             center + (u * std::cos(a1) + v * std::sin(a1)) * radius, color);
    }
}

void Gizmos::sphere(glm::vec3 center, float radius, glm::vec4 color, std::uint32_t segments) {
    circle(center, {1, 0, 0}, radius, color, segments);
    circle(center, {0, 1, 0}, radius, color, segments);
    circle(center, {0, 0, 1}, radius, color, segments);
}

void Gizmos::clear() { groups_.clear(); }

std::size_t Gizmos::line_count() const {
    std::size_t n = 0;
    for (const auto& g : groups_) n += g.vertices.size() / 2;
    return n;
}

}  // namespace engine::render
