/*
 * Picks, for the running minigame kind, the point the camera looks at, its distance and its tilt,
 * then moves the current view toward that choice. framed_target takes the kind's base view from
 * camera_target and, once loading is over, lengthens the distance with fit_distance until the
 * shown pawns are in the picture. ease_view closes part of the gap between the current view and
 * such a target. Nothing is kept here between calls: the caller holds the CameraView and hands its
 * yaw back in.
 */
#include "minigame/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "common/numbers.hpp"

namespace vakle::minigame {
namespace {

constexpr float TURNED_YAW = 3.6415927f;  // pi + 0.5
constexpr float CROWD_REACH = 11.0f;
constexpr float FIT_RIGHT = 0.35622367f;
constexpr float FIT_UP = 0.5699579f;
constexpr float FIT_REACH = 1.8f;

glm::vec3 mean_position(std::span<const FramedPawn> pawns, glm::vec3 fallback) {
    if (pawns.empty()) return fallback;
    glm::vec3 sum{0.0f};
    for (const auto& p : pawns) sum += p.position;
    return sum / static_cast<float>(pawns.size());
}

float horizontal(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

CameraTarget plain(glm::vec3 m, float distance, float pitch, float lift = 1.0f,
                   std::optional<float> yaw = std::nullopt) {
    return {{m.x, m.y + lift, m.z}, distance, pitch, yaw};
}

CameraTarget crowd(const Minigame& mg, std::span<const FramedPawn> pawns) {
    const glm::vec3 m = mg.middle;
    const auto points = crowd_points(pawns, mg.prey);
    glm::vec3 look{m.x, m.y + 1.0f, m.z};
    if (!points.empty()) {
        glm::vec2 c{0.0f};
        for (const auto& p : points) c += glm::vec2(p.x, p.z);
        c /= static_cast<float>(points.size());
        glm::vec2 offset = c - glm::vec2(m.x, m.z);
        const float len = glm::length(offset);
        if (len > CROWD_REACH) offset *= CROWD_REACH / len;
        look.x += offset.x;
        look.z += offset.y;
    }
    float r = 0.0f;
    for (const auto& p : points) r = std::max(r, horizontal(p, look));
    // With the farthest point 10 units from the look point, the distance is 10 * 1.2 + 16 = 28.
    return {look, std::clamp(r * 1.2f + 16.0f, 24.0f, 38.0f), 1.0f, std::nullopt};
}

CameraTarget race(const Minigame& mg, std::span<const FramedPawn> pawns) {
    const glm::vec3 m = mg.middle;
    const glm::vec3 goal{m.x + 8.150235f, m.y, m.z + 14.918902f};
    const glm::vec3 p = mg.phase == PHASE_LOADING ? m : mean_position(pawns, m);
    const float distance = std::clamp(horizontal(p, goal) * 0.6f + 22.0f, 26.0f, 40.0f);
    // Pitch follows distance: 26 gives 0.42 and 40 gives 0.58. While loading, p is the middle, 17
    // from the goal, so the distance is 32.2 and the pitch about 0.49.
    const float pitch = (distance - 26.0f) / 14.0f * 0.16f + 0.42f;
    const glm::vec3 look{(p.x + goal.x) * 0.5f, (m.y + p.y) * 0.5f + 2.0f, (p.z + goal.z) * 0.5f};
    return {look, distance, pitch, TURNED_YAW};
}

CameraTarget follow_mean(const Minigame& mg, std::span<const FramedPawn> pawns, float yaw) {
    if (mg.phase == PHASE_LOADING) return plain(mg.middle, DEFAULT_DISTANCE, DEFAULT_PITCH, 1.0f, yaw);
    const glm::vec3 p = mean_position(pawns, mg.middle);
    return {{p.x, p.y + 1.0f, p.z}, 24.0f, 0.5f, yaw};
}

// Short-way difference from a to b in (-pi, pi].
float short_way(float from, float to) {
    // fmod keeps the sign of its first argument, hence the turn added below. From 3 to -3: -6 + pi
    // = -2.86, plus 2 pi = 3.42, minus pi = 0.28, a small step forward instead of nearly a full
    // turn back.
    float d = std::fmod(to - from + PI, TWO_PI);
    if (d < 0.0f) d += TWO_PI;
    return d - PI;
}

}  // namespace

std::vector<glm::vec3> framing_points(std::span<const FramedPawn> pawns, float middle_height) {
    std::vector<glm::vec3> out;
    for (const auto& p : pawns) {
        // A pawn that has dropped 4 or more below the middle is left out, so a fall does not drag
        // the camera back; the negated test also drops a NaN height.
        if (p.hidden || !(p.position.y > middle_height - 4.0f)) continue;
        out.push_back(p.position);
        out.push_back(p.position + glm::vec3(0.0f, 2.2f, 0.0f));
    }
    return out;
}

std::vector<glm::vec3> crowd_points(std::span<const FramedPawn> pawns, std::span<const PreyRecord> prey) {
    std::vector<glm::vec3> out;
    for (const auto& p : pawns) out.push_back(p.position);
    for (const auto& p : prey) out.push_back(p.position);
    return out;
}

CameraTarget camera_target(const Minigame& mg, std::span<const FramedPawn> pawns) {
    const glm::vec3 m = mg.middle;
    switch (mg.kind) {
        case MgKind::Kloppe: return plain(m, mg.floe_radius * 0.45f + 27.0f, 0.72f);
        case MgKind::Murloc:
            return mg.phase == PHASE_LOADING ? plain(m, DEFAULT_DISTANCE, DEFAULT_PITCH) : crowd(mg, pawns);
        case MgKind::Gnoll:
            return {{m.x - 1.0453745f, m.y + 1.0f, m.z + 1.705049f}, 19.5f, 0.45f, -0.55f};
        case MgKind::Schaf: return plain(m, 27.0f, 0.4f, 1.5f, TURNED_YAW);
        case MgKind::Boden: return plain(m, 44.0f, 0.8f, 1.0f, 1.5707964f);
        case MgKind::Bombe: return plain(m, 29.0f, 0.9f);
        case MgKind::Schnee:
        case MgKind::Muenzen: return plain(m, 28.0f, 0.85f);
        case MgKind::Riese: return race(mg, pawns);
        case MgKind::Sprint: return follow_mean(mg, pawns, -0.55f);
        case MgKind::Formel: return plain(m, 30.0f, 1.0f, 2.0f);
        case MgKind::Faesser: return follow_mean(mg, pawns, TURNED_YAW);
        case MgKind::Kanone: return {{m.x - 8.267057f, m.y + 2.0f, m.z - 8.698032f}, 34.0f, 0.42f, 0.76f};
        default: return plain(m, DEFAULT_DISTANCE, DEFAULT_PITCH);
    }
}

float fit_distance(glm::vec3 look_at, float distance, float pitch, float yaw, std::span<const glm::vec3> points) {
    const glm::vec3 back{std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
    const glm::vec3 forward = -back;
    const glm::vec3 right = glm::normalize(glm::vec3(std::cos(yaw), 0.0f, -std::sin(yaw)));
    const glm::vec3 up = glm::cross(right, forward);
    float widest = distance;
    for (const glm::vec3& p : points) {
        // Stepping back along the view axis only adds depth and leaves the sideways and upward
        // offsets alone, so a point that fits at d also fits farther out. The largest of the
        // separate results therefore suits all points that fitted.
        for (float d = distance;; d += 1.0f) {
            const glm::vec3 rel = p - (look_at + d * back);
            const float depth = glm::dot(rel, forward);
            // The depth test comes first, so a point level with or behind the camera is rejected
            // before the divisions.
            const bool fits = depth > 0.5f && std::abs(glm::dot(rel, right)) / depth <= FIT_RIGHT &&
                              std::abs(glm::dot(rel, up)) / depth <= FIT_UP;
            if (fits) {
                widest = std::max(widest, d);
                break;
            }
            // A point still outside at the limit leaves widest alone. From 29 the limit is 52.2,
            // so 53 is the last distance tried.
            if (!(d < FIT_REACH * distance)) break;
        }
    }
    return widest;
}

CameraTarget framed_target(const Minigame& mg, std::span<const FramedPawn> pawns, float current_yaw) {
    CameraTarget target = camera_target(mg, pawns);
    if (mg.phase == PHASE_LOADING) return target;
    const auto points = framing_points(pawns, mg.middle.y);
    // Fitted at the yaw the view has now, since target.yaw may be unset or still being eased
    // toward.
    target.distance = fit_distance(target.look_at, target.distance, target.pitch, current_yaw, points);
    return target;
}

CameraView ease_view(const CameraView& current, const CameraTarget& target, float dt) {
    // The exponential keeps the easing independent of frame rate: two steps of dt/2 toward a fixed
    // target equal one of dt. At 1/60 s the step is about 3.3 percent of the gap.
    const float a = 1.0f - std::exp(-2.0f * dt);
    CameraView next = current;
    next.look_at += a * (target.look_at - current.look_at);
    next.distance += a * (target.distance - current.distance);
    next.pitch += a * (target.pitch - current.pitch);
    if (target.yaw) next.yaw += a * short_way(current.yaw, *target.yaw);
    return next;
}

}  // namespace vakle::minigame
