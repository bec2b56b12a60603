// Curve mathematics of camera flights: a centripetal Catmull-Rom camera curve sampled by arc
// length, monotone key curves (Fritsch-Butland slopes) and the resampling of rough rails.
//
//   CurvePath rail = CurvePath::make({{0, 5, 0}, {10, 6, 0}, {20, 5, 4}}, false);
//   glm::vec3 eye = rail.sample(0.5f);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace quorvex_render::cinematic {

inline constexpr uint32_t CURVE_STEPS = 48;        // arc-length samples per segment
inline constexpr float KNOT_GAP_FLOOR = 0.0001f;   // smallest knot gap (coincident points)
inline constexpr float KEY_DT_EPSILON = 0.000001f; // time steps below this count as none
// Most points a resampled rail (or a flight probe) produces: a huge or broken rail stops here.
inline constexpr uint32_t MAX_RAIL_POINTS = 100000;

struct CurvePath {
    std::vector<glm::vec3> points;
    std::vector<float> lengths{0.0f};  // cumulative length at each table sample
    bool closed = false;

    // The curve with its arc-length table (1 + 48 x segments entries).
    static CurvePath make(std::vector<glm::vec3> points, bool closed);

    // n - 1 open, n closed; 0 below two points.
    uint32_t segments() const;
    float total_length() const { return lengths.back(); }
    // The point at that fraction of the arc length (clamped to 0..1).
    glm::vec3 sample(float fraction) const;
    // Unit direction of travel there, looking back at the end; zero when it has none.
    glm::vec3 direction_at(float fraction) const;
    // The spline point of segment s at local parameter u.
    glm::vec3 segment_point(uint32_t s, float u) const;
    // A control point by signed index: wrapped when closed, mirrored at the ends when open.
    glm::vec3 control_point(int64_t index) const;
};

struct KeyCurve {
    std::vector<std::pair<float, float>> keys;  // (time, value), ascending time

    // None without keys.
    std::optional<float> value_at(float time) const;
    // The slope used at key k.
    float slope_at(std::size_t k) const;
};

// Evenly spaced points (spacing at least 0.5) along the polyline, ending exactly at its end,
// smoothed twice with 1-2-1 weights and raised by `lift`. Stops at MAX_RAIL_POINTS; segments that
// are not finite are skipped.
std::vector<glm::vec3> resample_rail(const std::vector<glm::vec3>& points, float lift, float spacing);

}  // namespace quorvex_render::cinematic
