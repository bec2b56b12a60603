/*
 * Builds smooth paths through points and smooth values through timed keys. CurvePath::make walks
 * the path in small steps and stores the running length, and sample looks a fraction of the whole
 * length up in that table, so equal fractions cover about equal distances. The table is worked out
 * from the points as they were in make, so changed points need a new make. KeyCurve does the like
 * for single values over time, and resample_rail turns a point list into spaced, smoothed and
 * lifted points.
 */
#include "quorvex_render/cinematic/curves.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace quorvex_render::cinematic {

CurvePath CurvePath::make(std::vector<glm::vec3> points, bool closed) {
    CurvePath c;
    c.points = std::move(points);
    c.closed = closed;
    // Entry j is the length after j steps, so the table starts at 0. With fewer than two points it
    // keeps this one entry and the total is 0.
    c.lengths = {0.0f};
    if (c.points.size() < 2) return c;
    const uint32_t segments = c.segments();
    c.lengths.reserve(1 + std::size_t{CURVE_STEPS} * segments);
    glm::vec3 previous = c.segment_point(0, 0.0f);
    float total = 0.0f;
    for (uint32_t s = 0; s < segments; ++s)
        for (uint32_t i = 1; i <= CURVE_STEPS; ++i) {
            glm::vec3 q = c.segment_point(s, static_cast<float>(i) / CURVE_STEPS);
            total += glm::length(q - previous);
            c.lengths.push_back(total);
            previous = q;
        }
    return c;
}

uint32_t CurvePath::segments() const {
    const auto n = static_cast<uint32_t>(points.size());
    if (n < 2) return 0;
    // A closed path has one more segment, from the last point back to the first: 4 points give 4
    // segments closed and 3 open.
    return closed ? n : n - 1;
}

glm::vec3 CurvePath::control_point(int64_t index) const {
    const auto n = static_cast<int64_t>(points.size());
    if (n == 0) return glm::vec3(0.0f);
    // The second modulo brings negative indices into range: with n = 4, index -1 gives (-1 + 4) %
    // 4 = 3.
    if (closed) return points[static_cast<std::size_t>(((index % n) + n) % n)];
    // Past an open end the neighbour is mirrored through the end point: with points at 0 and 3,
    // index -1 gives -3. This gives the first and last segments the outer point they need.
    if (index < 0) return 2.0f * points[0] - (n > 1 ? points[1] : points[0]);
    if (index >= n) return 2.0f * points[n - 1] - (n > 1 ? points[n - 2] : points[n - 1]);
    return points[static_cast<std::size_t>(index)];
}

// Centripetal Catmull-Rom between control points s and s + 1: knots lie apart by the square root
// of the point distance, and u runs from 0 at p1 to 1 at p2.
glm::vec3 CurvePath::segment_point(uint32_t s, float u) const {
    if (points.empty()) return glm::vec3(0.0f);
    if (points.size() == 1) return points[0];
    const int64_t i = s;
    const glm::vec3 p0 = control_point(i - 1), p1 = control_point(i), p2 = control_point(i + 1),
                    p3 = control_point(i + 2);
    const float t0 = 0.0f;
    // The gaps become divisors below, so each is held at KNOT_GAP_FLOOR or more even where
    // neighbouring points coincide.
    const float t1 = std::max(std::sqrt(glm::length(p1 - p0)), KNOT_GAP_FLOOR);
    const float t2 = t1 + std::max(std::sqrt(glm::length(p2 - p1)), KNOT_GAP_FLOOR);
    const float t3 = t2 + std::max(std::sqrt(glm::length(p3 - p2)), KNOT_GAP_FLOOR);
    const float t = t1 + u * (t2 - t1);
    // Three rounds of linear blending, from four points to three, to two, to one. At t = t1 the
    // result is p1 and at t = t2 it is p2.
    const glm::vec3 a1 = ((t1 - t) * p0 + (t - t0) * p1) / (t1 - t0);
    const glm::vec3 a2 = ((t2 - t) * p1 + (t - t1) * p2) / (t2 - t1);
    const glm::vec3 a3 = ((t3 - t) * p2 + (t - t2) * p3) / (t3 - t2);
    const glm::vec3 b1 = ((t2 - t) * a1 + (t - t0) * a2) / (t2 - t0);
    const glm::vec3 b2 = ((t3 - t) * a2 + (t - t1) * a3) / (t3 - t1);
    return ((t2 - t) * b1 + (t - t1) * b2) / (t2 - t1);
}

glm::vec3 CurvePath::sample(float fraction) const {
    if (points.empty()) return glm::vec3(0.0f);
    if (points.size() == 1) return points[0];
    const float total = lengths.back();
    const float c = std::clamp(fraction, 0.0f, 1.0f) * total;
    // Finds the first table entry beyond the wanted length. At fraction 1 there is none, so j is
    // pulled back to the last entry; j - 1 must stay valid as well.
    std::size_t j = static_cast<std::size_t>(std::upper_bound(lengths.begin(), lengths.end(), c) - lengths.begin());
    if (j == 0) j = 1;
    if (j > lengths.size() - 1) j = lengths.size() - 1;
    const float a = lengths[j - 1], b = lengths[j];
    const float h = b > a ? (c - a) / (b - a) : 0.0f;
    // Turns the table step back into a segment and a place in it: step CURVE_STEPS + 2 lies in
    // segment 1 at u = (2 + h) / CURVE_STEPS.
    const uint32_t s = std::min(static_cast<uint32_t>((j - 1) / CURVE_STEPS), segments() - 1);
    const float u = std::min((static_cast<float>(j - 1) - static_cast<float>(CURVE_STEPS * s) + h) / CURVE_STEPS, 1.0f);
    return segment_point(s, u);
}

glm::vec3 CurvePath::direction_at(float fraction) const {
    const float total = std::max(lengths.empty() ? 0.0f : lengths.back(), 0.001f);
    // Looks half a unit ahead, but at most 1% of the path: a length of 100 gives 0.005, a length
    // of 10 gives 0.05 and is cut to 0.01.
    const float h = std::min(0.5f / total, 0.01f);
    glm::vec3 a, b;
    if (fraction + h <= 1.0f) {
        a = sample(fraction);
        b = sample(fraction + h);
    } else {
        // Near the end the step goes backwards, since sample clamps at 1. The difference still
        // points forward along the path.
        a = sample(fraction - h);
        b = sample(fraction);
    }
    const float len = glm::length(b - a);
    const float inv = 1.0f / len;
    // Where the two samples coincide, or the inverse is not a normal number, there is no direction
    // and callers get the zero vector.
    if (len == 0.0f || !std::isnormal(inv)) return glm::vec3(0.0f);
    return (b - a) * inv;
}

namespace {
// The secant between keys i and j; a time step below the epsilon counts as 0.
float secant(const std::vector<std::pair<float, float>>& k, std::size_t i, std::size_t j) {
    const float dt = k[j].first - k[i].first;
    if (std::abs(dt) < KEY_DT_EPSILON) return 0.0f;
    return (k[j].second - k[i].second) / dt;
}
}  // namespace

// An end key takes the secant to its one neighbour; an inner key blends the secants on both sides.
float KeyCurve::slope_at(std::size_t k) const {
    const std::size_t n = keys.size();
    if (n < 2) return 0.0f;
    if (k == 0) return secant(keys, 0, 1);
    if (k >= n - 1) return secant(keys, n - 2, n - 1);
    const float d0 = secant(keys, k - 1, k), d1 = secant(keys, k, k + 1);
    // At a peak, a dip or beside a flat stretch the slope is 0, which keeps the curve from
    // overshooting the key.
    if (d0 * d1 <= 0.0f) return 0.0f;
    const float h0 = keys[k].first - keys[k - 1].first, h1 = keys[k + 1].first - keys[k].first;
    // A weighted harmonic mean, which leans to the flatter side: with gaps of 1 and secants 1 and
    // 3 it gives 6 / (3 + 1) = 1.5, where the plain mean is 2.
    return 3.0f * (h0 + h1) / ((2.0f * h1 + h0) / d0 + (h1 + 2.0f * h0) / d1);
}

std::optional<float> KeyCurve::value_at(float x) const {
    const std::size_t n = keys.size();
    if (n == 0) return std::nullopt;
    // Outside the keys the end values hold. The search below needs the keys sorted by time.
    if (n == 1 || x <= keys[0].first) return keys[0].second;
    if (x >= keys[n - 1].first) return keys[n - 1].second;
    auto j = static_cast<std::size_t>(
        std::upper_bound(keys.begin(), keys.end(), x, [](float v, const auto& key) { return v < key.first; }) -
        keys.begin());
    const std::size_t hi = std::clamp<std::size_t>(j, 1, n - 1), lo = hi - 1;
    const float dt = keys[hi].first - keys[lo].first;
    // Keys at almost the same time act as a jump to the later value, with no division by a tiny
    // step.
    if (dt < KEY_DT_EPSILON) return keys[hi].second;
    const float u = (x - keys[lo].first) / dt;
    const float m_lo = slope_at(lo), m_hi = slope_at(hi);
    const float u2 = u * u, u3 = u2 * u;
    // Cubic Hermite weights. At u = 0.5 they are 0.5, 0.125, 0.5 and -0.125; the slopes are
    // multiplied by dt because u runs over 0 to 1 and not over time.
    const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    return h00 * keys[lo].second + h10 * dt * m_lo + h01 * keys[hi].second + h11 * dt * m_hi;
}

std::vector<glm::vec3> resample_rail(const std::vector<glm::vec3>& points, float lift, float spacing) {
    std::vector<glm::vec3> out;
    if (points.empty()) return out;
    const float s = std::max(spacing, 0.5f);
    out.push_back(points[0]);
    // The length walked since the last output point, carried over corners: with spacing 2 and a
    // first leg of 3, a point falls at 2 and the next one 1 into the second leg.
    float carry = 0.0f;
    for (std::size_t i = 1; i < points.size() && out.size() < MAX_RAIL_POINTS; ++i) {
        const glm::vec3 a = points[i - 1], b = points[i];
        const float w = glm::length(b - a);
        if (!std::isfinite(w)) continue;
        float pos = 0.0f;
        while (carry + (w - pos) >= s && out.size() < MAX_RAIL_POINTS) {
            pos += s - carry;
            carry = 0.0f;
            out.push_back(a + (b - a) * pos / std::max(w, 0.000001f));
        }
        carry += w - pos;
    }
    const glm::vec3 e = points.back();
    // The rail must end on the last input point. It is added if it lies more than 0.3 of the
    // spacing away and there is room; otherwise it replaces the last output point, which avoids a
    // very short final step.
    if (out.size() < MAX_RAIL_POINTS && glm::length(e - out.back()) > 0.3f * s) out.push_back(e);
    else out.back() = e;
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass reads from a copy, so no point is blended with neighbours already smoothed in
        // that pass. The ends stay put; heights 0, 4, 0 turn the middle into 2.
        const std::vector<glm::vec3> q = out;
        for (std::size_t i = 1; i + 1 < q.size(); ++i) out[i] = (q[i - 1] + 2.0f * q[i] + q[i + 1]) / 4.0f;
    }
    for (glm::vec3& p : out) p.y += lift;
    return out;
}

}  // namespace quorvex_render::cinematic
