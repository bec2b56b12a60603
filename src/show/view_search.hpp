// The board camera's view tests and pose searches: whether an eye sees a target and the foot
// point below it, and the fixed candidate lists walked to find a pose that does. Pure questions
// about the world; nothing is changed.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/terrain.hpp"
#include "show/camera.hpp"

namespace vakle::show {

struct Pose {
    float yaw = 0.0f;
    float pitch = 0.0f;
    float distance = 0.0f;
    bool operator==(const Pose&) const = default;
};

// What one view-clearing frame asks about: the world, the goal target, the foot point, the
// look-ahead points, the wished arm and the current goal pose.
struct ViewScene {
    SightSets sets;
    const quorvex_render::collision::WorldCollision& collision;  // the same world as `sets.world`
    const quorvex_render::terrain::TerrainHeights& terrain;
    std::span<const glm::vec3> poles;  // the board's stand poles, kept clear like figures
    glm::vec3 target{0.0f};
    glm::vec3 foot{0.0f};
    std::span<const glm::vec3> ahead;
    float wish = 17.0f;
    Pose goal;
};

// The candidate lists, in the order they are tried.
std::vector<float> search_yaw_offsets();
std::vector<float> search_distances(float wish);
std::vector<float> first_pitches(float goal_pitch);
std::vector<float> second_pitches();
std::vector<float> wide_yaw_offsets();
std::vector<float> wide_distances(float wish);
std::vector<float> wide_pitches();

// The clear fraction (0 to 1) of a segment against the collision world, the terrain, the wall
// boxes and the poles.
float spot_clear(const ViewScene& scene, glm::vec3 from, glm::vec3 to);
// The eye stands in free space: outside the wall boxes by 0.3, not enclosed, more than 0.6 above
// the terrain and clear all round.
bool eye_free(const ViewScene& scene, glm::vec3 eye);
// The eye sees the target, the target 0.6 lower and the foot point, and stands in free space.
bool view_spot_ok(const ViewScene& scene, glm::vec3 target, glm::vec3 foot, glm::vec3 eye);
// The pose's near view about the scene's target and its eye are clear.
bool pose_sees(const ViewScene& scene, Pose pose);
// pose_sees, and the same camera offset sees every look-ahead point.
bool pose_sees_ahead(const ViewScene& scene, Pose pose);
// The first passing pose: distance first, then pitch, then the smallest yaw change.
std::optional<Pose> search_pose(const ViewScene& scene, bool strict);
// The first passing pose of the wide lists; the foot and look-ahead points play no part.
std::optional<Pose> wide_search(const ViewScene& scene);
// A pose a quarter, a half or three quarters of the way to the change fails pose_sees.
bool glide_path_blocked(const ViewScene& scene, float dy, float dp, float r);
// The preferred angles when the camera may glide home to them, else none.
std::optional<std::pair<float, float>> home_pose(const ViewScene& scene,
                                                 std::optional<std::pair<float, float>> preferred, bool calm,
                                                 float since_manual);
// Any pad's right stick is deflected beyond 0.2.
bool stick_in_use(CameraPads& pads);

}  // namespace vakle::show
