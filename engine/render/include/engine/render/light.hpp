// Lights, shadows, fog and exposure settings of a view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/error.hpp"

namespace engine::render {

// Cascaded shadow set-up of a directional light.
struct CascadeShadowConfig {
    std::uint32_t num_cascades = 4;    // 1..4
    float minimum_distance = 0.1f;     // near bound of the first cascade
    float maximum_distance = 100.0f;   // far bound of the last cascade
    float first_cascade_far_bound = 10.0f;
    float overlap_proportion = 0.2f;   // share of a cascade that overlaps the next
    // The far bound of each cascade (split distances), growing geometrically after the first.
    std::vector<float> far_bounds() const;
};

struct DirectionalLight {
    glm::vec3 direction{0.0f, -1.0f, 0.0f};  // direction the light travels
    glm::vec3 color{1.0f};
    float illuminance = 3.14159265f;  // a white lambert surface facing the light shows its albedo
    bool shadows_enabled = false;
    float shadow_depth_bias = 0.02f;  // world units towards the light
    float shadow_normal_bias = 1.8f;  // shadow-map texels along the surface normal
    CascadeShadowConfig cascades;
};

struct PointLight {
    glm::vec3 position{0.0f};
    glm::vec3 color{1.0f};
    float intensity = 10.0f;  // radiant intensity; falls off with the square of the distance
    float range = 20.0f;      // no light beyond
    float radius = 0.0f;      // size of the emitter (kept for the callers; lit as a point)
    // Point-light shadows are not drawn; the settings are kept for the callers.
    bool shadows_enabled = false;
    float shadow_depth_bias = 0.08f;
    float shadow_normal_bias = 0.6f;
    float shadow_map_near_z = 0.1f;
};

struct AmbientLight {
    glm::vec3 color{1.0f};
    float brightness = 0.0f;
};

enum class FogFalloff : std::uint8_t { Linear, Exponential, ExponentialSquared };

struct DistanceFog {
    glm::vec4 color{0.5f, 0.5f, 0.5f, 1.0f};           // a: how much fog at full density
    glm::vec4 directional_light_color{0.0f};          // added towards the sun; a = strength
    float directional_light_exponent = 8.0f;
    FogFalloff falloff = FogFalloff::Linear;
    float start = 0.0f;    // linear: fog begins
    float end = 100.0f;    // linear: fog is whole
    float density = 0.05f; // exponential modes
};

// A piecewise linear curve from a scene's average brightness (EV) to the brightness (EV)
// it should be shown at.
class CompensationCurve {
public:
    // Points in ascending x; at least one; fails on a non-finite or decreasing x.
    static RenderResult<CompensationCurve> from_points(std::vector<glm::vec2> points);
    float evaluate(float x) const;
    const std::vector<glm::vec2>& points() const { return points_; }

private:
    std::vector<glm::vec2> points_{{0.0f, 0.0f}};
};

struct AutoExposure {
    glm::vec2 range{-8.0f, 8.0f};   // metered EV range
    glm::vec2 filter{0.1f, 0.9f};   // fractions of darkest and brightest samples ignored
    float speed_brighten = 3.0f;    // EV per second
    float speed_darken = 1.0f;
    float exponential_transition_distance = 1.5f;  // below this EV distance, approach exponentially
    // The curve asset (Renderer::compensation_curves()); when empty or missing, the inline curve.
    Handle<CompensationCurve> compensation_curve_asset;
    CompensationCurve compensation_curve;
};

// Fixed exposure: the picture is multiplied by 2^-ev before tone mapping.
struct Exposure {
    float ev = 0.0f;
};

}  // namespace engine::render
