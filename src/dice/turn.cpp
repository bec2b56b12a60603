/*
 * Drives the two die models over the pawn whose seat is rolling. Each run of show_dice settles on
 * one of three states: no dice, one die hovering, or a thrown roll. For a thrown roll toss_dice
 * fixes the start and end points once and DiceClock keeps them, while toss_pose works out the pose
 * from the roll's own time and the current camera, so the rolled face follows a moving camera. The
 * pose functions keep no state of their own.
 */
#include "dice/turn.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/numbers.hpp"

namespace vakle::dice {

namespace {

// Beyond this cosine the cross product of the two vectors is too short to give a reliable axis, so
// shortest_turn treats equal and opposite directions apart.
constexpr float SAME_DIRECTION = 0.99999976f;

// The unit vector of v, or none when it has no usable length.
std::optional<glm::vec3> unit(glm::vec3 v) {
    const float length = glm::length(v);
    // Written as a negated comparison so that a NaN length fails it too; callers then take their
    // fallback instead of dividing by it.
    if (!(length > 1e-6f) || !std::isfinite(length)) return std::nullopt;
    return v / length;
}

// The shortest rotation taking the unit vector `from` onto the unit vector `to`.
glm::quat shortest_turn(glm::vec3 from, glm::vec3 to) {
    const float cosine = glm::dot(from, to);
    if (cosine > SAME_DIRECTION) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (cosine < -SAME_DIRECTION) {
        // Opposite: half a turn about any axis across `from`.
        const glm::vec3 other = std::abs(from.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
        return glm::angleAxis(PI, glm::normalize(glm::cross(from, other)));
    }
    return glm::angleAxis(std::acos(std::clamp(cosine, -1.0f, 1.0f)), glm::normalize(glm::cross(from, to)));
}

void show_model(engine::Mut<engine::Visibility>& visibility, bool shown) {
    const engine::Visibility want = shown ? engine::Visibility::Visible : engine::Visibility::Hidden;
    // Compared first, so a model already in the wanted state is not written to.
    if (visibility.get() != want) *visibility = want;
}

}  // namespace

std::uint32_t shown_value(std::uint32_t value) { return std::clamp<std::uint32_t>(value, 1, 10); }

std::vector<Toss> toss_dice(const std::vector<std::uint32_t>& values, const DieFaces& faces, glm::vec3 start,
                            glm::vec3 eye, glm::vec3 camera_right) {
    std::vector<Toss> tosses;
    const std::size_t n = std::min<std::size_t>(values.size(), 2);
    if (n == 0) return tosses;
    const glm::vec3 towards = eye - start;
    const glm::vec3 flat = unit(glm::vec3(towards.x, 0.0f, towards.z)).value_or(glm::vec3(0.0f));
    // Straight above the dice the view gives no side: the camera's right on the ground, else +x.
    const glm::vec3 side = unit(glm::cross(flat, UP))
                               .value_or(unit(glm::vec3(camera_right.x, 0.0f, camera_right.z))
                                             .value_or(glm::vec3(1.0f, 0.0f, 0.0f)));
    for (std::size_t k = 0; k < n; ++k) {
        // Centres the dice on the start: one die gets 0, two get -1.45 and +1.45, half of
        // DICE_SPACING each way.
        const float offset = (float(k) - float(n - 1) / 2.0f) * DICE_SPACING;
        tosses.push_back({faces.of(shown_value(values[k])), TUMBLE_AXES[k], start, start + side * offset});
    }
    return tosses;
}

glm::quat face_rotation(const DieFace& face, glm::vec3 at, glm::vec3 eye, glm::vec3 camera_up) {
    const std::optional<glm::vec3> view = unit(eye - at);
    if (!view) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::quat turn = shortest_turn(glm::normalize(face.normal), *view);
    // The first turn leaves the roll about the view line open. Both ups are flattened into the
    // plane across that line, and the signed angle between them gives the roll. Turning about the
    // view line keeps the face pointed at the eye. If either up runs along the line there is no
    // angle to measure, and the first turn stands alone.
    const std::optional<glm::vec3> up = unit(turn * face.up - *view * glm::dot(turn * face.up, *view));
    const std::optional<glm::vec3> wanted = unit(camera_up - *view * glm::dot(camera_up, *view));
    if (!up || !wanted) return turn;
    const float angle = std::atan2(glm::dot(glm::cross(*up, *wanted), *view), glm::dot(*up, *wanted));
    return glm::angleAxis(angle, *view) * turn;
}

std::optional<engine::Transform> toss_pose(const Toss& toss, float t, glm::vec3 eye, glm::vec3 camera_up) {
    if (t > GONE_AFTER) return std::nullopt;
    const glm::quat rest = face_rotation(toss.face, toss.end, eye, camera_up);
    engine::Transform pose;
    if (t < THROW_TIME) {
        const float u = t / THROW_TIME;
        // Eases out: u = 0.5 already gives e = 0.75, so the die covers most of the way early and
        // slows towards its end point.
        const float e = 1.0f - (1.0f - u) * (1.0f - u);
        float lift = 0.0f;
        // Two hops that meet at zero lift for u = 0.7: the first peaks at 0.9 for u = 0.35, the
        // second at 0.15 for u = 0.85.
        if (u < 0.7f) {
            const float v = u / 0.7f;
            lift = 3.6f * v * (1.0f - v);
        } else {
            const float w = (u - 0.7f) / 0.3f;
            lift = 0.6f * w * (1.0f - w);
        }
        pose.translation = toss.start * (1.0f - e) + toss.end * e + UP * lift;
        // Four full turns at the throw, half a turn left at u = 0.5 and none at u = 1, so the
        // tumble runs into the resting rotation without a jump.
        const float spin = 8.0f * PI * (1.0f - u) * (1.0f - u) * (1.0f - u);
        pose.rotation = glm::angleAxis(spin, glm::normalize(toss.axis)) * rest;
        return pose;
    }
    pose.translation = toss.end;
    pose.rotation = rest;
    float scale = 1.0f;
    if (t < POP_END) {
        const float b = std::min((t - THROW_TIME) / (POP_END - THROW_TIME), 1.0f);
        // Grows from 1 to 1.9 with a small overshoot: b = 0.75 gives about 1.95. It has to end on
        // 1.9, the size the next branch starts from.
        scale = 1.0f + 0.9f * (1.0f - (1.0f - b) * (1.0f - b)) + 0.15f * std::sin(PI * b);
    } else {
        // Stays 0 until SHRINK_START, which holds the die at 1.9, then reaches 1 after 0.25 s,
        // just at GONE_AFTER. The floor of 0.01 keeps the scale above zero.
        const float a = std::clamp((t - SHRINK_START) * 4.0f, 0.0f, 1.0f);
        scale = 1.9f * std::max(1.0f - a * a, 0.01f);
    }
    pose.scale = glm::vec3(scale);
    return pose;
}

engine::Transform hover_pose(glm::vec3 start, float clock) {
    engine::Transform pose;
    pose.translation = start + UP * (0.1f * std::sin(2.4f * clock));
    pose.rotation = glm::angleAxis(2.2f * clock, glm::normalize(HOVER_AXIS));
    return pose;
}

void show_dice(engine::Res<engine::Time> time, engine::Res<show::Stage> stage,
               std::optional<engine::Res<DieFaces>> faces, std::optional<engine::Res<minigame::Minigame>> minigame,
               engine::Query<const world::Pawn, const engine::Transform, engine::Without<DieModel>> pawns,
               MainCameras cameras,
               engine::Query<const DieModel, engine::Transform, engine::Visibility> dice,
               engine::Local<DiceClock> clock) {
    const auto hide_all = [&] {
        for (auto [model, transform, visibility] : dice) show_model(visibility, false);
    };
    const std::optional<show::DiceShow>& roll = stage->dice;
    if (!roll || !faces || minigame) {
        clock->tosses.clear();
        hide_all();
        return;
    }
    std::optional<glm::vec3> pawn;
    for (auto [p, transform] : pawns)
        if (p.seat == roll->seat) {
            pawn = transform.translation;
            break;
        }
    if (!pawn) {
        hide_all();
        return;
    }
    const engine::GlobalTransform* view = nullptr;
    for (auto [camera, global] : cameras)
        if (camera.active) {
            view = &global;
            break;
        }
    // Without an active camera the models stay as they were and the hover clock stands still.
    if (!view) return;
    const glm::vec3 eye = view->translation();
    const glm::vec3 camera_up = glm::vec3(view->matrix[1]);
    clock->t += time->delta_secs();
    const glm::vec3 start = *pawn + UP * DICE_HEIGHT;

    if (!roll->result) {
        clock->tosses.clear();
        for (auto [model, transform, visibility] : dice) {
            if (model.index == 0) transform.set_if_neq(hover_pose(start, clock->t));
            show_model(visibility, model.index == 0);
        }
        return;
    }
    // Built once per throw, since the list is emptied while there is no result. The end points
    // stay put even if the pawn moves during the throw.
    if (clock->tosses.empty()) clock->tosses = toss_dice(roll->values, **faces, start, eye, glm::vec3(view->matrix[0]));
    for (auto [model, transform, visibility] : dice) {
        const std::optional<engine::Transform> pose =
            model.index < clock->tosses.size() ? toss_pose(clock->tosses[model.index], roll->t, eye, camera_up)
                                               : std::nullopt;
        if (pose) transform.set_if_neq(*pose);
        show_model(visibility, pose.has_value());
    }
}

}  // namespace vakle::dice
