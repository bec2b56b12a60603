/*
 * Moves one pawn along its route, a frame per call. The call finds the pawn by seat, pops the
 * front route point once it is near, and otherwise measures how much way is left; while that
 * measure does not fall, a stall clock runs. A first stall sends the pawn back to a stored point,
 * a later one slides it straight ahead. The Stage's Walk holds the state between frames and is
 * reset when the goal is reached or the pawn is gone.
 */
#include "show/walk.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace vakle::show {

namespace {

namespace units = quorvex_render::units;

// Subtracting PROGRESS from this leaves it unchanged, so any ordinary measure beats it and the
// next comparison counts as progress.
constexpr float FRESH = std::numeric_limits<float>::max();

// Height is left out, so a pawn standing above or below a point still counts as near it.
float ground_distance(Point a, Point b) { return std::hypot(b.x - a.x, b.z - a.z); }

std::string vec3_text(Point p) { return fmt::format("Vec3({}, {}, {})", p.x, p.y, p.z); }

std::string mode_text(const units::UnitMode& mode) {
    if (const auto* p = std::get_if<units::UnitMode::Path>(&mode.value))
        return fmt::format("Path {{ gait: {}, goal: {} }}", p->gait, vec3_text(p->goal));
    if (const auto* s = std::get_if<units::UnitMode::Steer>(&mode.value))
        return fmt::format("Steer {{ gait: {}, direction: {} }}", s->gait, vec3_text(s->direction));
    return mode.is(units::UnitMode::Tag::Held) ? "Held" : "Idle";
}

// A held unit stays held; only other modes are replaced by idle.
void stop(units::Unit& unit) {
    if (!unit.mode.is(units::UnitMode::Tag::Held)) unit.mode = units::UnitMode::idle();
}

// One frame of gliding from `at` straight toward `to`, by the game clock's frame seconds.
void glide(Point& at, Point to, float dt) {
    const float d = ground_distance(at, to);
    // Stays zero when both points coincide or the length is not finite, so the pawn keeps its
    // place instead of taking on NaN.
    glm::vec2 u{0.0f};
    if (d > 0.0f) {
        const glm::vec2 dir{to.x - at.x, to.z - at.z};
        const float length = std::hypot(dir.x, dir.y);
        if (std::isfinite(length) && length > 0.0f) u = dir / length;
    }
    // A frame of 0.02 s reaches 0.14; the step is cut to the distance left, so the glide does not
    // overshoot.
    const float reach = walk::GLIDE_SPEED * dt;
    const float s = d < reach ? d : reach;  // an undefined comparison keeps the full reach
    const float u_length = std::hypot(u.x, u.y);
    at.x += u.x * s;
    at.z += u.y * s;
    // Height closes by the same share as the ground gap: 0.14 of 2.8 covers a twentieth of both.
    // The divisor's floor prevents a division by zero.
    at.y += (to.y - at.y) * (s * u_length) / std::max(d, walk::MIN_GLIDE_DISTANCE);
}

}  // namespace

bool follow_walk(ShowFrame& frame) {
    Stage& stage = frame.stage;
    Walk& w = *stage.walk;
    units::Unit* unit = nullptr;
    engine::Transform* transform = nullptr;
    if (frame.pawns) {
        for (auto [pawn, u, t, shown] : *frame.pawns) {
            if (pawn.seat != w.seat) continue;
            unit = &*u;
            transform = &*t;
            break;
        }
    }
    // The reset destroys what `w` refers to, so the function must leave at once.
    if (!unit || w.seat >= stage.targets.size()) {
        stage.walk.reset();
        return false;
    }
    Point& at = transform->translation;
    auto& target = stage.targets[w.seat];

    Point goal_now = w.goal;
    float measure = 0.0f;
    if (!w.points.empty()) {
        const Point front = w.points.front();
        const float d = ground_distance(at, front);
        if (d < walk::PASS) {
            w.points.pop_front();
            const Point next = w.points.empty() ? w.goal : w.points.front();
            w.best = FRESH;
            w.stall = 0.0f;
            target = PawnTarget{next, true};
            return false;
        }
        goal_now = front;
        measure = d + walk::POINTS_LEFT;
    } else {
        measure = ground_distance(at, w.goal);
    }

    // The stall counts the seconds the pawn moves by, not show time: a pawn turning round takes the
    // same game time whatever the pace, and at a fast pace a few frames of show time would pass
    // for a stall.
    if (w.stepping_back) {
        w.stall += frame.move_dt;
        if (w.stall > walk::STEP_BACK_LIMIT) {
            spdlog::warn("board: seat {} could not step back, gliding", w.seat);
            w.stepping_back = false;
            w.gliding = true;
            w.best = measure;
            target = PawnTarget{goal_now, true};
            stop(*unit);
        } else if (ground_distance(at, w.back_to) < walk::ARRIVED_BACK) {
            // stepped_back stays set, so the next long stall leads to gliding and not to another
            // step back.
            w.stepping_back = false;
            w.best = FRESH;
            w.stall = 0.0f;
            target = PawnTarget{goal_now, true};
        }
        return false;
    }

    // Tested before the gliding branch, so a gliding pawn can finish too.
    if (w.points.empty() && measure < walk::DONE) {
        stage.walk.reset();
        return true;
    }

    // With a best of 5.00, 4.97 is no progress but 4.94 is. The best stays put meanwhile, so slow
    // steps add up.
    if (w.best - walk::PROGRESS > measure) {
        w.best = measure;
        w.stall = 0.0f;
    } else {
        w.stall += frame.move_dt;
    }

    if (w.gliding) {
        glide(at, goal_now, frame.move_dt);
        return false;
    }
    if (w.stall > walk::STEP_BACK_AFTER && !w.stepped_back) {
        w.stepping_back = true;
        w.stepped_back = true;
        w.stall = 0.0f;
        target = PawnTarget{w.back_to, true};
        return false;
    }
    if (w.stall > walk::GLIDE_AFTER) {
        spdlog::warn("board: seat {} stuck {:.1f} yd before {}, gliding (state {}, path {} points, at {})", w.seat,
                     measure, vec3_text(w.goal), mode_text(unit->mode), unit->path.size(), vec3_text(at));
        w.gliding = true;
        stop(*unit);
        glide(at, goal_now, frame.move_dt);
    }
    return false;
}

}  // namespace vakle::show
