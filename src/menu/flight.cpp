/*
 * Aims the camera behind the title: title_view says what to look at and from how far,
 * choose_flight_yaw settles the direction once the walls are ready, and steer_title_camera eases
 * the camera there frame by frame. Yaw and pitch are each searched once and kept in TitleMenu,
 * because the searches test many lines and points. The pitch waits for the yaw.
 */
#include "menu/flight.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "world/queries.hpp"
#include "world/statics.hpp"
#include "common/numbers.hpp"

namespace vakle::menu {

namespace qc = quorvex_render::collision;

namespace {

constexpr std::uint32_t FLIGHT_DIRECTIONS = 32;
constexpr std::uint32_t WINDOW = 7;
constexpr float CIRCLE_DISTANCE = 95.0f;
constexpr float CIRCLE_PITCH = 0.42f;
constexpr float CIRCLE_LIFT = 6.0f;
constexpr float PITCH_CEILING = 1.35f;
constexpr float PITCH_STEP = 0.04f;
constexpr std::array<float, 9> VIEW_STEPS{0.55f, 0.60625f, 0.6625f, 0.71875f, 0.775f,
                                          0.83125f, 0.8875f, 0.94375f, 1.0f};

// Yaw 0 and pitch 0 give (0, 0, distance); a positive pitch lifts the eye.
glm::vec3 orbit_offset(float yaw, float pitch, float distance) {
    return distance * glm::vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
}

// The score of one line from the eye to a target: 6 when it is blocked, plus one per point
// k / 17 (k = 1..16) inside a wall or stall box with margin 1.5.
std::uint32_t line_score(glm::vec3 eye, glm::vec3 target, const Obstacles& obstacles) {
    std::uint32_t score = sight_blocked(eye, target, obstacles) ? 6 : 0;
    for (std::uint32_t k = 1; k <= 16; ++k) {
        const float t = static_cast<float>(k) / 17.0f;
        if (world::inside_wall_box(eye + (target - eye) * t, 1.5f)) ++score;
    }
    return score;
}

}  // namespace

float wrap_angle(float angle) {
    const float pi = std::numbers::pi_v<float>;
    // The result lies in [-pi, pi): 1.5 pi becomes -0.5 pi, so a yaw difference turns the short
    // way round.
    return angle - TWO_PI * std::floor((angle + pi) / TWO_PI);
}

bool sight_blocked(glm::vec3 a, glm::vec3 b, const Obstacles& obstacles) {
    if (obstacles.collision && qc::segment_blocked(*obstacles.collision, a, b)) return true;
    if (!obstacles.walls) return false;
    // Steps are at most 0.8 long: a length of 2 gives ceil(2.5) = 3 steps, tested at k = 0 to 3.
    // The minimum of 1 covers two equal points.
    const auto n = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(glm::length(b - a) / 0.8f)));
    for (std::uint32_t k = 0; k <= n; ++k)
        if (qc::collider_hit_at_step(a, b, n, *obstacles.walls, k)) return true;
    return false;
}

TitleView title_view(const std::optional<files::Picture>& picture, std::span<const glm::vec3> positions) {
    TitleView view;
    if (picture) {
        const auto& e = picture->eye;
        const auto& l = picture->look;
        const float dx = l[0] - e[0];
        const float dy = l[1] - e[1];
        const float rise = e[2] - l[2];
        view.from_picture = true;
        // At least 1, so the division below holds when eye and look point coincide.
        view.distance = std::max(std::sqrt(dx * dx + dy * dy + rise * rise), 1.0f);
        view.pitch = std::asin(std::clamp(rise / view.distance, -1.0f, 1.0f));
        view.yaw = std::atan2(dy, dx);
        // The picture's (x, y, z) becomes (-y, z, -x) here. The eye then lies at (dy, rise, dx)
        // from the focus, which is why the yaw is atan2(dy, dx).
        view.focus = {-l[1], l[2], -l[0]};
        view.sway = 0.25f;
        return view;
    }
    // The yaw stays unset on this path, which sends choose_flight_yaw to the search.
    view.focus = world::points_circle(positions).centre + glm::vec3(0.0f, CIRCLE_LIFT, 0.0f);
    return view;
}

float title_flight_yaw(std::span<const glm::vec3> positions, const Obstacles& obstacles) {
    const glm::vec3 c = world::points_circle(positions).centre;
    const glm::vec3 p = c + glm::vec3(0.0f, CIRCLE_LIFT, 0.0f);
    std::array<std::uint32_t, FLIGHT_DIRECTIONS> scores{};
    for (std::uint32_t i = 0; i < FLIGHT_DIRECTIONS; ++i) {
        const float theta = static_cast<float>(i) / static_cast<float>(FLIGHT_DIRECTIONS) * TWO_PI;
        const glm::vec3 eye = p + orbit_offset(theta, CIRCLE_PITCH, CIRCLE_DISTANCE);
        glm::vec3 u(c.x - eye.x, 0.0f, c.z - eye.z);
        const float len = glm::length(u);
        u = len > 0.0f ? u / len : glm::vec3(0.0f);
        const glm::vec3 n(-u.z, 0.0f, u.x);
        const glm::vec3 up(0.0f, 1.0f, 0.0f);
        // The centre, two points along the view line and two to its sides, each raised by 1.
        const std::array<glm::vec3, 5> targets{c + up, c + 22.0f * u + up, c - 22.0f * u + up, c + 28.0f * n + up,
                                               c - 28.0f * n + up};
        // A line scores at most 6 + 16 = 22, so a direction scores at most 110.
        for (const glm::vec3& target : targets) scores[i] += line_score(eye, target, obstacles);
    }
    std::uint32_t best_start = 0;
    std::uint32_t best_sum = 0;
    for (std::uint32_t start = 0; start < FLIGHT_DIRECTIONS; ++start) {
        std::uint32_t sum = 0;
        for (std::uint32_t j = 0; j < WINDOW; ++j) sum += scores[(start + j) % FLIGHT_DIRECTIONS];
        // The strict comparison keeps the first of equally good windows.
        if (start == 0 || sum < best_sum) {
            best_start = start;
            best_sum = sum;
        }
    }
    spdlog::debug("title flight: blocked by direction {}, best from {}", scores, best_start);
    // The middle of the seven directions. A window from 30 covers 30, 31 and 0 to 4 and gives
    // 33/32 of a turn; the sines and wrap_angle take that as 1/32.
    return static_cast<float>(best_start + 3) / static_cast<float>(FLIGHT_DIRECTIONS) * TWO_PI;
}

void choose_flight_yaw(TitleMenu& menu, const TitleView& view, std::span<const glm::vec3> positions,
                       const Obstacles& obstacles) {
    if (menu.flight_yaw || !world::board_walls_ready()) return;
    menu.flight_yaw = view.yaw ? *view.yaw : title_flight_yaw(positions, obstacles);
}

bool view_blocked(const TitleView& view, float flight_yaw, float pitch, int k, const Obstacles& obstacles) {
    // k from -4 to 4 spans the whole sway: with 0.25 the steps are 0.0625.
    const float yaw = flight_yaw + static_cast<float>(k) * view.sway * 0.25f;
    const glm::vec3 eye = view.focus + orbit_offset(yaw, pitch, view.distance);
    if (world::inside_wall_box(eye, 10.0f)) return true;
    // Starts 15% of the way out from the focus, so things right beside it don't count as blocking.
    if (sight_blocked(0.15f * eye + 0.85f * view.focus, eye, obstacles)) return true;
    return std::any_of(VIEW_STEPS.begin(), VIEW_STEPS.end(), [&](float t) {
        return world::inside_wall_box(t * eye + (1.0f - t) * view.focus, 4.0f);
    });
}

void steer_title_camera(quorvex_render::camera::OrbitCamera& camera, const TitleView& view, TitleMenu& menu, float dt,
                        const Obstacles& obstacles) {
    float target_pitch = view.pitch;
    if (menu.flight_pitch) {
        target_pitch = *menu.flight_pitch;
    } else if (menu.flight_yaw) {
        const float yaw = *menu.flight_yaw;
        // Raises the camera until all nine yaws of the sway are clear. If none is found below the
        // ceiling, the last pitch is kept, which may exceed 1.35 by less than a step.
        while (target_pitch < PITCH_CEILING) {
            bool blocked = false;
            for (int k = -4; k <= 4 && !blocked; ++k) blocked = view_blocked(view, yaw, target_pitch, k, obstacles);
            if (!blocked) break;
            target_pitch += PITCH_STEP;
        }
        menu.flight_pitch = target_pitch;
    }
    camera.user_control = false;
    // Eases by elapsed time, not frame count: dt 0 moves nothing, and a long frame nears the
    // target without passing it.
    const float a = 1.0f - std::exp(-1.5f * dt);
    const float b = 1.0f - std::exp(-0.8f * dt);
    camera.target += (view.focus - camera.target) * a;
    camera.distance += (view.distance - camera.distance) * a;
    camera.pitch += (target_pitch - camera.pitch) * b;
    if (menu.flight_yaw) {
        const float wanted = *menu.flight_yaw + std::sin(menu.clock * 0.09f) * view.sway;
        camera.yaw += (1.0f - std::exp(-0.6f * dt)) * wrap_angle(wanted - camera.yaw);
    } else {
        camera.yaw += 0.05f * dt;
    }
}

}  // namespace vakle::menu
