/*
 * Tests camera poses against walls, colliders, ground and poles, and picks the first acceptable
 * one from fixed lists of angles and distances. The tests work on a ViewScene, whose goal is the
 * pose that offsets are counted from, and they leave the camera itself unchanged. eye_free judges
 * the eye's place, view_spot_ok adds the sight lines, pose_sees adds the stretch next to the
 * target, and the searches and path tests build on these. The order of the lists is the order of
 * preference.
 */
#include "show/view_search.hpp"

#include <algorithm>
#include <cmath>

#include "world/probes.hpp"
#include "world/statics.hpp"

namespace vakle::show {

namespace collision = quorvex_render::collision;
using glm::vec3;

namespace {

constexpr float WALL_BOX_MARGIN = 0.3f;
constexpr float ABOVE_GROUND = 0.6f;
constexpr vec3 DROP{0.0f, 0.6f, 0.0f};

// Goes outward from zero, positive side first: step 0.3 and count 10 give 0, -0, 0.3, -0.3 and so
// on to 3 and -3.
std::vector<float> offsets(float step, int count) {
    std::vector<float> out;
    for (int i = 0; i <= count; ++i) {
        out.push_back(static_cast<float>(i) * step);
        out.push_back(-static_cast<float>(i) * step);
    }
    return out;
}

// No sight-wall triangle, the collider sweep passes and the clear fraction is whole.
bool open_segment(const ViewScene& s, vec3 a, vec3 b) {
    return !collision::segment_blocked(s.sets.walls.walls.get(), a, b) && collider_sweep_clear(s.sets.walls, a, b) &&
           spot_clear(s, a, b) >= 1.0f;
}

vec3 eye_of(vec3 target, Pose p) { return target + p.distance * view_dir(p.yaw, p.pitch); }

}  // namespace

bool eye_free(const ViewScene& s, vec3 eye) {
    if (world::inside_wall_box(eye, WALL_BOX_MARGIN)) return false;
    if (world::walled_in(s.collision, eye)) return false;
    // Where no ground height is known this test is skipped; with ground at 10 the eye must be
    // above 10.6.
    if (const auto h = quorvex_render::terrain::ground_height(s.terrain, eye.x, eye.z); h && !(eye.y > *h + ABOVE_GROUND))
        return false;
    return clear_all_round(s.sets.world, s.sets.walls, eye);
}

std::vector<float> search_yaw_offsets() { return offsets(0.3f, 10); }
// Wish 17 gives 17, 12.75, 8 and 6; for wish 10 the second entry is raised from 7.5 to 8.
std::vector<float> search_distances(float wish) { return {wish, std::max(0.75f * wish, 8.0f), 8.0f, 6.0f}; }
// The present pitch goes first, held within 0.45 to 0.95, so a flat 0.3 starts at 0.45.
std::vector<float> first_pitches(float goal_pitch) { return {std::clamp(goal_pitch, 0.45f, 0.95f), 0.6f, 0.8f, 0.95f}; }
std::vector<float> second_pitches() { return {1.15f, 1.35f}; }
std::vector<float> wide_yaw_offsets() { return offsets(0.29f, 11); }
std::vector<float> wide_distances(float wish) { return {wish, std::max(0.75f * wish, 8.0f), 8.0f}; }
std::vector<float> wide_pitches() { return {0.6f, 0.8f, 0.45f, 1.0f, 1.2f, 0.3f, 0.2f, 0.12f}; }

float spot_clear(const ViewScene& s, vec3 from, vec3 to) {
    return world::view_path_clearance(world::ViewProbe{s.sets.walls, s.sets.world, s.terrain, s.poles}, from, to);
}

// The eye must see three heights, the target, 0.6 below it and the foot, so a low wall that hides
// only the legs also fails the pose.
bool view_spot_ok(const ViewScene& s, vec3 target, vec3 foot, vec3 eye) {
    return eye_free(s, eye) && open_segment(s, eye, target) && open_segment(s, eye, target - DROP) &&
           !collision::line_blocked(s.sets.walls, eye, foot) && spot_clear(s, eye, foot) >= 1.0f;
}

bool pose_sees(const ViewScene& s, Pose p) {
    const vec3 d = view_dir(p.yaw, p.pitch);
    const vec3 t = s.target;
    // Runs outward from the target, whereas view_spot_ok tests from the eye inward.
    if (!open_segment(s, t + 0.4f * d, t + 2.0f * d)) return false;
    const vec3 a = t + 0.4f * d - DROP, b = t + 1.2f * d - DROP;
    if (collision::segment_blocked(s.sets.walls.walls.get(), a, b) || !collider_sweep_clear(s.sets.walls, a, b))
        return false;
    return view_spot_ok(s, t, s.foot, eye_of(t, p));
}

bool pose_sees_ahead(const ViewScene& s, Pose p) {
    if (!pose_sees(s, p)) return false;
    // Each point ahead is viewed at the same angles and arm, as if the camera had moved along.
    // Without such points the answer is that of pose_sees.
    const vec3 offset = p.distance * view_dir(p.yaw, p.pitch);
    return std::all_of(s.ahead.begin(), s.ahead.end(),
                       [&](vec3 q) { return view_spot_ok(s, q, q - vec3{0.0f, 1.3f, 0.0f}, q + offset); });
}

// Yaw varies fastest, then pitch, then distance, so turning is tried before shortening the arm,
// and the steep second pitches come only after every distance has failed with the first ones.
std::optional<Pose> search_pose(const ViewScene& s, bool strict) {
    const auto yaws = search_yaw_offsets();
    const auto distances = search_distances(s.wish);
    for (const auto& pitches : {first_pitches(s.goal.pitch), second_pitches()})
        for (const float r : distances)
            for (const float p : pitches)
                for (const float o : yaws) {
                    const Pose pose{s.goal.yaw + o, p, r};
                    if (strict ? pose_sees_ahead(s, pose) : pose_sees(s, pose)) return pose;
                }
    return std::nullopt;
}

// Asks less than search_pose, for use when that found nothing: the foot, the lower line from the
// eye and the points ahead are not tested.
std::optional<Pose> wide_search(const ViewScene& s) {
    const auto yaws = wide_yaw_offsets();
    const auto pitches = wide_pitches();
    const vec3 t = s.target;
    for (const float r : wide_distances(s.wish))
        for (const float p : pitches)
            for (const float o : yaws) {
                const float yaw = s.goal.yaw + o;
                const vec3 d = view_dir(yaw, p);
                const vec3 eye = t + r * d;
                if (collision::line_blocked(s.sets.walls, t + 0.4f * d, t + 2.0f * d) ||
                    spot_clear(s, t + 0.4f * d, t + 2.0f * d) < 1.0f ||
                    collision::line_blocked(s.sets.walls, t + 0.4f * d - DROP, t + 1.2f * d - DROP) || !eye_free(s, eye) ||
                    collision::line_blocked(s.sets.walls, eye, t) || spot_clear(s, eye, t) < 1.0f)
                    continue;
                return Pose{yaw, p, r};
            }
    return std::nullopt;
}

bool glide_path_blocked(const ViewScene& s, float dy, float dp, float r) {
    for (int k = 1; k <= 3; ++k) {
        const float f = static_cast<float>(k) / 4.0f;
        const Pose pose{s.goal.yaw + dy * f, s.goal.pitch + dp * f, s.goal.distance + (r - s.goal.distance) * f};
        if (!pose_sees(s, pose)) return true;
    }
    return false;
}

std::optional<std::pair<float, float>> home_pose(const ViewScene& s, std::optional<std::pair<float, float>> preferred,
                                                 bool calm, float since_manual) {
    if (!preferred || !calm || !(since_manual > 4.0f)) return std::nullopt;
    const float dy = wrap_angle(preferred->first - s.goal.yaw);
    const float dp = preferred->second - s.goal.pitch;
    // Small differences are left alone, or a camera already close to home would start another
    // glide after each cooldown.
    if (!(std::abs(dy) > 0.15f || std::abs(dp) > 0.08f)) return std::nullopt;
    // Tests seven points an eighth apart, with the arm moving to the wished length alongside; a
    // single blocked one gives up the return.
    for (int j = 1; j <= 7; ++j) {
        const float f = static_cast<float>(j) / 8.0f;
        const Pose pose{s.goal.yaw + dy * f, s.goal.pitch + dp * f, s.goal.distance + (s.wish - s.goal.distance) * f};
        if (!pose_sees(s, pose)) return std::nullopt;
    }
    return preferred;
}

bool stick_in_use(CameraPads& pads) {
    for (auto [pad] : pads) {
        const glm::vec2 v = pad.right_stick();
        // Measures the stick's length, so 0.15 on both axes, about 0.21, counts although neither
        // axis passes 0.2.
        if (std::sqrt(v.x * v.x + v.y * v.y) > 0.2f) return true;
    }
    return false;
}

}  // namespace vakle::show
