/*
 * Plays a sequence of camera shots: it finds which shot is on screen at a given time and works out
 * the camera's eye, look point, field of view and roll. Cinematic lays the shots on a timeline
 * where each may overlap the one before it for a cross-fade. pose_at then evaluates one shot at
 * its local time. It keeps the followed anchor and the smoothed look point in that shot's
 * ShotState, so it depends on earlier calls and on dt.
 */
#include "quorvex_render/cinematic/shots.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "quorvex_render/anim/sample.hpp"

namespace quorvex_render::cinematic {

namespace {

// Clamps into lo..hi; an empty range (hi < lo, a negative duration) gives lo.
float clamp_into(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

float ShotEase::apply(float x) const {
    switch (kind) {
        case Kind::Linear: return x;
        case Kind::In: return x * x * x;
        case Kind::Out: {
            const float r = 1.0f - x;
            return 1.0f - r * r * r;
        }
        case Kind::InOut: {
            if (x < 0.5f) return 4.0f * x * x * x;
            const float r = 2.0f - 2.0f * x;
            // Mirrors the first half, and both meet at 0.5: x 0.25 gives 0.0625 and x 0.75 gives
            // 0.9375.
            return 1.0f - 0.5f * r * r * r;
        }
        // Keys can overshoot, so the value is held in 0 to 1; a curve without a value falls back
        // to linear.
        case Kind::Keys: return std::clamp(keys.value_at(x).value_or(x), 0.0f, 1.0f);
    }
    return x;
}

AnchorPose anchor_pose(const glm::vec3& position, const glm::quat& rotation) {
    const glm::vec3 f = rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    // Keeps only the turn about the vertical axis, so a followed entity that pitches or rolls does
    // not tilt the camera's frame. Facing -Z gives 0 and facing -X gives a quarter turn.
    const float yaw = std::atan2(-f.x, -f.z);
    return {position, glm::quat(std::cos(yaw / 2.0f), 0.0f, std::sin(yaw / 2.0f), 0.0f)};
}

// The stronger of the two fades wins. With secs 5 and fade_out 1, tau 4.75 gives 0.75; past the
// end the value is capped at 1.
float fade_opacity(const CinematicShot& shot, float tau) {
    float a = shot.fade_in > 0.0f ? std::max(1.0f - tau / shot.fade_in, 0.0f) : 0.0f;
    if (shot.fade_out > 0.0f) a = std::max(a, 1.0f - (shot.secs - tau) / shot.fade_out);
    return std::min(1.0f, a);
}

ShotPose CinematicShot::pose_at(ShotState& state, float tau, float dt, const PoseLookup& lookup) const {
    // The floor on secs avoids dividing by zero in a shot without length.
    const float x = std::clamp(tau / std::max(secs, 0.001f), 0.0f, 1.0f);
    const float e = ease.apply(x);

    // The anchor is looked up only on the shot's first call. If the entity is missing then, the
    // shot stays at the world origin even if it appears later.
    if (!state.started) {
        state.started = true;
        state.anchor_known = false;
        if (follow) {
            if (auto pose = lookup(*follow)) {
                state.anchor_known = true;
                state.anchor_position = pose->position;
                state.anchor_rotation = pose->heading;
            }
        }
    }
    // Without lag the anchor stays where the entity was when the shot began. With lag the
    // exponential step makes the motion independent of frame rate: a dt equal to lag closes about
    // 63% of the gap.
    if (lag > 0.0f && follow && state.anchor_known) {
        if (auto now = lookup(*follow)) {
            const float k = 1.0f - std::exp(-dt / lag);
            state.anchor_position += (now->position - state.anchor_position) * k;
            state.anchor_rotation = anim::slerp(state.anchor_rotation, now->heading, k / 2.0f);
        }
    }
    glm::vec3 position(0.0f);
    glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
    if (state.anchor_known) {
        position = state.anchor_position;
        rotation = state.anchor_rotation;
    }
    if (!turn_with_follow) rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);

    ShotPose pose;
    pose.eye = position + rotation * rail.sample(e);
    if (const auto* p = std::get_if<ShotLook::Point>(&look.value)) {
        pose.look = position + rotation * p->point;
    } else if (const auto* r = std::get_if<ShotLook::Rail>(&look.value)) {
        pose.look = position + rotation * r->curve.sample(e);
    } else if (const auto* t = std::get_if<ShotLook::Target>(&look.value)) {
        if (auto found = lookup(t->entity)) {
            const glm::vec3 raw = found->position + t->offset;
            // The first sighting snaps to the target, so the view does not sweep in from a default
            // point.
            if (state.look_known && t->lag > 0.0f)
                state.look_point += (raw - state.look_point) * (1.0f - std::exp(-dt / t->lag));
            else
                state.look_point = raw;
            state.look_known = true;
            pose.look = state.look_point;
        } else if (state.look_known) {
            pose.look = state.look_point;
        } else {
            // Never seen: look along the rail, and keep doing so rather than at a stale point.
            pose.look = pose.eye + rail.direction_at(e);
        }
    } else {
        glm::vec3 d = rail.direction_at(e);
        // Flattens the rail's climb so the view stays closer to level.
        d.y *= 0.35f;
        const float len2 = glm::dot(d, d);
        pose.look = len2 < 0.000001f ? pose.eye + glm::vec3(0.0f, 0.0f, -1.0f) : pose.eye + d / std::sqrt(len2);
    }
    // The field of view and roll follow plain progress x, while the rail follows the eased e.
    pose.fov = fov.value_at(x);
    pose.roll = roll.value_at(x).value_or(0.0f);
    return pose;
}

Cinematic Cinematic::make(std::vector<CinematicShot> shots) {
    Cinematic c;
    // Must come before the move, which empties the vector whose size is read here.
    c.states.resize(shots.size());
    c.shots = std::move(shots);
    return c;
}

std::vector<float> Cinematic::shot_starts() const {
    std::vector<float> starts;
    starts.reserve(shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (i == 0) {
            starts.push_back(0.0f);
            continue;
        }
        // The overlap is no longer than either shot, so a shot never starts before the previous
        // one. Shots of 5 and 4 seconds with a cross of 1 start at 0 and 4 and end at 8.
        const float overlap = clamp_into(shots[i].cross, 0.0f, std::min(shots[i - 1].secs, shots[i].secs));
        starts.push_back(starts[i - 1] + shots[i - 1].secs - overlap);
    }
    return starts;
}

float Cinematic::total_secs() const {
    if (shots.empty()) return 0.0f;
    return shot_starts().back() + shots.back().secs;
}

std::optional<ShotAt> Cinematic::shot_at(float t) const {
    if (shots.empty()) return std::nullopt;
    const std::vector<float> starts = shot_starts();
    std::size_t c = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (t >= starts[i]) c = i;
    ShotAt at;
    at.current = c;
    at.local = clamp_into(t - starts[c], 0.0f, shots[c].secs);
    const float fade = clamp_into(shots[c].cross, 0.0f, shots[c].secs);
    if (c > 0 && fade > at.local && fade > 0.0f)
        at.cross = CrossFade{c - 1, t - starts[c - 1], 1.0f - at.local / fade};
    return at;
}

}  // namespace quorvex_render::cinematic
