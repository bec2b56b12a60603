/*
 * Turns a board leg into a MapLeg: dashes with a gap in the middle where the mark lies. A walked
 * leg is sampled by leg_curve, measured along its length and laid on the ground through
 * ground_rule, while other kinds go to ride_leg, a straight line between the ends of the walk.
 * Distances are measured without height, so a slope doesn't change the spacing. The mesh functions
 * give the marks pointing along +x, ready to be turned to mark_direction.
 */
#include "boardview/legs.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "quorvex_render/terrain.hpp"

namespace vakle::boardview {

namespace {

// Length kept free of dashes at both ends of a walked curve; MARK_ROOM does the same on either
// side of its middle.
constexpr float END_CLEARANCE = 1.4f;
constexpr float CURVE_LIFT = 0.18f;
constexpr float MARK_LIFT = 0.2f;
constexpr float MARK_ROOM = 1.5f;
constexpr float RIDE_LIFT = 0.3f;

float flat_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(b.x - a.x, b.z - a.z); }

// Two points with the same x and z give +x instead of a division by zero, so a mark still has a
// unit direction.
glm::vec3 flat_direction(glm::vec3 from, glm::vec3 to) {
    const glm::vec3 d{to.x - from.x, 0.0f, to.z - from.z};
    const float len = std::hypot(d.x, d.z);
    return len > 0.0f ? d / len : glm::vec3{1.0f, 0.0f, 0.0f};
}

// The value at t on the line that is a at ta and b at tb. It isn't clamped, because leg_curve also
// asks for t outside that range; ta and tb must differ.
glm::vec3 mix(glm::vec3 a, glm::vec3 b, float ta, float tb, float t) {
    const float span = tb - ta;
    return (tb - t) / span * a + (t - ta) / span * b;
}

glm::vec3 on_ground(const MapGround& ground, glm::vec3 p, float lift) { return {p.x, ground_rule(ground, p) + lift, p.z}; }

// The normals are fixed to +y whatever the indices say, so callers must wind their triangles to
// face up.
engine::render::Mesh flat_mesh(const std::vector<glm::vec3>& positions, std::vector<std::uint32_t> indices) {
    engine::render::Mesh mesh;
    const std::vector<glm::vec3> normals(positions.size(), glm::vec3{0.0f, 1.0f, 0.0f});
    const std::vector<glm::vec2> uvs(positions.size(), glm::vec2{0.0f});
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    mesh.set_indices(std::move(indices));
    return mesh;
}

MapLeg ride_leg(const world::LegEnds& leg) {
    MapLeg out;
    out.kind = leg.kind;
    const glm::vec3 a = leg.walk.front();
    const glm::vec3 b = leg.walk.back();
    // The lower bound keeps at() from dividing by zero when both ends coincide.
    const float length = std::max(flat_distance(a, b), 0.01f);
    const glm::vec3 up{0.0f, RIDE_LIFT, 0.0f};
    const auto at = [&](float d) { return a + (b - a) * std::clamp(d / length, 0.0f, 1.0f) + up; };
    if (length - 1.6f > 1.6f) {
        // Only the start of a dash is tested. At length 10 the starts are 1.6, 2.9, 4.2, 5.5, 6.8
        // and 8.1; those within 2.8 of the middle are dropped, leaving 1.6 and 8.1, and the last
        // dash ends at 8.55.
        for (int k = 0;; ++k) {
            const float d = 1.6f + 1.3f * static_cast<float>(k);
            if (d >= length - 1.6f) break;
            if (std::abs(d - length / 2.0f) > 2.8f) out.dashes.emplace_back(at(d), at(d + 0.45f));
        }
    }
    out.mark_position = (a + b) * 0.5f + up;
    out.mark_direction = flat_direction(a, b);
    return out;
}

}  // namespace

float ground_rule(const MapGround& ground, glm::vec3 p) {
    if (!ground.terrain || !ground.collision) return p.y;
    const auto terrain = quorvex_render::terrain::ground_height(*ground.terrain, p.x, p.z);
    // With terrain at 10, a point at 12 takes the floor near 12 and one at 11 uses ground_at, as
    // does a point without a terrain height.
    const auto found = terrain && p.y > *terrain + 1.5f
                           ? world::floor_near_height(*ground.terrain, *ground.collision, p, p.y)
                           : world::ground_at(*ground.terrain, *ground.collision, p);
    return found.value_or(p.y);
}

std::vector<glm::vec3> leg_curve(const world::LegEnds& leg) {
    std::vector<glm::vec3> controls;
    controls.reserve(leg.walk.size() + 2);
    // The outer points give the first and last spans their missing neighbours. They shift the
    // indices by one: walk[i] is controls[i + 1], and i + 3 stays in range.
    controls.push_back(leg.before);
    controls.insert(controls.end(), leg.walk.begin(), leg.walk.end());
    controls.push_back(leg.after);

    std::vector<glm::vec3> samples;
    if (leg.walk.empty()) return samples;
    // The bound makes each knot step at least 0.1, so repeated points can't make mix divide by
    // zero.
    const auto knot = [](glm::vec3 a, glm::vec3 b) { return std::sqrt(std::max(flat_distance(a, b), 0.01f)); };
    for (std::size_t i = 0; i + 1 < leg.walk.size(); ++i) {
        const glm::vec3 p0 = controls[i], p1 = controls[i + 1], p2 = controls[i + 2], p3 = controls[i + 3];
        const float t0 = 0.0f;
        const float t1 = t0 + knot(p0, p1);
        const float t2 = t1 + knot(p1, p2);
        const float t3 = t2 + knot(p2, p3);
        // A span 2.0 long gets ceil(3.33) = 4 samples. Its end is left out because the next span
        // starts there; the final walk point is added after the loop.
        const int n = std::max(2, static_cast<int>(std::ceil(flat_distance(p1, p2) / 0.6f)));
        for (int j = 0; j < n; ++j) {
            const float t = t1 + (t2 - t1) * static_cast<float>(j) / static_cast<float>(n);
            // a1 and a3 extrapolate past their own knots; the later blends weigh them so that the
            // curve meets p1 at t1 and p2 at t2.
            const glm::vec3 a1 = mix(p0, p1, t0, t1, t);
            const glm::vec3 a2 = mix(p1, p2, t1, t2, t);
            const glm::vec3 a3 = mix(p2, p3, t2, t3, t);
            const glm::vec3 b1 = mix(a1, a2, t0, t2, t);
            const glm::vec3 b2 = mix(a2, a3, t1, t3, t);
            samples.push_back(mix(b1, b2, t1, t2, t));
        }
    }
    samples.push_back(leg.walk.back());
    return samples;
}

MapLeg build_leg(const world::LegEnds& leg, const MapGround& ground) {
    MapLeg out;
    out.kind = leg.kind;
    if (leg.walk.empty()) return out;
    if (leg.kind != world::WALKED) return ride_leg(leg);

    const std::vector<glm::vec3> samples = leg_curve(leg);
    std::vector<float> run(samples.size(), 0.0f);
    for (std::size_t i = 1; i < samples.size(); ++i) run[i] = run[i - 1] + flat_distance(samples[i - 1], samples[i]);
    const float total = run.back();
    const float middle = total / 2.0f;

    // Pairs of grounded sample and distance along the curve. A curve of 2.8 or less keeps none and
    // gets no dashes.
    std::vector<std::pair<glm::vec3, float>> kept;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (run[i] > END_CLEARANCE && total - run[i] > END_CLEARANCE)
            kept.emplace_back(on_ground(ground, samples[i], CURVE_LIFT), run[i]);
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        // Two segments are drawn and the third is the gap: points 0 to 1 to 2 form one stroke, 2
        // to 3 stays empty.
        if (k % 3 == 2) continue;
        if (std::abs((kept[k].second + kept[k + 1].second) / 2.0f - middle) <= MARK_ROOM) continue;
        out.dashes.emplace_back(kept[k].first, kept[k + 1].first);
    }

    // The mark sits on the first sample at or past half the length, not on the exact midpoint.
    const auto reach = std::find_if(run.begin(), run.end(), [&](float s) { return s >= middle; });
    const std::size_t at = reach == run.end() ? 0 : static_cast<std::size_t>(reach - run.begin());
    out.mark_position = on_ground(ground, samples[at], MARK_LIFT);
    // The neighbours on both sides give the direction. A walk of one point has no neighbours, so
    // flat_direction falls back to +x.
    out.mark_direction = flat_direction(samples[at == 0 ? 0 : at - 1], samples[std::min(at + 1, samples.size() - 1)]);
    return out;
}

engine::render::Mesh arrow_mesh(float s) {
    // Tip, rear corner, notch, rear corner. Both triangles share the edge from tip to notch, which
    // keeps the notch open.
    return flat_mesh({{0.75f * s, 0.0f, 0.0f}, {-0.55f * s, 0.0f, -0.7f * s}, {-0.25f * s, 0.0f, 0.0f},
                      {-0.55f * s, 0.0f, 0.7f * s}},
                     {0, 1, 2, 0, 2, 3});
}

engine::render::Mesh ride_mark_mesh(float s, bool bars) {
    if (bars) {
        std::vector<glm::vec3> positions;
        // z is half the bar's length across the hull. At 0.42 and 0.36 the bars reach past the
        // hull's sides, at most 0.27 from its axis.
        const auto bar = [&](float x0, float x1, float z) {
            positions.insert(positions.end(), {{x0 * s, 0.0f, -z * s}, {x1 * s, 0.0f, -z * s}, {x1 * s, 0.0f, z * s},
                                               {x0 * s, 0.0f, z * s}});
        };
        bar(0.15f, 0.25f, 0.42f);
        bar(-0.3f, -0.2f, 0.36f);
        return flat_mesh(positions, {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6});
    }
    constexpr std::array<glm::vec2, 10> RIM{glm::vec2{0.6f, 0.0f},     {0.42f, 0.17f},  {0.2f, 0.25f},
                                            {-0.15f, 0.27f},  {-0.45f, 0.23f}, {-0.45f, -0.23f},
                                            {-0.15f, -0.27f}, {0.2f, -0.25f},  {0.42f, -0.17f},
                                            {0.6f, 0.0f}};
    std::vector<glm::vec3> positions{glm::vec3{0.0f}};
    for (const glm::vec2 p : RIM) positions.emplace_back(p.x * s, 0.0f, p.y * s);
    std::vector<std::uint32_t> indices;
    // A fan round vertex 0, with the next rim vertex before the current one so that it faces +y.
    // The modulo wraps 10 to 1; those two coincide, so the last triangle has no area.
    for (std::uint32_t i = 1; i <= 10; ++i) indices.insert(indices.end(), {0, i % 10 + 1, i});
    return flat_mesh(positions, std::move(indices));
}

}  // namespace vakle::boardview
