// The title flight: the slow high view over the board behind the title, minigame and settings
// screens. The view record comes from the board's picture or from its spaces; the direction is
// chosen once so that walls and boxes block as little as possible; the cameras ease toward it.
#pragma once

#include <optional>
#include <span>

#include <glm/vec3.hpp>

#include "files/board.hpp"
#include "menu/state.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"

namespace vakle::menu {

// What lines of sight are tested against; a missing store blocks nothing.
struct Obstacles {
    const quorvex_render::collision::CollisionStore* collision = nullptr;  // the collision world
    const quorvex_render::sight::ViewWalls* walls = nullptr;               // the view walls' tree crowns
};

// The title-flight view, computed every frame (engine axes, yards, radians).
struct TitleView {
    bool from_picture = false;
    std::optional<float> yaw;  // the picture's direction; none for the circle view
    glm::vec3 focus{0.0f};
    float distance = 95.0f;
    float pitch = 0.42f;
    float sway = 0.5f;
    friend bool operator==(const TitleView&, const TitleView&) = default;
};

// The angle wrapped into [-pi, pi).
float wrap_angle(float angle);

// The segment is blocked: the collision world reports a hit, or one of its steps 0..n
// (n = max(ceil(length / 0.8), 1)) lies in a tree crown of the view walls.
bool sight_blocked(glm::vec3 a, glm::vec3 b, const Obstacles& obstacles);

// From the board's picture record when it has one, else the circle over its space positions.
TitleView title_view(const std::optional<files::Picture>& picture, std::span<const glm::vec3> positions);

// The least blocked of 32 directions around the spaces' centre (the middle of the best window of
// seven), in radians.
float title_flight_yaw(std::span<const glm::vec3> positions, const Obstacles& obstacles);

// Sets `flight_yaw` once the board's wall boxes are published: the picture's yaw, else
// title_flight_yaw of the positions. Kept once set.
void choose_flight_yaw(TitleMenu& menu, const TitleView& view, std::span<const glm::vec3> positions,
                       const Obstacles& obstacles);

// Whether the eye at yaw step k around `flight_yaw`, at the pitch under test, is not clear.
bool view_blocked(const TitleView& view, float flight_yaw, float pitch, int k, const Obstacles& obstacles);

// Eases one orbit camera toward the view (the pitch search runs once and lands in
// `flight_pitch`); orbits slowly until a direction exists.
void steer_title_camera(quorvex_render::camera::OrbitCamera& camera, const TitleView& view, TitleMenu& menu, float dt,
                        const Obstacles& obstacles);

}  // namespace vakle::menu
