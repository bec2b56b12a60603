/*
 * Computes the far distance of each shadow cascade and evaluates a piecewise linear curve; the two
 * share no state. from_points checks what evaluate relies on: at least one point, finite values
 * and x that does not descend.
 */
#include "engine/render/light.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

// The bounds form a geometric series from the first bound to the maximum. With 4 cascades, a first
// bound of 1 and a maximum of 1000, base is 10 and the bounds are 1, 10, 100 and 1000.
std::vector<float> CascadeShadowConfig::far_bounds() const {
    std::uint32_t n = std::clamp<std::uint32_t>(num_cascades, 1, 4);
    std::vector<float> out;
    if (n == 1) return {maximum_distance};
    float first = std::min(first_cascade_far_bound, maximum_distance);
    float base = std::pow(maximum_distance / first, 1.0f / float(n - 1));
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(first * std::pow(base, float(i)));
    // Sets the last bound exactly, since pow may round it slightly off the maximum.
    out.back() = maximum_distance;
    return out;
}

RenderResult<CompensationCurve> CompensationCurve::from_points(std::vector<glm::vec2> points) {
    if (points.empty()) return render_err(RenderErrorKind::InvalidInput, "a compensation curve needs a point");
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return render_err(RenderErrorKind::InvalidInput, "compensation curve point is not finite");
        if (i > 0 && points[i].x < points[i - 1].x)
            return render_err(RenderErrorKind::InvalidInput, "compensation curve points are not in ascending x");
    }
    CompensationCurve c;
    c.points_ = std::move(points);
    return c;
}

float CompensationCurve::evaluate(float x) const {
    if (x <= points_.front().x) return points_.front().y;
    if (x >= points_.back().x) return points_.back().y;
    for (std::size_t i = 1; i < points_.size(); ++i) {
        // Points may share an x, which makes a step: with (0,0), (1,2), (1,5), (2,5), x = 1 gives
        // 2 and anything just above it 5.
        if (x <= points_[i].x) {
            glm::vec2 a = points_[i - 1], b = points_[i];
            float t = b.x > a.x ? (x - a.x) / (b.x - a.x) : 1.0f;
            return a.y + (b.y - a.y) * t;
        }
    }
    return points_.back().y;
}

}  // namespace engine::render
