// Camera curves, key curves and rail resampling.
#include <gtest/gtest.h>

#include "vec_near.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "quorvex_render/cinematic/curves.hpp"

namespace {

using namespace quorvex_render::cinematic;
using glm::vec3;

constexpr float EPS = 1e-4f;

void expect_near(vec3 a, vec3 b, float eps = EPS) { vec_near::expect_near(a, b, eps); }

// Out-of-range fractions clamp to the ends, and inputs with too few or repeated points still give
// finite positions.
TEST(CurvePath, SamplesItsEdgeCases) {
    struct Case {
        std::string name;
        std::vector<vec3> points;
        bool closed;
        float fraction;
        vec3 expected;
    };
    const std::vector<vec3> square = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    const Case cases[] = {
        {"no point: the origin", {}, false, 0.5f, {0, 0, 0}},
        {"one point", {{3, 4, 5}}, false, 0.7f, {3, 4, 5}},
        {"two-point line, middle", {{0, 0, 0}, {10, 2, 0}}, false, 0.5f, {5, 1, 0}},
        {"two-point line, quarter", {{0, 0, 0}, {10, 2, 0}}, false, 0.25f, {2.5f, 0.5f, 0}},
        {"open start", square, false, 0.0f, square[0]},
        {"open end", square, false, 1.0f, square[3]},
        {"closed end returns to the start", square, true, 1.0f, square[0]},
        {"below 0 clamps", square, false, -3.0f, square[0]},
        {"above 1 clamps", square, false, 7.0f, square[3]},
        {"duplicated point", {{0, 0, 0}, {0, 0, 0}, {4, 0, 0}}, false, 1.0f, {4, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurvePath curve = CurvePath::make(c.points, c.closed);
        expect_near(curve.sample(c.fraction), c.expected);
        // The repeated point makes a segment of length 0, where a division by that length would
        // put NaN or infinity in the table.
        for (float v : curve.lengths) EXPECT_TRUE(std::isfinite(v));
    }
}

// The table starts with a 0 entry and adds 48 per segment. Four open points have three segments,
// so 145 entries; closing the curve adds the segment back to the start, so 193. Fewer than two
// points leave just the 0.
TEST(CurvePath, BuildsAnArcLengthTableOf48StepsPerSegment) {
    struct Case {
        const char* name;
        std::size_t points;
        bool closed;
        std::size_t entries;
    } cases[] = {{"none", 0, false, 1}, {"one", 1, true, 1}, {"open four", 4, false, 1 + 48 * 3},
                 {"closed four", 4, true, 1 + 48 * 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vec3> pts;
        // Squared x values make the segments unequal in length, so the table cannot pass by being
        // uniform.
        for (std::size_t i = 0; i < c.points; ++i) pts.push_back({float(i * i), float(i), 0});
        CurvePath curve = CurvePath::make(pts, c.closed);
        ASSERT_EQ(curve.lengths.size(), c.entries);
        EXPECT_EQ(curve.lengths[0], 0.0f);
        for (std::size_t i = 1; i < curve.lengths.size(); ++i) EXPECT_GE(curve.lengths[i], curve.lengths[i - 1]);
    }
    // A straight two-point curve is its segment: the mirrored ends lie on the line.
    CurvePath line = CurvePath::make({{0, 0, 0}, {0, 0, 8}}, false);
    EXPECT_NEAR(line.total_length(), 8.0f, EPS);
    // A zero-length segment adds nothing.
    CurvePath dup = CurvePath::make({{0, 0, 0}, {0, 0, 0}, {3, 0, 0}}, false);
    // Entry 48 closes the first segment, which here runs between two equal points.
    EXPECT_NEAR(dup.lengths[48], 0.0f, EPS);
    EXPECT_NEAR(dup.total_length(), 3.0f, EPS);
}

// Equal steps of the fraction must cover equal distances, although the segments differ in length.
// The tolerance is 30 percent of a step, which leaves room for chords cutting across bends and for
// interpolation in the table.
TEST(CurvePath, SamplesAtConstantSpeedAlongACurve) {
    CurvePath curve = CurvePath::make({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {20, 5, 10}}, false);
    const float total = curve.total_length();
    vec3 previous = curve.sample(0.0f);
    for (int i = 1; i <= 100; ++i) {
        vec3 p = curve.sample(i / 100.0f);
        EXPECT_NEAR(glm::length(p - previous), total / 100.0f, total * 0.003f) << i;
        previous = p;
    }
}

TEST(CurvePath, ControlPointsWrapOrMirror) {
    const std::vector<vec3> pts = {{0, 0, 0}, {1, 0, 0}, {3, 1, 0}};
    CurvePath open = CurvePath::make(pts, false);
    CurvePath closed = CurvePath::make(pts, true);
    // An open curve mirrors the neighbour through its end: 2 * (0, 0, 0) - (1, 0, 0) before the
    // start and 2 * (3, 1, 0) - (1, 0, 0) = (5, 2, 0) after the end. Indices further out give the
    // same point.
    expect_near(open.control_point(-1), {-1, 0, 0});
    expect_near(open.control_point(3), {5, 2, 0});
    expect_near(open.control_point(9), {5, 2, 0});
    expect_near(closed.control_point(-1), pts[2]);
    expect_near(closed.control_point(3), pts[0]);
    // The index wraps as a true modulo: -4 over three points is 2, where the C++ remainder would
    // give -1.
    expect_near(closed.control_point(-4), pts[2]);
    CurvePath single = CurvePath::make({{2, 2, 2}}, false);
    expect_near(single.control_point(-1), {2, 2, 2});
    expect_near(single.control_point(1), {2, 2, 2});
    // u = 0 and u = 1 hit the segment's control points.
    CurvePath curve = CurvePath::make({{0, 0, 0}, {4, 0, 1}, {5, 3, 7}, {9, 1, 2}}, false);
    expect_near(curve.segment_point(1, 0.0f), {4, 0, 1});
    expect_near(curve.segment_point(1, 1.0f), {5, 3, 7});
}

TEST(CurvePath, DirectionLooksBackAtTheEnd) {
    CurvePath line = CurvePath::make({{0, 0, 0}, {0, 0, -20}}, false);
    expect_near(line.direction_at(0.0f), {0, 0, -1});
    // No path lies ahead of the end, so the direction comes from the stretch just behind it.
    expect_near(line.direction_at(1.0f), {0, 0, -1});
    // Without any length the result is exactly zero, not NaN from normalising a zero vector; hence
    // the tolerance of 0.
    expect_near(CurvePath::make({{1, 1, 1}}, false).direction_at(0.5f), {0, 0, 0}, 0.0f);
    expect_near(CurvePath::make({}, false).direction_at(0.5f), {0, 0, 0}, 0.0f);
}

// Values outside the keys hold the nearest end key, and only a curve without keys has no value.
TEST(KeyCurve, InterpolatesMonotonically) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> keys;
        float time;
        std::optional<float> expected;
    } cases[] = {
        {"no key", {}, 0.5f, std::nullopt},
        {"one key", {{0.3f, 7}}, 0.9f, 7.0f},
        {"before the first", {{0.2f, 1}, {1, 3}}, 0.0f, 1.0f},
        {"after the last", {{0.2f, 1}, {1, 3}}, 2.0f, 3.0f},
        {"two keys, straight", {{0, 0}, {1, 2}}, 0.25f, 0.5f},
        {"keys closer than 1e-6", {{0, 1}, {0.5f, 2}, {0.5000001f, 9}, {1, 9}}, 0.50000005f, 9.0f},
        {"peak", {{0, 0}, {0.5f, 1}, {1, 0}}, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCurve k{c.keys};
        auto v = k.value_at(c.time);
        ASSERT_EQ(v.has_value(), c.expected.has_value());
        if (v) {
            EXPECT_NEAR(*v, *c.expected, EPS);
        }
    }
    KeyCurve peak{{{0, 0}, {0.5f, 1}, {1, 0}}};
    // The secants on either side are 2 and -2. Opposite signs flatten the tangent, which keeps the
    // curve from rising above the key itself.
    EXPECT_EQ(peak.slope_at(1), 0.0f);
    for (int i = 0; i <= 100; ++i) EXPECT_LE(*peak.value_at(i / 100.0f), 1.0f + 1e-6f);
    // Monotone keys never overshoot.
    KeyCurve rising{{{0, 0}, {0.1f, 0.9f}, {0.2f, 1.0f}, {1.0f, 1.0f}}};
    float last = 0;
    for (int i = 0; i <= 200; ++i) {
        float v = *rising.value_at(i / 200.0f);
        EXPECT_GE(v, last - 1e-6f);
        EXPECT_LE(v, 1.0f + 1e-6f);
        last = v;
    }
    // A secant over a time step below 1e-6 counts as 0.
    KeyCurve dup{{{0, 0}, {0, 5}}};
    // The plain quotient would be 5 / 0, and an infinite slope would spoil the values around it.
    EXPECT_EQ(dup.slope_at(0), 0.0f);
}

// The resampled points before smoothing are read through a straight x line: smoothing keeps the
// x of evenly spaced interior points and the ends, so the unsmoothed rows are checked on xs.
std::vector<float> xs(const std::vector<vec3>& pts) {
    std::vector<float> out;
    for (const vec3& p : pts) out.push_back(p.x);
    return out;
}

TEST(ResampleRail, SpacesEndsSmoothsAndLifts) {
    struct Case {
        const char* name;
        float spacing;
        std::size_t count;
    } cases[] = {{"spacing 2: the end replaces 10", 2.0f, 6},
                 {"spacing 3: the stub of 1 is appended", 3.0f, 5},
                 {"spacing 3.25: the stub of 0.25 is replaced", 3.25f, 4},
                 {"spacing 0.4 is raised to 0.5", 0.4f, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = resample_rail({{0, 0, 0}, {10, 0, 0}}, 2.0f, c.spacing);
        ASSERT_EQ(out.size(), c.count);
        EXPECT_NEAR(out.front().x, 0.0f, EPS);
        EXPECT_NEAR(out.back().x, 10.0f, EPS);
        // The second argument lifts each point by 2, and smoothing equal heights leaves them
        // equal.
        for (const vec3& p : out) EXPECT_NEAR(p.y, 2.0f, EPS);
    }
    // Spacing 3: 0, 3, 6, 9, 10 smoothed twice with 1-2-1 (the ends stay).
    auto s3 = resample_rail({{0, 0, 0}, {10, 0, 0}}, 0.0f, 3.0f);
    // The first pass gives 0, 3, 6, 8.5, 10 and the second 0, 3, 5.875, 8.25, 10. Each pass reads
    // the finished previous row, so smoothing in place would give other numbers.
    std::vector<float> once = {0, (0 + 6 + 6) / 4.0f, (3 + 12 + 9) / 4.0f, (6 + 18 + 10) / 4.0f, 10};
    std::vector<float> twice = {0, (once[0] + 2 * once[1] + once[2]) / 4, (once[1] + 2 * once[2] + once[3]) / 4,
                                (once[2] + 2 * once[3] + once[4]) / 4, 10};
    auto got = xs(s3);
    for (std::size_t i = 0; i < twice.size(); ++i) EXPECT_NEAR(got[i], twice[i], EPS) << i;
    // Two points are not smoothed; no point gives nothing.
    auto two = resample_rail({{0, 0, 0}, {1, 5, 0}}, 1.0f, 10.0f);
    ASSERT_EQ(two.size(), 2u);
    expect_near(two[1], {1, 6, 0});
    EXPECT_TRUE(resample_rail({}, 1.0f, 1.0f).empty());
}

TEST(ResampleRail, StopsAtTheCapOnHugeOrBrokenRails) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Uncapped, this would be 2e12 points. The last slot still holds the rail's true end.
    auto huge = resample_rail({{0, 0, 0}, {1e12f, 0, 0}}, 0.0f, 0.5f);
    EXPECT_EQ(huge.size(), MAX_RAIL_POINTS);
    EXPECT_EQ(huge.back().x, 1e12f);
    // Infinite or NaN segment lengths must not keep the stepping loop alive or leak into the end,
    // which stays the last input point.
    auto broken = resample_rail({{0, 0, 0}, {inf, 0, 0}, {nan, 0, 0}, {0, 0, 4}}, 0.0f, 1.0f);
    EXPECT_LE(broken.size(), 8u);
    expect_near(broken.back(), {0, 0, 4});
}

}  // namespace
