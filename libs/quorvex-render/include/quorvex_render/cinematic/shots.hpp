// Cinematic shots: a camera flight as a list of shots (rail, look, easing, follow entity, fades,
// cross-fades), their timing, and the camera pose of one shot at a local time. Plain code over an
// entity-pose lookup; the player (cinematic/player.hpp) puts the poses on cameras.
//
//   Cinematic flight = Cinematic::make({shot_a, shot_b});
//   auto at = flight.shot_at(3.5f);  // shot 1 at 0.5 s, cross-fading from shot 0 (weight 0.5)
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/entity.hpp"
#include "quorvex_render/cinematic/curves.hpp"

namespace quorvex_render::cinematic {

struct ShotLook {
    struct Point {
        glm::vec3 point{0.0f};  // in the anchor frame
    };
    struct Rail {
        CurvePath curve;  // in the anchor frame, sampled at the rail's fraction
    };
    struct Target {
        engine::Entity entity;
        glm::vec3 offset{0.0f};  // world axes, added to the entity's position
        float lag = 0.0f;        // seconds of smoothing; 0 or less: none
    };
    struct Along {};
    std::variant<Point, Rail, Target, Along> value = Along{};
};

struct ShotEase {
    enum class Kind : uint8_t { Linear, In, Out, InOut, Keys };
    Kind kind = Kind::Linear;
    KeyCurve keys;  // Keys: the rail fraction over the normalised time
    // The rail fraction of normalised time x.
    float apply(float x) const;
};

struct ShotState {
    bool anchor_known = false;
    glm::vec3 anchor_position{0.0f};
    glm::quat anchor_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool look_known = false;
    glm::vec3 look_point{0.0f};
    bool distance_known = false;
    float distance = 0.0f;
    bool started = false;
};

struct ShotPose {
    std::optional<float> fov;
    glm::vec3 eye{0.0f};
    glm::vec3 look{0.0f};
    float roll = 0.0f;
};

struct CrossFade {
    std::size_t previous = 0;
    float previous_local = 0.0f;  // not clamped
    float weight = 0.0f;          // opacity of the outgoing picture
};

struct ShotAt {
    std::size_t current = 0;
    float local = 0.0f;
    std::optional<CrossFade> cross;
};

// An entity's position and heading (rotation about +y only).
struct AnchorPose {
    glm::vec3 position{0.0f};
    glm::quat heading{1.0f, 0.0f, 0.0f, 0.0f};
};
using PoseLookup = std::function<std::optional<AnchorPose>(engine::Entity)>;

struct CinematicShot {
    CurvePath rail;  // the eye's path, in the anchor frame
    KeyCurve fov;    // radians over the normalised time; no keys: left alone
    KeyCurve roll;   // radians over the normalised time; no keys: 0
    ShotLook look;
    ShotEase ease;
    std::optional<engine::Entity> follow;  // the anchor
    float secs = 0.0f;
    float lag = 0.0f;  // anchor smoothing; above 0 also the clearance pull-in
    float cross = 0.0f;
    float fade_in = 0.0f;
    float fade_out = 0.0f;
    bool turn_with_follow = false;

    // The pose at local time tau after a frame of dt seconds; advances the state's smoothing.
    ShotPose pose_at(ShotState& state, float tau, float dt, const PoseLookup& lookup) const;
};

// The pose of an entity from its local transform, or its global one when it has a parent, with
// the rotation reduced to a heading.
AnchorPose anchor_pose(const glm::vec3& position, const glm::quat& rotation);

// Fade opacity of a shot at local time tau (0 clear, 1 black).
float fade_opacity(const CinematicShot& shot, float tau);

enum class Saved : uint8_t { NotYet, WithoutFov, WithFov };
enum class SavedOrbit : uint8_t { Off, On, NoOrbit };

// The flight on a camera: the shots, their states and the player's state.
struct Cinematic {
    std::vector<CinematicShot> shots;
    std::vector<ShotState> states;
    std::optional<engine::Entity> fade_overlay;
    std::optional<engine::Entity> cross_camera;
    engine::Entity cross_overlay;  // valid while cross_camera is set
    std::size_t cross_shot = 0;
    Saved saved = Saved::NotYet;
    float saved_fov = 0.0f;
    SavedOrbit saved_orbit = SavedOrbit::NoOrbit;
    float time = 0.0f;
    bool hand_back = true;

    static Cinematic make(std::vector<CinematicShot> shots);
    std::vector<float> shot_starts() const;
    float total_secs() const;
    // None without shots.
    std::optional<ShotAt> shot_at(float time) const;
};

}  // namespace quorvex_render::cinematic
