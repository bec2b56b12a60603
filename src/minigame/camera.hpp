// The minigame camera: a target view per kind, widened until every pawn is in the picture, and
// eased toward every frame.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "minigame/minigame.hpp"

namespace vakle::minigame {

inline constexpr float DEFAULT_DISTANCE = 32.0f;
inline constexpr float DEFAULT_PITCH = 0.82f;

// A pawn as the camera sees it.
struct FramedPawn {
    glm::vec3 position{0.0f};
    bool hidden = false;
};

struct CameraTarget {
    glm::vec3 look_at{0.0f};
    float distance = DEFAULT_DISTANCE;
    float pitch = DEFAULT_PITCH;
    std::optional<float> yaw;  // none: the yaw stays free
};

// Feet and head (+2.2) of every shown pawn above middle height - 4.
std::vector<glm::vec3> framing_points(std::span<const FramedPawn> pawns, float middle_height);
// Every pawn's position, then every prey's.
std::vector<glm::vec3> crowd_points(std::span<const FramedPawn> pawns, std::span<const PreyRecord> prey);

// The kind's target view before the fit.
CameraTarget camera_target(const Minigame& mg, std::span<const FramedPawn> pawns);
// The distance at least `distance` at which every point fits the view (each tried up to 1.8x).
float fit_distance(glm::vec3 look_at, float distance, float pitch, float yaw, std::span<const glm::vec3> points);

// The orbit values the flow eases.
struct CameraView {
    glm::vec3 look_at{0.0f};
    float yaw = 0.0f;
    float pitch = DEFAULT_PITCH;
    float distance = DEFAULT_DISTANCE;
};
// One frame of easing at 1 - e^(-2 dt); the yaw turns the short way when the target has one.
CameraView ease_view(const CameraView& current, const CameraTarget& target, float dt);

// The target with its fitted distance for this frame (the fit only after loading).
CameraTarget framed_target(const Minigame& mg, std::span<const FramedPawn> pawns, float current_yaw);

}  // namespace vakle::minigame
